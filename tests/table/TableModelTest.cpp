// The table model: sizing, notifications, axis generation and cell aggregates.

#include "RecordingTable.h"
#include "TableLines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace ornel;
using ornel::test::RecordingTable;
using ornel::test::TableLines;

namespace {

using Log = std::vector<std::string>;

std::vector<double> Xs(const TQuorTable& t) {
    std::vector<double> xs;
    for (int i = 1; i <= t.PointCount; ++i)
        xs.push_back(t.GetX(i));
    return xs;
}

// Whether the table stores any cell or X value: with its counts raised by hand it shows
// values only where it has storage.
bool StoresAnything(const TQuorTable& t) {
    TQuorTable probe = t;
    probe.PointCount = std::max(probe.PointCount, 1);
    probe.SeriesCount = std::max(probe.SeriesCount, 1);
    probe.SetLine(1, 1, {1.0, 1.0});
    probe.SetX(1, 1.0);
    return probe.IsDefined(1, 1) || probe.GetX(1) != 0.0;
}

// The storage must always match the counts: the last cell takes a line, and with the counts
// raised by hand nothing beyond them is stored or read.
void ExpectShape(const TQuorTable& t) {
    TQuorTable probe = t;
    const int n = t.PointCount;
    const int m = t.SeriesCount;
    probe.SetLine(n, m, {1.0, 2.0});
    EXPECT_EQ(probe.LineAt(n, m), (TDataLine{1.0, 2.0}));
    const std::size_t slots = probe.SaveToData().size();
    probe.PointCount = n + 1;
    probe.SeriesCount = m + 1;
    probe.SetX(n + 1, 5.0);
    EXPECT_EQ(probe.GetX(n + 1), 0.0);
    for (auto [p, s] : {std::pair{n + 1, 1}, {1, m + 1}, {n + 1, m + 1}}) {
        probe.SetLine(p, s, {1.0, 2.0});
        probe.AddValue(p, s, 3.0);
        EXPECT_TRUE(probe.LineAt(p, s).empty()) << p << " " << s;
        EXPECT_FALSE(probe.IsDefined(p, s));
    }
    EXPECT_EQ(probe.GetParam(m + 1), 0.0);
    EXPECT_EQ(probe.SaveToData().size(), slots + m + n + 3)
        << "the cells beyond the storage are written as empty ones";
}

class TableModel : public ::testing::Test {
protected:
    RecordingTable table;
    void SetUp() override {
        table.SetPointCount(4);
        table.SetSeriesCount(2);
        table.Log.clear();
    }
};

} // namespace

TEST(TableModelNew, StartsZeroFilled) {
    const TQuorTable t;
    EXPECT_EQ(t.PointCount, 0);
    EXPECT_EQ(t.SeriesCount, 0);
    EXPECT_EQ(t.XMode, gmManual);
    EXPECT_EQ(t.ParamMode, gmManual);
    EXPECT_EQ(t.AggregateMode, amSum);
    EXPECT_EQ(t.XStart, 0.0);
    EXPECT_EQ(t.XStep, 0.0);
    EXPECT_EQ(t.ParamStart, 0.0);
    EXPECT_EQ(t.ParamStep, 0.0);
    EXPECT_TRUE(t.Title.empty() && t.XFormulaText.empty() && t.ParamFormulaText.empty());
    EXPECT_FALSE(StoresAnything(t));
    for (const TFormulaCode* code : {&t.XFormula, &t.ParamFormula}) {
        EXPECT_EQ(code->Count, 0);
        for (const auto& token : code->Tokens)
            ASSERT_TRUE(token.Code == 0 && token.Value == 0.0);
        for (const auto& slot : code->Vars)
            ASSERT_TRUE(slot.A == 0.0 && slot.B == 0.0);
    }
    // A table never sized generates nothing but still announces its headers.
    RecordingTable r;
    r.SetXMode(gmLinear);
    r.SetParamMode(gmRecurrence);
    EXPECT_FALSE(StoresAnything(r));
    EXPECT_EQ(r.Log, (Log{"headers", "headers"}));
}

