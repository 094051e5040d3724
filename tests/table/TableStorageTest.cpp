// The table's storage against a plain model of its lines: every operation must give back,
// bit for bit, the lines a table of one line per cell would hold.

#include "TableLines.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

using namespace ornel;

namespace {

// Compared as bits: -0 against +0 and a measured value against its aggregate must show.
std::vector<std::uint64_t> Bits(const TDataLine& line) {
    std::vector<std::uint64_t> bits;
    for (double v : line)
        bits.push_back(std::bit_cast<std::uint64_t>(v));
    return bits;
}

// The table as one line per cell, as the file holds it.
struct TModel {
    std::vector<std::vector<TDataLine>> Cells; // [point - 1][series - 1]
    std::uint8_t Mode = amSum;

    void Resize(int n, int m) {
        Cells.resize(static_cast<std::size_t>(n));
        for (auto& row : Cells)
            row.resize(static_cast<std::size_t>(m));
    }
    TDataLine& At(int i, int j) {
        return Cells[static_cast<std::size_t>(i) - 1][static_cast<std::size_t>(j) - 1];
    }
    void Aggregate(int i, int j) {
        TDataLine& line = At(i, j);
        if (line.size() < 2)
            return;
        const auto k = static_cast<double>(line.size() - 1);
        double sum = 0.0;
        double squares = 0.0;
        for (std::size_t e = 1; e < line.size(); ++e) {
            sum += line[e];
            squares += line[e] * line[e];
        }
        line[0] = Mode == amSum ? sum : Mode == amMean ? sum / k : std::sqrt(squares / k);
    }
};

void ExpectSame(const TQuorTable& t, TModel& model, const std::string& step) {
    ASSERT_EQ(static_cast<std::size_t>(t.PointCount), model.Cells.size()) << step;
    for (int i = 1; i <= t.PointCount; ++i)
        for (int j = 1; j <= t.SeriesCount; ++j) {
            const TDataLine& line = model.At(i, j);
            const bool defined = line.size() >= 2;
            ASSERT_EQ(Bits(t.LineAt(i, j)), Bits(line)) << step << ": cell " << i << " " << j;
            ASSERT_EQ(t.IsDefined(i, j), defined) << step;
            ASSERT_EQ(Bits(t.GetLine(i, j)), Bits(defined ? line : TDataLine{})) << step;
            ASSERT_EQ(std::bit_cast<std::uint64_t>(t.GetValue(i, j)),
                      std::bit_cast<std::uint64_t>(defined ? line[0] : 0.0))
                << step;
        }
}

} // namespace

// Random operations on a small table, compared after each with the model; copies, moves and
// the file round trip are among them.
TEST(TableStorage, EveryOperationKeepsTheLinesOfAPlainTable) {
    std::mt19937 random(20261213);
    auto pick = [&](int from, int to) {
        return std::uniform_int_distribution<int>(from, to)(random);
    };
    const double values[] = {0.0, -0.0, 1.5, -2.0, 3.25, 1e-300, -7.0};
    auto value = [&] { return values[pick(0, 6)]; };

    TQuorTable t;
    TModel model;
    t.SetPointCount(6);
    t.SetSeriesCount(3);
    model.Resize(6, 3);
    for (int step = 0; step < 4000; ++step) {
        const int i = pick(1, t.PointCount);
        const int j = pick(1, t.SeriesCount);
        const int op = pick(0, 99);
        std::string name;
        if (op < 25) {
            TDataLine line;
            for (int e = pick(0, 5); e > 0; --e)
                line.push_back(value());
            t.SetLine(i, j, line);
            model.At(i, j) = line;
            name = "SetLine";
        } else if (op < 55) {
            const double v = value();
            t.AddValue(i, j, v);
            TDataLine& line = model.At(i, j);
            if (line.size() < 2)
                line = {0.0, v};
            else
                line.push_back(v);
            model.Aggregate(i, j);
            name = "AddValue";
        } else if (op < 65) {
            t.ClearCell(i, j);
            model.At(i, j).clear();
            name = "ClearCell";
        } else if (op < 75) {
            t.AggregateMode = model.Mode = static_cast<std::uint8_t>(pick(amSum, amRms));
            t.Aggregate(i, j);
            model.Aggregate(i, j);
            name = "Aggregate";
        } else if (op < 82) {
            t.SetPointCount(pick(1, 12));
            model.Resize(t.PointCount, t.SeriesCount);
            name = "SetPointCount";
        } else if (op < 87) {
            t.SetSeriesCount(pick(1, 5));
            model.Resize(t.PointCount, t.SeriesCount);
            name = "SetSeriesCount";
        } else if (op < 92) {
            TQuorTable copy(t);
            t.ClearCell(i, j); // the copy owns its lines
            t = copy;
            TQuorTable moved(std::move(copy));
            ExpectSame(moved, model, "moved copy");
            name = "copy";
        } else {
            const TDataSet file = t.SaveToData();
            TQuorTable loaded;
            ASSERT_TRUE(loaded.LoadFromData(file, static_cast<int>(file.size()) - 1));
            ExpectSame(loaded, model, "loaded");
            EXPECT_EQ(loaded.SaveToData(), file);
            // Loading over the table itself replaces every line it held.
            ASSERT_TRUE(t.LoadFromData(file, static_cast<int>(file.size()) - 1));
            name = "file";
        }
        ExpectSame(t, model, std::to_string(step) + " " + name);
        if (HasFatalFailure())
            return;
    }
}

// A cell's one measured value can differ from its aggregate; both come back as stored.
TEST(TableStorage, OneMeasuredValueKeepsItsOwnBits) {
    struct Case {
        std::uint8_t mode;
        double value;
        TDataLine line;
    };
    const Case cases[] = {
        {amSum, -0.0, {0.0, -0.0}}, // 0 + -0 is +0
        {amRms, -2.0, {2.0, -2.0}},
        {amMean, 1.5, {1.5, 1.5}},
    };
    for (const Case& c : cases) {
        TQuorTable t;
        t.SetPointCount(2);
        t.SetSeriesCount(1);
        t.AggregateMode = c.mode;
        t.AddValue(1, 1, c.value);
        EXPECT_EQ(Bits(t.LineAt(1, 1)), Bits(c.line)) << c.value;
        const TDataSet file = t.SaveToData();
        TQuorTable back;
        ASSERT_TRUE(back.LoadFromData(file, static_cast<int>(file.size()) - 1));
        EXPECT_EQ(Bits(back.LineAt(1, 1)), Bits(c.line)) << c.value;
        // Aggregated again as a sum, the value and the aggregate agree and stay so.
        back.AggregateMode = amSum;
        back.Aggregate(1, 1);
        EXPECT_EQ(back.GetValue(1, 1), c.value);
        EXPECT_EQ(Bits(back.LineAt(1, 1))[1], Bits(c.line)[1]) << c.value;
    }
}
