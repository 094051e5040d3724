#include "approx/Approximation.h"

#include "approx/Solver.h"
#include "table/QuorTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace ornel {
namespace {

constexpr double kDoubleMax = std::numeric_limits<double>::max();

struct TPoint {
    double x;
    std::optional<double> y; // nullopt: the cell stays undefined
};

// One series; the points in order.
TQuorTable MakeTable(const std::vector<TPoint>& points) {
    TQuorTable table;
    table.SetPointCount(static_cast<int>(points.size()));
    table.SetSeriesCount(1);
    for (int i = 1; i <= static_cast<int>(points.size()); ++i) {
        const TPoint& p = points[static_cast<std::size_t>(i - 1)];
        table.SetX(i, p.x);
        if (p.y) {
            table.AddValue(i, 1, *p.y);
        }
    }
    return table;
}

// A bound record carrying leftovers of an earlier fit, so that a fit must clear them.
void PrepareRecord(TFunctionRecord& record, const std::vector<std::string>& texts) {
    record.Series = 0;
    record.ErrorMeasure = 123.0;
    record.Failed = false;
    for (double& c : record.Coef) {
        c = 7.0;
    }
    SetBasis(record, texts);
}

void ExpectFailed(const TFunctionRecord& record) {
    EXPECT_TRUE(record.Failed);
    for (int k = 0; k < kMaxBasisFunctions; ++k) {
        EXPECT_EQ(record.Coef[k], 0.0) << "Coef[" << k << "]";
    }
}

struct FitCase {
    std::string name;
    std::vector<std::string> basis;
    std::vector<TPoint> points;
    bool fitted;
    std::vector<double> coef; // expected c0..c(m-1) when fitted
    double error;             // expected error measure when fitted
    double tolerance;
};

void PrintTo(const FitCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<FitCase> FitCases() {
    const double big = 1e200;
    return {
        {"Line", {"1", "x"}, {{1, 1}, {2, 3}, {3, 5}}, true, {-1, 2}, 0.0, 1e-12},
        // Residuals -1, 0, 1: the error is sqrt(2), not divided by the point count.
        {"Constant", {"1"}, {{0, 1}, {0, 2}, {0, 3}}, true, {2}, std::sqrt(2.0), 1e-14},
        // y = 1 - 2x + 3x^2; pwr goes through exp and ln, hence the looser tolerance.
        {"Quadratic",
         {"1", "x", "x pwr 2"},
         {{-1, 6}, {0, 1}, {1, 2}, {2, 9}, {3, 22}},
         true,
         {1, -2, 3},
         0.0,
         1e-9},
        // Mean of 1, 5, 9: the undefined cells count for nothing and the last point counts.
        {"UndefinedCellsSkipped",
         {"1"},
         {{1, 1}, {2, std::nullopt}, {3, 5}, {4, std::nullopt}, {5, 9}},
         true,
         {5},
         std::sqrt(32.0),
         1e-14},
        {"BasisUndefinedAtAPoint", {"1", "ln x"}, {{1, 1}, {0, 2}, {2, 3}}, false, {}, 0, 0},
        {"EmptyFormula", {"1", "x", ""}, {{1, 1}, {2, 3}, {3, 5}}, false, {}, 0, 0},
        // The normal matrix has four equal elements: the elimination meets an exact 0.
        {"RepeatedBasisIsSingular", {"x", "x"}, {{1, 1}, {2, 3}, {3, 5}}, false, {}, 0, 0},
        {"NoDefinedCells", {"1"}, {{1, std::nullopt}, {2, std::nullopt}}, false, {}, 0, 0},
        {"EmptyTable", {"1"}, {}, false, {}, 0, 0},
        // x^2 = 1e400 leaves the double range while the normal matrix is summed.
        {"AccumulationOverflow", {"1", "x"}, {{big, 1}, {2 * big, 2}}, false, {}, 0, 0},
        // y * phi = 1e309 in the right side only.
        {"RightSideOverflow", {"x"}, {{10, 1e308}, {1, 1}}, false, {}, 0, 0},
    };
}

class FitRecordCases : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitRecordCases, CoefficientsFlagsAndError) {
    const FitCase& c = GetParam();
    const TQuorTable table = MakeTable(c.points);
    TFunctionRecord record;
    PrepareRecord(record, c.basis);