TEST(TableModelNew, NewTableLabelsSeriesFromOne) {
    RecordingTable t;
    ConfigureNewTable(t);
    EXPECT_EQ(t.PointCount, 10);
    EXPECT_EQ(t.Title, "ORNEL+ \xD2\xE0\xE1\xEB\xE8\xF6\xE0 \xE7\xED\xE0\xF7\xE5\xED\xE8\xE9");
    ExpectShape(t);
    EXPECT_EQ(t.GetParam(1), 1.0);
    t.SetSeriesCount(3);
    EXPECT_EQ(t.GetParam(3), 3.0);
    EXPECT_EQ(t.Log, (Log{"size", "headers", "size", "headers", "headers", "headers", "headers",
                          "size", "headers"}));
}

TEST_F(TableModel, CountsBelowOneAreIgnoredSilently) {
    table.AddValue(1, 1, 2.0);
    table.Log.clear();
    const auto before = TableLines(table);
    table.SetPointCount(0);
    table.SetSeriesCount(-3);
    EXPECT_EQ(table.PointCount, 4);
    EXPECT_EQ(table.SeriesCount, 2);
    EXPECT_EQ(TableLines(table), before);
    EXPECT_TRUE(table.Log.empty());
}

TEST_F(TableModel, ResizeKeepsLinesAndCreatesUndefinedCells) {
    for (int i = 1; i <= 4; ++i)
        table.SetX(i, 10.0 * i);
    table.AddValue(1, 1, 5.0);
    table.AddValue(4, 2, 6.0);
    table.Log.clear();

    table.SetPointCount(1);
    EXPECT_EQ(table.Log, (Log{"size", "headers"}));
    ExpectShape(table);
    table.SetPointCount(10);
    ExpectShape(table);
    EXPECT_EQ(table.GetX(1), 10.0);
    EXPECT_EQ(table.GetValue(1, 1), 5.0);
    for (int i = 2; i <= 10; ++i) {
        EXPECT_EQ(table.GetX(i), 0.0) << i; // manual X: the dropped values do not come back
        EXPECT_FALSE(table.IsDefined(i, 1));
        EXPECT_FALSE(table.IsDefined(i, 2));
    }

    // Generated X is recomputed for the new points at once.
    table.XStart = 1.0;
    table.XStep = 0.5;
    table.SetXMode(gmLinear);
    table.SetPointCount(2);
    table.SetPointCount(5);
    EXPECT_EQ(Xs(table), (std::vector<double>{1.0, 1.5, 2.0, 2.5, 3.0}));

    // Series shrink and grow the same way; the parameters keep their values.
    table.SetParamStart(7.0);
    table.SetParamMode(gmRecurrence); // 7, then 0 from the missing formula
    table.ParamMode = gmManual;
    table.SetSeriesCount(1);
    table.SetSeriesCount(3);
    ExpectShape(table);
    EXPECT_EQ(table.GetParam(1), 7.0);
    EXPECT_EQ(table.GetParam(3), 0.0);
    EXPECT_EQ(table.GetValue(1, 1), 5.0);
    EXPECT_FALSE(table.IsDefined(1, 2));
}

TEST_F(TableModel, OutOfRangeAccessDoesNothing) {
    const auto before = TableLines(table);
    for (auto [p, s] : {std::pair{0, 1}, {5, 1}, {1, 0}, {1, 3}, {-1, -1}}) {
        table.SetLine(p, s, {1.0, 1.0});
        table.AddValue(p, s, 1.0);
        table.ClearCell(p, s);
        table.Aggregate(p, s);
        EXPECT_FALSE(table.IsDefined(p, s));
        EXPECT_EQ(table.GetValue(p, s), 0.0);
        EXPECT_TRUE(table.GetLine(p, s).empty());
    }
    table.SetX(0, 1.0);
    table.SetX(5, 1.0);
    EXPECT_EQ(table.GetX(0), 0.0);
    EXPECT_EQ(table.GetX(5), 0.0);
    EXPECT_EQ(table.GetParam(0), 0.0);
    EXPECT_EQ(table.GetParam(3), 0.0);
    EXPECT_EQ(TableLines(table), before);
    EXPECT_TRUE(table.Log.empty());
}

