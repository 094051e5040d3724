// ornel-cli end to end, as a user runs it, against ornel-cli-minimal (the least any program
// must do for the same output): fit, show and convert of a noisy cubic of 10^3, 10^5 and 10^6
// points. Each iteration runs both as child processes, one after the other, and takes their
// CPU time (user + sys) and peak resident memory from wait4. Reported per case: the manual
// time is ornel-cli's CPU time; counters give both programs' CPU and peak memory and the
// ratios. Before timing, each case checks that the minimal program's output equals
// ornel-cli's (the fit's numbers to 1e-9 relative, as they are summed in another order).
// ORNEL_CLI_UNDER_TEST=PATH measures another build of ornel-cli in place of this one.

#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct TUsage {
    double CpuSeconds = 0;
    double PeakMb = 0;
};

// Runs argv with stdout into outPath (or /dev/null) and gives its resource usage.
TUsage Run(const std::vector<std::string>& args, const std::string& outPath = "/dev/null") {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The peak memory wait4 reports starts from this process's own peak (the exec records
    // it), so this process keeps to a few megabytes: it never holds a data file or an output.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t pid = -1;
    const int error = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    if (error != 0 || ::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        throw std::runtime_error("failed: " + args[0] + " " + args[1] + " " + args[2]);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec * 1e-6; };
    return {seconds(usage.ru_utime) + seconds(usage.ru_stime), usage.ru_maxrss / 1024.0};
}

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// ORNEL_CLI_UNDER_TEST names another build of ornel-cli to measure, for a before and after.
std::string OrnelCli() {
    const char* other = std::getenv("ORNEL_CLI_UNDER_TEST");
    return other && *other ? other : ORNEL_CLI;
}

// The scratch folder with the data files, made once and removed at exit.
struct TData {
    fs::path Dir;
    TData() {
        std::string pattern = (fs::temp_directory_path() / "ornel-cli-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        Dir = pattern;
    }
    ~TData() { fs::remove_all(Dir); }

    // data_N.csv: y = 0.5 - 1.2x + 0.3x^2 + 0.05x^3 + noise, x over [-10, 10]; and data_N.quor
    // made from it by ornel-cli convert.
    std::string Csv(int n) {
        const std::string path = (Dir / ("data_" + std::to_string(n) + ".csv")).string();
        if (fs::exists(path))
            return path;
        std::FILE* f = std::fopen(path.c_str(), "wb");
        std::uint64_t state = 12345;
        char buffer[80];
        for (int i = 0; i < n; ++i) {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            const double noise = (static_cast<double>(state >> 11) / 9007199254740992.0 - 0.5);
            const double x = -10.0 + 20.0 * i / (n - 1);
            const double y = 0.5 - 1.2 * x + 0.3 * x * x + 0.05 * x * x * x + noise;
            char* p = std::to_chars(buffer, buffer + 40, x).ptr;
            *p++ = ',';
            p = std::to_chars(p, buffer + 80, y).ptr;
            *p++ = '\n';
            std::fwrite(buffer, 1, static_cast<std::size_t>(p - buffer), f);
        }
        std::fclose(f);
        return path;
    }
    std::string Quor(int n) {
        const std::string path = (Dir / ("data_" + std::to_string(n) + ".quor")).string();
        if (!fs::exists(path))
            Run({OrnelCli(), "convert", Csv(n), path});
        return path;
    }
};

TData& Data() {
    static TData data;
    return data;
}

// The numbers of "name = value" lines.
std::map<std::string, double> FitNumbers(const std::string& text) {
    std::map<std::string, double> numbers;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const std::size_t eq = line.find(" = ");
        if (eq != std::string::npos)
            numbers[line.substr(0, eq)] = std::strtod(line.c_str() + eq + 3, nullptr);
    }
    return numbers;
}

bool SameFit(const std::string& a, const std::string& b) {
    const auto x = FitNumbers(a);
    const auto y = FitNumbers(b);
    if (x.size() != y.size() || x.size() < 12)
        return false;
    for (const auto& [name, value] : x) {
        const auto other = y.find(name);
        if (other == y.end() ||
            std::fabs(value - other->second) > 1e-9 * std::max(std::fabs(value), 1e-300))
            return false;
    }
    return true;
}

