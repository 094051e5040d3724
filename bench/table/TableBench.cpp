// Saving and loading a large table (10^5 points x 10 series) against the least any program
// must do with the same file: write its bytes and sync them (as the save does), read them
// into one array. Loading into a fresh table is the headline figure. A counting operator new
// gives the allocations of each operation, and the heap a filled table holds is reported per
// cell.

#include "bench/support/CountingNew.h"
#include "table/QuorTable.h"

#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <malloc.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace ornel;

namespace {

constexpr int kPoints = 100000;
constexpr int kSeries = 10;

// A table of points x series with one measured value in every cell.
void Fill(TQuorTable& t, int points, int series) {
    t.SetPointCount(points);
    t.SetSeriesCount(series);
    t.Title = "bench";
    t.XStart = 0.0;
    t.XStep = 0.001;
    t.SetXMode(gmLinear);
    for (int j = 1; j <= series; ++j)
        for (int i = 1; i <= points; ++i)
            t.AddValue(i, j, i * 0.5 + j);
}

const TQuorTable& BigTable() {
    static const TQuorTable table = [] {
        TQuorTable t;
        Fill(t, kPoints, kSeries);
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

const std::string& BigFile() {
    static const std::string& name = []() -> const std::string& {
        BigTable().SaveToFile(ScratchFile());
        return ScratchFile();
    }();
    return name;
}

// Counts the allocations of the timed loop; call before it, and Report after it.
class TAllocations {
public:
    TAllocations() : start_(bench::Allocations()) {}
    void Report(benchmark::State& state) const {
        state.counters["allocs"] = static_cast<double>(bench::Allocations() - start_) /
                                   static_cast<double>(state.iterations());
    }

private:
    long long start_;
};

void SetBytes(benchmark::State& state, std::size_t bytes) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["file_bytes"] = static_cast<double>(bytes);
}

// The limit of saving: the same bytes written and synced, as the save syncs its temporary
// file before the rename.
void BM_PlainWriteSync(benchmark::State& state) {
    const TDataSet data = BigTable().SaveToData();
    const std::size_t bytes = data.size() * sizeof(TSlot);
    const TAllocations allocations;
    for (auto _ : state) {
        const int fd =
            ::open(ScratchFile().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || ::write(fd, data.data(), bytes) != static_cast<ssize_t>(bytes) ||
            ::fsync(fd) != 0)
            state.SkipWithError("write failed");
        ::close(fd);
    }
    allocations.Report(state);
    SetBytes(state, bytes);
}

void BM_SaveToFile(benchmark::State& state) {
    const TQuorTable& table = BigTable();
    const TAllocations allocations;
    for (auto _ : state)
        table.SaveToFile(ScratchFile());
    allocations.Report(state);
    SetBytes(state, table.SaveToData().size() * sizeof(TSlot));
}

// The limit of loading: the whole file read into one array.
void BM_PlainRead(benchmark::State& state) {
    const std::string& file = BigFile();
    const TAllocations allocations;
    std::size_t bytes = 0;
    for (auto _ : state) {
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat info {};
        ::fstat(fd, &info);
        bytes = static_cast<std::size_t>(info.st_size);
        TDataSet data(bytes / sizeof(TSlot));
        if (::read(fd, data.data(), bytes) != static_cast<ssize_t>(bytes))
            state.SkipWithError("read failed");
        ::close(fd);
        benchmark::DoNotOptimize(data.data());
    }
    allocations.Report(state);
    SetBytes(state, bytes);
}

// The headline: a file opened into a new table, which is also destroyed within the timing.
void BM_LoadFromFileFreshTable(benchmark::State& state) {
    const std::string& file = BigFile();
    const TAllocations allocations;
    for (auto _ : state) {
        TQuorTable loaded;
        if (!loaded.LoadFromFile(file))
            state.SkipWithError("load failed");
    }
    allocations.Report(state);
    SetBytes(state, std::filesystem::file_size(file));
}

// Loading again into the table of the same size, as reopening a file does.
void BM_LoadFromFileSameTable(benchmark::State& state) {
    const std::string& file = BigFile();
    TQuorTable loaded;
    loaded.LoadFromFile(file);
    const TAllocations allocations;
    for (auto _ : state)
        benchmark::DoNotOptimize(loaded.LoadFromFile(file));
    allocations.Report(state);
    SetBytes(state, std::filesystem::file_size(file));
}

void BM_SaveToData(benchmark::State& state) {
    const TQuorTable& table = BigTable();
    const TAllocations allocations;
    for (auto _ : state)
        benchmark::DoNotOptimize(table.SaveToData());
    allocations.Report(state);
}

void BM_LoadFromDataFreshTable(benchmark::State& state) {
    const TDataSet data = BigTable().SaveToData();
    const TAllocations allocations;
    for (auto _ : state) {
        TQuorTable loaded;
        benchmark::DoNotOptimize(loaded.LoadFromData(data, static_cast<int>(data.size()) - 1));
    }
    allocations.Report(state);
}

void BM_CopyTable(benchmark::State& state) {
    const TQuorTable& table = BigTable();
    const TAllocations allocations;
    for (auto _ : state) {
        TQuorTable copy = table;
        benchmark::DoNotOptimize(copy.PointCount);
    }
    allocations.Report(state);
}

// Reading every cell through the calls the fit uses.
void BM_ReadAllCells(benchmark::State& state) {
    const TQuorTable& table = BigTable();
    for (auto _ : state) {
        double sum = 0.0;
        for (int j = 1; j <= kSeries; ++j)
            for (int i = 1; i <= kPoints; ++i)
                if (table.IsDefined(i, j))
                    sum += table.GetX(i) * table.GetValue(i, j);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kPoints * kSeries);
}

// The heap in use: the blocks malloc hands out from its arenas and the large ones it maps
// on their own.
std::size_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// The heap a filled table holds, per cell (its X and parameter values included), measured
// around building it; one run of each shape.
void BM_HeapPerCell(benchmark::State& state) {
    const int points = static_cast<int>(state.range(0));
    const int series = static_cast<int>(state.range(1));
    double bytes = 0.0;
    for (auto _ : state) {
        malloc_trim(0);
        const std::size_t before = HeapInUse();
        const long long allocationsBefore = bench::Allocations();
        {
            TQuorTable t;
            Fill(t, points, series);
            bytes = static_cast<double>(HeapInUse() - before);
            state.counters["allocs"] =
                static_cast<double>(bench::Allocations() - allocationsBefore);
        }
    }
    state.counters["bytes_per_cell"] = bytes / (static_cast<double>(points) * series);
    state.counters["heap_MB"] = bytes / 1e6;
}

} // namespace

BENCHMARK(BM_PlainWriteSync)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveToFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadFromFileFreshTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadFromFileSameTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveToData)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadFromDataFreshTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAllCells)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeapPerCell)->Args({1000000, 1})->Args({100000, 10})->Iterations(1);

BENCHMARK_MAIN();
