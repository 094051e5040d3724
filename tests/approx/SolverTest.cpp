#include "approx/Solver.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>

namespace ornel {
namespace {

// 2^1023: twice this overflows a double, and its cube is exact in extended precision.
const double kBig = std::ldexp(1.0, 1023);

struct SolveCase {
    std::string name;
    TMatrix a;
    TVector b;
    TSolveStatus status;
    TVector x;
    long double det;
};

// Expected values traced by hand through the elimination; every step of these cases is exact.
std::vector<SolveCase> SolveCases() {
    return {
        {"OneByOne", {{5}}, {10}, TSolveStatus::Solved, {2}, 5.0L},
        {"OneByOneSingular", {{0}}, {1}, TSolveStatus::Singular, {0}, 0.0L},
        // The remaining element after the first step is 1 - 1*1 = 0.
        {"AllOnesSingular", {{1, 1}, {1, 1}}, {2, 2}, TSolveStatus::Singular, {0, 0}, 0.0L},
        // Pivot 3 at (1, 0): one row exchange, no column exchange; det = -(3 * 2).
        {"RowExchange", {{0, 2}, {3, 0}}, {4, 9}, TSolveStatus::Solved, {3, 2}, -6.0L},
        // Pivot 4 at (1, 0); the remaining element is 1 - 0.5 * 3 = -0.5; det = -(4 * -0.5).
        {"RowExchangeWithElimination",
         {{2, 1}, {4, 3}},
         {3, 7},
         TSolveStatus::Solved,
         {1, 1},
         2.0L},
        // The diagonal 4s tie and (0, 0) wins; the second step exchanges row and column 1 and 2
        // (pivot 3.75). x = (1, 2, 3) and det = 4 * 3.75 * 2.4 = 36 up to the rounding of -0.4.
        {"ThreeByThree",
         {{4, -2, 1}, {-2, 4, -2}, {1, -2, 4}},
         {3, 0, 9},
         TSolveStatus::Solved,
         {1, 2, 3},
         36.0L},
        // Ties of magnitude 2^1023 everywhere: the first one met row by row, (0, 1), is the pivot.
        // That order subtracts kBig - kBig before adding kBig; taking (1, 0) or the last tie
        // (2, 2) instead forms kBig + kBig at the first step and overflows.
        {"TiesGoToTheFirstFoundRowByRow",
         {{0, kBig, kBig}, {kBig, 0, -kBig}, {kBig, kBig, kBig}},
         {0, 0, kBig},
         TSolveStatus::Solved,
         {1, -1, 1},
         -static_cast<long double>(kBig) * kBig * kBig},
    };
}

void PrintTo(const SolveCase& c, std::ostream* os) {
    *os << c.name;
}

class SolveSystemCases : public ::testing::TestWithParam<SolveCase> {};

TEST_P(SolveSystemCases, SolutionDeterminantAndUntouchedInputs) {
    const SolveCase& c = GetParam();
    const TMatrix a = c.a;
    const TVector b = c.b;
    TVector x{7, 7, 7, 7};
    long double det = 99;
    EXPECT_EQ(SolveSystem(a, b, x, det), c.status);
    ASSERT_EQ(x.size(), c.x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        EXPECT_NEAR(x[i], c.x[i], 1e-14 * std::fabs(c.x[i])) << "x[" << i << "]";
    }
    if (c.det == 0) {
        EXPECT_EQ(det, 0.0L);
    } else {
        EXPECT_NEAR(static_cast<double>(det / c.det), 1.0, 1e-15);
    }
    EXPECT_EQ(a, c.a);
    EXPECT_EQ(b, c.b);
}

INSTANTIATE_TEST_SUITE_P(Solver, SolveSystemCases, ::testing::ValuesIn(SolveCases()),
                         [](const auto& info) { return info.param.name; });

TEST(SolveSystem, MalformedSystemLeavesXAndDetUntouched) {
    const struct {
        TMatrix a;
        TVector b;
    } cases[] = {
        {{}, {}},
        {{{1, 2, 3}, {4, 5, 6}}, {1, 2}}, // 2 x 3
        {{{1, 2}, {3, 4}}, {1, 2, 3}},    // right side too long
        {{{1, 2}, {3, 4}}, {1}},          // right side too short
        {{{1, 2}, {3}}, {1, 2}},          // row 1 shorter than row 0
        {{{1, 2}, {3, 4, 5}}, {1, 2}},    // row 1 longer than row 0
    };
    for (const auto& c : cases) {
        TVector x{7, 8};
        long double det = 99;
        EXPECT_EQ(SolveSystem(c.a, c.b, x, det), TSolveStatus::Malformed);
        EXPECT_EQ(x, (TVector{7, 8}));
        EXPECT_EQ(det, 99.0L);
    }
}

TEST(SolveSystem, NearlySingularSystemIsSolved) {
    // With e = 2^-40 every step is exact in extended precision: the multiplier 1/(1+e) rounds to
    // 1 - e, the last pivot is 1 - (1 - e) = e, so x = (1, 1) exactly and det = (1 + e) * e.
    const double e = std::ldexp(1.0, -40);
    TVector x;
    long double det = 0;
    ASSERT_EQ(SolveSystem({{1, 1}, {1, 1 + e}}, {2, 2 + e}, x, det), TSolveStatus::Solved);
    EXPECT_EQ(x, (TVector{1, 1}));
    EXPECT_EQ(det, (1 + static_cast<long double>(e)) * e);

    // 1 + 1e-12 and 2 + 1e-12 are stored with errors up to 1.1e-16 and 2.2e-16, i.e. up to
    // 3.3e-4 relative to the 1e-12 that decides the solution; the elimination adds about 1e-7.
    ASSERT_EQ(SolveSystem({{1, 1}, {1, 1 + 1e-12}}, {2, 2 + 1e-12}, x, det), TSolveStatus::Solved);
    EXPECT_NEAR(x[0], 1.0, 1e-3);
    EXPECT_NEAR(x[1], 1.0, 1e-3);
    EXPECT_NEAR(static_cast<double>(det), 1e-12, 1e-15);
}

TEST(SolveSystem, FloatingPointFaultIsAnOverflowWithXZero) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* what;
        TMatrix a;
        TVector b;
    } cases[] = {
        // The multiplier is -1 and the remaining element becomes kBig + kBig.
        {"elimination overflow", {{kBig, kBig}, {-kBig, kBig}}, {1, 1}},
        {"substitution overflow", {{0.5}}, {DBL_MAX}},
        // x1 = DBL_MAX, then x0 = DBL_MAX + x1.
        {"substitution overflow in the sum", {{1, -1}, {0, 1}}, {DBL_MAX, DBL_MAX}},
        {"not a number in the matrix", {{nan}}, {1}},
        {"not a number in the elimination", {{2, 1}, {1, nan}}, {1, 1}},
        {"infinite right side", {{1}}, {std::numeric_limits<double>::infinity()}},
    };
    for (const auto& c : cases) {
        TVector x{7};
        long double det = 0;
        EXPECT_EQ(SolveSystem(c.a, c.b, x, det), TSolveStatus::Overflow) << c.what;
        EXPECT_EQ(x, TVector(c.b.size(), 0.0)) << c.what;
    }
}

