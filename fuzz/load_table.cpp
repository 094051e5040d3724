// Table file parsing: any bytes either load completely or leave the table exactly as it was,
// and whatever loads saves and loads again to the same table.

#include "table/QuorTable.h"

#include <cstdint>
#include <cstring>

namespace {

// Counts the notifications: a rejected file must not announce anything.
class CountingTable : public ornel::TQuorTable {
public:
    long Notifications = 0;
    void CellChanged(int, int) override { ++Notifications; }
    void SizeChanged(int, int) override { ++Notifications; }
    void AllChanged() override { ++Notifications; }
    void HeadersChanged() override { ++Notifications; }
};

// The table loaded into has content of its own, of a shape most inputs do not share.
void Fill(ornel::TQuorTable& t) {
    t.SetPointCount(3);
    t.SetSeriesCount(2);
    t.Title = "before";
    t.XStart = 1.0;
    t.XStep = 0.5;
    t.SetXMode(ornel::gmLinear);
    t.AddValue(2, 1, 4.0);
    t.AddValue(3, 2, -1.0);
    t.AddValue(3, 2, 2.0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Whole slots only: a partial record never reaches the parser.
    ornel::TDataSet file(size / sizeof(ornel::TSlot));
    if (!file.empty())
        std::memcpy(file.data(), data, file.size() * sizeof(ornel::TSlot));

    static CountingTable table;
    static const ornel::TDataSet before = [] {
        Fill(table);
        return table.SaveToData();
    }();
    table.Notifications = 0;

    if (!table.LoadFromData(file, static_cast<int>(file.size()) - 1)) {
        if (table.Notifications != 0 || table.SaveToData() != before)
            __builtin_trap();
        return 0;
    }
    const ornel::TDataSet saved = table.SaveToData();
    ornel::TQuorTable again;
    if (!again.LoadFromData(saved, static_cast<int>(saved.size()) - 1) ||
        again.SaveToData() != saved)
        __builtin_trap();
    // Back to the starting content for the next input.
    table = CountingTable();
    Fill(table);
    return 0;
}
