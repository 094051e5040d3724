// The view rules without Qt: fitting the window to the data, round steps, zoom, pan and the
// back-stack.

#include "plot/ViewRules.h"
#include "approx/Approximation.h"
#include "formula/Formula.h"
#include "formula/NumberText.h"
#include "table/QuorTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

using namespace ornel;

namespace {

// The largest finite double: a window from -kMax to kMax has a width of 2·kMax, which overflows to
// infinity, so these cases probe whether the view code keeps its widths finite.
constexpr double kMax = std::numeric_limits<double>::max();
// Used as an x coordinate, so the fit must pass over a point whose position is not a number.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// How many multiples of step lie in [lo, hi].
int Labelled(double lo, double hi, double step) {
    // Swapping lets reversed (mirrored) windows count the same. For example, Labelled(10, -10, 5)
    // becomes floor(2) - ceil(-2) + 1 = 5 lines: -10, -5, 0, 5 and 10.
    if (lo > hi)
        std::swap(lo, hi);
    // Worked case: lo 0.37, hi 1.37, step 0.2 gives floor(6.85) - ceil(1.85) + 1 = 6 - 2 + 1 = 5
    // lines (0.4 to 1.2).
    return static_cast<int>(std::floor(hi / step) - std::ceil(lo / step) + 1);
}

// Whether step is 1, 2 or 5 times a power of ten (to the last bit of the literal).
bool IsRound(double step) {
    // The negated test also turns away NaN, since NaN > 0 is false. Zero, negative and infinite
    // steps are refused as well.
    if (!(step > 0) || !std::isfinite(step))
        return false;
    // log10 of an exact power of ten can round to just below the integer. Scanning the
    // neighbouring decades catches a step such as 0.001 whether k comes out as -3 or -4.
    const int k = static_cast<int>(std::floor(std::log10(step)));
    for (int kk = k - 1; kk <= k + 1; ++kk)
        for (int m : {1, 2, 5}) {
            // For negative powers the candidate is m divided by an exact 10^|kk|. That quotient is
            // correctly rounded, so it equals the double of a literal such as 0.02 bit for bit.
            const double c = kk >= 0 ? m * std::pow(10.0, kk) : m / std::pow(10.0, -kk);
            // Exact equality is the point: a step that is off from 0.2 by one rounding error
            // counts as not round.
            if (c == step)
                return true;
        }
    return false;
}

// The steps of a drawable window: round, coarse a multiple of fine, 4..10 labelled lines.
void ExpectRoundAxis(double lo, double hi, double fine, double coarse) {
    EXPECT_TRUE(IsRound(coarse)) << coarse;
    EXPECT_TRUE(IsRound(fine)) << fine;
    // The quotient of two round doubles need not be exact, hence the 1e-9 tolerance. Both fine
    // steps below a round coarse step are accepted: 5 → 1 (ratio 5) and 5 → 2.5 is not round, so a
    // ratio of 2 appears for coarse steps like 2 → 1.
    const double ratio = coarse / fine;
    EXPECT_TRUE(std::fabs(ratio - 5) < 1e-9 || std::fabs(ratio - 2) < 1e-9)
        << coarse << " / " << fine;
    // Labels sit at multiples of the coarse step, so only that step is counted against the 4..10
    // rule.
    const int n = Labelled(lo, hi, coarse);
    EXPECT_GE(n, 4) << lo << " .. " << hi << " step " << coarse;
    EXPECT_LE(n, 10) << lo << " .. " << hi << " step " << coarse;
}

// Checks that a window can be painted. All eight numbers are finite, neither axis is empty, and
// the width and height neither overflow nor are so small or large that 4000 pixels per width
// overflows or underflows to zero. Both axes must also pass the round-step rules.
void ExpectDrawable(const TView& v) {
    for (double d : {v.X1, v.X2, v.Y1, v.Y2, v.StepX1, v.StepX2, v.StepY1, v.StepY2})
        EXPECT_TRUE(std::isfinite(d)) << d;
    EXPECT_NE(v.X1, v.X2);
    EXPECT_NE(v.Y1, v.Y2);
    EXPECT_TRUE(std::isfinite(v.X2 - v.X1));
    EXPECT_TRUE(std::isfinite(v.Y2 - v.Y1));
    // Pixels per unit over a large panel stay finite and non-zero.
    EXPECT_TRUE(std::isfinite(4000 / (v.X2 - v.X1)) && 4000 / (v.X2 - v.X1) != 0);
    EXPECT_TRUE(std::isfinite(4000 / (v.Y2 - v.Y1)) && 4000 / (v.Y2 - v.Y1) != 0);
    ExpectRoundAxis(v.X1, v.X2, v.StepX1, v.StepX2);
    ExpectRoundAxis(v.Y1, v.Y2, v.StepY1, v.StepY2);
}

// Covers 31 decades × 8 widths × 4 offsets = 992 ranges. Offset 123 puts lo far from zero compared
// with the width, where rounding in lo/step matters most.
TEST(RoundSteps, FourToTenLabelledLinesAcrossThirtyDecadesAndOddPlacings) {
    for (int e = -15; e <= 15; ++e)
        for (double width : {1.0, 1.3, 2.0, 2.49, 3.7, 5.0, 7.77, 9.99}) {
            // For example, width 2.49 at e = -3 gives w = 0.00249.
            const double w = width * std::pow(10.0, e);
            for (double offset : {0.0, -0.5, 0.37, 123.0}) {
                const double lo = offset * w;
                const TAxisSteps s = RoundSteps(lo, lo + w);
                ExpectRoundAxis(lo, lo + w, s.Fine, s.Coarse);
            }
        }
}

// Empty and overflowing ranges cannot hold 4 labelled lines, so for these only roundness of both
// steps is required.
TEST(RoundSteps, DegenerateAndExtremeRangesGiveUsableSteps) {
    struct Case {
        const char* name;
        double lo, hi;
    };
    const Case cases[] = {
        {"empty at 3", 3, 3},
        {"empty at 0", 0, 0},
        {"reversed", 10, -10},
        {"near the double limits", -kMax, kMax},
        {"the upper limit alone", kMax, kMax},
        {"straddling 0 by 1e-300", -1e-300, 1e-300},
        {"subnormal", 0, 4e-320},
        {"below resolution at 1e6", 1e6, 1e6 + 1e-10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TAxisSteps s = RoundSteps(c.lo, c.hi);
        EXPECT_TRUE(IsRound(s.Coarse)) << s.Coarse;
        EXPECT_TRUE(IsRound(s.Fine)) << s.Fine;
    }
    // Worked choice for a span of 22: step 2 gives 11 lines (-10..10), step 10 gives 3 and step 5
    // gives 5. Only 5 lies in 4..10.
    EXPECT_EQ(RoundSteps(-11, 11).Coarse, 5);
    EXPECT_EQ(RoundSteps(-11, 11).Fine, 1);
    // For 0..1, step 0.1 gives 11 lines and step 0.5 gives 3, so 0.2 (6 lines) is the only round
    // step that fits. Fine is then 0.1.
    EXPECT_EQ(RoundSteps(0, 1).Coarse, 0.2);
    EXPECT_EQ(RoundSteps(0, 1).Fine, 0.1);
    // The same choice one decade down. It is compared exactly with the literal 0.02, so the step
    // must be built without drift.
    EXPECT_EQ(RoundSteps(0, 0.1).Coarse, 0.02);
}

// A table with one x row and series given as columns; nullopt is an undefined cell.
struct Data {
    // One x per point; each series is a column indexed like x.
    std::vector<double> x;
    std::vector<std::vector<std::optional<double>>> series;
};

// The table's point and series numbers are 1-based, hence the +1 on each index. Undefined cells
// are simply never added.
TQuorTable MakeTable(const Data& d) {
    TQuorTable t;
    t.SetPointCount(static_cast<int>(d.x.size()));
    t.SetSeriesCount(static_cast<int>(d.series.size()));
    for (std::size_t j = 0; j < d.x.size(); ++j)
        t.SetX(static_cast<int>(j) + 1, d.x[j]);
    for (std::size_t s = 0; s < d.series.size(); ++s)
        for (std::size_t j = 0; j < d.series[s].size(); ++j)
            if (d.series[s][j])
                t.AddValue(static_cast<int>(j) + 1, static_cast<int>(s) + 1, *d.series[s][j]);
    return t;
}

// coef is read at each basis index, so it needs at least as many entries as basis.
TFunctionRecord Curve(int series, std::vector<std::string> basis, std::vector<double> coef) {
    TFunctionRecord r;
    r.Series = series;
    r.Failed = false;
    SetBasis(r, basis);
    for (std::size_t k = 0; k < basis.size(); ++k)
        r.Coef[k] = coef[k];
    return r;
}

struct FitCase {
    const char* name;
    Data data;
    // Empty leaves every series at its default visibility; a shorter list leaves the later series
    // at theirs.
    std::vector<bool> visible;
    std::vector<TFunctionRecord> curves;
    // The window must hold [xLo, xHi] x [yLo, yHi] with a margin of at most ~6% of the
    // data's span on each side (when the span is not zero).
    double xLo, xHi, yLo, yHi;
};

std::ostream& operator<<(std::ostream& os, const FitCase& c) {
    return os << c.name;
}

class FitViewCases : public ::testing::TestWithParam<FitCase> {};

// The window is taken as an unordered pair, so mirrored windows are judged the same way. Worked
// case: x data 1.5e5..3e6 (span 2.85e6) needs a left margin of 1.14e5..1.71e5, so X1 must fall
// between -2.1e4 and 3.6e4. Zero or infinite spans skip the margin checks.
void ExpectHolds(double a, double b, double lo, double hi) {
    const double wlo = std::min(a, b);
    const double whi = std::max(a, b);
    EXPECT_LE(wlo, lo);
    EXPECT_GE(whi, hi);
    const double span = hi - lo;
    if (span > 0 && std::isfinite(span)) {
        EXPECT_GE(lo - wlo, 0.04 * span);
        EXPECT_LE(lo - wlo, 0.06 * span);
        EXPECT_LE(whi - hi, 0.06 * span);
    }
}

TEST_P(FitViewCases, HoldsTheDataWithAMarginAndRoundSteps) {
    const FitCase& c = GetParam();
    TQuorTable table = MakeTable(c.data);
    // One display record per series, all at their defaults unless the case sets visibility.
    std::vector<TSeriesDisplay> displays(c.data.series.size());
    for (std::size_t s = 0; s < c.visible.size(); ++s)
        displays[s].Visible = c.visible[s];
    std::vector<TFunctionRecord> curves = c.curves;
    TPlotSettings settings = DefaultPlotSettings();
    TPlotScene scene;
    // The scene holds only pointers, so settings, table, displays and curves must outlive the
    // FitView call.
    scene.PlotSettings = &settings;
    scene.Table = &table;
    scene.SeriesDisplay = &displays;
    scene.Approximations = &curves;
    // The view starts from the settings' window. FitView must replace it, since every case has
    // something to show.
    TView view = ViewOf(settings);
    ASSERT_TRUE(FitView(scene, view));
    ExpectDrawable(view);
    ExpectHolds(view.X1, view.X2, c.xLo, c.xHi);
    ExpectHolds(view.Y1, view.Y2, c.yLo, c.yHi);
    // The default window is ascending, so the fitted one must stay ascending. The mirrored case is
    // tested separately.
    EXPECT_LT(view.X1, view.X2);
    EXPECT_LT(view.Y1, view.Y2);
}

// nullopt: MakeTable skips this cell.
const std::optional<double> u; // an undefined cell

// Test names come from the case names, so these use underscores only. In
// undefined_and_not_finite_cells, x = 1 and x = 4 have no value and the NaN x is dropped with its
// 99, leaving 2..3 × 10..20. In hidden_series, the hidden ±1000 values do not count. In
// curve_widens, y = x + 0.5 reaches 2.5 at x = 2.
INSTANTIATE_TEST_SUITE_P(
    ViewRules, FitViewCases,
    ::testing::Values(
        FitCase{"ordinary", {{1.5e5, 1e6, 3e6}, {{0.1, 2.0, 3.0}}}, {}, {}, 1.5e5, 3e6, 0.1, 3},
        FitCase{"one_point", {{5}, {{-2.0}}}, {}, {}, 5, 5, -2, -2},
        FitCase{"one_point_at_origin", {{0}, {{0.0}}}, {}, {}, 0, 0, 0, 0},
        FitCase{"equal_x", {{7, 7, 7}, {{1.0, 2.0, 3.0}}}, {}, {}, 7, 7, 1, 3},
        FitCase{"negative", {{-30, -20, -10}, {{-5.0, -6.0, -7.0}}}, {}, {}, -30, -10, -7, -5},
        FitCase{"huge", {{-1e300, 1e300}, {{1e299, -1e299}}}, {}, {}, -1e300, 1e300, -1e299, 1e299},
        FitCase{"tiny_straddle",
                {{-1e-300, 1e-300}, {{-2e-300, 3e-300}}},
                {},
                {},
                -1e-300,
                1e-300,
                -2e-300,
                3e-300},
        FitCase{"undefined_and_not_finite_cells",
                {{1, 2, 3, 4, kNaN}, {{u, 10.0, 20.0, u, 99.0}}},
                {},
                {},
                2,
                3,
                10,
                20},
        FitCase{"hidden_series",
                {{1, 2, 3}, {{1.0, 2.0, 3.0}, {1000.0, -1000.0, 5000.0}}},
                {true, false},
                {},
                1,
                3,
                1,
                3},
        // The bounds of the second series widen the first's at both ends.
        FitCase{"two_series",
                {{4, 1, 3, 2}, {{1.0, u, -2.0, 5.0}, {u, 9.0, u, -0.0}}},
                {},
                {},
                1,
                4,
                -2,
                9},
        FitCase{"curve_widens",
                {{0, 1, 2}, {{0.0, 2.0, 0.0}}},
                {},
                {Curve(0, {"x", "1"}, {1, 0.5})},
                0,
                2,
                0,
                2.5},
        // 1/(x - 1.5) has a pole between the points: it may widen the range by the points'
        // span on each side, not to 1e15.
        FitCase{"curve_with_pole_clipped",
                {{0, 1, 2, 3}, {{0.0, 1.0, 2.0, 3.0}}},
                {},
                {Curve(0, {"1/(x-1.5)"}, {1})},
                0,
                3,
                -3,
                6}),
    [](const ::testing::TestParamInfo<FitCase>& info) { return std::string(info.param.name); });

// The first series has no defined cell and the second is hidden. With nothing to fit, FitView
// reports false and must not touch the view.
TEST(FitView, NothingToShowLeavesTheViewAlone) {
    TQuorTable table = MakeTable({{1, 2}, {{u, u}, {3.0, 4.0}}});
    std::vector<TSeriesDisplay> displays(2);
    displays[1].Visible = false;
    TPlotScene scene;
    scene.Table = &table;
    scene.SeriesDisplay = &displays;
    TView view{-11, 11, -11, 11, 1, 5, 1, 5};
    const TView before = view;
    EXPECT_FALSE(FitView(scene, view));
    EXPECT_EQ(view, before);
}

// x and y reach ±kMax, whose span overflows. The fit must still be drawable and keep the starting
// orientation: x mirrored, y ascending.
TEST(FitView, AMirroredWindowStaysMirroredAndDoubleLimitsStayFinite) {
    TQuorTable table = MakeTable({{-kMax, kMax, 0}, {{kMax, -kMax, 1.0}}});
    std::vector<TSeriesDisplay> displays(1);
    TPlotScene scene;
    scene.Table = &table;
    scene.SeriesDisplay = &displays;
    TView view{11, -11, -11, 11, 1, 5, 1, 5};
    ASSERT_TRUE(FitView(scene, view));
    ExpectDrawable(view);
    EXPECT_GT(view.X1, view.X2);
    EXPECT_LT(view.Y1, view.Y2);
}

// The pixel column of x in a window spread over width pixels.
double Column(const TView& v, double x, double width) {
    // Proportional position, measured from X1.
    return (x - v.X1) * width / (v.X2 - v.X1);
}
double Row(const TView& v, double y, double height) {
    // Measured from Y2 so that rows grow downward: y = Y2 gives row 0 and y = Y1 gives the full
    // height.
    return (y - v.Y2) * height / (v.Y1 - v.Y2);
}

TEST(ZoomAbout, KeepsThePointUnderTheCursorFixedAndStepsRound) {
    const TView start{-11, 11, -11, 11, 1, 5, 1, 5};
    const double px = 3.7, py = -8.25;
    TView v = start;
    for (int notch = 0; notch < 60; ++notch) { // 60 notches in: 1.25^60 ~ 6e5
        const TView next = ZoomAbout(v, px, py, 1.25, 1.25);
        // The point under the cursor must stay on the same pixel within 1e-6 across all 60
        // notches, so errors must not build up.
        EXPECT_NEAR(Column(next, px, 1200), Column(v, px, 1200), 1e-6);
        EXPECT_NEAR(Row(next, py, 900), Row(v, py, 900), 1e-6);
        ExpectDrawable(next);
        v = next;
    }
    // Each notch with factor 1.25 divides the width by 1.25, so after 60 notches the width is
    // 22·1.25^-60.
    EXPECT_NEAR((v.X2 - v.X1) / 22, std::pow(1.25, -60), 1e-12);
    // One axis only: the other keeps its window and steps.
    const TView xOnly = ZoomAbout(start, 0, 0, 1.25, 1);
    EXPECT_EQ(xOnly.Y1, start.Y1);
    EXPECT_EQ(xOnly.Y2, start.Y2);
    EXPECT_EQ(xOnly.StepY1, start.StepY1);
    EXPECT_NE(xOnly.X1, start.X1);
}

TEST(ZoomAbout, StopsAtTheDoubleRangeAndResolution) {
    TView v{-1e307, 1e307, -1, 1, 1e306, 5e306, 0.2, 1};
    // Fifty halvings would push a 2e307 window far past the largest double. The result must still
    // be drawable.
    for (int i = 0; i < 50; ++i)
        v = ZoomAbout(v, 0, 0, 0.5, 0.5); // zoom out
    ExpectDrawable(v);
    TView w{1e6, 1e6 + 1, 0, 1, 0.1, 0.5, 0.1, 0.5};
    // Two hundred doublings would shrink the width to 2^-200; the width must stop above 1e-7,
    // about 1e-13 of the position.
    for (int i = 0; i < 200; ++i)
        w = ZoomAbout(w, 1e6 + 0.5, 0.5, 2, 2); // zoom in
    ExpectDrawable(w);
    EXPECT_GT(w.X2 - w.X1, 1e6 * 1e-13);
}

TEST(ZoomToRect, TakesTheRectangleInTheViewsOrientation) {
    const TView mirrored{10, -10, -10, 10, 1, 5, 1, 5};
    // The corners come in any order. The result follows the view's orientation: x descending from
    // 4 to -2 as in the mirrored view, y ascending from 1 to 3.
    const TView v = ZoomToRect(mirrored, -2, 3, 4, 1);
    EXPECT_EQ(v.X1, 4);
    EXPECT_EQ(v.X2, -2);
    EXPECT_EQ(v.Y1, 1);
    EXPECT_EQ(v.Y2, 3);
    ExpectDrawable(v);
    // A rectangle of no height keeps the y axis.
    const TView flat = ZoomToRect(mirrored, -2, 3, 4, 3);
    EXPECT_EQ(flat.Y1, -10);
    EXPECT_EQ(flat.Y2, 10);
}

TEST(PanBy, MovesTheWindowAndKeepsTheSteps) {
    const TView v{-11, 11, -11, 11, 1, 5, 1, 5};
    // Both ends move by the same delta: -11 + 2.5 = -8.5 and 11 + 2.5 = 13.5, while y moves to
    // -12..10.
    const TView p = PanBy(v, 2.5, -1);
    EXPECT_EQ(p.X1, -8.5);
    EXPECT_EQ(p.X2, 13.5);
    EXPECT_EQ(p.Y1, -12);
    EXPECT_EQ(p.StepX2, 5);
    // Adding kMax to -11 and to 11 rounds both ends to kMax itself, leaving no width. The pan is
    // refused and X1 keeps -11.
    const TView far = PanBy(v, kMax, 0);
    EXPECT_EQ(far.X1, -11); // would leave the double range
}

TEST(ViewHistory, StepsBackThroughTheLastTwentyExactly) {
    TViewHistory history;
    TView v{-11, 11, -11, 11, 1, 5, 1, 5};
    std::vector<TView> pushed;
    // Twenty-five distinct views are pushed, each a zoom about a different point.
    for (int i = 0; i < 25; ++i) {
        history.Push(v);
        pushed.push_back(v);
        v = ZoomAbout(v, 0.1 * i, -0.3 * i, 1.25, 1.25);
    }
    EXPECT_EQ(history.Size(), TViewHistory::Capacity);
    TView back;
    // Twenty pops return views 24 down to 5, newest first, so the oldest five were dropped. A
    // further pop fails.
    for (int i = 24; i >= 5; --i) {
        ASSERT_TRUE(history.Pop(back));
        EXPECT_EQ(back, pushed[static_cast<std::size_t>(i)]);
    }
    EXPECT_FALSE(history.Pop(back));
}

TEST(ReadoutText, ShowsTheDigitsTheScaleNeeds) {
    // The separator is shared state read by ReadoutText, so it is set before the expected texts
    // are compared.
    SetDecimalSeparator('.');
    struct Case {
        double value, resolution;
        const char* text;
    };
    // The resolution sets the digits: 0.01 trims float noise to "0.3"; 100 rounds to hundreds;
    // -0.004 shows as "0" without a sign; 1e18 on 2.5e20 gives exponent form; and 1e-20 is capped
    // at 15 significant digits.
    const Case cases[] = {
        {0.30000000000000004, 0.01, "0.3"}, {1234.5678, 0.1, "1234.6"},
        {1234.5678, 100, "1200"},           {-0.004, 0.01, "0"},
        {2.5e20, 1e18, "2.5E20"},           {1.0 / 3, 1e-20, "0.333333333333333"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadoutText(c.value, c.resolution), c.text) << c.value << " @ " << c.resolution;
}

} // namespace