    FitRecord(record, table);

    EXPECT_EQ(record.ErrorMeasure, 123.0);
    if (!c.fitted) {
        ExpectFailed(record);
        EXPECT_EQ(RecordError(record, table), 0.0);
        return;
    }
    ASSERT_FALSE(record.Failed);
    for (int k = 0; k < kMaxBasisFunctions; ++k) {
        const double expected = k < record.FuncCount ? c.coef[static_cast<std::size_t>(k)] : 0.0;
        EXPECT_NEAR(record.Coef[k], expected, c.tolerance) << "Coef[" << k << "]";
    }
    EXPECT_NEAR(RecordError(record, table), c.error, c.tolerance);
}

INSTANTIATE_TEST_SUITE_P(Fit, FitRecordCases, ::testing::ValuesIn(FitCases()),
                         [](const auto& info) { return info.param.name; });

struct StatisticsCase {
    std::string name;
    std::vector<std::string> basis;
    std::vector<TPoint> points;
    int used; // n
    bool centred;
    std::vector<std::optional<double>> standardErrors;
    std::optional<double> residualStd;
    std::optional<double> rSquared;
    double tolerance; // relative to the expected magnitude when that is above 1
};

void PrintTo(const StatisticsCase& c, std::ostream* os) {
    *os << c.name;
}

// Worked out by hand from the residuals and the inverse of XᵀX.
std::vector<StatisticsCase> StatisticsCases() {
    const std::vector<TPoint> line = {{0, 1}, {1, 3}, {2, 2}, {3, 5}, {4, 4}};
    const std::vector<TPoint> bent = {{1, 1}, {2, 3}, {3, 2}};
    const double big = 1e200;
    return {
        // y = 1.4 + 0.8x; residuals -0.4, 0.8, -1, 1.2, -0.6, RSS 3.6, s² = 3.6/3 = 1.2.
        // XᵀX = [[5, 10], [10, 30]], det 50: its inverse has the diagonal 0.6, 0.1.
        // Σ(y - 3)² = 10, so R² = 1 - 3.6/10.
        {"Line",
         {"1", "x"},
         line,
         5,
         true,
         {std::sqrt(1.2 * 0.6), std::sqrt(1.2 * 0.1)},
         std::sqrt(1.2),
         0.64,
         1e-14},
        // The same fit with the constant 2: its coefficient and standard error are halved.
        {"ConstantOtherThanOne",
         {"2", "x"},
         line,
         5,
         true,
         {std::sqrt(1.2 * 0.6) / 2, std::sqrt(1.2 * 0.1)},
         std::sqrt(1.2),
         0.64,
         1e-14},
        // c = Σxy/Σx² = 13/14; RSS = Σy² - c·Σxy = 14 - 169/14 = 27/14, s² = 27/28,
        // SE² = s²/14. About zero: R² = 1 - (27/14)/14 = 169/196 (about the mean it would be
        // negative).
        {"ProportionalIsUncentred",
         {"x"},
         bent,
         3,
         false,
         {std::sqrt(27.0 / 392)},
         std::sqrt(27.0 / 28),
         169.0 / 196,
         1e-14},
        // XᵀX = [[14, 36], [36, 98]], det 76, Xᵀy = (13, 31): c = (79/38, -17/38); residuals
        // -12/19, 12/19, -4/19, RSS = 16/19 = s² (one degree of freedom). SE² = s²·98/76 and
        // s²·14/76; R² = 1 - (16/19)/14 = 125/133. pwr goes through exp and ln.
        {"NoConstantQuadraticIsUncentred",
         {"x", "x pwr 2"},
         bent,
         3,
         false,
         {28 / std::sqrt(722.0), 2 * std::sqrt(14.0) / 19},
         4 / std::sqrt(19.0),
         125.0 / 133,
         1e-9},
        // x is constant over the points: c = 12/12, residuals -1, 0, 1, s = 1, SE = 1/sqrt(12);
        // about the mean R² = 0, about zero it would be 1 - 2/14.
        {"ConstantOverThePointsUsed",
         {"x"},
         {{2, 1}, {2, 2}, {2, 3}},
         3,
         true,
         {1 / std::sqrt(12.0)},
         1.0,
         0.0,
         1e-14},
        // Mean 5 of 1, 5, 9: RSS 32 over 3 - 1, s = 4, SE = 4/sqrt(3), R² = 0.
        {"UndefinedCellsAreNotPoints",
         {"1"},
         {{1, 1}, {2, std::nullopt}, {3, 5}, {4, std::nullopt}, {5, 9}},
         3,
         true,
         {4 / std::sqrt(3.0)},
         4.0,
         0.0,
         1e-14},
        {"PerfectFit", {"1", "x"}, {{1, 1}, {2, 3}, {3, 5}}, 3, true, {0.0, 0.0}, 0.0, 1.0, 1e-12},
        // n = p: the line through two points; nothing is left to estimate the scatter.
        {"ExactInterpolation",
         {"1", "x"},
         {{1, 2}, {3, 8}},
         2,
         true,
         {std::nullopt, std::nullopt},
         std::nullopt,
         1.0,
         1e-12},
        // Nothing to explain: Σ(y - ȳ)² = 0 and R² is 0/0.
        {"ConstantData", {"1"}, {{1, 5}, {2, 5}, {3, 5}}, 3, true, {0.0}, 0.0, std::nullopt, 0},
        // Squared residuals of 1e400: RSS 2e400, s = 1e200, SE = 1e200/sqrt(3), R² = 0.
        {"SquaresBeyondTheRange",
         {"1"},
         {{1, -big}, {2, 0}, {3, big}},
         3,
         true,
         {big / std::sqrt(3.0)},
         big,
         0.0,
         1e-15},
        // RSS = 2·(1.5e308)², one degree of freedom: s = 2.1e308 is beyond the range, while
        // SE = s·sqrt(1/2) = 1.5e308 is not.
        {"DeviationBeyondTheRange",
         {"1"},
         {{1, -1.5e308}, {2, 1.5e308}},
         2,
         true,
         {1.5e308},
         kDoubleMax,
         0.0,
         1e-15},
    };
}

void ExpectNear(std::optional<double> actual, std::optional<double> expected, double tolerance,
                const std::string& what) {
    ASSERT_EQ(actual.has_value(), expected.has_value()) << what;
    if (expected) {
        EXPECT_NEAR(*actual, *expected, tolerance * std::max(1.0, std::fabs(*expected))) << what;
    }
}

class FitStatisticsCases : public ::testing::TestWithParam<StatisticsCase> {};

TEST_P(FitStatisticsCases, StandardErrorsDeviationAndRSquared) {
    const StatisticsCase& c = GetParam();
    const TQuorTable table = MakeTable(c.points);
    TFunctionRecord record;
    PrepareRecord(record, c.basis);
    FitRecord(record, table);
    ASSERT_FALSE(record.Failed);
    const TFunctionRecord fitted = record;

    TFitStatistics stats;
    stats.StandardErrors.fill(99.0); // leftovers that must go
    ASSERT_TRUE(FitStatistics(record, table, stats));
    // The measure from the shared walk is the error measure itself, to the last bit.
    TFunctionRecord measured = record;
    EXPECT_EQ(stats.ErrorMeasure, RecordError(measured, table));

    EXPECT_EQ(stats.Points, c.used);
    EXPECT_EQ(stats.Functions, record.FuncCount);
    EXPECT_EQ(stats.Centred, c.centred);
    // None beyond the functions in use.
    std::vector<std::optional<double>> expected = c.standardErrors;
    expected.resize(kMaxBasisFunctions);
    for (std::size_t k = 0; k < expected.size(); ++k) {
        ExpectNear(stats.StandardErrors[k], expected[k], c.tolerance, "SE" + std::to_string(k));
    }
    ExpectNear(stats.ResidualStd, c.residualStd, c.tolerance, "s");
    ExpectNear(stats.RSquared, c.rSquared, c.tolerance, "R²");

    // The record is read, not refitted.
    EXPECT_FALSE(record.Failed);
    EXPECT_EQ(record.ErrorMeasure, fitted.ErrorMeasure);
    for (int k = 0; k < kMaxBasisFunctions; ++k) {
        EXPECT_EQ(record.Coef[k], fitted.Coef[k]) << k;
    }

    // The fit that gives its statistics from its own pass gives the same coefficients and the
    // same statistics, to the last bit.
    TFunctionRecord together;
    PrepareRecord(together, c.basis);
    TFitStatistics same;
    same.RSquared = 99.0;
    ASSERT_TRUE(FitRecord(together, table, same));
    EXPECT_FALSE(together.Failed);
    for (int k = 0; k < kMaxBasisFunctions; ++k) {
        EXPECT_EQ(together.Coef[k], fitted.Coef[k]) << k;
        EXPECT_EQ(same.StandardErrors[k], stats.StandardErrors[k]) << k;
    }
    EXPECT_EQ(same.Points, stats.Points);
    EXPECT_EQ(same.Functions, stats.Functions);
    EXPECT_EQ(same.Centred, stats.Centred);
    EXPECT_EQ(same.ResidualStd, stats.ResidualStd);
    EXPECT_EQ(same.RSquared, stats.RSquared);
    EXPECT_EQ(same.ErrorMeasure, stats.ErrorMeasure);
}

INSTANTIATE_TEST_SUITE_P(Fit, FitStatisticsCases, ::testing::ValuesIn(StatisticsCases()),
                         [](const auto& info) { return info.param.name; });

TEST(FitStatistics, NoStatisticsWithoutAFitOverTheTable) {
    const TQuorTable line = MakeTable({{1, 1}, {2, 3}, {3, 5}});
    const struct {
        const char* what;
        std::vector<std::string> basis;
        bool refit;       // FitRecord first
        int series;       // the record's series
        bool failed;      // Failed as given to FitStatistics
        TQuorTable table; // the statistics are taken over this one
    } cases[] = {
        {"singular fit", {"x", "x"}, true, 0, true, line},
        {"failed record", {"1", "x"}, false, 0, true, line},
        {"unbound record", {"1", "x"}, false, -1, false, line},
        {"fewer points than functions", {"1", "x"}, false, 0, false, MakeTable({{1, 1}})},
        {"basis undefined at a point now in the table",
         {"1", "ln x"},
         false,
         0,
         false,
         MakeTable({{1, 1}, {0, 2}, {2, 3}})},
        {"no defined cells", {"1"}, false, 0, false, MakeTable({{1, std::nullopt}})},
    };
    for (const auto& c : cases) {
        TFunctionRecord record;
        PrepareRecord(record, c.basis);
        if (c.refit) {
            FitRecord(record, line);
        }
        record.Series = c.series;
        record.Failed = c.failed;
        TFitStatistics stats;
        stats.Points = 5;
        stats.ResidualStd = 1.0;
        stats.RSquared = 1.0;
        stats.StandardErrors[0] = 1.0;
        EXPECT_FALSE(FitStatistics(record, c.table, stats)) << c.what;
        EXPECT_EQ(stats.Points, 0) << c.what;
        EXPECT_EQ(stats.Functions, 0) << c.what;
        EXPECT_FALSE(stats.ResidualStd) << c.what;
        EXPECT_FALSE(stats.RSquared) << c.what;
        EXPECT_FALSE(stats.StandardErrors[0]) << c.what;
    }
    // A fit that fails, or leaves too few points, gives none either.
    for (const auto& [basis, table] :
         {std::pair<std::vector<std::string>, TQuorTable>{{"x", "x"}, line},
          {{"1", "x"}, MakeTable({{1, 1}, {1, 2}})},
          {{"1", "ln x"}, MakeTable({{1, 1}, {0, 2}, {2, 3}})}}) {
        TFunctionRecord record;
        PrepareRecord(record, basis);
        TFitStatistics stats;
        stats.Points = 5;
        stats.RSquared = 1.0;
        EXPECT_FALSE(FitRecord(record, table, stats)) << basis[1];
        EXPECT_EQ(stats.Points, 0) << basis[1];
        EXPECT_FALSE(stats.RSquared) << basis[1];
    }
}

TEST(FitStatistics, RSquaredWithinTheRoundingOfTheSumsIsZero) {
    // The mean of these values, fitted by the constant, leaves R² a few ε off 0 before
    // rounding is allowed for.
    for (const std::vector<double>& values :
         {std::vector<double>{-0.8, 5, 2.2}, std::vector<double>{-2.7, -4.8, 0.3},
          std::vector<double>{1.7, 4.2, -0.8}}) {
        std::vector<TPoint> points;
        for (std::size_t i = 0; i < values.size(); ++i) {
            points.push_back({static_cast<double>(i + 1), values[i]});
        }
        const TQuorTable table = MakeTable(points);
        TFunctionRecord record;
        PrepareRecord(record, {"1"});
        FitRecord(record, table);
        TFitStatistics stats;
        ASSERT_TRUE(FitStatistics(record, table, stats));
        ASSERT_TRUE(stats.RSquared);
        EXPECT_EQ(*stats.RSquared, 0.0) << values[0];
    }
}

TEST(DistinctAbscissae, CountsDifferentXOfDefinedCellsUpToTheFunctions) {
    const struct {
        const char* what;
        std::vector<TPoint> points;
        int functions;
        int expected;
    } cases[] = {
        {"three points", {{1, 1}, {2, 2}, {3, 3}}, 10, 3},
        {"repeated X", {{1, 1}, {2, 2}, {1, 3}, {2, 4}}, 3, 2},
        {"undefined cells skipped", {{1, 1}, {2, std::nullopt}, {3, 3}}, 4, 2},
        {"counted up to the functions", {{1, 1}, {2, 2}, {3, 3}, {4, 4}}, 2, 2},
        {"no defined cell", {{1, std::nullopt}}, 1, 0},
    };
    for (const auto& c : cases) {
        const TQuorTable table = MakeTable(c.points);
        TFunctionRecord record;
        PrepareRecord(record, std::vector<std::string>(static_cast<std::size_t>(c.functions), "1"));
        EXPECT_EQ(DistinctAbscissae(record, table), c.expected) << c.what;
        record.Series = -1;
        EXPECT_EQ(DistinctAbscissae(record, table), 0) << c.what;
    }
}

TEST(FitRecord, FuncCountOutsideTheArraysFails) {
    const TQuorTable table = MakeTable({{1, 1}, {2, 3}});
    for (int count : {0, -1, 11, 1000}) {
        TFunctionRecord record;
        PrepareRecord(record, {"1"});
        record.FuncCount = count;
        FitRecord(record, table);
        ExpectFailed(record);
        double ya = 5;
        double yb = 6;
        EXPECT_FALSE(RecordSegment(record, ya, yb, 1, 2));
        EXPECT_EQ(ya, 5.0);
    }
}

TEST(FitRecord, SeriesOutsideTheTableFails) {
    const TQuorTable table = MakeTable({{1, 1}, {2, 3}});
    for (int series : {1, 5, -2}) {
        TFunctionRecord record;
        PrepareRecord(record, {"1"});
        record.Series = series;
        FitRecord(record, table);
        ExpectFailed(record);
    }
}

TEST(FitRecord, UnboundRecordIsLeftAlone) {
    const TQuorTable table = MakeTable({{1, 1}, {2, 3}});
    TFunctionRecord record;
    PrepareRecord(record, {"1", "x"});
    record.Series = -1;
    FitRecord(record, table);
    EXPECT_FALSE(record.Failed);
    for (double c : record.Coef) {
        EXPECT_EQ(c, 7.0);
    }
    EXPECT_EQ(RecordError(record, table), 0.0);
}

// The record f(x) = 2/x.
TFunctionRecord Reciprocal() {
    TFunctionRecord record;
    record.Series = 0;
    record.Failed = false;
    record.Coef[0] = 2.0;
    SetBasis(record, {"1/x"});
    return record;
}

TEST(RecordSegment, PairedValuesAndGaps) {
    TFunctionRecord record = Reciprocal();
    double ya = 5;
    double yb = 6;
    ASSERT_TRUE(RecordSegment(record, ya, yb, 1, 4));
    EXPECT_DOUBLE_EQ(ya, 2.0);
    EXPECT_DOUBLE_EQ(yb, 0.5);

    // The divisor changes sign between the two abscissae: a gap.
    EXPECT_FALSE(RecordSegment(record, ya, yb, -0.5, 0.5));

    record.Failed = true;
    ya = 5;
    yb = 6;
    EXPECT_FALSE(RecordSegment(record, ya, yb, 1, 4));
    EXPECT_EQ(ya, 5.0);
    EXPECT_EQ(yb, 6.0);
}

TEST(RecordSegment, OverflowingValueIsAGapNotAnInfinity) {
    TFunctionRecord record;
    record.Failed = false;
    record.Coef[0] = 1e300;
    SetBasis(record, {"x"});
    double ya = 5;
    double yb = 6;
    EXPECT_FALSE(RecordSegment(record, ya, yb, 1, 1e10));
    EXPECT_EQ(ya, 5.0);
    EXPECT_EQ(yb, 6.0);

    // The first term overflows and the second is undefined: still no infinity comes out.
    record.FuncCount = 2;
    SetBasis(record, {"x", "ln x"});
    EXPECT_FALSE(RecordSegment(record, ya, yb, -1e10, -1e10));
    EXPECT_EQ(ya, 5.0);
    EXPECT_EQ(yb, 6.0);
}

TEST(RecordError, PointsWhereTheCurveIsUndefinedDoNotCount) {
    TFunctionRecord record = Reciprocal();
    // Residuals at x = 1 and x = 2: 2 - 1 and 1 - 3; x = 0 is left out.
    const TQuorTable table = MakeTable({{1, 1}, {0, 100}, {2, 3}});
    EXPECT_DOUBLE_EQ(RecordError(record, table), std::sqrt(5.0));
}

TEST(RecordError, SumOfSquaresBeyondTheRangeIsRescaled) {
    // The mean of the values is exactly 0; the squared residuals 1e400 overflow a double.
    const TQuorTable table = MakeTable({{1, -1e200}, {2, 0}, {3, 1e200}});
    TFunctionRecord record;
    PrepareRecord(record, {"1"});
    FitRecord(record, table);
    ASSERT_FALSE(record.Failed);
    EXPECT_EQ(record.Coef[0], 0.0);
    EXPECT_NEAR(RecordError(record, table) / 1e200, std::sqrt(2.0), 1e-15);
}

TEST(RecordError, MeasureBeyondTheRangeIsTheLargestDouble) {
    // Residuals of +-1.5e308 make an error of 2.1e308.
    const TQuorTable table = MakeTable({{1, -1.5e308}, {2, 1.5e308}});
    TFunctionRecord record;
    PrepareRecord(record, {"1"});
    FitRecord(record, table);
    ASSERT_FALSE(record.Failed);
    EXPECT_EQ(RecordError(record, table), kDoubleMax);

    // A fitted value that overflows at a defined point.
    TFunctionRecord huge;
    huge.Series = 0;
    huge.Failed = false;
    huge.Coef[0] = 1e300;
    SetBasis(huge, {"x"});
    EXPECT_EQ(RecordError(huge, MakeTable({{1, 1}, {1e10, 1}})), kDoubleMax);
}

// A series over several blocks of the walks, with undefined cells here and there.
TQuorTable LongTable(int count) {
    std::vector<TPoint> points;
    for (int i = 0; i < count; ++i) {
        const double x = -3.0 + 6.0 * i / count;
        points.push_back(
            {x, i % 7 == 3 ? std::nullopt : std::optional<double>(std::sin(2 * x) + 0.1 * x * x)});
    }
    return MakeTable(points);
}

// The fit, the error measure and the statistics over many blocks are those of the normal
// equations summed point by point in point order, bit for bit.
TEST(FitRecord, BlocksGiveThePointByPointSumsExactly) {
    const TQuorTable table = LongTable(700);
    TFunctionRecord record;
    PrepareRecord(record, {"1", "x", "sin(x)", "exp(x)/5"});
    FitRecord(record, table);
    ASSERT_FALSE(record.Failed);

    const int m = record.FuncCount;
    TMatrix normal;
    TVector right;
    TVector solution;
    NewMatrix(normal, m, m);
    NewVector(right, m);
    int points = 0;
    for (int i = 1; i <= table.PointCount; ++i) {
        if (!table.IsDefined(i, 1)) {
            continue;
        }
        ++points;
        const double x = table.GetX(i);
        const double y = table.GetValue(i, 1);
        double phi[kMaxBasisFunctions];
        for (int k = 0; k < m; ++k) {
            double unused = 0;
            ASSERT_TRUE(EvaluateFormula(record.Funcs[k], phi[k], unused, x, x, 0, 0));
        }
        for (int k = 0; k < m; ++k) {
            right[k] = y * phi[k] + right[k];
            for (int l = 0; l < m; ++l) {
                normal[k][l] = phi[k] * phi[l] + normal[k][l];
            }
        }
    }
    long double det = 0;
    ASSERT_EQ(SolveSystem(normal, right, solution, det), TSolveStatus::Solved);
    for (int k = 0; k < m; ++k) {
        EXPECT_EQ(record.Coef[k], solution[k]) << "Coef[" << k << "]";
    }

    double squares = 0;
    for (int i = 1; i <= table.PointCount; ++i) {
        if (!table.IsDefined(i, 1)) {
            continue;
        }
        double fitted = 0;
        for (int k = 0; k < m; ++k) {
            double phi = 0;
            double unused = 0;
            EvaluateFormula(record.Funcs[k], phi, unused, table.GetX(i), table.GetX(i), 0, 0);
            fitted = phi * record.Coef[k] + fitted;
        }
        const double r = fitted - table.GetValue(i, 1);
        squares = r * r + squares;
    }
    EXPECT_EQ(RecordError(record, table), std::sqrt(squares));
    TFitStatistics stats;
    ASSERT_TRUE(FitStatistics(record, table, stats));
    EXPECT_EQ(stats.ErrorMeasure, std::sqrt(squares));
    EXPECT_EQ(stats.Points, points);
}

// A basis function undefined at one defined point fails the fit, and that point is left out
// of the error measure, wherever it falls among the blocks.
TEST(FitRecord, UndefinedBasisAtAnyPointOfTheBlocks) {
    for (const int bad : {0, 255, 256, 257, 599}) {
        std::vector<TPoint> points;
        for (int i = 0; i < 600; ++i) {
            points.push_back({i == bad ? 0.0 : 1.0 + i, i == bad ? 100.0 : 1.0});
        }
        const TQuorTable table = MakeTable(points);
        TFunctionRecord record;
        PrepareRecord(record, {"1", "ln x"});
        FitRecord(record, table);
        ExpectFailed(record);

        record.Failed = false;
        record.Coef[0] =
            1; // the curve is 1 wherever it is defined: every residual but x = 0's is 0
        record.Coef[1] = 0;
        EXPECT_EQ(RecordError(record, table), 0.0) << "point " << bad;
        TFitStatistics stats;
        EXPECT_FALSE(FitStatistics(record, table, stats)) << "point " << bad;
    }
}

TEST(FitStatistics, FittedValueBeyondTheRangeGivesNoStatistics) {
    TFunctionRecord record;
    record.Series = 0;
    record.Failed = false;
    record.Coef[0] = 1e300;
    SetBasis(record, {"x"});
    TFitStatistics stats;
    EXPECT_FALSE(FitStatistics(record, MakeTable({{1, 1}, {2, 1}, {1e10, 1}}), stats));
    EXPECT_EQ(stats.Points, 0);
    EXPECT_FALSE(stats.ResidualStd);
}

struct RowCase {
    std::string name;
    std::vector<std::string> basis;
    std::vector<double> coef;
    double from, to; // the row's first and last abscissae
    bool failed;
};

void PrintTo(const RowCase& c, std::ostream* os) {
    *os << c.name;
}

class RecordRowCases : public ::testing::TestWithParam<RowCase> {};

// Every pair of neighbours in the row is what RecordSegment makes of it: the same gaps and,
// where joined, the same values at both ends. The row spans several blocks.
TEST_P(RecordRowCases, PairsAreTheSegments) {
    const RowCase& c = GetParam();
    TFunctionRecord record;
    SetBasis(record, c.basis);
    for (std::size_t k = 0; k < c.coef.size(); ++k) {
        record.Coef[k] = c.coef[k];
    }
    record.Failed = c.failed;
    constexpr int n = 600;
    std::vector<double> x(n);
    for (int i = 0; i < n; ++i) {
        x[static_cast<std::size_t>(i)] = c.from + (c.to - c.from) * i / (n - 1);
    }
    std::vector<double> y(n);
    std::unique_ptr<bool[]> joined(new bool[n - 1]);
    std::fill(joined.get(), joined.get() + n - 1, true);

    EXPECT_EQ(RecordRow(record, x.data(), n, y.data(), joined.get()), !c.failed);
    int joins = 0;
    for (std::size_t i = 0; i + 1 < x.size(); ++i) {
        double ya = 0;
        double yb = 0;
        const bool segment = RecordSegment(record, ya, yb, x[i], x[i + 1]);
        ASSERT_EQ(joined[i], segment) << "pair " << i;
        if (segment) {
            ++joins;
            EXPECT_EQ(y[i], ya) << "pair " << i;
            EXPECT_EQ(y[i + 1], yb) << "pair " << i;
        }
    }
    if (!c.failed) {
        EXPECT_GT(joins, 0);
        EXPECT_LT(joins, n - 1); // every case has its gaps
    }
}

std::vector<RowCase> RowCases() {
    return {
        {"Pole", {"1", "1/x"}, {0.5, 2}, -3, 3, false},
        {"RootOfNegatives", {"x", "x ^ 0.5"}, {1, -1}, -2, 2, false},
        {"TangentBranches", {"tan(x)"}, {1}, -10, 10, false},
        {"OverflowAtTheEnds", {"1", "x pwr 2"}, {1, 1e300}, -2e4, 2e4, false},
        {"FailedRecord", {"x"}, {1}, -1, 1, true},
    };
}

INSTANTIATE_TEST_SUITE_P(Row, RecordRowCases, ::testing::ValuesIn(RowCases()),
                         [](const auto& info) { return info.param.name; });

struct BasisFailureCase {
    std::string name;
    std::vector<std::string> basis; // the record's texts, in the single-byte code page
    std::vector<TPoint> points;
    int series; // the record's Series
    std::optional<int> function;
    int point;
    std::string message;
};

void PrintTo(const BasisFailureCase& c, std::ostream* os) {
    *os << c.name;
}

class FindBasisFailureCases : public ::testing::TestWithParam<BasisFailureCase> {};

// The first defined cell in point order where a function in use fails, the lowest-numbered
// function failing there, and why.
TEST_P(FindBasisFailureCases, NamesTheFunctionAndThePoint) {
    const BasisFailureCase& c = GetParam();
    const TQuorTable table = MakeTable(c.points);
    TFunctionRecord record;
    record.Series = c.series;
    SetBasis(record, c.basis);
    const std::optional<TBasisFailure> failure = FindBasisFailure(record, table);
    ASSERT_EQ(failure.has_value(), c.function.has_value());
    if (!failure) {
        return;
    }
    EXPECT_EQ(failure->Function, *c.function);
    EXPECT_EQ(failure->Point, c.point);
    EXPECT_EQ(failure->X, table.GetX(c.point));
    EXPECT_EQ(failure->Message, c.message);
}

std::vector<BasisFailureCase> BasisFailureCases() {
    const std::vector<TPoint> line = {{-3, 1}, {-2, 1}, {0, 1}, {2, 1}};
    return {
        {"PowerOfNegative",
         {"1", "x", "x ^ 2"},
         line,
         0,
         2,
         1,
         "f2 = x ^ 2 не определена при x = −3: дробная степень отрицательного числа; для "
         "целых степеней — x pwr 2"},
        {"UndefinedCellsAreSkipped",
         {"1", "1/(x+3)"},
         {{-3, std::nullopt}, {-2, 1}},
         0,
         std::nullopt,
         0,
         ""},
        {"FirstDefinedCell",
         {"1", "1/x"},
         {{-1, std::nullopt}, {0, 1}, {1, 1}},
         0,
         1,
         2,
         "f1 = 1/x не определена при x = 0: деление на ноль"},
        // Both fail at x = 0; the text is shown in UTF-8.
        {"LowestFunctionAtThePoint",
         {"ln x \xF5", "1/x"},
         {{1, 1}, {0, 1}, {2, 1}},
         0,
         0,
         2,
         "f0 = ln x х не определена при x = 0: логарифм нуля"},
        {"Defined", {"1", "x pwr 2"}, line, 0, std::nullopt, 0, ""},
        {"Unbound", {"1/x"}, line, -1, std::nullopt, 0, ""},
    };
}

INSTANTIATE_TEST_SUITE_P(Basis, FindBasisFailureCases, ::testing::ValuesIn(BasisFailureCases()),
                         [](const auto& info) { return info.param.name; });

} // namespace
} // namespace ornel
