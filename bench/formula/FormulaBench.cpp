// Paired formula evaluation against plain C++ (the limit) and against a general expression
// parser evaluating the same expression at the same two points. Block and row evaluation
// report their cost per point, against the paired evaluation (two points per call) and plain
// C++ over the same row. A counting operator new shows that evaluation allocates nothing.

#include "bench/support/CountingNew.h"
#include "formula/Formula.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>

#ifdef ORNEL_BENCH_MUPARSER
#include <muParser.h>
#endif

namespace {

struct Expression {
    const char* name;
    const char* formula; // this program's formula language
    const char* parser;  // the reference parser's syntax
    double (*plain)(double);
};

double Cube(double x) {
    return x * x * x;
}
double Sine(double x) {
    return std::sin(x);
}
double ExpOverX(double x) {
    return std::exp(x) / x;
}
double Lorentz(double x) {
    return 1 / (1 + x * x);
}
double Polynomial(double x) {
    const double x2 = x * x, x3 = x2 * x, x4 = x3 * x, x5 = x4 * x;
    return 1 + x + x2 + x3 + x4 + x5 + x5 * x + x5 * x2 + x5 * x3 + x5 * x4;
}

const Expression kExpressions[] = {
    {"cube", "x pwr 3", "x^3", Cube},
    {"sine", "sin x", "sin(x)", Sine},
    {"exp_over_x", "exp(x)/x", "exp(x)/x", ExpOverX},
    {"lorentz", "1/(1+x^2)", "1/(1+x^2)", Lorentz},
    {"polynomial9", "1+x+x pwr 2+x pwr 3+x pwr 4+x pwr 5+x pwr 6+x pwr 7+x pwr 8+x pwr 9",
     "1+x+x^2+x^3+x^4+x^5+x^6+x^7+x^8+x^9", Polynomial},
};

// Abscissae one pixel column apart within [0.5, 1.5], where every expression is defined.
constexpr int kPoints = 256;
double Abscissa(int i) {
    return 0.5 + (i % kPoints) / double(kPoints);
}

void BM_Paired(benchmark::State& state) {
    const Expression& e = kExpressions[state.range(0)];
    auto code = std::make_unique<ornel::TFormulaCode>();
    *code = ornel::TFormulaCode{};
    ornel::CompileFormula(*code, e.formula);
    int i = 0;
    double sum = 0;
    const long long before = ornel::bench::Allocations();
    for (auto _ : state) {
        double v1, v2;
        const double x1 = Abscissa(i), x2 = Abscissa(i + 1);
        if (!ornel::EvaluateFormula(*code, v1, v2, x1, x2, 0, 0))
            state.SkipWithError("evaluation failed");
        sum += v1 + v2;
        ++i;
    }
    benchmark::DoNotOptimize(sum);
    state.counters["allocs_per_eval"] = benchmark::Counter(
        double(ornel::bench::Allocations() - before) / double(state.iterations()));
    state.SetLabel(e.name);
}

void BM_Plain(benchmark::State& state) {
    const Expression& e = kExpressions[state.range(0)];
    int i = 0;
    double sum = 0;
    for (auto _ : state) {
        const double x1 = Abscissa(i), x2 = Abscissa(i + 1);
        double v1 = e.plain(x1), v2 = e.plain(x2);
        benchmark::DoNotOptimize(v1);
        benchmark::DoNotOptimize(v2);
        sum += v1 + v2;
        ++i;
    }
    benchmark::DoNotOptimize(sum);
    state.SetLabel(e.name);
}

// A row of kPoints abscissae, evaluated per call; the counters give the cost per point.
void BM_Block(benchmark::State& state) {
    const Expression& e = kExpressions[state.range(0)];
    auto code = std::make_unique<ornel::TFormulaCode>();
    *code = ornel::TFormulaCode{};
    ornel::CompileFormula(*code, e.formula);
    double x[kPoints], values[kPoints];
    bool defined[kPoints], joined[kPoints];
    for (int i = 0; i < kPoints; ++i)
        x[i] = Abscissa(i);
    const bool row = state.range(1) != 0;
    const long long before = ornel::bench::Allocations();
    for (auto _ : state) {
        if (row)
            ornel::EvaluateFormulaRow(*code, x, kPoints, values, defined, joined);
        else
            ornel::EvaluateFormulaBlock(*code, x, kPoints, values, defined);
        benchmark::DoNotOptimize(values);
        benchmark::ClobberMemory();
    }
    if (!defined[kPoints / 2])
        state.SkipWithError("evaluation failed");
    state.counters["allocs_per_eval"] = benchmark::Counter(
        double(ornel::bench::Allocations() - before) / double(state.iterations()));
    state.counters["per_point"] =
        benchmark::Counter(double(state.iterations()) * kPoints,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel(std::string(e.name) + (row ? " row" : " block"));
}

// Plain C++ over the same row: the limit for the block.
void BM_PlainRow(benchmark::State& state) {
    const Expression& e = kExpressions[state.range(0)];
    double x[kPoints], values[kPoints];
    for (int i = 0; i < kPoints; ++i)
        x[i] = Abscissa(i);
    benchmark::DoNotOptimize(x);
    for (auto _ : state) {
        for (int i = 0; i < kPoints; ++i)
            values[i] = e.plain(x[i]);
        benchmark::DoNotOptimize(values);
        benchmark::ClobberMemory();
    }
    state.counters["per_point"] =
        benchmark::Counter(double(state.iterations()) * kPoints,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel(e.name);
}

#ifdef ORNEL_BENCH_MUPARSER
void BM_ParserTwice(benchmark::State& state) {
    const Expression& e = kExpressions[state.range(0)];
    mu::Parser parser;
    double x = 0;
    parser.DefineVar("x", &x);
    parser.SetExpr(e.parser);
    parser.Eval(); // the first call compiles the bytecode
    int i = 0;
    double sum = 0;
    for (auto _ : state) {
        x = Abscissa(i);
        const double v1 = parser.Eval();
        x = Abscissa(i + 1);
        const double v2 = parser.Eval();
        sum += v1 + v2;
        ++i;
    }
    benchmark::DoNotOptimize(sum);
    state.SetLabel(e.name);
}
BENCHMARK(BM_ParserTwice)->DenseRange(0, 4);
#endif

BENCHMARK(BM_Paired)->DenseRange(0, 4);
BENCHMARK(BM_Plain)->DenseRange(0, 4);
BENCHMARK(BM_Block)->ArgsProduct({benchmark::CreateDenseRange(0, 4, 1), {0, 1}});
BENCHMARK(BM_PlainRow)->DenseRange(0, 4);

} // namespace

BENCHMARK_MAIN();
