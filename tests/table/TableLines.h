#pragma once
// Everything a table holds, read back through its interface as lines: row 0 the parameters
// ({p} per series), then per point its X line {x} and the line of each cell as stored.

#include "table/QuorTable.h"

#include <vector>

namespace ornel::test {

inline std::vector<std::vector<TDataLine>> TableLines(const TQuorTable& t) {
    std::vector<std::vector<TDataLine>> lines(static_cast<std::size_t>(t.PointCount) + 1);
    lines[0].emplace_back();
    for (int j = 1; j <= t.SeriesCount; ++j)
        lines[0].push_back({t.GetParam(j)});
    for (int i = 1; i <= t.PointCount; ++i) {
        lines[i].push_back({t.GetX(i)});
        for (int j = 1; j <= t.SeriesCount; ++j)
            lines[i].push_back(t.LineAt(i, j));
    }
    return lines;
}

} // namespace ornel::test