enum class TCase { Fit, Show, ToTable, ToText };

// The command line of a case for the given program, and the file its result goes to.
struct TCommand {
    std::vector<std::string> Args;
    std::string Result; // a file, or empty for the output
};

TCommand Command(TCase c, bool minimal, int n, const std::string& tag) {
    const std::string program = minimal ? ORNEL_CLI_MINIMAL : OrnelCli();
    const std::string out = (Data().Dir / ("out_" + tag)).string();
    switch (c) {
    case TCase::Fit:
        if (minimal)
            return {{program, "fit", Data().Csv(n)}, ""};
        return {{program, "fit", Data().Csv(n), "1", "x", "x pwr 2", "x pwr 3"}, ""};
    case TCase::Show:
        return {{program, "show", Data().Csv(n)}, ""};
    case TCase::ToTable:
        return {{program, "convert", Data().Csv(n), out + ".quor"}, out + ".quor"};
    case TCase::ToText:
        return {{program, "convert", Data().Quor(n), out + ".csv"}, out + ".csv"};
    }
    return {};
}

// Compares two files through small buffers, so that this process stays small (see Run).
bool SameFiles(const std::string& a, const std::string& b) {
    std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
    char bx[1 << 16], by[1 << 16];
    bool any = false;
    while (x && y) {
        x.read(bx, sizeof bx);
        y.read(by, sizeof by);
        if (x.gcount() != y.gcount() || std::memcmp(bx, by, static_cast<std::size_t>(x.gcount())))
            return false;
        any = any || x.gcount() > 0;
    }
    return any && x.eof() && y.eof();
}

// Both programs once, with their results compared.
bool SameResult(TCase c, int n) {
    std::string results[2];
    for (const bool minimal : {false, true}) {
        const std::string tag = minimal ? "minimal" : "ornel";
        const TCommand command = Command(c, minimal, n, tag);
        const std::string stdoutPath = (Data().Dir / ("stdout_" + tag)).string();
        Run(command.Args, stdoutPath);
        results[minimal] = command.Result.empty() ? stdoutPath : command.Result;
    }
    return c == TCase::Fit ? SameFit(Slurp(results[0]), Slurp(results[1]))
                           : SameFiles(results[0], results[1]);
}

void BM_Cli(benchmark::State& state, TCase c) {
    const int n = static_cast<int>(state.range(0));
    try {
        if (!SameResult(c, n)) {
            state.SkipWithError("the minimal program's result differs from ornel-cli's");
            return;
        }
        TUsage ornel, minimal;
        for (auto _ : state) {
            const TUsage o = Run(Command(c, false, n, "ornel").Args);
            const TUsage m = Run(Command(c, true, n, "minimal").Args);
            state.SetIterationTime(o.CpuSeconds);
            ornel.CpuSeconds += o.CpuSeconds;
            minimal.CpuSeconds += m.CpuSeconds;
            ornel.PeakMb = std::max(ornel.PeakMb, o.PeakMb);
            minimal.PeakMb = std::max(minimal.PeakMb, m.PeakMb);
        }
        const double iterations = static_cast<double>(state.iterations());
        state.counters["ornel_cpu_ms"] = 1e3 * ornel.CpuSeconds / iterations;
        state.counters["minimal_cpu_ms"] = 1e3 * minimal.CpuSeconds / iterations;
        state.counters["cpu_ratio"] = ornel.CpuSeconds / minimal.CpuSeconds;
        state.counters["cpu_extra_ms"] = 1e3 * (ornel.CpuSeconds - minimal.CpuSeconds) / iterations;
        state.counters["ornel_peak_mb"] = ornel.PeakMb;
        state.counters["minimal_peak_mb"] = minimal.PeakMb;
        state.counters["peak_ratio"] = ornel.PeakMb / minimal.PeakMb;
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->Arg(1000)->Arg(100000)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(BM_Cli, fit, TCase::Fit)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Cli, show, TCase::Show)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Cli, convert_to_table, TCase::ToTable)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Cli, convert_to_text, TCase::ToText)->Apply(Sizes);

} // namespace

BENCHMARK_MAIN();
