#pragma once
// An in-memory spreadsheet and application state for exercising the exchange without an
// office.

#include "exchange/Automation.h"
#include "exchange/ExchangeHost.h"
#include "table/QuorTable.h"

#include <functional>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace ornel::test {

// Cells live in a sparse map keyed by (row, column), both counted from 1. Each override passes
// through Touch first, so calls and beforeCall see reads, writes and used-range queries alike, and
// a call that then fails is still counted.
class TMemorySheet : public TAutoWorksheet {
public:
    static constexpr int kRows = 1048576;
    static constexpr int kColumns = 16384;

    std::map<std::pair<int, int>, TAutoValue> cells;
    std::set<std::pair<int, int>> refused;    // calls on these cells fail
    std::vector<std::pair<int, int>> writes;  // in call order
    int calls = 0;                            // reads and writes
    std::function<void(int call)> beforeCall; // may throw to simulate a lost office

    void Put(int row, int column, TAutoValue v) { cells[{row, column}] = std::move(v); }
    TAutoValue At(int row, int column) const {
        auto it = cells.find({row, column});
        return it == cells.end() ? TAutoValue::Empty() : it->second;
    }

    // Returns the bounding box of the stored cells as first row, first column, row count and
    // column count. For example, cells at (1,3) and (1,7) give {1, 3, 1, 5}. It checks no bounds
    // and no refusals, and an empty map gives a default range.
    TUsedRange UsedRange() override {
        Touch(0, 0, false);
        if (cells.empty())
            return {};
        int r0 = kRows, c0 = kColumns, r1 = 1, c1 = 1;
        for (const auto& [pos, v] : cells) {
            r0 = std::min(r0, pos.first);
            c0 = std::min(c0, pos.second);
            r1 = std::max(r1, pos.first);
            c1 = std::max(c1, pos.second);
        }
        return {r0, c0, r1 - r0 + 1, c1 - c0 + 1};
    }
    TAutoValue GetCell(int row, int column) override {
        Touch(row, column, true);
        return At(row, column);
    }
    // The write is logged only after Touch has passed, so a refused write, or one beyond kRows or
    // kColumns, never shows up in writes.
    void SetCell(int row, int column, double value) override {
        Touch(row, column, true);
        writes.emplace_back(row, column);
        cells[{row, column}] = TAutoValue::Num(value);
    }

private:
    // beforeCall gets the new call number before the bounds and refusal check, so a test can throw
    // at a chosen call whether or not that call would have succeeded.
    void Touch(int row, int column, bool cell) {
        if (beforeCall)
            beforeCall(++calls);
        if (!cell)
            return;
        if (row < 1 || column < 1 || row > kRows || column > kColumns ||
            refused.count({row, column}))
            throw TAutomationError("refused");
    }
};

class TMemoryApp : public TAutoApplication {
public:
    std::shared_ptr<TMemorySheet> sheet = std::make_shared<TMemorySheet>();
    bool noSheet = false;
    bool refuseActiveCell = false;
    TCellPos active{1, 1};
    bool visible = false;
    int windowState = xlNormal;
    bool screenUpdating = false;

    void SetVisible(bool v) override { visible = v; }
    int GetWindowState() override { return windowState; }
    void SetWindowState(int s) override { windowState = s; }
    void SetScreenUpdating(bool on) override { screenUpdating = on; }
    // ActiveSheet hands out the same shared sheet every time, so what a transfer writes is visible
    // through app.sheet.
    std::shared_ptr<TAutoWorksheet> ActiveSheet() override { return noSheet ? nullptr : sheet; }
    TCellPos ActiveCell() override {
        if (refuseActiveCell)
            throw TAutomationError("not a range");
        return active;
    }
};

// Tests read refits, redraws and cursor back to see what a transfer asked of the host. Every
// SetBusyCursor call is appended, so {true, false} means one busy spell that was ended.
class TFakeHost : public TExchangeHost {
public:
    TQuorTable table;
    int point = 1;
    int series = 1;
    std::vector<int> refits;
    int redraws = 0;
    std::vector<bool> cursor; // every SetBusyCursor call

    // By default there are 10 points and one series, and the selected point and series are both 1.
    TFakeHost(int points = 10, int seriesCount = 1) {
        table.SetPointCount(points);
        table.SetSeriesCount(seriesCount);
    }
    TQuorTable& Table() override { return table; }
    int SelectedPoint() const override { return point; }
    int SelectedSeries() const override { return series; }
    void RefitSeries(int s) override { refits.push_back(s); }
    void RedrawIfAuto() override { ++redraws; }
    void SetBusyCursor(bool busy) override { cursor.push_back(busy); }
};

} // namespace ornel::test
