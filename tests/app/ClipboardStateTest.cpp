#include "app/state/AppState.h"

#include "formula/NumberText.h"

#include "tests/support/StateRecorder.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace ornel {
namespace {

// A state after the start-up with default settings (10 points, 1 series) and a second
// series, counting its redraws.
class Clipboard : public ::testing::Test {
protected:
    void SetUp() override {
        SetDecimalSeparator(',');
        owned = std::make_unique<TAppState>();
        TAppState& state = *owned;
        state.PlotSettings = DefaultPlotSettings();
        state.SetListener(&recorder);
        state.FinishStartup();
        state.AddSeries();
        state.Modified = false;
        redraws = 0;
    }
    void TearDown() override { SetDecimalSeparator('.'); }

    void Put(int point, int series, double value) { S().Table().AddValue(point, series, value); }
    std::optional<double> Value(int point, int series) const {
        if (!owned->Table().IsDefined(point, series))
            return std::nullopt;
        return owned->Table().GetValue(point, series);
    }
    TAppState& S() { return *owned; }
    // Approximation "1" (the mean) bound to series.
    int AddMean(int series, bool autoRecalc) {
        TAppState& state = S();
        const int k = state.AddApproximation();
        TFunctionRecord& r = state.Approximations[static_cast<std::size_t>(k)];
        SetBasis(r, {"1"});
        r.AutoRecalc = autoRecalc;
        r.Failed = true;
        state.BindApproximation(k, series);
        return k;
    }

