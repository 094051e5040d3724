// The least-squares fit over a large series against a plain loop that builds and solves the
// same normal equations, the powers of x by repeated multiplication: the ratio of the two is
// the overhead of going through the table and the formula engine. A counting operator new
// shows what the fit allocates.

#include "approx/Approximation.h"
#include "approx/Solver.h"
#include "bench/support/CountingNew.h"
#include "table/QuorTable.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace ornel;

constexpr int kPoints = 1000000;
constexpr int kTerms = 10;

struct TSeriesData {
    std::vector<double> x;
    std::vector<double> y;
};

const TSeriesData& Series() {
    static const TSeriesData data = [] {
        TSeriesData d;
        d.x.resize(kPoints);
        d.y.resize(kPoints);
        for (int i = 0; i < kPoints; ++i) {
            const double x = -1.0 + 2.0 * (i + 0.5) / kPoints;
            d.x[static_cast<std::size_t>(i)] = x;
            d.y[static_cast<std::size_t>(i)] = std::sin(3.0 * x) + 0.01 * std::cos(97.0 * x);
        }
        return d;
    }();
    return data;
}

const TQuorTable& Table() {
    static const TQuorTable table = [] {
        const TSeriesData& d = Series();
        TQuorTable t;
        t.SetPointCount(kPoints);
        t.SetSeriesCount(1);
        for (int i = 1; i <= kPoints; ++i) {
            t.SetX(i, d.x[static_cast<std::size_t>(i - 1)]);
            t.AddValue(i, 1, d.y[static_cast<std::size_t>(i - 1)]);
        }
        return t;
    }();
    return table;
}

// 1, x, x pwr 2, ..., kTerms functions.
std::vector<std::string> PowerBasis() {
    std::vector<std::string> basis;
    for (int k = 0; k < kTerms; ++k)
        basis.push_back(k == 0 ? "1" : k == 1 ? "x" : "x pwr " + std::to_string(k));
    return basis;
}

void BM_FitApproximation(benchmark::State& state) {
    TFunctionRecord record;
    record.Series = 0;
    SetBasis(record, PowerBasis());
    const TQuorTable& table = Table();
    const long long before = ornel::bench::Allocations();
    for (auto _ : state) {
        FitRecord(record, table);
        benchmark::DoNotOptimize(record.Coef);
    }
    if (record.Failed) {
        state.SkipWithError("the fit failed");
    }
    // The solver's matrix and vectors are a handful per fit, whatever the point count.
    state.counters["allocs_per_fit"] = benchmark::Counter(
        double(ornel::bench::Allocations() - before) / double(state.iterations()));
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_FitApproximation)->Unit(benchmark::kMillisecond);

// A fit with its statistics as "Пос&читать" takes it: from the one summing of the normal
// equations, then a walk for the residuals; against a fit followed by the statistics taken
// afterwards, which sum the equations again.
void BM_FitWithStatistics(benchmark::State& state) {
    TFunctionRecord record;
    record.Series = 0;
    SetBasis(record, PowerBasis());
    const TQuorTable& table = Table();
    const bool together = state.range(0) == 1;
    TFitStatistics stats;
    for (auto _ : state) {
        if (together) {
            benchmark::DoNotOptimize(FitRecord(record, table, stats));
        } else {
            FitRecord(record, table);
            benchmark::DoNotOptimize(FitStatistics(record, table, stats));
        }
        benchmark::DoNotOptimize(stats);
    }
    if (record.Failed || !stats.RSquared) {
        state.SkipWithError("the fit failed");
    }
    state.SetLabel(together ? "one summing" : "fit, then statistics");
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_FitWithStatistics)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The limit: the same sums over plain arrays, the basis 1, x, x*x, ... each power one
// multiplication from the last.
void BM_NormalEquationsLimit(benchmark::State& state) {
    const TSeriesData& d = Series();
    for (auto _ : state) {
        double sums[kTerms][kTerms] = {};
        double rhs[kTerms] = {};
        double phi[kTerms];
        for (std::size_t i = 0; i < d.x.size(); ++i) {
            phi[0] = 1.0;
            for (int k = 1; k < kTerms; ++k) {
                phi[k] = phi[k - 1] * d.x[i];
            }
            for (int k = 0; k < kTerms; ++k) {
                rhs[k] = d.y[i] * phi[k] + rhs[k];
                for (int l = k; l < kTerms; ++l) {
                    sums[k][l] = phi[k] * phi[l] + sums[k][l];
                }
            }
        }
        TMatrix m;
        NewMatrix(m, kTerms, kTerms);
        TVector r(rhs, rhs + kTerms);
        for (int k = 0; k < kTerms; ++k) {
            for (int l = k; l < kTerms; ++l) {
                m[k][l] = m[l][k] = sums[k][l];
            }
        }
        TVector c;
        long double det = 0;
        benchmark::DoNotOptimize(SolveSystem(m, r, c, det));
        benchmark::DoNotOptimize(c.data());
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_NormalEquationsLimit)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
