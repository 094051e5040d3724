/*
 * Tests for TAppState, which holds the data table, the per-series display records, the
 * approximation records and the file name, and turns user commands into table edits, refits and
 * redraws. Each test starts from a fixture that has run the start-up with default plot settings
 * and attaches a recorder that counts redraws and current-cell notifications. Approximation
 * records are indexed from 0 and store a 0-based series, while table commands and
 * BindApproximation take 1-based points and series. Tests that need files write them under a
 * per-test temporary directory and remove it at the end.
 */
#include "app/state/AppState.h"

#include "formula/NumberText.h"
#include "plot/ViewRules.h"
#include "table/FileError.h"

#include "tests/support/StateRecorder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>

namespace ornel {
namespace {

namespace fs = std::filesystem;

// A state after the start-up with default settings, counting its redraws.
class AppState : public ::testing::Test {
protected:
    // The decimal separator is process-wide, so it is reset here before anything a test parses or
    // formats.
    void SetUp() override {
        SetDecimalSeparator('.');
        state.PlotSettings = DefaultPlotSettings();
        state.SetListener(&recorder);
        // FinishStartup builds the first table from the settings' start X and step, so the
        // settings must be in place first.
        state.FinishStartup();
        // Zeroing the count after start-up makes each test see only the redraws its own commands
        // cause.
        redraws = 0;
    }

    // Approximation "1" (the mean) bound to series, with automatic recalculation.
    int AddMean(int series, bool autoRecalc = true) {
        // AddApproximation returns the new record's 0-based index into Approximations.
        const int k = state.AddApproximation();
        TFunctionRecord& r = state.Approximations[static_cast<std::size_t>(k)];
        SetBasis(r, {"1"});
        r.AutoRecalc = autoRecalc;
        // Binding last makes this record the one the series' display names, and so the one
        // automatic refits of that series use.
        state.BindApproximation(k, series);
        return k;
    }

