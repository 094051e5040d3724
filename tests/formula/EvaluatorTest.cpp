#include "formula/Formula.h"
#include "formula/NumberText.h"
#include "tests/formula/FormulaTestSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>

namespace ornel {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kPi = 3.141592653589793;
constexpr bool F = false, T = true;

struct Case {
    const char* text;
    double x1, x2;
    bool ok;
    double v1 = 0, v2 = 0;
    double tolerance = 1e-15; // relative
};

bool Near(double actual, double expected, double tolerance) {
    return std::fabs(actual - expected) <= tolerance * std::fmax(1.0, std::fabs(expected));
}

// Expected values below come from the mathematical definitions, not from this evaluator.
const Case kCases[] = {
    {"x", 1, 2, T, 1, 2},
    {"y", 1, 2, T, 0, 0},
    {"z+t+n", 1, 2, T, 0, 0},
    {"2x", 5, 5, T, 2, 2},
    {"x2", 7, 8, T, 7, 8},
    {"1+2*x", 3, 4, T, 7, 9},
    {"2^3^2", 0, 0, T, 64, 64},
    {"8/2/2", 0, 0, T, 2, 2},
    {"2E+3", 0, 0, T, 5, 5},
    {"-x", 3, -4, T, -3, 4},
    {"-(x+1)", 2, 2, T, -3, -3},
    {"exp(-x)", 1, 1, T, 0.36787944117144233, 0.36787944117144233},
    {"2*-x", 3, 3, T, -3, -3}, // 2*0-x: the failed "-" literal is 0
    {"(-8) rot 3", 0, 0, T, -2, -2},
    {"1/(1+x^2)", 0, 1, T, 1, 0.5},
    {"1+x+x pwr 2+x pwr 3", 2, -3, T, 15, -20},
    // division: a zero divisor or a sign change between the points
    {"1/x", -1, 1, F},
    {"1/x", 1, 2, T, 1, 0.5},
    {"1/x", -2, -1, T, -0.5, -1},
    {"1/x", 0, 0, F},
    {"x/x", 0, 1, F},
    {"1/(x-x)", 3, 3, F},
    // tangent and cotangent branches
    {"tan x", 1.5, 1.6, T, 14.101419947171719, -34.232532735557314, 1e-14},
    {"tan x", 0.7, 0.9, F},
    {"tan x", 1e19, 1e19, F},
    {"ctn x", -0.1, 0.1, T, -9.966644423259238, 9.966644423259238, 1e-14},
    {"ctn x", 1.5, 1.6, F},
    {"ctn x", 0, 0, F},
    {"sin x^2", 2, 2, T, -0.7568024953079282, -0.7568024953079282},
    {"(sin x)^2", 2, 2, T, 0.8268218104318059, 0.8268218104318059, 1e-14},
    {"sin x", 1e19, -1e19, T, 0, 0},
    {"cos x", 0, 1e19, T, 1, 0},
    // jumps
    {"sgn x", -1, 1, F},
    {"sgn x", 0, 0, T, 0, 0},
    {"sgn x", -2, -1, T, -1, -1},
    {"frc x", 0.9, 1.1, F},
    {"frc x", 1.1, 1.9, T, 0.1, 0.9, 1e-14},
    {"frc x", -1.25, -1.25, T, -0.25, -0.25},
    {"frc x", 1e19, 1e19, F},
    {"int x", -1.5, -1.5, T, -1, -1},
    {"int x", 1.1, 1.9, T, 1, 1},
    {"int x", 0.9, 1.1, F}, // breaks at the jump, like frc
    {"int x", 1e19, 1e19, F},
    // powers and roots
    {"x pwr 2", -3, -3, T, 9, 9},
    {"x pwr 3", -2, -2, T, -8, -8},
    {"x pwr -1", 2, -4, T, 0.5, -0.25},
    {"x pwr 70", 2, -2, T, 1180591620717411303424.0, 1180591620717411303424.0, 1e-15},
    {"x pwr 71", -2, -2, T, -2361183241434822606848.0, -2361183241434822606848.0, 1e-15},
    {"x pwr 0.5", 4, 4, F},
    {"2 pwr x", 1, 2, F},
    {"2 pwr x", 3, 3, T, 8, 8},
    {"0 pwr -1", 0, 0, T, 0, 0},
    {"x pwr 1E19", 1, 1, F},
    {"x pwr 2000", 10, 10, F},        // overflow
    {"x pwr -2000", 10, 10, T, 0, 0}, // underflow is no fault
    {"x rot 3", -8, -8, T, -2, -2},
    {"x rot 3", 27, 0, T, 3, 0},
    {"x rot 2", -4, -4, T, 2, 2},
    {"x rot 0", 2, 2, F},
    {"x rot 0", 0, 0, T, 0, 0},
    {"x rot 0.5", 4, 4, F},
    {"x^0.5", 4, 4, T, 2, 2},
    {"x^0.5", -4, -4, F},
    {"x^2", -1, 1, F},
    {"x^2", 0, 3, T, 0, 9},
    {"2^x", 1, 2, T, 2, 4},
    {"0^0", 0, 0, T, 0, 0},
    {"0^-1", 0, 0, T, 0, 0},
    {"x^1000", 10, 10, F},
    // factorial
    {"fct x", 5, 5, T, 120, 120},
    {"fct x", 0, 0, T, 1, 1},
    {"fct x", 170, 170, T, 7.257415615307994e306, 7.257415615307994e306, 1e-14},
    {"fct x", 171, 171, F},
    {"fct x", 2.5, 2.5, F},
    {"fct x", -1, -1, F},
    {"fct x", 3, 4, F},
    // logarithms, exponential, inverse trigonometry
    {"ln x", 0, 0, F},
    {"ln x", -1, -1, F},
    {"ln x", 1, 2, T, 0, 0.6931471805599453},
    {"lg x", 1000, 0.01, T, 3, -2},
    {"lg x", 0, 1, F},
    {"exp x", 709, 709, T, 8.218407461554972e307, 8.218407461554972e307, 1e-14},
    {"exp x", 710, 710, F},
    {"exp x", -1000, 0, T, 0, 1},
    {"arcsin x", 1, -1, T, kPi / 2, -kPi / 2},
    {"arcsin x", 1.0001, 1.0001, F},
    {"arccos x", 0.5, -1, T, kPi / 3, kPi},
    {"arccos x", -1.5, 0, F},
    {"arctan x", 1, 0, T, kPi / 4, 0},
    {"arcctn x", 0, 1, T, 1, 1 - kPi / 4},
    {"abs x", -2.5, 3, T, 2.5, 3},
    // overflow, underflow and values that are not numbers
    {"x*x", 1e200, 1, F},
    {"x+x", 1.7e308, 0, F},
    {"x-1E308-1E308", -1e308, 0, F},
    {"x/3", 3e-320, 3e-320, T, 1e-320, 1e-320, 1e-3},
    {"1E-200*1E-200", 0, 0, T, 0, 0},
    {"x", kInf, 1, F},
    {"x", 1, -kInf, F},
    {"sgn x", kNaN, kNaN, F},
    {"0*x", kNaN, 1, F},
    {"x-x", kInf, kInf, F},
    // malformed codes: operators without enough operands
    {"+", 0, 0, F},
    {"x++", 1, 1, F},
    {"sin cos x", 1, 1, F},
    {"x+", 1, 1, F},
    {"1+pi", 1, 1, F},
    {"", 1, 1, F},
    // failed literals are NaN and make every evaluation fail
    {"0,5", 1, 1, F},
    {"1E999", 1, 1, F},
    {"E", 1, 1, F},
    // unrecognised words are numbers 0 as operands
    {"Sin x", 3, 4, T, 3, 4},
    {"2+3)", 9, 9, T, 2, 2},
};

class EvaluatorTest : public FormulaFixture {};

TEST_F(EvaluatorTest, CaseTable) {
    for (const Case& c : kCases) {
        *code_ = TFormulaCode{};
        CompileFormula(*code_, c.text);
        double v1 = -1, v2 = -1;
        const bool ok = EvaluateFormula(*code_, v1, v2, c.x1, c.x2, 0, 0);
        SCOPED_TRACE(testing::Message() << '"' << c.text << "\" at " << c.x1 << ", " << c.x2);
        EXPECT_EQ(ok, c.ok);
        EXPECT_TRUE(Near(v1, c.v1, c.tolerance)) << v1 << " vs " << c.v1;
        EXPECT_TRUE(Near(v2, c.v2, c.tolerance)) << v2 << " vs " << c.v2;
    }
}

TEST_F(EvaluatorTest, ReadsYAndTheOtherSlots) {
    CompileFormula(*code_, "x+10*y+100*n");
    code_->Var(kVarN) = TVariableSlot{3, 4};
    double v1, v2;
    ASSERT_TRUE(EvaluateFormula(*code_, v1, v2, 1, 2, 5, 6));
    EXPECT_EQ(v1, 351);
    EXPECT_EQ(v2, 462);
}

// The value at one point never depends on the other point: with differing exponents each
// point still gets the correctly rounded whole power it gets alone.
TEST_F(EvaluatorTest, PairedPowersMatchSinglePoints) {
    const struct {
        double u;
        int n;
    } cases[] = {{2.5371825283780005, 2}, {1.666771846735291, 7}, {2.922498951706582, 11}};
    CompileFormula(*code_, "x^y");
    for (const auto& c : cases) {
        double paired1, paired2, single1, single2;
        ASSERT_TRUE(EvaluateFormula(*code_, paired1, paired2, c.u, c.u, c.n, c.n + 1));
        ASSERT_TRUE(EvaluateFormula(*code_, single1, single2, c.u, c.u, c.n, c.n));
        EXPECT_EQ(paired1, single1) << c.u << '^' << c.n;
    }
    double v1, v2;
    ASSERT_TRUE(EvaluateFormula(*code_, v1, v2, 2.5371825283780005, 2.5371825283780005, 2, 3));
    EXPECT_EQ(v1, 2.5371825283780005 * 2.5371825283780005);
}

TEST_F(EvaluatorTest, VarsAreRestoredWhateverTheOutcome) {
    for (int i = 0; i < kVariableSlotCount; ++i)
        code_->Vars[i] = TVariableSlot{i * 1.5, -i * 2.5};
    const auto before = std::make_unique<TFormulaCode>(*code_);
    const char* texts[] = {"x+y", "1/x", "ln(x-5)", "", "x++", "fct x"};
    for (const char* text : texts) {
        CompileFormula(*code_, text);
        double v1, v2;
        EvaluateFormula(*code_, v1, v2, 2, -2, 7, 8);
        EvaluateFormula(*code_, v1, v2, kNaN, 1, kInf, 0);
        EXPECT_EQ(std::memcmp(code_->Vars, before->Vars, sizeof code_->Vars), 0) << text;
    }
}

TEST_F(EvaluatorTest, MalformedCodesStayInsideTheStacks) {
    double v1, v2;
    auto fill = [&](int count, std::uint8_t tokenCode) {
        *code_ = TFormulaCode{};
        code_->Count = static_cast<std::uint8_t>(count);
        for (int i = 0; i < count && i < kMaxFormulaTokens; ++i)
            code_->Tokens[i] = TFormulaToken{tokenCode, 1.0};
    };
    fill(150, kVarX); // exactly a full stack
    EXPECT_TRUE(EvaluateFormula(*code_, v1, v2, 4, 5, 0, 0));
    EXPECT_EQ(v1, 4);
    fill(151, 0);
    EXPECT_FALSE(EvaluateFormula(*code_, v1, v2, 4, 5, 0, 0));
    for (int bad : {24, 100, 251, 255}) {
        fill(1, static_cast<std::uint8_t>(bad));
        EXPECT_FALSE(EvaluateFormula(*code_, v1, v2, 1, 1, 0, 0)) << bad;
    }

    // Count is clamped to the 250 tokens of the record. Read as a token, the x slot behind
    // them would carry the code 0xFF, which fails.
    fill(255, 8); // abs
    code_->Tokens[0] = TFormulaToken{kVarX, 0};
    const double x = std::bit_cast<double>(0x3FF00000000000FFull);
    ASSERT_TRUE(EvaluateFormula(*code_, v1, v2, -x, x, 0, 0));
    EXPECT_EQ(v1, x);
    EXPECT_EQ(v2, x);
}

// Random token bytes: whatever the code, a true result is finite, a false one is 0 and 0,
// the record is left alone, and a paired success matches the two single-point evaluations.
TEST_F(EvaluatorTest, RandomCodesKeepTheInvariants) {
    std::mt19937_64 random(20240611);
    const double values[] = {0, 1, -1, 2, 0.5, -3, 170, 1e300, -1e-300, 64, 1e19};
    for (int round = 0; round < 3000; ++round) {
        const bool raw = round % 3 == 0;
        RandomCode(random, *code_, raw, values);
        if (!raw) {
            // Slots other than x and y hold the same value at both points, so that a paired
            // evaluation can be compared with two single-point ones.
            for (auto& slot : code_->Vars) {
                const double value = values[random() % 11];
                slot = TVariableSlot{value, value};
            }
        }
        const auto before = std::make_unique<TFormulaCode>(*code_);
        const double x1 = values[random() % 11], x2 = raw ? std::bit_cast<double>(random()) : 2;
        double v1 = -1, v2 = -1;
        const bool ok = EvaluateFormula(*code_, v1, v2, x1, x2, 0.5, 0.5);
        ASSERT_EQ(std::memcmp(code_.get(), before.get(), sizeof(TFormulaCode)), 0);
        if (!ok) {
            ASSERT_EQ(v1, 0);
            ASSERT_EQ(v2, 0);
            continue;
        }
        ASSERT_TRUE(std::isfinite(v1) && std::isfinite(v2));
        if (raw)
            continue;
        double s1, s2, t1, t2;
        ASSERT_TRUE(EvaluateFormula(*code_, s1, s2, x1, x1, 0.5, 0.5));
        ASSERT_TRUE(EvaluateFormula(*code_, t1, t2, x2, x2, 0.5, 0.5));
        ASSERT_EQ(s1, v1);
        ASSERT_EQ(s2, v1);
        ASSERT_EQ(t1, v2);
        ASSERT_EQ(t2, v2);
    }
}

} // namespace
} // namespace ornel
