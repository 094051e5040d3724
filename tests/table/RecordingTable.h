#pragma once
// A table that logs its notifications, so tests can see what was announced and in what order.

#include "table/QuorTable.h"

#include <string>
#include <utility>
#include <vector>

namespace ornel::test {

class RecordingTable : public TQuorTable {
public:
    std::vector<std::string> Log;

    void CellChanged(int point, int series) override {
        Log.push_back("cell " + std::to_string(point) + " " + std::to_string(series));
    }
    void SizeChanged(int oldPoints, int oldSeries) override {
        Log.push_back("size");
        OldSizes.emplace_back(oldPoints, oldSeries);
    }
    void HeadersChanged() override { Log.push_back("headers"); }
    void AllChanged() override { Log.push_back("all"); }
    std::vector<std::pair<int, int>> OldSizes; // the counts each SizeChanged reported
};

} // namespace ornel::test
