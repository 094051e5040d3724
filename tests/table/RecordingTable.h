#pragma once
// A table that logs its notifications, so tests can see what was announced and in what order.

#include "table/QuorTable.h"

#include <string>
#include <vector>

namespace ornel::test {

class RecordingTable : public TQuorTable {
public:
    std::vector<std::string> Log;

    void CellChanged(int point, int series) override {
        Log.push_back("cell " + std::to_string(point) + " " + std::to_string(series));
    }
    void SizeChanged() override { Log.push_back("size"); }
    void HeadersChanged() override { Log.push_back("headers"); }
};

} // namespace ornel::test
