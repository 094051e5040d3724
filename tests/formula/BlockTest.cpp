// The block and row evaluators against the paired machine, point by point, and whole powers
// against exact references.

#include "formula/Formula.h"
#include "formula/NumberText.h"
#include "tests/formula/FormulaTestSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <ostream>
#include <random>
#include <vector>

namespace ornel {
namespace {

class BlockTest : public FormulaFixture {
protected:
    // Block and row over x must give what the paired machine gives at each point and each
    // neighbouring pair, bit for bit, and leave the record alone.
    void ExpectSameAsPaired(const std::vector<double>& x) {
        const int n = static_cast<int>(x.size());
        std::vector<double> values(x.size(), -1), rowValues(x.size(), -1);
        std::unique_ptr<bool[]> defined(new bool[x.size() + 1]), rowDefined(new bool[x.size() + 1]),
            joined(new bool[x.size() + 1]);
        const auto before = std::make_unique<TFormulaCode>(*code_);
        EvaluateFormulaBlock(*code_, x.data(), n, values.data(), defined.get());
        EvaluateFormulaRow(*code_, x.data(), n, rowValues.data(), rowDefined.get(), joined.get());
        ASSERT_EQ(std::memcmp(code_.get(), before.get(), sizeof(TFormulaCode)), 0);
        for (int i = 0; i < n; ++i) {
            double v = -1, same = -1;
            const bool ok = EvaluateFormula(*code_, v, same, x[i], x[i], 0, 0);
            ASSERT_EQ(defined[i], ok) << "point " << i << " x = " << x[i];
            ASSERT_EQ(std::bit_cast<std::uint64_t>(values[i]), std::bit_cast<std::uint64_t>(v))
                << "point " << i << " x = " << x[i] << ": " << values[i] << " vs " << v;
            ASSERT_EQ(rowDefined[i], ok) << "point " << i;
            ASSERT_EQ(std::bit_cast<std::uint64_t>(rowValues[i]), std::bit_cast<std::uint64_t>(v));
            if (i + 1 < n) {
                double a, b;
                ASSERT_EQ(joined[i], EvaluateFormula(*code_, a, b, x[i], x[i + 1], 0, 0))
                    << "pair " << i << ": " << x[i] << ", " << x[i + 1];
            }
        }
    }
};

// Abscissae that sit on and around the places where operations fail or pairs break: zero
// for the divisors, the tan and ctn branch edges, whole numbers for frc and int, the domain
// edges of ln and the arc functions, the ends of the integer range, and values that are
// not numbers.
std::vector<double> Abscissae(std::mt19937_64& random, int n) {
    const double specials[] = {0,
                               -0.0,
                               1e-300,
                               -1e-300,
                               1,
                               -1,
                               0.5,
                               2,
                               3,
                               170,
                               64,
                               0.7853981633974483,
                               2.356194490192345,
                               1.5707963267948966,
                               -1.5707963267948966,
                               9.2233720368547758e18,
                               1e300,
                               std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN()};
    std::uniform_real_distribution<double> wide(-4, 4);
    std::vector<double> x(static_cast<std::size_t>(n));
    double walk = wide(random);
    for (double& v : x) {
        switch (random() % 4) {
        case 0:
            v = specials[random() % std::size(specials)];
            break;
        case 1:
            v = std::nextafter(specials[random() % 11], random() % 2 ? 10.0 : -10.0);
            break;
        default: // a curve row: small steps that cross poles and jumps now and then
            walk += wide(random) / 16;
            v = walk;
            break;
        }
    }
    return x;
}

// The random codes of the single-point invariants, compiled texts among them, over rows long
// enough to span several blocks (a short last one included).
TEST_F(BlockTest, RandomCodesMatchThePairedMachine) {
    std::mt19937_64 random(20240612);
    const double values[] = {0, 1, -1, 2, 0.5, -3, 170, 1e300, -1e-300, 64, 1e19, 3};
    const char* texts[] = {"1/x",
                           "tan x",
                           "ctn x",
                           "frc(3x)",
                           "int x + sgn x",
                           "x pwr 3",
                           "x pwr -5",
                           "x^2.5",
                           "x rot 3",
                           "fct x",
                           "ln x / lg x",
                           "arcsin x",
                           "exp(x)/x",
                           "1/(1+x^2)",
                           "sin x / cos x",
                           "x pwr 9 - 1 / x pwr 2",
                           "x^3",
                           "(x-1) pwr -4",
                           "x pwr x",
                           "2^x",
                           "x pwr 64 * x pwr -63",
                           "y^3 + x"};
    for (int round = 0; round < 1200; ++round) {
        const auto kind = round % 4;
        RandomCode(random, *code_, kind < 2, values);
        if (kind == 1)
            CompileFormula(*code_, texts[random() % std::size(texts)]);
        // Mostly the same value at both points of a slot, as the fit leaves them; now and then
        // a slot that differs, which the block must honour just as the paired machine does.
        if (kind != 0)
            for (auto& slot : code_->Vars) {
                const double value = values[random() % std::size(values)];
                slot = TVariableSlot{value, random() % 64 == 0 ? -value : value};
            }
        const int n = round % 7 == 0 ? static_cast<int>(random() % 300) : 1 + round % 40;
        SCOPED_TRACE(testing::Message() << "round " << round << ", " << n << " points");
        ExpectSameAsPaired(Abscissae(random, n));
        if (HasFatalFailure())
            return;
    }
}

TEST_F(BlockTest, LanesFailAloneAndRowsBreakAtPolesAndJumps) {
    const struct {
        const char* text;
        std::vector<double> x;
        std::vector<bool> defined;
        std::vector<bool> joined;
    } cases[] = {
        {"1/x", {-2, -1, 0, 1, 2}, {1, 1, 0, 1, 1}, {1, 0, 0, 1}},
        {"1/x", {-1, -1e-300, 1e-300, 1}, {1, 1, 1, 1}, {1, 0, 1}},
        {"ln x", {-1, 0.5, 1, 2}, {0, 1, 1, 1}, {0, 1, 1}},
        {"tan x", {0.7, 0.9, 1.5, 1.6}, {1, 1, 1, 1}, {0, 1, 1}}, // branches at pi/4 + k pi/2
        {"frc x", {0.5, 0.9, 1.1, 1e19}, {1, 1, 1, 0}, {1, 0, 0}},
        {"sgn x", {-1, 0, 1}, {1, 1, 1}, {0, 0}},
        {"x pwr 3", {2, 1e103, -1e102}, {1, 0, 1}, {0, 0}},
        {"x", {std::numeric_limits<double>::quiet_NaN(), 1, 2}, {0, 1, 1}, {0, 1}},
        {"1+", {1, 2}, {0, 0}, {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CompileFormula(*code_, c.text);
        const int n = static_cast<int>(c.x.size());
        double values[8];
        bool defined[8], joined[8];
        EvaluateFormulaRow(*code_, c.x.data(), n, values, defined, joined);
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(defined[i], c.defined[i]) << "point " << i;
            if (!defined[i]) {
                EXPECT_EQ(values[i], 0) << "point " << i;
            }
            if (i + 1 < n) {
                EXPECT_EQ(joined[i], c.joined[i]) << "pair " << i;
            }
        }
        ExpectSameAsPaired(c.x);
    }
}

// A curve row of 1/(x - 1/3) over many blocks: it breaks exactly once, across the pole.
TEST_F(BlockTest, LongRowBreaksOnceAtThePole) {
    CompileFormula(*code_, "1/(x-0.3)");
    std::vector<double> x(1000);
    for (int i = 0; i < 1000; ++i)
        x[static_cast<std::size_t>(i)] = -1 + i * 0.0021;
    std::vector<double> values(x.size());
    std::unique_ptr<bool[]> defined(new bool[x.size()]), joined(new bool[x.size()]);
    EvaluateFormulaRow(*code_, x.data(), 1000, values.data(), defined.get(), joined.get());
    int breaks = 0;
    for (int i = 0; i + 1 < 1000; ++i)
        if (!joined[i]) {
            ++breaks;
            EXPECT_LT(x[static_cast<std::size_t>(i)], 0.3);
            EXPECT_GT(x[static_cast<std::size_t>(i) + 1], 0.3);
        }
    EXPECT_EQ(breaks, 1);
    ExpectSameAsPaired(x);
}

// ---------------------------------------------------------------------------------------
// Whole powers
// ---------------------------------------------------------------------------------------

struct PowerCase {
    const char* name;
    double u;
    int n;
    bool ok;
    double expected; // exact: the exact power rounded once
};

void PrintTo(const PowerCase& c, std::ostream* os) {
    *os << c.u << " pwr " << c.n;
}

double Pwr(TFormulaCode& code, double u, int n, bool& ok) {
    code.Var(kVarY) = TVariableSlot{0, 0};
    CompileFormula(code, "x pwr y");
    // y is the exponent: the second point of the pair carries it.
    double v = 0, same = 0;
    ok = EvaluateFormula(code, v, same, u, u, n, n);
    return v;
}

const PowerCase kPowerCases[] = {
    {"whole_cube", 3, 3, true, 27},
    {"odd_negative", -1.5, 33, true, -5559060566555523.0 / 8589934592.0},
    {"largest_exact_power_of_three", 3, 33, true, 5559060566555523.0},
    {"reciprocal_cube", 2, -3, true, 0.125},
    {"reciprocal_odd_negative", -4, -5, true, -1.0 / 1024},
    {"zero_to_negative", 0, -7, true, 0},
    {"zero_exponent", -7.5, 0, true, 1},
    {"huge_to_exact_top", 0x1p15, 63, true, 0x1p945},
    {"just_below_overflow", 0x1p15, 64, true, 0x1p960},
    {"overflow", 0x1p16, 64, false, 0},
    {"negative_overflow", -0x1p-17, -63, false, 0},
    {"tiny_base_normal", 0x1p-15, 64, true, 0x1p-960},
    {"subnormal_result", 0x1p-358, 3, true, 0x1p-1074},
    {"subnormal_from_negative_exponent", 0x1p17, -63, true, 0x1p-1071},
    {"underflow_to_zero", 0x1p17, -64, true, 0},
    {"negative_underflow_keeps_sign", -0x1p-100, 11, true, -0.0},
    {"subnormal_base", 0x1p-1074, -1, false, 0},
    {"subnormal_base_squared_root", 0x1p-1074, 0, true, 1},
    {"huge_from_small_base", 0x1p-16, -63, true, 0x1p1008},
    // 3^5 * 2^-1075 lies halfway between two subnormals: ties go to the even one.
    {"subnormal_tie_to_even", 3 * 0x1p-215, 5, true, 122 * 0x1p-1074},
    // (2^20 - 1)^3 * 2^-1095: its leading 53 bits lie halfway, the rest lies below.
    {"subnormal_tie_broken_by_low_part", (0x1p20 - 1) * 0x1p-365, 3, true,
     (0x1p39 - 3 * 0x1p19 + 1) * 0x1p-1074},
    {"subnormal_tie_broken_upwards", (0x1p20 + 1) * 0x1p-365, 3, true,
     (0x1p39 + 3 * 0x1p19 + 2) * 0x1p-1074},
};

class WholePowerTest : public BlockTest, public ::testing::WithParamInterface<PowerCase> {};

TEST_P(WholePowerTest, IsTheExactPowerRoundedOnce) {
    const PowerCase& c = GetParam();
    bool ok = false;
    const double v = Pwr(*code_, c.u, c.n, ok);
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(v), std::bit_cast<std::uint64_t>(c.expected))
        << v << " vs " << c.expected;
    // "^" takes the same route for a non-negative base.
    if (c.u >= 0) {
        CompileFormula(*code_, "x^y");
        double a = 0, b = 0;
        EXPECT_EQ(EvaluateFormula(*code_, a, b, c.u, c.u, c.n, c.n), c.ok);
        EXPECT_EQ(a, c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(HardCases, WholePowerTest, ::testing::ValuesIn(kPowerCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A literal exponent right after its base runs as one fused step (a whole code of that shape
// even skips the stacks): it must give bit for bit what the exponent read from y gives, at
// pairs of bases that reach every route of the power (zero, tiny, subnormal, huge, negative).
TEST_F(BlockTest, LiteralPowersMatchTheExponentInASlot) {
    const struct {
        const char* literal; // %d takes the exponent
        const char* slot;
    } shapes[] = {
        {"x pwr %d", "x pwr y"},
        {"x^%d", "x^y"},
        {"1 * (x pwr %d)", "1 * (x pwr y)"}, // the fused step inside the machine
        {"z pwr %d * 1", "z pwr y * 1"},     // a slot as the base
        {"(x pwr %d)^2", "(x pwr y)^2"},     // the square of a computed base
    };
    const double bases[] = {0.0,      -0.0,     1.0,    -1.0,   2.5,   -3.0,   0x1p-14, 0x1p14,
                            0x1.8p14, -0x1p-15, 1e-300, 4e-320, 1e300, -7e150, 1.0625,  -0.75};
    std::mt19937_64 random(11);
    auto reference = std::make_unique<TFormulaCode>();
    for (const auto& shape : shapes) {
        for (int n = -64; n <= 64; ++n) {
            char text[32];
            std::snprintf(text, sizeof text, shape.literal, n);
            CompileFormula(*code_, text);
            CompileFormula(*reference, shape.slot);
            for (int round = 0; round < 24; ++round) {
                const double u1 = bases[random() % std::size(bases)];
                const double u2 = round % 3 ? bases[random() % std::size(bases)] : -u1;
                code_->Var(kVarZ) = reference->Var(kVarZ) = TVariableSlot{u1, u2};
                double a1 = -1, a2 = -1, b1 = -1, b2 = -1;
                const bool fused = EvaluateFormula(*code_, a1, a2, u1, u2, 0, 0);
                const bool slot = EvaluateFormula(*reference, b1, b2, u1, u2, n, n);
                ASSERT_EQ(fused, slot) << text << " at " << u1 << ", " << u2;
                ASSERT_EQ(std::bit_cast<std::uint64_t>(a1), std::bit_cast<std::uint64_t>(b1))
                    << text << " at " << u1 << ": " << a1 << " vs " << b1;
                ASSERT_EQ(std::bit_cast<std::uint64_t>(a2), std::bit_cast<std::uint64_t>(b2))
                    << text << " at " << u2 << ": " << a2 << " vs " << b2;
            }
        }
    }
}

// Against the extended-precision power: the result is the double nearest to it unless the
// exact power lies within the reference's own error of a halfway point.
TEST_F(BlockTest, WholePowersAreCorrectlyRoundedOverTheDoubleRange) {
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> mantissa(1, 2);
    int checked = 0;
    for (int round = 0; round < 20000; ++round) {
        const int n = static_cast<int>(random() % 129) - 64;
        const int e = static_cast<int>(random() % 2098) - 1074;
        const double u = std::ldexp(mantissa(random), e) * (random() % 2 ? 1 : -1);
        bool ok = false;
        const double v = Pwr(*code_, u, n, ok);
        const long double reference = std::pow(static_cast<long double>(u), n);
        const double nearest = static_cast<double>(reference);
        if (!std::isfinite(nearest)) {
            EXPECT_FALSE(ok) << u << " pwr " << n;
            continue;
        }
        ASSERT_TRUE(ok) << u << " pwr " << n;
        if (v == nearest)
            continue;
        // Only a near tie may differ (closer than the reference's own error), by one unit.
        const long double gap = std::fabs(static_cast<long double>(v) - reference);
        const long double unit = std::fabs(static_cast<long double>(std::nextafter(v, 0.0)) - v);
        EXPECT_LE(std::fabs(gap / unit - 0.5L), 1e-3L) << u << " pwr " << n;
        ++checked;
    }
    EXPECT_LT(checked, 20);
}

} // namespace
} // namespace ornel