// The diagonals worked out from the adjugate: for the 2 x 2 [[a, b], [c, d]] it is d/det and
// a/det; for the 3 x 3 the cofactors 16 - 4, 16 - 1, 16 - 4 over det = 36.
TEST(InverseDiagonal, DiagonalOfTheInverse) {
    const struct {
        const char* what;
        TMatrix a;
        TVector diagonal;
    } cases[] = {
        {"one by one", {{5}}, {0.2}},
        {"row exchange, zero diagonal", {{0, 2}, {3, 0}}, {0, 0}},
        {"row exchange with elimination", {{2, 1}, {4, 3}}, {1.5, 1}},
        {"column exchange in the second step",
         {{4, -2, 1}, {-2, 4, -2}, {1, -2, 4}},
         {1.0 / 3, 5.0 / 12, 1.0 / 3}},
    };
    for (const auto& c : cases) {
        const TMatrix a = c.a;
        TVector diagonal{7};
        ASSERT_EQ(InverseDiagonal(a, diagonal), TSolveStatus::Solved) << c.what;
        ASSERT_EQ(diagonal.size(), c.diagonal.size()) << c.what;
        for (std::size_t k = 0; k < diagonal.size(); ++k) {
            EXPECT_NEAR(diagonal[k], c.diagonal[k], 1e-15) << c.what << " " << k;
        }
        EXPECT_EQ(a, c.a) << c.what;
    }
}

TEST(InverseDiagonal, SingularOrMalformedLeavesTheDiagonalUntouched) {
    const struct {
        TMatrix a;
        TSolveStatus status;
    } cases[] = {
        {{}, TSolveStatus::Malformed},
        {{{0}}, TSolveStatus::Singular},
        {{{1, 1}, {1, 1}}, TSolveStatus::Singular},
        {{{1, 2, 3}, {4, 5, 6}}, TSolveStatus::Malformed},
        {{{1, 2}, {3}}, TSolveStatus::Malformed},
    };
    for (const auto& [a, status] : cases) {
        TVector diagonal{7, 8};
        EXPECT_EQ(InverseDiagonal(a, diagonal), status);
        EXPECT_EQ(diagonal, (TVector{7, 8}));
    }
}

TEST(InverseDiagonal, OverflowLeavesTheDiagonalUntouched) {
    // The inverse of 2^-1024 is 2^1024, one past the double range.
    TVector diagonal{7};
    EXPECT_EQ(InverseDiagonal({{std::ldexp(1.0, -1024)}}, diagonal), TSolveStatus::Overflow);
    EXPECT_EQ(diagonal, (TVector{7}));
}

TEST(SolverAllocation, NewMatrixAndNewVectorAreZeroFilled) {
    TMatrix m{{1}};
    NewMatrix(m, 3, 2);
    EXPECT_EQ(m, (TMatrix{{0, 0, 0}, {0, 0, 0}}));
    TVector v{5};
    NewVector(v, 3);
    EXPECT_EQ(v, (TVector{0, 0, 0}));
}

} // namespace
} // namespace ornel
