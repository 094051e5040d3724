// Reading a million-line two-column CSV into a table against the least any reader must do: a
// plain from_chars loop into two arrays. Reported: the time of each, the reader's ratio to
// the plain loop, the peak memory each adds to the text it reads and its allocations (a
// counting operator new).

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

} // namespace

BENCHMARK_MAIN();
