// The data halves of the approximation and fill-X dialogs: a new approximation, the size of
// a fit, and the fill of the X column.

#include "app/state/AppState.h"

#include "formula/NumberText.h"

#include "tests/support/StateRecorder.h"

#include <gtest/gtest.h>

namespace ornel {
namespace {

class DialogsState : public ::testing::Test {
protected:
    void SetUp() override {
        SetDecimalSeparator('.');
        state.PlotSettings = DefaultPlotSettings();
        state.SetListener(&recorder);
        state.FinishStartup();
        redraws = 0;
    }

    // Approximation "1" (the mean) made on series.
    int AddMean(int series, bool autoRecalc) {
        state.CurrentSeries = series;
        const int k = state.NewApproximation();
        TFunctionRecord& r = Record(k);
        SetBasis(r, {"1"});
        r.AutoRecalc = autoRecalc;
        return k;
    }

    TFunctionRecord& Record(int k) { return state.Approximations[static_cast<std::size_t>(k)]; }

    TAppState state;
    test::TStateRecorder recorder;
    int& redraws = recorder.redraws;
    int& listChanges = recorder.approximationChanges;
};

TEST_F(DialogsState, NewApproximationStartsUnfittedOnTheCurrentSeries) {
    state.AddSeries();
    state.AddSeries();
    state.CurrentSeries = 2;
    const int first = state.NewApproximation();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(listChanges, 1);

    const TFunctionRecord& r = Record(first);
    EXPECT_EQ(r.Color, 0x00C0C0C0u);
    EXPECT_TRUE(r.ShowCurve);
    EXPECT_FALSE(r.AutoRecalc);
    EXPECT_EQ(r.FuncCount, 1);
    EXPECT_EQ(r.Series, 1);
    EXPECT_EQ(r.ErrorMeasure, 0.0);
    EXPECT_TRUE(r.Failed);
    EXPECT_EQ(r.LineWidth, 1);
    for (int i = 0; i < kMaxBasisFunctions; ++i) {
        EXPECT_EQ(r.Coef[i], 0.0) << i;
        EXPECT_TRUE(r.Texts[i].empty()) << i;
        EXPECT_EQ(r.Funcs[i].Count, 0) << i;
    }
    EXPECT_EQ(state.SeriesDisplay[1].Approximation, first);
    EXPECT_EQ(state.SeriesDisplay[0].Approximation, -1);
    EXPECT_EQ(state.SeriesDisplay[2].Approximation, -1);

    // The next one on the same series takes the series' link; the first stays bound.
    const int second = state.NewApproximation();
    EXPECT_EQ(second, 1);
    EXPECT_EQ(state.SeriesDisplay[1].Approximation, second);
    EXPECT_EQ(Record(second).Series, 1);
    EXPECT_EQ(Record(first).Series, 1);
    EXPECT_EQ(redraws, 0);
}

TEST_F(DialogsState, FitWorkCountsTheDefinedCellsOfTheBoundSeriesTimesTheFunctions) {
    state.AddSeries();
    TData& t = state.Table();
    for (int p : {1, 4, 10})
        t.AddValue(p, 2, p);
    t.AddValue(2, 1, 5.0); // another series
    state.CurrentSeries = 2;
    const int k = state.NewApproximation();
    EXPECT_EQ(state.FitWork(k), 3);
    Record(k).FuncCount = 4;
    EXPECT_EQ(state.FitWork(k), 12);
    state.BindApproximation(k, 1);
    EXPECT_EQ(state.FitWork(k), 4);
    Record(k).Series = -1;
    EXPECT_EQ(state.FitWork(k), 0);
    EXPECT_EQ(state.FitWork(7), 0);
    EXPECT_EQ(state.FitWork(-1), 0);
}

TEST_F(DialogsState, FillXRunsTheRecurrenceFromTheFirstX) {
    const struct {
        double start;
        const char* formula;
        double expected[4]; // X of points 1 .. 4
        double last;        // X of point 12
    } cases[] = {
        {0.0, "x+1", {0, 1, 2, 3}, 11},
        {1.0, "x*2", {1, 2, 4, 8}, 2048},
        {-3.0, "x+n", {-3, -1, 2, 6}, 74}, // n is the number of the point computed
        {5.0, "x+", {5, 0, 0, 0}, 0},      // a formula that does not compile gives 0s
    };
    TData& t = state.Table();
    t.SetPointCount(12);
    for (const auto& c : cases) {
        t.SetX(1, c.start);
        t.SetX(2, 123.0);
        state.XEdited = true;
        state.FillX(c.formula);
        for (int p = 1; p <= 4; ++p)
            EXPECT_DOUBLE_EQ(t.GetX(p), c.expected[p - 1]) << c.formula << " point " << p;
        EXPECT_DOUBLE_EQ(t.GetX(12), c.last) << c.formula;
        EXPECT_EQ(t.XFormulaText, c.formula);
        EXPECT_EQ(t.XMode, gmRecurrence);
        EXPECT_FALSE(state.XEdited);
    }

    // Points added later continue the recurrence.
    t.SetX(1, 0.0);
    state.FillX("x+1");
    state.SelectCell(12, 1);
    ASSERT_EQ(t.PointCount, 14);
    EXPECT_DOUBLE_EQ(t.GetX(13), 12.0);
    EXPECT_DOUBLE_EQ(t.GetX(14), 13.0);
}

TEST_F(DialogsState, FillXRefitsOnlyTheAutomaticApproximationsThenRedrawsIfAutomatic) {
    state.AddSeries();
    state.AddSeries();
    TData& t = state.Table();
    // Series 1 and 2 hold the values 1 .. 10; series 3 holds nothing.
    for (int p = 1; p <= t.PointCount; ++p) {
        t.AddValue(p, 1, p);
        t.AddValue(p, 2, p);
    }
    const int automatic = AddMean(1, true);
    const int manual = AddMean(2, false);
    const int empty = AddMean(3, true);
    for (int k : {automatic, manual, empty}) {
        Record(k).Failed = false;
        Record(k).Coef[0] = 99.0; // a fit would replace it
        Record(k).ErrorMeasure = 42.0;
    }

    for (bool autoRebuild : {true, false}) {
        state.PlotSettings.AutoRebuild = autoRebuild;
        redraws = 0;
        t.SetX(1, 0.0);
        state.FillX("x+1");
        EXPECT_EQ(redraws, autoRebuild ? 1 : 0);
    }
    EXPECT_DOUBLE_EQ(Record(automatic).Coef[0], 5.5);
    EXPECT_FALSE(Record(automatic).Failed);
    EXPECT_EQ(Record(automatic).ErrorMeasure, 42.0); // refitting does not measure
    EXPECT_EQ(Record(manual).Coef[0], 99.0);
    EXPECT_FALSE(Record(manual).Failed);
    EXPECT_TRUE(Record(empty).Failed); // refitted: no defined cell
    EXPECT_EQ(Record(empty).Coef[0], 0.0);
}

} // namespace
} // namespace ornel