    std::unique_ptr<TAppState> owned; // fresh for every case of a table
    test::TStateRecorder recorder;
    int& redraws = recorder.redraws;
};

TEST_F(Clipboard, CopyGivesTheGridLayoutWithEmptyFieldsForUndefinedCells) {
    Put(2, 1, 1.5);
    Put(3, 1, -2.0);
    Put(3, 2, 1e20);
    struct Case {
        int p1, s1, p2, s2;
        const char* text;
    };
    const Case cases[] = {
        {2, 1, 3, 2, "1,5\t-2\n\t1E20\n"},
        {3, 2, 2, 1, "1,5\t-2\n\t1E20\n"}, // corners in either order
        {4, 1, 4, 1, "\n"},                // one undefined cell
        {9, 2, 12, 5, "\t\n"},             // clipped to the table
        {11, 1, 12, 1, ""},                // wholly outside
    };
    for (const Case& c : cases)
        EXPECT_EQ(S().CopyCells(c.p1, c.s1, c.p2, c.s2), c.text)
            << c.p1 << "," << c.s1 << " .. " << c.p2 << "," << c.s2;
}

struct TExpected {
    int Point;
    int Series;
    std::optional<double> Value;
};

struct TPasteCase {
    const char* Name;
    const char* Text;
    bool Transposed;
    int Point; // the current cell
    int Series;
    std::vector<TExpected> Cells;
};

TEST_F(Clipboard, PastePlacesFieldsFromTheCurrentCell) {
    const std::nullopt_t none = std::nullopt;
    const TPasteCase cases[] = {
        {"grid layout", "1\t2\n3\t4\n", false, 2, 1, {{2, 1, 1}, {3, 1, 2}, {2, 2, 3}, {3, 2, 4}}},
        {"transposed", "1\t2\n3\t4\n", true, 2, 1, {{2, 1, 1}, {2, 2, 2}, {3, 1, 3}, {3, 2, 4}}},
        {"one column runs along the series",
         "1\n2\n3\n",
         false,
         4,
         2,
         {{4, 2, 1}, {5, 2, 2}, {6, 2, 3}, {4, 1, none}}},
        {"one row runs along the series",
         "1\t2\t3",
         false,
         4,
         2,
         {{4, 2, 1}, {5, 2, 2}, {6, 2, 3}, {4, 1, none}}},
        {"ragged lines keep the grid layout",
         "1\n2\t3\n",
         false,
         1,
         1,
         {{1, 1, 1}, {1, 2, 2}, {2, 2, 3}, {2, 1, 7}}},
        {"any line break",
         "1\t2\r\n3\t4\r5\t6",
         true,
         1,
         1,
         {{1, 1, 1}, {1, 2, 2}, {2, 1, 3}, {2, 2, 4}, {3, 1, 5}, {3, 2, 6}}},
        {"empty and blank fields clear",
         "\t 8 \t  \n",
         false,
         1,
         1,
         {{1, 1, none}, {2, 1, 8}, {3, 1, none}}},
        {"an empty line of a column clears",
         "5\n\n6\n",
         false,
         1,
         1,
         {{1, 1, 5}, {2, 1, none}, {3, 1, 6}}},
        {"a lone line break clears the current cell", "\n", false, 2, 1, {{2, 1, none}}},
    };
    for (const TPasteCase& c : cases) {
        SCOPED_TRACE(c.Name);
        SetUp(); // a fresh state
        for (int p = 1; p <= 3; ++p)
            for (int s = 1; s <= 2; ++s)
                Put(p, s, 7);
        S().Modified = false;
        S().CurrentPoint = c.Point;
        S().CurrentSeries = c.Series;
        TPasteError error;
        ASSERT_TRUE(S().PasteCells(c.Text, c.Transposed, error));
        for (const TExpected& e : c.Cells)
            EXPECT_EQ(Value(e.Point, e.Series), e.Value) << e.Point << "," << e.Series;
        EXPECT_EQ(S().Table().PointCount, 10);
        EXPECT_EQ(S().Table().SeriesCount, 2);
        EXPECT_EQ(S().CurrentPoint, c.Point);
        EXPECT_EQ(S().CurrentSeries, c.Series);
        EXPECT_TRUE(S().Modified);
        EXPECT_EQ(redraws, 1);
        // A pasted value is the cell's one measurement.
        if (c.Cells[0].Value) {
            EXPECT_EQ(S().Table().GetLine(c.Cells[0].Point, c.Cells[0].Series).size(), 2u);
        }
    }
}

TEST_F(Clipboard, FieldsAreReadWithTheUserSeparatorAndAPointBesideAComma) {
    struct Case {
        char separator;
        const char* field;
        std::optional<double> value; // none: not a number
    };
    const Case cases[] = {
        {',', "1,5", 1.5},    {',', "1.5", 1.5},  {',', " -2,5E-3 ", -0.0025},
        {',', "1.000,5", {}}, {',', "1.2.3", {}}, {'.', "1.5", 1.5},
        {'.', "1,5", {}},     {'.', "1,250", {}}, {'.', "abc", {}},
        {',', "1 5", {}},     {',', "1e999", {}},
    };
    for (const Case& c : cases) {
        SetDecimalSeparator(c.separator);
        TPasteError error;
        const bool pasted = S().PasteCells(c.field, false, error);
        EXPECT_EQ(pasted, c.value.has_value()) << c.separator << " " << c.field;
        if (pasted) {
            EXPECT_EQ(Value(1, 1), c.value) << c.separator << " " << c.field;
        } else {
            EXPECT_EQ(error.Text, c.field);
        }
    }
}

TEST_F(Clipboard, ABadFieldPastesNothingAndNamesItsLineAndField) {
    Put(1, 1, 3);
    S().Modified = false;
    S().CurrentPoint = 9;
    TPasteError error;
    // The good fields before the bad one would grow the table and overwrite a cell.
    EXPECT_FALSE(S().PasteCells("1\t2\t3\n4\t5\n6\tx7\t8\n", false, error));
    EXPECT_EQ(error.Line, 3);
    EXPECT_EQ(error.Field, 2);
    EXPECT_EQ(error.Text, "x7");
    EXPECT_EQ(S().Table().PointCount, 10);
    EXPECT_EQ(S().Table().SeriesCount, 2);
    EXPECT_EQ(S().SeriesDisplay.size(), 2u);
    EXPECT_EQ(Value(1, 1), 3.0);
    EXPECT_FALSE(S().Table().IsDefined(9, 1));
    EXPECT_FALSE(S().Modified);
    EXPECT_EQ(redraws, 0);

    // Empty text is no paste at all.
    EXPECT_TRUE(S().PasteCells("", false, error));
    EXPECT_FALSE(S().Modified);
    EXPECT_EQ(redraws, 0);
}

// A few bytes far down a long table would make millions of undefined cells: refused with
// the size, as a bad field is.
TEST_F(Clipboard, APasteFarBeyondALongTableIsRefusedWithItsSize) {
    S().Table().SetPointCount(1000000);
    S().Modified = false;
    S().CurrentPoint = 1;
    S().CurrentSeries = 1;
    std::string row;
    for (int k = 0; k < 100; ++k)
        row += "1\t";
    TPasteError error;
    EXPECT_FALSE(S().PasteCells(row + "1\n", true, error));
    EXPECT_EQ(error.Line, 0);
    EXPECT_EQ(error.Points, 1000000);
    EXPECT_EQ(error.Series, 101);
    EXPECT_EQ(S().Table().SeriesCount, 2);
    EXPECT_EQ(S().SeriesDisplay.size(), 2u);
    EXPECT_FALSE(S().Modified);
    EXPECT_EQ(redraws, 0);
    // A paste that grows the table no more than that is made.
    EXPECT_TRUE(S().PasteCells("1\t2\t3\n", true, error));
    EXPECT_EQ(S().Table().SeriesCount, 3);
}

TEST_F(Clipboard, PasteGrowsPointsAndSeriesWithNewDisplayRecords) {
    const std::size_t old = S().SeriesDisplay.size();
    S().CurrentPoint = 9;
    S().CurrentSeries = 2;
    TPasteError error;
    ASSERT_TRUE(S().PasteCells("1\t2\t3\n4\t5\t6\n7\n", false, error));
    EXPECT_EQ(S().Table().PointCount, 11);
    EXPECT_EQ(S().Table().SeriesCount, 4);
    EXPECT_EQ(Value(11, 3), 6.0);
    EXPECT_EQ(Value(9, 4), 7.0);
    EXPECT_EQ(S().Table().GetX(11), -1.0); // the X column goes on by its formula
    ASSERT_EQ(S().SeriesDisplay.size(), 4u);
    for (std::size_t i = old; i < 4; ++i) {
        EXPECT_EQ(S().SeriesDisplay[i].Color, clBlack);
        EXPECT_EQ(S().SeriesDisplay[i].Marker, 0);
        EXPECT_TRUE(S().SeriesDisplay[i].Visible);
        EXPECT_EQ(S().SeriesDisplay[i].Approximation, -1);
    }
}

TEST_F(Clipboard, PasteRefitsTheChangedSeriesAndRedrawsOnce) {
    S().AddSeries();
    Put(1, 1, 1);
    Put(1, 3, 1);
    const int first = AddMean(1, true);
    const int untouched = AddMean(2, true);
    const int manual = AddMean(3, false);
    S().CurrentSeries = 3;
    TPasteError error;
    ASSERT_TRUE(S().PasteCells("3\t5\n", true, error)); // series 3 and 4
    S().CurrentSeries = 1;
    ASSERT_TRUE(S().PasteCells("\t3\n", false, error)); // series 1 only
    const auto& a = S().Approximations;
    EXPECT_FALSE(a[static_cast<std::size_t>(first)].Failed);
    EXPECT_EQ(a[static_cast<std::size_t>(first)].Coef[0], 3.0); // cell 1 cleared: only 3 left
    EXPECT_TRUE(a[static_cast<std::size_t>(untouched)].Failed);
    EXPECT_TRUE(a[static_cast<std::size_t>(manual)].Failed);
    EXPECT_EQ(redraws, 2);

    // With automatic redraw off the plot stays as it was.
    S().PlotSettings.AutoRebuild = false;
    ASSERT_TRUE(S().PasteCells("4", false, error));
    EXPECT_EQ(redraws, 2);
}

// A paste keeps for undo what it overwrote, not the table: undo puts back exactly the table
// before (cells of several values, X values and their mode, the sizes), redo the one after.
TEST_F(Clipboard, AnUndoStepKeepsOnlyWhatThePasteOverwrote) {
    TAppState& state = S();
    state.Table().SetPointCount(20000);
    for (int p = 1; p <= 20000; ++p) {
        Put(p, 1, p);
        Put(p, 2, -p);
    }
    Put(7, 2, 0.5); // a cell of two values
    state.Modified = false;
    const struct {
        const char* name;
        const char* text;
        bool transposed;
        bool intoX;
        int point;
    } cases[] = {
        {"one cell", "9", false, false, 7},
        {"a cell pasted twice", "1\n2", true, false, 7},
        {"into X", "0,25\t4\n0,5\t5", false, true, 3},
        {"beyond the table", "1\t2\t3\n4\t5\t6", false, false, 19999},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        state.CurrentPoint = c.point;
        state.CurrentSeries = 2;
        const TDataSet before = state.Table().SaveToData();
        const std::size_t bytesBefore = state.HistoryBytes();
        TPasteError error;
        ASSERT_TRUE(state.PasteCells(c.text, c.transposed, error, c.intoX));
        const TDataSet after = state.Table().SaveToData();
        ASSERT_NE(before, after);
        // A few cells kept, not the 40,000 of the table.
        EXPECT_LT(state.HistoryBytes() - bytesBefore, 2000u);
        ASSERT_TRUE(state.Undo());
        EXPECT_TRUE(state.Table().SaveToData() == before);
        ASSERT_TRUE(state.Redo());
        EXPECT_TRUE(state.Table().SaveToData() == after);
        ASSERT_TRUE(state.Undo());
    }
}

// The history is bounded in memory too: the oldest steps go, the newest stays, and the state
// says that steps were dropped.
TEST_F(Clipboard, TheHistoryDropsItsOldestStepsBeyondItsMemory) {
    TAppState& state = S();
    state.Table().SetPointCount(10000);
    state.AddSeries();
    for (int s = 1; s <= 3; ++s)
        for (int p = 1; p <= 10000; ++p)
            Put(p, s, s);
    state.HistoryByteLimit = 150000; // one cleared series of 10,000 points, not two
    for (int s = 1; s <= 3; ++s) {
        state.CurrentSeries = s;
        state.ClearSeries();
        EXPECT_EQ(state.HistoryTrimmed(), s > 1);
    }
    EXPECT_EQ(state.UndoDepth(), 1u);
    EXPECT_LE(state.HistoryBytes(), state.HistoryByteLimit);
    ASSERT_TRUE(state.Undo());
    EXPECT_EQ(Value(5, 3), 3.0);
    EXPECT_FALSE(Value(5, 2));
}

TEST_F(Clipboard, CopiedCellsPasteBackAsTheyWere) {
    Put(1, 1, 0.1);
    Put(3, 2, -12345.678);
    Put(4, 1, 2);
    const std::string text = S().CopyCells(1, 1, 3, 2); // ends with an empty cell
    S().CurrentPoint = 5;
    for (int p = 5; p <= 7; ++p)
        for (int s = 1; s <= 2; ++s)
            Put(p, s, 9);
    TPasteError error;
    ASSERT_TRUE(S().PasteCells(text, false, error));
    EXPECT_EQ(S().CopyCells(5, 1, 7, 2), text);

    // A single column too, whose last cell is empty: it still clears.
    const std::string column = S().CopyCells(4, 1, 4, 2);
    EXPECT_EQ(column, "2\n\n");
    S().CurrentPoint = 6;
    Put(7, 1, 9);
    ASSERT_TRUE(S().PasteCells(column, false, error));
    EXPECT_EQ(S().CopyCells(6, 1, 7, 1), "2\t\n");
}

} // namespace
} // namespace ornel