TEST_F(TableModel, CellsLinesAndNotifications) {
    EXPECT_FALSE(table.IsDefined(2, 1));
    EXPECT_EQ(table.GetValue(2, 1), 0.0);
    EXPECT_TRUE(table.GetLine(2, 1).empty());

    table.AddValue(2, 1, 3.0);
    EXPECT_EQ(table.GetLine(2, 1), (TDataLine{3.0, 3.0}));
    table.AddValue(2, 1, 4.0);
    EXPECT_EQ(table.GetLine(2, 1), (TDataLine{7.0, 3.0, 4.0}));

    // SetLine takes element 0 as the aggregate as it stands; copies are independent.
    TDataLine line = table.GetLine(2, 1);
    table.SetLine(3, 2, line);
    line[0] = 99.0;
    table.AddValue(2, 1, 1.0);
    EXPECT_EQ(table.GetLine(3, 2), (TDataLine{7.0, 3.0, 4.0}));
    table.SetLine(1, 1, {42.0, 1.0});
    EXPECT_EQ(table.GetValue(1, 1), 42.0);

    // A one-element line is undefined; a value added to it makes a two-element line.
    table.SetLine(4, 1, {8.0});
    EXPECT_FALSE(table.IsDefined(4, 1));
    EXPECT_TRUE(table.GetLine(4, 1).empty());
    table.AddValue(4, 1, 2.0);
    EXPECT_EQ(table.GetLine(4, 1), (TDataLine{2.0, 2.0}));

    table.ClearCell(2, 1);
    EXPECT_FALSE(table.IsDefined(2, 1));
    EXPECT_TRUE(table.LineAt(2, 1).empty());
    table.Aggregate(2, 1); // undefined: only announced
    EXPECT_TRUE(table.LineAt(2, 1).empty());

    EXPECT_EQ(table.Log, (Log{"cell 2 1", "cell 2 1", "cell 3 2", "cell 2 1", "cell 1 1",
                              "cell 4 1", "cell 4 1", "cell 2 1", "cell 2 1"}));
}

TEST_F(TableModel, AggregateByMode) {
    struct Case {
        std::uint8_t mode;
        std::vector<double> values;
        double expected;
    };
    const Case cases[] = {
        {amSum, {3.0, -1.0, 4.0}, 6.0},
        {amMean, {3.0, -1.0, 4.0}, 2.0},
        {amRms, {3.0, -1.0, 4.0}, std::sqrt(26.0 / 3.0)},
        {amRms, {-2.0}, 2.0},
        {amMean, {-2.0}, -2.0},
        // The plain sums leave the double range, the mean and the root mean square do not.
        {amRms, {1e200}, 1e200},
        {amRms, {3e200, -4e200}, std::sqrt(12.5) * 1e200},
        {amMean, {1.5e308, 1.5e308}, 1.5e308},
        {3, {3.0, 4.0}, 0.0},
        {255, {1.0}, 0.0},
    };
    for (const Case& c : cases) {
        table.AggregateMode = c.mode;
        table.ClearCell(1, 1);
        for (double v : c.values)
            table.AddValue(1, 1, v);
        EXPECT_DOUBLE_EQ(table.GetValue(1, 1), c.expected) << int(c.mode);
        EXPECT_EQ(table.GetLine(1, 1).size(), c.values.size() + 1);
    }
    // Changing the mode recomputes nothing until the cell is aggregated again.
    table.AggregateMode = amSum;
    EXPECT_EQ(table.GetValue(1, 1), 0.0);
    table.Aggregate(1, 1);
    EXPECT_EQ(table.GetValue(1, 1), 1.0);
}

TEST_F(TableModel, SetXFreezesTheColumn) {
    table.XStart = 0.0;
    table.XStep = 1.0;
    table.SetXMode(gmLinear);
    table.Log.clear();
    table.SetX(3, 7.5);
    EXPECT_EQ(table.XMode, gmManual);
    EXPECT_EQ(Xs(table), (std::vector<double>{0.0, 1.0, 7.5, 3.0}));
    EXPECT_EQ(table.Log, (Log{"headers"}));
    table.Recalculate();
    EXPECT_EQ(Xs(table), (std::vector<double>{0.0, 1.0, 7.5, 3.0}));
}

