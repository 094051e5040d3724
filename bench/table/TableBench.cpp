// Saving and loading a large table against the limit: the same bytes written and read back
// with one fwrite and one fread.

#include "table/QuorTable.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

using namespace ornel;

namespace {

constexpr int kPoints = 100000;
constexpr int kSeries = 10;

const TQuorTable& BigTable() {
    static const TQuorTable table = [] {
        TQuorTable t;
        t.SetPointCount(kPoints);
        t.SetSeriesCount(kSeries);
        t.Title = "bench";
        t.XStart = 0.0;
        t.XStep = 0.001;
        t.SetXMode(gmLinear);
        for (int j = 1; j <= kSeries; ++j)
            for (int i = 1; i <= kPoints; ++i)
                t.AddValue(i, j, i * 0.5 + j);
        return t;
    }();
    return table;
}

// One scratch file per run, removed at exit.
const std::string& ScratchFile() {
    static const std::string name = [] {
        std::string dir = (std::filesystem::temp_directory_path() / "ornel-bench-XXXXXX").string();
        if (::mkdtemp(dir.data()) == nullptr)
            std::abort();
        std::atexit([] {
            std::filesystem::remove_all(std::filesystem::path(ScratchFile()).parent_path());
        });
        return dir + "/table.quor";
    }();
    return name;
}

void SetBytes(benchmark::State& state, std::size_t bytes) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes * 2));
    state.counters["file_bytes"] = static_cast<double>(bytes);
}

void BM_SaveAndLoadFile(benchmark::State& state) {
    const TQuorTable& table = BigTable();
    TQuorTable loaded;
    for (auto _ : state) {
        table.SaveToFile(ScratchFile());
        benchmark::DoNotOptimize(loaded.LoadFromFile(ScratchFile()));
    }
    SetBytes(state, table.SaveToData().size() * sizeof(TSlot));
}

// Loading into a fresh table each time: every cell line is built anew (and the table is
// destroyed within the timing).
void BM_SaveAndLoadFileFreshTable(benchmark::State& state) {
    const TQuorTable& table = BigTable();
    for (auto _ : state) {
        table.SaveToFile(ScratchFile());
        TQuorTable loaded;
        benchmark::DoNotOptimize(loaded.LoadFromFile(ScratchFile()));
    }
    SetBytes(state, table.SaveToData().size() * sizeof(TSlot));
}

// The limit: the same bytes with one fwrite and one fread.
void BM_RawWriteAndRead(benchmark::State& state) {
    const TDataSet data = BigTable().SaveToData();
    const std::size_t bytes = data.size() * sizeof(TSlot);
    TDataSet back(data.size());
    for (auto _ : state) {
        std::FILE* out = std::fopen(ScratchFile().c_str(), "wb");
        std::fwrite(data.data(), 1, bytes, out);
        std::fclose(out);
        std::FILE* in = std::fopen(ScratchFile().c_str(), "rb");
        benchmark::DoNotOptimize(std::fread(back.data(), 1, bytes, in));
        std::fclose(in);
    }
    SetBytes(state, bytes);
}

// The limit with the same durability as the save: the data reach the disk before it ends.
void BM_RawWriteSyncAndRead(benchmark::State& state) {
    const TDataSet data = BigTable().SaveToData();
    const std::size_t bytes = data.size() * sizeof(TSlot);
    TDataSet back(data.size());
    for (auto _ : state) {
        std::FILE* out = std::fopen(ScratchFile().c_str(), "wb");
        std::fwrite(data.data(), 1, bytes, out);
        std::fflush(out);
        ::fsync(::fileno(out));
        std::fclose(out);
        std::FILE* in = std::fopen(ScratchFile().c_str(), "rb");
        benchmark::DoNotOptimize(std::fread(back.data(), 1, bytes, in));
        std::fclose(in);
    }
    SetBytes(state, bytes);
}

void BM_SaveToData(benchmark::State& state) {
    const TQuorTable& table = BigTable();
    for (auto _ : state)
        benchmark::DoNotOptimize(table.SaveToData());
}

void BM_LoadFromData(benchmark::State& state) {
    const TDataSet data = BigTable().SaveToData();
    TQuorTable loaded;
    for (auto _ : state)
        benchmark::DoNotOptimize(loaded.LoadFromData(data, static_cast<int>(data.size()) - 1));
}

} // namespace

BENCHMARK(BM_RawWriteAndRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawWriteSyncAndRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveAndLoadFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveAndLoadFileFreshTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveToData)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadFromData)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
