// Reading a million-line two-column CSV into a table against the least any reader must do: a
// plain from_chars loop into two arrays. Reported: the time of each, the reader's ratio to
// the plain loop, the peak memory each adds to the text it reads and its allocations (a
// counting operator new). Then a wide row against a long column of as many fields, and the
// refusal of a small file that asks for a huge sparse table.

#include "bench/support/CountingNew.h"
#include "table/TextTable.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <string>
#include <vector>

using namespace ornel;

namespace {

constexpr int kLines = 1000000;

const std::string& Csv() {
    static const std::string text = [] {
        std::string s = "x,y\n";
        s.reserve(static_cast<std::size_t>(kLines) * 28);
        char buffer[64];
        for (int i = 1; i <= kLines; ++i) {
            s.append(buffer, std::to_chars(buffer, buffer + 64, i * 0.001).ptr);
            s += ',';
            s.append(buffer, std::to_chars(buffer, buffer + 64, 1234.5678 / i).ptr);
            s += '\n';
        }
        return s;
    }();
    return text;
}

// A field of /proc/self/status in bytes ("VmHWM", "VmRSS").
double StatusBytes(const char* field) {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return 0.0;
    char line[256];
    double kb = 0.0;
    const std::size_t n = std::strlen(field);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, field, n) == 0 && line[n] == ':')
            kb = std::strtod(line + n + 1, nullptr);
    std::fclose(f);
    return kb * 1024.0;
}

// The peak resident size from here on, less the size now: what the measured code adds.
class TPeak {
public:
    TPeak() {
        // Memory freed by earlier runs goes back to the system first, or reusing it would
        // not show.
        malloc_trim(0);
        if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
            std::fputs("5", f); // resets VmHWM to the current size
            std::fclose(f);
        }
        start_ = StatusBytes("VmRSS");
    }
    double AddedMiB() const { return (StatusBytes("VmHWM") - start_) / (1024.0 * 1024.0); }

private:
    double start_;
};

struct TColumns {
    std::vector<double> X;
    std::vector<double> Y;
};

TColumns PlainRead(const std::string& text) {
    TColumns c;
    c.X.reserve(kLines);
    c.Y.reserve(kLines);
    const char* p = text.data() + text.find('\n') + 1; // past the header
    const char* const end = text.data() + text.size();
    while (p < end) {
        double x = 0.0;
        double y = 0.0;
        p = std::from_chars(p, end, x).ptr + 1; // and the comma
        p = std::from_chars(p, end, y).ptr + 1; // and the line end
        c.X.push_back(x);
        c.Y.push_back(y);
    }
    return c;
}

// The best of a few runs of the plain loop, for the ratio.
double PlainSeconds() {
    static const double seconds = [] {
        double best = 1e9;
        for (int k = 0; k < 5; ++k) {
            const auto t0 = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(PlainRead(Csv()));
            best = std::min(
                best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        }
        return best;
    }();
    return seconds;
}

void BM_PlainFromChars(benchmark::State& state) {
    const std::string& text = Csv();
    const TPeak peak;
    const long long allocations = bench::Allocations();
    for (auto _ : state) {
        TColumns c = PlainRead(text);
        benchmark::DoNotOptimize(c.X.data());
        if (c.X.size() != kLines)
            state.SkipWithError("wrong line count");
    }
    state.counters["peak_MiB"] = peak.AddedMiB();
    state.counters["allocs"] = static_cast<double>(bench::Allocations() - allocations) /
                               static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_PlainFromChars)->Unit(benchmark::kMillisecond);

void BM_ReadTextTable(benchmark::State& state) {
    const std::string& text = Csv();
    const double plain = PlainSeconds();
    const TPeak peak;
    double best = 1e9;
    const long long allocations = bench::Allocations();
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        TQuorTable t = ReadTextTable(text, "bench.csv");
        benchmark::DoNotOptimize(t.PointCount);
        best = std::min(
            best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        if (t.PointCount != kLines)
            state.SkipWithError("wrong point count");
    }
    state.counters["peak_MiB"] = peak.AddedMiB();
    state.counters["ratio_to_plain"] = best / plain;
    state.counters["allocs"] = static_cast<double>(bench::Allocations() - allocations) /
                               static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadTextTable)->Unit(benchmark::kMillisecond);

// The same number of fields as one row and as one column: reading is linear in the text, so
// the row takes no more than twice the column's time (ratio_to_column, target <= 2).
constexpr int kFields = 100000;

std::string Numbers(char separator) {
    std::string s;
    char buffer[64];
    for (int i = 1; i <= kFields; ++i) {
        s.append(buffer, std::to_chars(buffer, buffer + 64, i * 0.25).ptr);
        s += separator;
    }
    s.back() = '\n';
    return s;
}

double BestSeconds(const std::string& text, int runs) {
    double best = 1e9;
    for (int k = 0; k < runs; ++k) {
        const auto t0 = std::chrono::steady_clock::now();
        TQuorTable t = ReadTextTable(text, "bench.csv");
        benchmark::DoNotOptimize(t.PointCount);
        best = std::min(
            best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

void BM_ReadColumnOfFields(benchmark::State& state) {
    const std::string text = Numbers('\n');
    for (auto _ : state) {
        TQuorTable t = ReadTextTable(text, "bench.csv");
        if (t.PointCount != kFields)
            state.SkipWithError("wrong point count");
    }
}
BENCHMARK(BM_ReadColumnOfFields)->Unit(benchmark::kMillisecond);

void BM_ReadRowOfFields(benchmark::State& state) {
    const std::string row = Numbers(',');
    const double column = BestSeconds(Numbers('\n'), 5);
    double best = 1e9;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        TQuorTable t = ReadTextTable(row, "bench.csv");
        best = std::min(
            best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        if (t.SeriesCount != kFields - 1)
            state.SkipWithError("wrong series count");
    }
    state.counters["ratio_to_column"] = best / column;
}
BENCHMARK(BM_ReadRowOfFields)->Unit(benchmark::kMillisecond);

// A 7 MB file of a million one-field rows and then one row of 20 000 fields asks for a table
// of 2*10^10 cells: refused (target: within 0.1 s and under 100 MB), read through the file
// reader as ornel-cli and the window read it.
void BM_RefuseSparseWideFile(benchmark::State& state) {
    std::string text;
    text.reserve(8 << 20);
    for (int i = 0; i < 1000000; ++i)
        text += std::to_string(i) + '\n';
    for (int k = 0; k < 20000; ++k)
        text += "1,";
    text += "1\n";
    std::FILE* f = std::tmpfile();
    if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fflush(f) != 0) {
        state.SkipWithError("cannot write a scratch file");
        return;
    }
    const std::size_t bytes = text.size();
    text = std::string();
    const TPeak peak;
    double seconds = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        try {
            TQuorTable t = ReadTextTableFile(::fileno(f), "sparse.csv");
            state.SkipWithError("the table was made");
        } catch (const TTextTableError& e) {
            if (e.Kind != TTextTableError::TooLarge)
                state.SkipWithError(e.what());
        }
        seconds = std::max(
            seconds, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    std::fclose(f);
    state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
    state.counters["peak_MiB"] = peak.AddedMiB();
    state.counters["worst_s"] = seconds;
}
BENCHMARK(BM_RefuseSparseWideFile)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
