#include "approx/Approximation.h"

#include "table/QuorTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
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

void SetBasis(TFunctionRecord& record, const std::vector<std::string>& texts) {
    record.FuncCount = static_cast<int>(texts.size());
    for (std::size_t k = 0; k < texts.size(); ++k) {
        record.Texts[k] = texts[k];
        CompileFormula(record.Funcs[k], texts[k]);
    }
}

// A bound record carrying leftovers of an earlier fit, so that a fit must clear them.
void PrepareRecord(TFunctionRecord& record, const std::vector<std::string>& texts) {
    record.Series = 0;
    record.RmsError = 123.0;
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

    EXPECT_EQ(record.RmsError, 123.0);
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

} // namespace
} // namespace ornel
