// What the history and the recovery copy cost: an entry with its undo kept against the same
// entry's work alone; the undo of clearing a table of 10^6 cells against the clear; and a
// recovery copy written against a save of the same table.

#include "app/state/AppState.h"
#include "app/state/Recovery.h"
#include "formula/NumberText.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <malloc.h>
#include <string>
#include <unistd.h>

using namespace ornel;

namespace {

namespace fs = std::filesystem;

// A table of rows x 4 series, every cell holding one value.
TQuorTable Table(int rows) {
    TQuorTable table;
    ConfigureNewTable(table);
    table.SetPointCount(rows);
    table.SetSeriesCount(4);
    for (int s = 1; s <= 4; ++s)
        for (int p = 1; p <= rows; ++p)
            table.AddValue(p, s, p * 0.5 + s);
    return table;
}

// A state after the start-up, its table of 1000 points with a linked mean that follows it.
struct Entering {
    TAppState state;
    Entering() {
        SetDecimalSeparator('.');
        state.PlotSettings = DefaultPlotSettings();
        state.AdoptTable(Table(1000));
        const int k = state.NewApproximation();
        state.SetFormula(k, 0, "1");
        state.SetAutoRecalc(k, true);
    }
};

// "Ввод" of one value, the entry advancing; every 900 entries the selection goes back.
void BM_EntryWithUndo(benchmark::State& st) {
    Entering e;
    TAppState& state = e.state;
    int n = 0;
    for (auto _ : st) {
        if (++n % 900 == 0)
            state.CurrentPoint = 1;
        state.EnterValue("", "2.5");
    }
}

// The same entry's work on the same state, done without its step: what "Ввод" did before
// it was kept for undo.
void BM_EntryWithoutUndo(benchmark::State& st) {
    Entering e;
    TAppState& state = e.state;
    TData& table = state.Table();
    int n = 0;
    for (auto _ : st) {
        if (++n % 900 == 0)
            state.CurrentPoint = 1;
        const int p = state.CurrentPoint;
        const int s = state.CurrentSeries;
        const std::optional<double> y = ParseNumber("2.5");
        if (table.IsDefined(p, s))
            table.ClearCell(p, s);
        table.AddValue(p, s, *y);
        state.RefitSeries(s);
        state.RedrawIfAuto();
        state.SelectCell(p + 1, s);
    }
}

constexpr int kMillionRows = 250000; // x 4 series: 10^6 cells

void BM_ClearAllOfAMillionCells(benchmark::State& st) {
    TAppState state;
    state.AdoptTable(Table(kMillionRows));
    for (auto _ : st) {
        state.ClearAll();
        st.PauseTiming();
        state.Undo();
        st.ResumeTiming();
    }
}

void BM_UndoClearAllOfAMillionCells(benchmark::State& st) {
    TAppState state;
    state.AdoptTable(Table(kMillionRows));
    for (auto _ : st) {
        st.PauseTiming();
        state.ClearAll();
        st.ResumeTiming();
        state.Undo();
    }
}

fs::path Folder() {
    const fs::path dir =
        fs::temp_directory_path() / ("ornel-undo-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    return dir;
}

void BM_SaveOfAMillionCells(benchmark::State& st) {
    const TQuorTable table = Table(kMillionRows);
    const fs::path dir = Folder();
    for (auto _ : st)
        table.SaveToFile((dir / "saved.quor").string());
    fs::remove_all(dir);
}

void BM_RecoveryWriteOfAMillionCells(benchmark::State& st) {
    TRecoveryCopy copy;
    copy.Table = Table(kMillionRows);
    copy.FileName = "/home/user/measurements.quor";
    copy.SeriesDisplay.resize(4);
    const fs::path dir = Folder();
    {
        TRecoveryFile recovery(dir.string());
        for (auto _ : st)
            recovery.WriteNow(copy);
        recovery.Remove();
    }
    fs::remove_all(dir);
}

} // namespace

std::size_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Heap held after 20 one-cell pastes (Ctrl+V), each an undo step, into a table of 10^6
// points x 10 series, against the heap of the table alone. Limit: 1.2 (the steps keep the
// pasted cells, not the table).
void BM_MemoryOfTwentyOneCellPastes(benchmark::State& st) {
    SetDecimalSeparator('.');
    constexpr int kPoints = 1000000;
    constexpr int kSeries = 10;
    const std::size_t start = HeapInUse();
    TAppState state;
    state.PlotSettings = DefaultPlotSettings();
    {
        TQuorTable table;
        ConfigureNewTable(table);
        table.SetPointCount(kPoints);
        table.SetSeriesCount(kSeries);
        for (int s = 1; s <= kSeries; ++s)
            for (int p = 1; p <= kPoints; ++p)
                table.AddValue(p, s, p * 0.5 + s);
        state.AdoptTable(std::move(table));
    }
    malloc_trim(0);
    const std::size_t tableBytes = HeapInUse() - start;
    std::size_t peak = 0;
    for (auto _ : st) {
        for (int k = 1; k <= 20; ++k) {
            state.CurrentPoint = k * 40000;
            state.CurrentSeries = 1 + k % kSeries;
            TPasteError error;
            state.PasteCells("7", false, error);
            peak = std::max(peak, HeapInUse() - start);
        }
    }
    if (state.UndoDepth() < 20)
        st.SkipWithError("a paste left no undo step");
    st.counters["table_MB"] = static_cast<double>(tableBytes) / 1e6;
    st.counters["after_MB"] = static_cast<double>(HeapInUse() - start) / 1e6;
    st.counters["ratio"] =
        static_cast<double>(HeapInUse() - start) / static_cast<double>(tableBytes);
    st.counters["peak_ratio"] = static_cast<double>(peak) / static_cast<double>(tableBytes);
}

BENCHMARK(BM_EntryWithUndo);
BENCHMARK(BM_EntryWithoutUndo);
BENCHMARK(BM_ClearAllOfAMillionCells)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UndoClearAllOfAMillionCells)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveOfAMillionCells)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecoveryWriteOfAMillionCells)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoryOfTwentyOneCellPastes)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