TEST_F(TableModel, LinearGenerationOfBothAxes) {
    table.XStep = -2.0;
    table.SetXStart(3.0); // manual: nothing moves yet
    EXPECT_EQ(Xs(table), (std::vector<double>{0.0, 0.0, 0.0, 0.0}));
    table.SetXMode(gmLinear);
    EXPECT_EQ(Xs(table), (std::vector<double>{3.0, 1.0, -1.0, -3.0}));
    table.SetParamMode(gmLinear);
    table.SetParamStart(0.5);
    table.SetParamStep(0.25);
    EXPECT_EQ(table.GetParam(1), 0.5);
    EXPECT_EQ(table.GetParam(2), 0.75);
    // An unknown mode leaves the values where they are.
    table.SetXMode(7);
    table.SetXStart(100.0);
    EXPECT_EQ(table.GetX(1), 3.0);
    EXPECT_EQ(table.Log, Log(7, "headers"));
}

TEST_F(TableModel, RecurrenceGeneratesXFromTheFormula) {
    struct Case {
        const char* formula;
        double start;
        int points;
        std::vector<double> expected;
    };
    const Case cases[] = {
        {"x+1", -11.0, 10, {-11, -10, -9, -8, -7, -6, -5, -4, -3, -2}},
        {"x*2", 1.0, 5, {1, 2, 4, 8, 16}},
        // n is the number of the point being generated.
        {"x+n", 0.0, 4, {0, 2, 5, 9}},
        // The step from x = 2 divides by zero: it gives 0 and the recurrence goes on from 0.
        {"1/(x-2)", 2.0, 4, {2.0, 0.0, -0.5, -0.4}},
        // An empty formula fails at every step.
        {"", 5.0, 3, {5.0, 0.0, 0.0}},
    };
    for (const Case& c : cases) {
        RecordingTable t;
        t.SetPointCount(c.points);
        t.SetSeriesCount(1);
        t.SetXMode(gmRecurrence);
        t.SetXStart(c.start);
        t.Log.clear();
        t.SetXFormula(c.formula);
        EXPECT_EQ(t.XFormulaText, c.formula);
        const auto xs = Xs(t);
        ASSERT_EQ(xs.size(), c.expected.size()) << c.formula;
        for (std::size_t k = 0; k < xs.size(); ++k)
            EXPECT_DOUBLE_EQ(xs[k], c.expected[k]) << c.formula << " point " << k + 1;
        EXPECT_EQ(t.Log, (Log{"headers"}));
        // Only slot n is written by the table; x and y are restored by the evaluator.
        EXPECT_EQ(t.XFormula.Var(kVarN).A, c.points > 1 ? c.points : 0);
        EXPECT_EQ(t.XFormula.Var(kVarX).A, 0.0);
    }
}

TEST_F(TableModel, ParameterRecurrenceHasNoFormula) {
    table.SetParamStart(4.0);
    table.SetParamMode(gmRecurrence);
    EXPECT_EQ(table.GetParam(1), 4.0);
    EXPECT_EQ(table.GetParam(2), 0.0);
}

TEST_F(TableModel, RecalculateAlwaysAnnouncesHeaders) {
    table.Recalculate();
    EXPECT_EQ(table.Log, (Log{"headers"}));
}

TEST_F(TableModel, SizeChangedReportsTheCountsFromBefore) {
    table.OldSizes.clear();
    table.SetPointCount(7);
    table.SetSeriesCount(5);
    EXPECT_EQ(table.OldSizes, (std::vector<std::pair<int, int>>{{4, 2}, {7, 2}}));
}

TEST_F(TableModel, UpdateBatchSendsOneAllChangedWhenSomethingChanged) {
    table.Log.clear();
    {
        TTableUpdate outer(table);
        table.AddValue(1, 1, 2.0);
        {
            TTableUpdate inner(table);
            table.SetPointCount(9);
            table.SetX(2, 5.0);
        }
        EXPECT_TRUE(table.Log.empty()) << "the inner batch's end is not the outer one's";
        table.ClearCell(3, 2);
    }
    EXPECT_EQ(table.Log, (Log{"all"}));
    EXPECT_EQ(table.PointCount, 9);
    EXPECT_EQ(table.GetX(2), 5.0);

    // A batch in which nothing happened announces nothing, and notifications flow again.
    table.Log.clear();
    { TTableUpdate idle(table); }
    table.ClearCell(1, 1);
    EXPECT_EQ(table.Log, (Log{"cell 1 1"}));
}
