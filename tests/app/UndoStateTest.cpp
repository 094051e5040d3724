// Undo and redo of the state's commands, without Qt.

#include "app/state/AppState.h"

#include "formula/NumberText.h"
#include "tests/support/StateRecorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <unistd.h>

namespace ornel {
namespace {

namespace fs = std::filesystem;

// Everything undo promises to put back, in a form that compares and prints.
struct TSnapshot {
    // The table as SaveToData returns it, compared as a whole.
    TDataSet Table;
    // Approximations and display settings are flattened into strings, so they compare with == and
    // print in Difference.
    std::string Approximations;
    std::string Display;
    // Holds the packed plot-settings bytes, followed by the X label font's name and height.
    std::string Settings;
    int Point = 0;
    int Series = 0;
    bool Modified = false;

    // The defaulted comparison checks every member, so two Take results compare directly.
    bool operator==(const TSnapshot&) const = default;
};

// Writes one line per record with each field a command can change, and lists the coefficients and
// formula texts in brackets. Two record lists describe the same only when every such field
// matches, up to the stream's default precision for the doubles.
std::string Describe(const std::vector<TFunctionRecord>& records) {
    std::ostringstream out;
    for (const TFunctionRecord& r : records) {
        out << r.Color << ' ' << r.ShowCurve << r.AutoRecalc << r.Failed << ' ' << r.FuncCount
            << ' ' << r.Series << ' ' << r.LineWidth << ' ' << r.ErrorMeasure << " [";
        for (double c : r.Coef)
            out << c << ' ';
        for (const std::string& t : r.Texts)
            out << t << '|';
        out << "]\n";
    }
    return out.str();
}

TSnapshot Take(const TAppState& state) {
    TSnapshot s;
    s.Table = state.Table().SaveToData();
    s.Approximations = Describe(state.Approximations);
    std::ostringstream display;
    for (const TSeriesDisplay& d : state.SeriesDisplay)
        display << d.Marker << ' ' << d.Color << ' ' << d.Visible << ' ' << d.Approximation << ';';
    s.Display = display.str();
    std::uint8_t packed[kPresetsSize];
    PackPlotSettings(state.PlotSettings, packed);
    // The byte count is given explicitly because the packed bytes may contain NULs.
    s.Settings.assign(reinterpret_cast<const char*>(packed), kPresetsSize);
    s.Settings += state.LabelFontX.Name + std::to_string(state.LabelFontX.Height);
    s.Point = state.CurrentPoint;
    s.Series = state.CurrentSeries;
    s.Modified = state.Modified;
    return s;
}

// Says what differs, for a readable failure.
std::string Difference(const TSnapshot& want, const TSnapshot& got) {
    std::string d;
    if (want.Table != got.Table)
        d += "table; ";
    if (want.Approximations != got.Approximations)
        d += "approximations:\n" + want.Approximations + "against\n" + got.Approximations;
    if (want.Display != got.Display)
        d += "display " + want.Display + " against " + got.Display + "; ";
    if (want.Settings != got.Settings)
        d += "settings; ";
    if (want.Point != got.Point || want.Series != got.Series)
        d += "cell (" + std::to_string(want.Point) + "," + std::to_string(want.Series) +
             ") against (" + std::to_string(got.Point) + "," + std::to_string(got.Series) + "); ";
    if (want.Modified != got.Modified)
        d += std::string("modified ") + (want.Modified ? "set" : "clear") + " against " +
             (got.Modified ? "set" : "clear");
    return d;
}

class UndoState : public ::testing::Test {
protected:
    void SetUp() override {
        SetDecimalSeparator('.');
        dir = fs::temp_directory_path() /
              ("ornel-undo-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        state.PlotSettings = DefaultPlotSettings();
        // AutoRebuild is on in every test here; the redraw counts checked below are taken with it
        // on.
        state.PlotSettings.AutoRebuild = true;
        state.SetListener(&recorder);
        state.FinishStartup();
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string File(const std::string& name) const { return (dir / name).string(); }

    // A mean on series 1 that follows its data.
    int AddMean(int series) {
        // NewApproximation works on the current series, so the series is chosen first. Fitting the
        // single function "1" gives the series mean, and AutoRecalc makes the record refit when
        // the series changes.
        state.CurrentSeries = series;
        const int k = state.NewApproximation();
        state.SetFormula(k, 0, "1");
        state.SetAutoRecalc(k, true);
        return k;
    }

    fs::path dir;
    TAppState state;
    test::TStateRecorder recorder;
};

TEST_F(UndoState, CaptionsNameTheStepsAndAreEmptyWhenThereIsNothing) {
    EXPECT_FALSE(state.CanUndo());
    // With no step in the history, both captions are empty strings.
    EXPECT_EQ(state.UndoCaption(), "");
    state.CurrentPoint = 3;
    state.EnterValue("", "5");
    // The point is chosen again, so the deletion acts on point 3, whatever the entry did to the
    // selection.
    state.CurrentPoint = 3;
    state.DeletePoint();
    EXPECT_EQ(state.UndoCaption(), "удаление столбца");
    ASSERT_TRUE(state.Undo());
    EXPECT_EQ(state.UndoCaption(), "ввод");
    EXPECT_EQ(state.RedoCaption(), "удаление столбца");
    // A new step drops what could be redone.
    state.ClearCell();
    EXPECT_FALSE(state.CanRedo());
    EXPECT_EQ(state.RedoCaption(), "");
    // Commands that change nothing are no steps.
    const std::size_t depth = state.UndoDepth();
    // A paste holding a non-number and an entry whose y is "?" both fail (false and BadY) and add
    // no step, so the depth stays the same.
    TPasteError error;
    EXPECT_FALSE(state.PasteCells("1\tx", false, error));
    EXPECT_EQ(state.EnterValue("", "?"), TEntryResult::BadY);
    EXPECT_EQ(state.UndoDepth(), depth);
}

TEST_F(UndoState, HistoryKeepsTheLastHundredSteps) {
    // 130 entries at point 2 hold the values 0 to 129, and each entry is its own step.
    for (int i = 0; i < 130; ++i) {
        state.CurrentPoint = 2;
        state.EnterValue("", std::to_string(i));
    }
    EXPECT_EQ(state.UndoDepth(), TAppState::kHistoryDepth);
    int undone = 0;
    while (state.Undo())
        ++undone;
    EXPECT_EQ(undone, 100);
    // The kept steps are the entries for i = 30 to 129, so undoing all of them leaves the value
    // from i = 29.
    EXPECT_EQ(state.Table().GetValue(2, 1), 29.0); // the 30 oldest are beyond reach
}

TEST_F(UndoState, SavingMarksTheStateTheFileHolds) {
    state.CurrentPoint = 1;
    state.EnterValue("", "1");
    state.EnterValue("", "2");
    state.SaveFile(File("t.quor"));
    EXPECT_FALSE(state.Modified);
    state.EnterValue("", "3");
    EXPECT_TRUE(state.Modified);
    state.Undo(); // back to what was saved
    EXPECT_FALSE(state.Modified);
    state.Undo(); // before it
    EXPECT_TRUE(state.Modified);
    state.Redo();
    EXPECT_FALSE(state.Modified);
    // Saved again after an undo: the state redo leads to is no longer the file's.
    state.Undo();
    // This saves the state after "1"; redoing then leads to the state after "2", which the file no
    // longer holds.
    state.SaveFile(File("t.quor"));
    state.Redo();
    EXPECT_TRUE(state.Modified);

    // Opening starts a new history.
    ASSERT_TRUE(state.OpenFile(File("t.quor")));
    EXPECT_FALSE(state.CanUndo());
    EXPECT_FALSE(state.CanRedo());
    EXPECT_FALSE(state.Modified);
}

TEST_F(UndoState, UndoPutsStaleFitsBackAndRedrawsOnce) {
    const int k = AddMean(1);
    state.CurrentPoint = 1;
    state.EnterValue("", "4");
    // Coefficients that no fit of the present data gives: undo must not refit them away.
    state.Approximations[static_cast<std::size_t>(k)].Coef[0] = 123.0;
    state.CurrentPoint = 1;
    const TSnapshot before = Take(state);
    TPasteError error;
    // Twelve rows fill series 1 from point 1 and grow the table past 10 points. The mean refits to
    // (1 + … + 12) / 12 = 78 / 12 = 6.5.
    ASSERT_TRUE(state.PasteCells("1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n", false, error));
    EXPECT_EQ(state.Approximations[static_cast<std::size_t>(k)].Coef[0], 6.5); // 1 .. 12
    recorder.redraws = 0;
    ASSERT_TRUE(state.Undo());
    // Undo puts back both the table and the stale coefficient 123 at the cost of one redraw.
    EXPECT_EQ(recorder.redraws, 1);
    EXPECT_EQ(Difference(before, Take(state)), "");

    // A step whose command ends with no redraw undoes without one.
    state.AddSeries();
    recorder.redraws = 0;
    state.Undo();
    EXPECT_EQ(recorder.redraws, 0);
}

TEST_F(UndoState, RedoChangesTheStepsOwnCellsWhereverTheSelectionHasGone) {
    // A second series makes the later SelectCell(6, 2) a valid cell.
    state.AddSeries();
    struct TCase {
        const char* Name;
        std::function<void()> Run;
    };
    TPasteError error;
    const TCase cases[] = {
        {"enter", [&] { state.EnterValue("", "5"); }},
        {"clear cell", [&] { state.ClearCell(); }},
        {"clear series", [&] { state.ClearSeries(); }},
        {"clear point", [&] { state.ClearPoint(); }},
        {"delete point", [&] { state.DeletePoint(); }},
        {"paste", [&] { state.PasteCells("8\t9\n", false, error); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // For each case, points 1–9 of series 1 are refilled with their own numbers and (3, 1) is
        // selected before the command runs. After undo the selection moves to (6, 2); the redone
        // state must still equal the state right after the command.
        for (int p = 1; p <= 9; ++p)
            state.Table().AddValue(p, 1, p);
        state.SelectCell(3, 1);
        c.Run();
        const TSnapshot after = Take(state);
        ASSERT_TRUE(state.Undo());
        state.SelectCell(6, 2);
        ASSERT_TRUE(state.Redo());
        EXPECT_EQ(Difference(after, Take(state)), "");
        // Clearing between cases gives every command the same starting table.
        state.ClearAll();
    }
}

// A fit takes in the edits of its record just before it: undo gives back the formulas with
// the fit they had, whatever the new ones made of it, and redraws so that no curve of the
// undone formulas stays.
TEST_F(UndoState, UndoOfAFitPutsTheWholeRecordBackWithItsFormulas) {
    // With y = 2x at points 1 to 4, the two functions 1 and x fit exactly, so the first fit must
    // not fail.
    for (int p = 1; p <= 4; ++p)
        state.Table().AddValue(p, 1, 2.0 * p);
    const int k = state.NewApproximation();
    state.SetFormula(k, 0, "1");
    state.SetFormula(k, 1, "x");
    state.SetFunctionCount(k, 2);
    TFitStatistics stats;
    state.ComputeApproximation(k, stats);
    ASSERT_FALSE(state.Approximations[0].Failed);
    // Depth is taken after the first fit. Each case makes two edits and a fit but must add only
    // one step, because the fit takes in the edits just before it.
    const std::size_t depth = state.UndoDepth();
    const TSnapshot fitted = Take(state);
    struct TCase {
        const char* Formula;
        int Count;
    };
    for (const TCase& c : {TCase{"ln(x) pwr", 2}, TCase{"x pwr 2", 3}}) {
        SCOPED_TRACE(c.Formula);
        state.SetFormula(k, 0, c.Formula);
        state.SetFunctionCount(k, c.Count);
        state.ComputeApproximation(k, stats);
        const TSnapshot after = Take(state);
        EXPECT_EQ(state.UndoDepth(), depth + 1);
        EXPECT_EQ(state.UndoCaption(), "расчёт аппроксимации");
        recorder.redraws = 0;
        ASSERT_TRUE(state.Undo());
        EXPECT_EQ(recorder.redraws, 1);
        EXPECT_EQ(Difference(fitted, Take(state)), "");
        ASSERT_TRUE(state.Redo());
        EXPECT_EQ(Difference(after, Take(state)), "");
        // Undoing once more returns to the fitted state, so the next case starts from it too.
        ASSERT_TRUE(state.Undo());
    }
    // An edit that no fit followed is a step of its own, and its undo redraws too.
    state.SetFormula(k, 1, "x pwr 2");
    recorder.redraws = 0;
    ASSERT_TRUE(state.Undo());
    EXPECT_EQ(recorder.redraws, 1);
    EXPECT_EQ(Difference(fitted, Take(state)), "");
}

TEST_F(UndoState, ClearingAMillionCellsUndoesToTheSameTable) {
    TQuorTable big;
    ConfigureNewTable(big);
    // 250000 points × 4 series is a million cells. Series s holds a value every 1 + s points,
    // which gives 125000 + 83334 + 62500 + 50000 = 320834 values.
    big.SetPointCount(250000);
    big.SetSeriesCount(4);
    for (int s = 1; s <= 4; ++s)
        for (int p = 1; p <= big.PointCount; p += 1 + s)
            big.AddValue(p, s, p * 0.5 + s);
    state.AdoptTable(big);
    const TSnapshot before = Take(state);
    state.ClearAll();
    // Clearing everything returns to the 10-point table, and the state reads as unmodified.
    EXPECT_EQ(state.Table().PointCount, 10);
    EXPECT_FALSE(state.Modified);
    ASSERT_TRUE(state.Undo());
    EXPECT_EQ(Difference(before, Take(state)), "");
    state.CurrentSeries = 3;
    const TSnapshot third = Take(state);
    state.ClearSeries();
    EXPECT_FALSE(state.Table().IsDefined(4, 3));
    state.Undo();
    EXPECT_EQ(Difference(third, Take(state)), "");
}

// Two thousand random commands of every kind; after each, undo gives back the state before
// it and redo the state after it.
TEST_F(UndoState, RandomCommandsUndoAndRedoExactly) {
    // A fixed seed makes any failure repeat on the next run. pick(n) returns 0 to n − 1 by taking
    // the remainder.
    std::mt19937 random(20261213);
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const auto number = [&] {
        // The texts include zero, negatives and 1e300, so entries and pastes also meet extreme
        // values.
        static const char* const texts[] = {"1.5", "-2", "0", "1e300", "7", "3.25", "-0.125"};
        return std::string(texts[pick(7)]);
    };
    {
        // Three comma-separated columns with empty fields, read by the import text command.
        std::ofstream text(File("cols.csv"));
        text << "x,y1,y2\n1,2,3\n2,,5\n4,8,\n";
    }
    // A saved base lets Modified change both ways during the run.
    state.SaveFile(File("base.quor"));

    struct TCommand {
        const char* Name;
        std::function<void()> Run;
    };
    const int k0 = AddMean(1);
    (void)k0;
    // Dropping the history here leaves AddMean's steps out of it, so the model below starts empty,
    // matching a depth of 0.
    state.ResetHistory();
    // The record a command edited or fitted, -1 for none.
    int edited = -1;
    int computed = -1;
    const std::vector<TCommand> commands = {
        {"select",
         [&] {
             state.SelectCell(1 + pick(state.Table().PointCount),
                              1 + pick(state.Table().SeriesCount));
         }},
        {"enter",
         [&] {
             // A third of the time the entry counts as an x edit. A quarter of the time the x text
             // is "x?", which is not a number. The y text is empty, "1,2,3" or a number.
             state.XEdited = pick(3) == 0;
             const int kind = pick(5);
             state.EnterValue(pick(4) == 0 ? "x?" : number(), kind == 0   ? ""
                                                              : kind == 1 ? "1,2,3"
                                                                          : number());
         }},
        {"clear cell", [&] { state.ClearCell(); }},
        {"clear series", [&] { state.ClearSeries(); }},
        {"clear point", [&] { state.ClearPoint(); }},
        {"add series",
         [&] {
             // The series count is capped at 5 so the table stays small.
             if (state.Table().SeriesCount < 5)
                 state.AddSeries();
         }},
        {"delete series", [&] { state.DeleteSeries(); }},
        {"delete point", [&] { state.DeletePoint(); }},
        {"fill x",
         [&] {
             static const char* const formulas[] = {"x+1", "x*2", "1/x", "x+ 0.5", "ln(x)"};
             state.FillX(formulas[pick(5)]);
         }},
        {"paste",
         [&] {
             std::string text;
             // Now and then a long column that grows the table.
             const int rows = pick(8) == 0 ? 40 : 1 + pick(3);
             const int columns = 1 + pick(3);
             for (int r = 0; r < rows; ++r) {
                 for (int c = 0; c < columns; ++c)
                     text += (c ? "\t" : "") + (pick(4) == 0 ? std::string() : number());
                 text += '\n';
             }
             // One paste in ten ends with a line that is not a number.
             if (pick(10) == 0)
                 text += "bad\n";
             TPasteError error;
             state.PasteCells(text, pick(2) == 0, error);
         }},
        {"import text", [&] { state.ImportTextFile(File("cols.csv")); }},
        {"spreadsheet import",
         [&] {
             const bool xValues = pick(2) == 0;
             // ImportStep records as one step whatever the lambda does to the table directly. The
             // lambda grows the table by 0 to 2 points, then sets x or a value at every second
             // point from the current one.
             state.ImportStep(xValues, [&] {
                 TData& t = state.Table();
                 t.SetPointCount(t.PointCount + pick(3));
                 for (int p = state.CurrentPoint; p <= t.PointCount; p += 2) {
                     if (xValues) {
                         t.SetX(p, p * 1.5);
                     } else {
                         t.ClearCell(p, state.CurrentSeries);
                         t.AddValue(p, state.CurrentSeries, p * 0.25);
                     }
                 }
                 // The refit and the redraw run inside the step, so undoing it must also restore
                 // the fits.
                 state.RefitSeries(state.CurrentSeries);
                 state.RedrawIfAuto();
                 return true;
             });
         }},
        {"clear all", [&] { state.ClearAll(); }},
        {"new approximation", [&] { state.NewApproximation(); }},
        {"bind",
         [&] {
             if (!state.Approximations.empty())
                 state.BindApproximation(pick(static_cast<int>(state.Approximations.size())),
                                         1 + pick(state.Table().SeriesCount));
         }},
        {"edit approximation",
         [&] {
             if (state.Approximations.empty())
                 return;
             const int k = pick(static_cast<int>(state.Approximations.size()));
             edited = k;
             switch (pick(6)) {
             case 0:
                 state.SetFormula(k, pick(3), pick(2) ? "x" : "1/x");
                 break;
             case 1:
                 state.SetFunctionCount(k, pick(12));
                 break;
             case 2:
                 state.SetShowCurve(k, pick(2) == 0);
                 break;
             case 3:
                 state.SetAutoRecalc(k, pick(2) == 0);
                 break;
             case 4:
                 state.SetCurveColor(k, static_cast<std::uint32_t>(random()));
                 break;
             default:
                 state.SetPolynomial(k);
             }
         }},
        {"compute",
         [&] {
             if (state.Approximations.empty())
                 return;
             TFitStatistics stats;
             computed = pick(static_cast<int>(state.Approximations.size()));
             state.ComputeApproximation(computed, stats);
         }},
        {"settings",
         [&] {
             // ChangeSettings records the plot limit, the marker and the line width as one step.
             state.ChangeSettings([&] {
                 state.PlotSettings.X1 += 1.0;
                 state.SeriesDisplay[0].Marker = pick(5);
                 if (!state.Approximations.empty())
                     state.Approximations[0].LineWidth = 1 + pick(4);
             });
         }},
        {"save", [&] { state.SaveFile(File("saved.quor")); }},
    };

    // The steps the history holds, each with the state before it and the record it edited
    // (-1: none): a fit takes in the edits of its record just below it.
    struct TKept {
        TSnapshot Before;
        int Edited = -1;
    };
    // Mirrors the history: a deque, so the oldest step can be dropped from the front once the
    // depth is exceeded.
    std::deque<TKept> kept;
    int steps = 0;
    for (int i = 0; i < 2000; ++i) {
        const TCommand& command =
            commands[static_cast<std::size_t>(pick(static_cast<int>(commands.size())))];
        SCOPED_TRACE(std::to_string(i) + ": " + command.Name);
        TSnapshot before = Take(state);
        const int changes = recorder.documentChanges;
        edited = computed = -1;
        command.Run();
        // A command that changed nothing is no step; a save is none either.
        if (recorder.documentChanges == changes || std::strcmp(command.Name, "save") == 0)
            continue;
        ++steps;
        // A fit of record k merges the steps below it that edited k into itself: their earliest
        // Before becomes this step's. For example, editing record 2 and then computing it leaves
        // one kept step holding the state before the edit.
        while (computed >= 0 && !kept.empty() && kept.back().Edited == computed) {
            before = kept.back().Before;
            kept.pop_back();
        }
        kept.push_back({before, edited});
        // The model drops its oldest step exactly as the history does once it exceeds
        // kHistoryDepth.
        if (kept.size() > TAppState::kHistoryDepth)
            kept.pop_front();
        ASSERT_EQ(kept.size(), state.UndoDepth());
        const TSnapshot after = Take(state);
        const int redraws = recorder.redraws;
        ASSERT_TRUE(state.Undo());
        // An undo may cost at most one redraw, however many changes it puts back.
        ASSERT_LE(recorder.redraws - redraws, 1);
        ASSERT_EQ(Difference(before, Take(state)), "");
        // The selection moves on before the redo (within the table: selecting the last
        // point would be a step of its own); redo makes the step's own change all the same.
        if (pick(2) == 0 && state.Table().PointCount > 1)
            state.SelectCell(1 + pick(state.Table().PointCount - 1),
                             1 + pick(state.Table().SeriesCount));
        ASSERT_TRUE(state.Redo());
        ASSERT_EQ(Difference(after, Take(state)), "");
        // Now and then the state goes on from before the command.
        if (pick(8) == 0) {
            state.Undo();
            ASSERT_EQ(Difference(before, Take(state)), "");
            kept.pop_back();
        }
    }
    // More than half of the 2000 commands must have changed the document; otherwise the run tested
    // little.
    EXPECT_GT(steps, 1000);
}

} // namespace
} // namespace ornel