    // The name joins the process id and the current test name, so separate processes and tests use
    // separate directories; it is emptied first in case an earlier run left files behind.
    fs::path TempDir() {
        const fs::path dir = fs::temp_directory_path() /
                             ("ornel-state-" + std::to_string(::getpid()) + "-" +
                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        return dir;
    }

    TAppState state;
    test::TStateRecorder recorder;
    // An alias into the recorder, so zeroing it in SetUp zeroes the recorder's own counter.
    int& redraws = recorder.redraws;
};

TEST_F(AppState, StartsWithTenPointsAtTheSettingsXAndNoChanges) {
    const TData& t = state.Table();
    EXPECT_EQ(t.PointCount, 10);
    EXPECT_EQ(t.SeriesCount, 1);
    // Default settings start X at -11 with step 1, so the ten points run from -11 to -2.
    EXPECT_EQ(t.GetX(1), -11.0);
    EXPECT_EQ(t.GetX(10), -2.0);
    EXPECT_EQ(t.XMode, gmRecurrence);
    EXPECT_EQ(t.XFormulaText, "x+ 1");
    ASSERT_EQ(state.SeriesDisplay.size(), 1u);
    EXPECT_EQ(state.SeriesDisplay[0].Color, clRed);
    EXPECT_FALSE(state.Modified);
    EXPECT_EQ(state.CurrentPoint, 1);
    EXPECT_EQ(state.CurrentSeries, 1);
}

TEST_F(AppState, HalfStepsUnderACommaSeparatorReachTheRecurrence) {
    // The separator changes before the state is built, so the recurrence written by start-up uses
    // it: a step of 0.5 becomes "x+ 0,5", and from 0 the X values run 0, 0.5, 1.
    SetDecimalSeparator(',');
    TAppState s;
    s.PlotSettings = DefaultPlotSettings();
    s.PlotSettings.X1 = 0;
    s.PlotSettings.StepX1 = 0.5;
    s.FinishStartup();
    EXPECT_EQ(s.Table().XFormulaText, "x+ 0,5");
    EXPECT_EQ(s.Table().GetX(2), 0.5);
    EXPECT_EQ(s.Table().GetX(3), 1.0);
    // Restored so the tests after this one parse with '.' again.
    SetDecimalSeparator('.');
}

TEST_F(AppState, SelectingTheLastPointAddsTwoPoints) {
    state.SelectCell(9, 1);
    EXPECT_EQ(state.Table().PointCount, 10);
    // Selecting the last point grows the table by two, and the new X values follow the recurrence:
    // -11 + 11 = 0 for point 12.
    state.SelectCell(10, 1);
    EXPECT_EQ(state.Table().PointCount, 12);
    EXPECT_EQ(state.Table().GetX(12), 0.0); // the recurrence goes on
    EXPECT_EQ(state.CurrentPoint, 10);
    EXPECT_TRUE(state.Modified);
}

TEST_F(AppState, EntryStoresOneMeasurementRefitsAndRedraws) {
    const int k = AddMean(1);
    // Point 5 starts with two measurements, 1 and 2; a stored entry replaces both with the single
    // value 4.5, so the mean refit gives exactly 4.5.
    state.Table().AddValue(5, 1, 1.0);
    state.Table().AddValue(5, 1, 2.0);
    state.CurrentPoint = 5;
    EXPECT_EQ(state.EnterValue("ignored", "4.5"), TEntryResult::Stored);
    EXPECT_EQ(state.Table().GetLine(5, 1), (TDataLine{4.5, 4.5}));
    EXPECT_FALSE(state.Approximations[static_cast<std::size_t>(k)].Failed);
    EXPECT_EQ(state.Approximations[static_cast<std::size_t>(k)].Coef[0], 4.5);
    EXPECT_EQ(redraws, 1);
    EXPECT_EQ(state.Table().GetX(5), -7.0); // X not taken: the field never lost the focus
    EXPECT_EQ(state.CurrentPoint, 6);       // the entry moves on along the series

    // An empty Y clears without refit or redraw; a bad Y keeps the cell; a bad X stops all.
    state.CurrentPoint = 5;
    EXPECT_EQ(state.EnterValue("", ""), TEntryResult::Cleared);
    EXPECT_EQ(state.CurrentPoint, 6);
    state.CurrentPoint = 5;
    EXPECT_FALSE(state.Table().IsDefined(5, 1));
    EXPECT_EQ(redraws, 1);
    EXPECT_EQ(state.Approximations[static_cast<std::size_t>(k)].Coef[0], 4.5);
    state.Table().AddValue(5, 1, 3.0);
    // Under the '.' separator "3,x" is no number, so the entry returns BadY and the old value 3
    // stays.
    EXPECT_EQ(state.EnterValue("", "3,x"), TEntryResult::BadY);
    EXPECT_EQ(state.Table().GetValue(5, 1), 3.0);
    state.XEdited = true;
    // A bad X stops the entry before anything is stored and resets XEdited.
    EXPECT_EQ(state.EnterValue("abc", "8"), TEntryResult::BadX);
    EXPECT_FALSE(state.XEdited);
    EXPECT_EQ(state.Table().GetValue(5, 1), 3.0);

    // A taken X that differs freezes the column; a bad Y then keeps that X.
    state.XEdited = true;
    // The X text is trimmed and taken even though the Y "?" is rejected, and taking it turns the
    // column to manual mode.
    EXPECT_EQ(state.EnterValue(" 100 ", "?"), TEntryResult::BadY);
    EXPECT_EQ(state.Table().GetX(5), 100.0);
    EXPECT_EQ(state.Table().XMode, gmManual);
}

TEST_F(AppState, RefitFollowsTheLinkAndItsAutomaticRecalculation) {
    const int on = AddMean(1);
    state.AddSeries();
    // With automatic recalculation off, RefitSeries leaves this record failed, as it was before
    // any fit.
    const int off = AddMean(2, false);
    state.Table().AddValue(1, 1, 2.0);
    state.Table().AddValue(1, 2, 2.0);
    state.RefitSeries(1);
    state.RefitSeries(2);
    state.RefitSeries(3); // no such series
    EXPECT_FALSE(state.Approximations[static_cast<std::size_t>(on)].Failed);
    EXPECT_TRUE(state.Approximations[static_cast<std::size_t>(off)].Failed);

    state.PlotSettings.AutoRebuild = false;
    state.RedrawIfAuto();
    // Neither the refits above nor RedrawIfAuto with automatic rebuild off redraw the plot.
    EXPECT_EQ(redraws, 0);
}

TEST_F(AppState, ASecondApproximationOnASeriesLeavesTheFirstBoundAndDrawn) {
    state.AddSeries();
    for (int p = 1; p <= 3; ++p)
        state.Table().AddValue(p, 1, p);
    const int a = AddMean(1);
    const int b = AddMean(1);
    const auto record = [&](int k) -> TFunctionRecord& {
        return state.Approximations[static_cast<std::size_t>(k)];
    };
    // The record's Series is 0-based, so series 1 shows as 0.
    EXPECT_EQ(record(a).Series, 0);
    EXPECT_EQ(record(b).Series, 0);
    EXPECT_EQ(state.SeriesDisplay[0].Approximation, b); // the one bound last
    state.FitApproximation(a);
    state.FitApproximation(b);
    std::vector<int> drawn;
    // This loop applies the drawing rule: fitted, bound and with its curve shown; both records
    // pass, so binding b did not unbind a.
    for (int k = 0; k < static_cast<int>(state.Approximations.size()); ++k)
        if (!record(k).Failed && record(k).Series >= 0 && record(k).ShowCurve)
            drawn.push_back(k);
    EXPECT_EQ(drawn, (std::vector<int>{a, b}));

    // The automatic refit goes to the one bound last.
    state.Table().AddValue(4, 1, 14.0);
    state.RefitSeries(1);
    // Point 4 adds 14: b is refitted to (1+2+3+14)/4 = 5, while a keeps its earlier mean (1+2+3)/3
    // = 2.
    EXPECT_EQ(record(a).Coef[0], 2.0);
    EXPECT_EQ(record(b).Coef[0], 5.0);

    // Moving b away: series 1 names a again, series 2 names b.
    state.BindApproximation(b, 2);
    EXPECT_EQ(state.SeriesDisplay[0].Approximation, a);
    EXPECT_EQ(state.SeriesDisplay[1].Approximation, b);
    EXPECT_EQ(record(b).Series, 1);
    // Rebinding to the same series changes nothing.
    state.BindApproximation(b, 2);
    EXPECT_EQ(state.SeriesDisplay[1].Approximation, b);
    // Moving a away too leaves series 1 with no bound record, so its display names -1, while
    // series 2 now names a as the one bound last.
    state.BindApproximation(a, 2);
    EXPECT_EQ(state.SeriesDisplay[0].Approximation, -1);
    EXPECT_EQ(state.SeriesDisplay[1].Approximation, a);
}

TEST_F(AppState, DeletingAnApproximationRenumbersTheRestAndTheirLinks) {
    state.AddSeries();
    state.AddSeries();
    const int a = AddMean(1); // 0
    const int b = AddMean(2); // 1
    const int c = AddMean(1); // 2: series 1 names it
    const int d = AddMean(3); // 3
    state.Approximations[static_cast<std::size_t>(d)].Color = 0x123456;
    std::vector<int> removed;
    recorder.onApproximationRemoved = [&](int k) { removed.push_back(k); };

    // Deleting b at index 1 shifts c and d down by one, and each display link that named them
    // shifts with them.
    ASSERT_TRUE(state.DeleteApproximation(b));
    EXPECT_EQ(removed, std::vector<int>{b});
    ASSERT_EQ(state.Approximations.size(), 3u);
    EXPECT_EQ(state.SeriesDisplay[0].Approximation, c - 1);
    EXPECT_EQ(state.SeriesDisplay[1].Approximation, -1); // its only approximation went
    EXPECT_EQ(state.SeriesDisplay[2].Approximation, d - 1);
    // The custom color arrives at the new index, so the record itself moved down rather than being
    // rebuilt.
    EXPECT_EQ(state.Approximations[static_cast<std::size_t>(d - 1)].Color, 0x123456u);

    // The series' named approximation goes: it names the other one still bound to it.
    ASSERT_TRUE(state.DeleteApproximation(c - 1));
    EXPECT_EQ(state.SeriesDisplay[0].Approximation, a);
    EXPECT_EQ(state.SeriesDisplay[2].Approximation, d - 2);

    // After two deletions only indices 0 and 1 exist, so index 2 and -1 are refused and the
    // listener hears of neither.
    EXPECT_FALSE(state.DeleteApproximation(2));
    EXPECT_FALSE(state.DeleteApproximation(-1));
    EXPECT_EQ(removed.size(), 2u);
    // Every link names an existing record bound to that very series.
    for (std::size_t s = 0; s < state.SeriesDisplay.size(); ++s) {
        const int k = state.SeriesDisplay[s].Approximation;
        if (k >= 0) {
            ASSERT_LT(static_cast<std::size_t>(k), state.Approximations.size());
            EXPECT_EQ(state.Approximations[static_cast<std::size_t>(k)].Series,
                      static_cast<int>(s));
        }
    }
}

TEST_F(AppState, CommandsThatMoveOrChangeTheCurrentCellShowItAgain) {
    // A saved three-point table gives the "open" case a real file to read.
    const fs::path dir = TempDir();
    TQuorTable source;
    ConfigureNewTable(source);
    source.SetPointCount(3);
    const std::string file = (dir / "three.quor").string();
    source.SaveToFile(file);

    int& shown = recorder.currentCells;
    shown = 0;
    const struct {
        const char* what;
        std::function<void()> command;
        int shows;
    } cases[] = {
        {"selection", [&] { state.SelectCell(2, 1); }, 1},
        {"fill X", [&] { state.FillX("x+2"); }, 1},
        {"open", [&] { ASSERT_TRUE(state.OpenFile(file)); }, 1},
        {"clear all", [&] { state.ClearAll(); }, 1},
        {"start-up", [&] { state.FinishStartup(); }, 1},
        {"delete point", [&] { state.DeletePoint(); }, 1},
        {"add series", [&] { state.AddSeries(); }, 0},
        {"clear point", [&] { state.ClearPoint(); }, 0}, // the Y field keeps its text
    };
    // Each case zeroes the count first, so a command that shows the current cell too often or not
    // at all fails with that case's name.
    for (const auto& c : cases) {
        shown = 0;
        c.command();
        EXPECT_EQ(shown, c.shows) << c.what;
    }
    fs::remove_all(dir);
}

TEST_F(AppState, ClearingAPointRefitsEachLinkedSeriesThenRedrawsOnce) {
    state.AddSeries();
    state.AddSeries();
    const int first = AddMean(1);
    const int third = AddMean(3);
    for (int s = 1; s <= 3; ++s) {
        // Series s gets s at point 2 and 3s at point 3, so once point 2 is cleared the means are 3
        // for series 1 and 9 for series 3.
        state.Table().AddValue(2, s, 1.0 * s);
        state.Table().AddValue(3, s, 3.0 * s);
    }
    state.CurrentPoint = 2;
    state.ClearPoint();
    for (int s = 1; s <= 3; ++s)
        EXPECT_FALSE(state.Table().IsDefined(2, s));
    EXPECT_EQ(state.Approximations[static_cast<std::size_t>(first)].Coef[0], 3.0);
    EXPECT_EQ(state.Approximations[static_cast<std::size_t>(third)].Coef[0], 9.0);
    // Two series were refitted, yet the plot was redrawn once.
    EXPECT_EQ(redraws, 1);

    // Clearing an empty cell still counts as a change, refits and redraws.
    state.Modified = false;
    // The current cell, point 2 of series 1, was already cleared above.
    state.ClearCell();
    EXPECT_TRUE(state.Modified);
    EXPECT_EQ(redraws, 2);
}

TEST_F(AppState, DeletingASeriesMovesDataDisplaysAndTheirApproximations) {
    state.AddSeries();
    state.AddSeries();
    for (int s = 1; s <= 3; ++s)
        state.Table().AddValue(1, s, 10.0 * s);
    state.SeriesDisplay[2].Marker = 3;
    const int second = AddMean(2);
    const int third = AddMean(3);
    state.CurrentSeries = 2;
    // Series 3's values, display and approximation all move into row 2; the deleted series'
    // approximation stays in the list, unbound.
    ASSERT_TRUE(state.DeleteSeries());

    EXPECT_EQ(state.Table().SeriesCount, 2);
    EXPECT_EQ(state.Table().GetValue(1, 2), 30.0);
    ASSERT_EQ(state.SeriesDisplay.size(), 2u);
    EXPECT_EQ(state.SeriesDisplay[1].Marker, 3);
    EXPECT_EQ(state.Approximations[static_cast<std::size_t>(second)].Series, -1);
    // The approximation of the old third series follows it into row 2.
    EXPECT_EQ(state.Approximations[static_cast<std::size_t>(third)].Series, 1);
    EXPECT_EQ(state.SeriesDisplay[1].Approximation, third);
    EXPECT_EQ(redraws, 1);

    state.CurrentSeries = 2; // the last one
    ASSERT_TRUE(state.DeleteSeries());
    // Deleting the last series moves the current series back onto the one that remains.
    EXPECT_EQ(state.CurrentSeries, 1);
    // With one series left the deletion is refused and the table keeps it.
    EXPECT_FALSE(state.DeleteSeries()); // the only series stays
    EXPECT_EQ(state.Table().SeriesCount, 1);
}

TEST_F(AppState, DeletingAPointShiftsTheRestLeft) {
    for (int p = 1; p <= 10; ++p)
        state.Table().AddValue(p, 1, p);
    state.Table().ClearCell(5, 1); // an undefined cell arrives undefined
    state.CurrentPoint = 3;
    // Point 3 goes and the rest move one place left: old point 4 with X -8 and value 4 becomes
    // point 3, and the undefined old point 5 becomes an undefined point 4; the X column no longer
    // follows the recurrence, so its mode turns manual.
    ASSERT_TRUE(state.DeletePoint());
    const TData& t = state.Table();
    EXPECT_EQ(t.PointCount, 9);
    EXPECT_EQ(t.XMode, gmManual);
    EXPECT_EQ(t.GetX(3), -8.0);
    EXPECT_EQ(t.GetValue(3, 1), 4.0);
    EXPECT_FALSE(t.IsDefined(4, 1));
    EXPECT_EQ(t.GetValue(9, 1), 10.0);
    EXPECT_EQ(state.CurrentPoint, 3);

    // At the next-to-last point of 12 the deletion leaves 11, then the selection adds two.
    state.SelectCell(9, 1);  // 9 is last: 11 points
    state.SelectCell(11, 1); // 13 points
    // Shrinking to 12 makes point 11 the next-to-last; the deletion leaves 11 points with point 11
    // last, and reselecting it grows the table by two to 13.
    state.Table().SetPointCount(12);
    ASSERT_TRUE(state.DeletePoint());
    EXPECT_EQ(state.Table().PointCount, 13);
    EXPECT_EQ(state.CurrentPoint, 11);
}

TEST_F(AppState, OpeningATableFileResetsApproximationsAndDisplays) {
    const fs::path dir = TempDir();
    TQuorTable source;
    ConfigureNewTable(source);
    source.SetSeriesCount(4);
    source.SetX(1, 7.0);
    source.AddValue(2, 4, 1.5);
    const std::string file = (dir / "four.quor").string();
    source.SaveToFile(file);

    AddMean(1);
    int changes = 0;
    recorder.onApproximationsChanged = [&] { ++changes; };
    state.CurrentPoint = 5;
    // Opening drops every approximation with a single change notification, moves to point 1, marks
    // the state unmodified and redraws once.
    ASSERT_TRUE(state.OpenFile(file));
    EXPECT_TRUE(state.Approximations.empty());
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(state.CurrentPoint, 1);
    EXPECT_EQ(state.Table().SeriesCount, 4);
    EXPECT_EQ(state.Table().GetValue(2, 4), 1.5);
    // A table read from a file carries its own X values, so its X column is manual and starts at
    // the saved 7.
    EXPECT_EQ(state.Table().XMode, gmManual);
    EXPECT_EQ(state.Table().XStart, 7.0);
    ASSERT_EQ(state.SeriesDisplay.size(), 4u);
    // The first display keeps its color; displays added for the extra series take black.
    EXPECT_EQ(state.SeriesDisplay[0].Color, clRed); // kept
    EXPECT_EQ(state.SeriesDisplay[3].Color, clBlack);
    for (const TSeriesDisplay& d : state.SeriesDisplay)
        EXPECT_EQ(d.Approximation, -1);
    EXPECT_FALSE(state.Modified);
    EXPECT_EQ(state.FileName, file);
    EXPECT_EQ(redraws, 1);
    fs::remove_all(dir);
}

TEST_F(AppState, AFileThatIsNoTableOrCannotBeReadChangesNothing) {
    const fs::path dir = TempDir();
    const std::string foreign = (dir / "notes.quor").string();
    // A file that exists but holds no table makes OpenFile return false, while one that cannot be
    // read throws TFileError; either way the approximations, links, flag, name and data stay as
    // they were.
    std::ofstream(foreign) << "these are sixteen bytes of text!";
    AddMean(1);
    state.Table().AddValue(1, 1, 2.0);
    state.FileName = "mine.quor";

    EXPECT_FALSE(state.OpenFile(foreign));
    EXPECT_THROW(state.OpenFile((dir / "missing.quor").string()), TFileError);
    EXPECT_EQ(state.Approximations.size(), 1u);
    EXPECT_EQ(state.SeriesDisplay[0].Approximation, 0);
    EXPECT_TRUE(state.Modified);
    EXPECT_EQ(state.FileName, "mine.quor");
    EXPECT_EQ(state.Table().GetValue(1, 1), 2.0);

    // A failed save keeps the flag and the name.
    EXPECT_THROW(state.SaveFile((dir / "no" / "such.quor").string()), TFileError);
    EXPECT_TRUE(state.Modified);
    EXPECT_EQ(state.FileName, "mine.quor");
    fs::remove_all(dir);
}

// "Автоматические шкалы": off, the window stays where the settings put it; on, entry,
// pasting, table commands, filling X and opening a file each fit it to the data.
TEST_F(AppState, AutomaticScalesFitTheWindowAfterEveryChangeOnlyWhenOn) {
    // The window before automatic scales are on; an entry far outside it must not move it.
    const TView start = ViewOf(state.PlotSettings);
    state.SelectCell(1, 1);
    state.XEdited = true;
    ASSERT_EQ(state.EnterValue("1000", "50"), TEntryResult::Stored);
    EXPECT_EQ(ViewOf(state.PlotSettings), start);

    state.PlotSettings.AutoScales = true;
    // The expected window is FitView applied to the current one, so equality means the state's
    // window already is the fitted one.
    const auto fitted = [this] {
        TView v = ViewOf(state.PlotSettings);
        EXPECT_TRUE(FitView(state.Scene(), v));
        return v;
    };
    state.SelectCell(2, 1);
    ASSERT_EQ(state.EnterValue("", "70"), TEntryResult::Stored);
    EXPECT_NE(ViewOf(state.PlotSettings), start);
    EXPECT_EQ(ViewOf(state.PlotSettings), fitted());
    TPasteError error;
    state.SelectCell(3, 1);
    // Pasting -400 at point 3 pulls the lower Y bound down to it, and clearing that point raises
    // it again.
    ASSERT_TRUE(state.PasteCells("-400\n", false, error));
    EXPECT_LE(state.PlotSettings.Y1, -400);
    state.SelectCell(3, 1);
    state.ClearPoint();
    EXPECT_EQ(ViewOf(state.PlotSettings), fitted());
    EXPECT_GT(state.PlotSettings.Y1, -400);
    state.FillX("x+ 100");
    EXPECT_EQ(ViewOf(state.PlotSettings), fitted());

    const fs::path dir = TempDir();
    TQuorTable far;
    far.SetSeriesCount(1);
    far.SetPointCount(2);
    far.SetX(1, 1e6);
    far.SetX(2, 2e6);
    far.AddValue(1, 1, -3);
    far.AddValue(2, 1, 3);
    far.SaveToFile((dir / "far.quor").string());
    // Opening a file with X from 1e6 to 2e6 refits the window so its left edge lies just below the
    // first X, within a tenth of it.
    ASSERT_TRUE(state.OpenFile((dir / "far.quor").string()));
    EXPECT_LT(state.PlotSettings.X1, 1e6);
    EXPECT_GT(state.PlotSettings.X1, 0.9e6);
    fs::remove_all(dir);
}

TEST_F(AppState, ClearAllKeepsTheFirstDisplayAndTheFileName) {
    state.AddSeries();
    state.SeriesDisplay[0].Marker = 2;
    AddMean(1);
    state.Table().AddValue(3, 2, 1.0);
    state.FileName = "kept.quor";
    state.CurrentPoint = 4;
    // Clearing all rebuilds the default ten-point, one-series table, keeps the first display's
    // marker and the file name, drops every approximation and unbinds the display.
    state.ClearAll();
    const TData& t = state.Table();
    EXPECT_EQ(t.PointCount, 10);
    EXPECT_EQ(t.SeriesCount, 1);
    for (int p = 1; p <= 10; ++p)
        EXPECT_FALSE(t.IsDefined(p, 1));
    EXPECT_EQ(t.GetX(1), -11.0);
    EXPECT_EQ(t.GetX(2), -10.0); // regenerated by the recurrence
    ASSERT_EQ(state.SeriesDisplay.size(), 1u);
    EXPECT_EQ(state.SeriesDisplay[0].Marker, 2);
    EXPECT_EQ(state.SeriesDisplay[0].Approximation, -1);
    EXPECT_TRUE(state.Approximations.empty());
    EXPECT_EQ(state.FileName, "kept.quor");
    EXPECT_EQ(state.CurrentPoint, 1);
    EXPECT_FALSE(state.Modified);
}

} // namespace
} // namespace ornel
