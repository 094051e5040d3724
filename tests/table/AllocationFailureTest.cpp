// Every table operation that runs out of memory leaves the table exactly as it was, and
// usable: each one is run failing at each of its allocations in turn.

#include "tests/support/FailingAllocator.h"

#include "table/QuorTable.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace ornel;
using ornel::test::FailEachAllocation;

namespace {

// A table with cells of every kind: undefined, one value, one value apart from its
// aggregate, several values, and a series with no values at all.
void Fill(TQuorTable& t) {
    t.SetPointCount(6);
    t.SetSeriesCount(3);
    t.Title = "before";
    t.SetXStart(1.0);
    t.SetXFormula("x+2");
    t.SetXMode(gmRecurrence);
    t.AddValue(1, 1, 4.0);
    t.AddValue(2, 1, -0.0); // the sum +0 differs from the value -0
    t.AddValue(3, 1, 1.0);
    t.AddValue(3, 1, 2.0);
    t.AddValue(3, 1, 3.0);
    t.AddValue(6, 2, 7.0);
    t.SetLine(5, 2, {9.0}); // an aggregate alone
}

struct TSnapshot {
    TDataSet Data;
    double XStart;
    double ParamStart;
    bool operator==(const TSnapshot&) const = default;
};

TSnapshot Snapshot(const TQuorTable& t) {
    return {t.SaveToData(), t.XStart, t.ParamStart};
}

// What "clear all" does after a failure, plus a save and a load: a table whose counts and
// arrays parted ways fails here (under the sanitizers, at the first access out of range).
void ExpectUsable(TQuorTable& t) {
    const TDataSet data = t.SaveToData();
    TQuorTable copy;
    ASSERT_TRUE(copy.LoadFromData(data, static_cast<int>(data.size()) - 1));
    EXPECT_EQ(copy.SaveToData(), data);
    for (int j = 1; j <= t.SeriesCount; ++j)
        for (int i = 1; i <= t.PointCount; ++i)
            t.ClearCell(i, j);
    t.SetPointCount(10);
    t.SetSeriesCount(1);
    t.AddValue(10, 1, 1.5);
    EXPECT_EQ(t.GetValue(10, 1), 1.5);
}

struct TOperation {
    std::string Name;
    std::function<void(TQuorTable& table, const TQuorTable& other)> Run;
    int MinFailures = 1; // allocations the operation is known to make
    // Run on the filled table before the operation, when it needs another starting point.
    std::function<void(TQuorTable& table)> Prepare = [](TQuorTable&) {};
};

// The table cut to one point, whose cells every series keeps inside itself: a single value,
// one apart from its aggregate, several values and an empty cell.
void OnePoint(TQuorTable& t) {
    t.SetPointCount(1);
    t.AddValue(1, 2, -0.0);
    t.AddValue(1, 3, 1.0);
    t.AddValue(1, 3, 2.0);
}

void PrintTo(const TOperation& op, std::ostream* os) {
    *os << op.Name;
}

class TableUnderFailingAllocator : public testing::TestWithParam<TOperation> {};

TEST_P(TableUnderFailingAllocator, FailureLeavesTheTableAsItWas) {
    TQuorTable other;
    Fill(other);
    other.SetPointCount(40);
    other.Title = "other";
    other.AddValue(40, 3, 2.0);
    other.AddValue(40, 3, 5.0);

    TQuorTable table;
    TSnapshot before;
    const int failures = FailEachAllocation(
        [&] {
            table = TQuorTable();
            Fill(table);
            GetParam().Prepare(table);
            before = Snapshot(table);
        },
        [&] { GetParam().Run(table, other); },
        [&] {
            EXPECT_TRUE(Snapshot(table) == before) << "after a failed " << GetParam().Name;
            ExpectUsable(table);
        });
    EXPECT_GE(failures, GetParam().MinFailures);
}

const TDataSet kOtherImage = [] {
    TQuorTable t;
    Fill(t);
    t.SetSeriesCount(5);
    t.AddValue(4, 5, 8.0);
    t.AddValue(4, 5, 9.0);
    return t.SaveToData();
}();

INSTANTIATE_TEST_SUITE_P(
    EveryOperation, TableUnderFailingAllocator,
    testing::Values(
        TOperation{"grow_points", [](TQuorTable& t, auto&) { t.SetPointCount(5000); }},
        TOperation{"shrink_points", [](TQuorTable& t, auto&) { t.SetPointCount(2); }, 0},
        TOperation{"grow_series", [](TQuorTable& t, auto&) { t.SetSeriesCount(9); }},
        TOperation{"grow_points_from_one", [](TQuorTable& t, auto&) { t.SetPointCount(50); }, 1,
                   OnePoint},
        TOperation{"grow_series_of_one_point", [](TQuorTable& t, auto&) { t.SetSeriesCount(5000); },
                   1, OnePoint},
        TOperation{"copy_one_point",
                   [](TQuorTable& t, auto&) {
                       const TQuorTable copy(t);
                       t = copy;
                   },
                   1, OnePoint},
        TOperation{"shrink_series", [](TQuorTable& t, auto&) { t.SetSeriesCount(1); }, 0},
        TOperation{"x_formula",
                   [](TQuorTable& t, auto&) { t.SetXFormula("x*2+sin(x)+cos(x*3)-ln(x)"); }},
        TOperation{"set_line_single",
                   [](TQuorTable& t, auto&) {
                       t.SetLine(4, 3, {2.0, 2.0});
                   }},
        TOperation{"set_line_own_value",
                   [](TQuorTable& t, auto&) {
                       t.SetLine(4, 3, {2.0, 3.0});
                   }},
        TOperation{"set_line_many_over_single",
                   [](TQuorTable& t, auto&) {
                       t.SetLine(1, 1, {6.0, 1.0, 2.0, 3.0});
                   }},
        TOperation{"set_line_single_over_many",
                   [](TQuorTable& t, auto&) {
                       t.SetLine(3, 1, {2.0, 3.0});
                   },
                   0},
        TOperation{"add_to_empty_series", [](TQuorTable& t, auto&) { t.AddValue(2, 3, -0.0); }},
        TOperation{"add_to_single", [](TQuorTable& t, auto&) { t.AddValue(1, 1, 5.0); }},
        TOperation{"add_to_many", [](TQuorTable& t, auto&) { t.AddValue(3, 1, 5.0); }},
        TOperation{"aggregate_apart_from_value",
                   [](TQuorTable& t, auto&) {
                       // An unknown mode gives 0: the aggregate of 7 parts from its value.
                       struct TRestore {
                           TQuorTable& T;
                           ~TRestore() { T.AggregateMode = amSum; }
                       } restore{t};
                       t.AggregateMode = 3;
                       t.Aggregate(6, 2);
                   }},
        TOperation{"get_line", [](TQuorTable& t, auto&) { (void)t.GetLine(3, 1); }},
        TOperation{"load_from_data",
                   [](TQuorTable& t, auto&) {
                       t.LoadFromData(kOtherImage, static_cast<int>(kOtherImage.size()) - 1);
                   }},
        TOperation{"copy_assign", [](TQuorTable& t, const TQuorTable& other) { t = other; }}),
    [](const testing::TestParamInfo<TOperation>& info) { return info.param.Name; });

} // namespace
