// A full repaint against its floor: the curve evaluations the curves need anyway, the row of
// pixel columns of every curve (and, for comparison, the same curves one segment at a time).
// Default window, 5 series of 1000 points, 10 shown approximations of 10 basis functions.

#include "app/state/AppState.h"
#include "plot/PlotRender.h"
#include "settings/PlotSettings.h"
#include "table/QuorTable.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using namespace ornel;

namespace {

// Repaints the field from the state's scene whenever the state asks for a redraw.
class TFieldRedraw : public TStateListener {
public:
    TFieldRedraw(TGraphField2D& field, TAppState& app) : field_(field), app_(app) {}
    void Redraw() override { RedrawPlot(field_, app_.Scene(), kFieldWidth, kFieldHeight); }

private:
    TGraphField2D& field_;
    TAppState& app_;
};

struct Scene {
    TAppState app;
    TGraphField2D field;
    TFieldRedraw redraw{field, app};

    Scene() {
        TQuorTable table;
        table.SetSeriesCount(5);
        table.SetPointCount(1000);
        for (int j = 1; j <= 1000; ++j) {
            const double x = -10 + 20.0 * (j - 1) / 999;
            table.SetX(j, x);
            for (int s = 1; s <= 5; ++s)
                table.AddValue(j, s, 0.05 * x * x * s - 5 + std::sin(3 * x));
        }
        app.AdoptTable(table);
        app.PlotSettings = DefaultPlotSettings();
        for (int s = 0; s < 5; ++s)
            app.SeriesDisplay[static_cast<std::size_t>(s)].Marker = s;
        const std::vector<std::string> basis = {"1",        "x",        "x pwr 2",  "sin(x)",
                                                "cos(x)",   "sin(2*x)", "cos(2*x)", "x*sin(x)",
                                                "x*cos(x)", "exp(-x*x)"};
        for (int a = 0; a < 10; ++a) {
            app.AddApproximation();
            TFunctionRecord& r = app.Approximations[static_cast<std::size_t>(a)];
            r.Series = a % 5;
            SetBasis(r, basis);
            app.FitApproximation(a);
        }
        app.SetListener(&redraw);
    }
};

Scene& TheScene() {
    static Scene scene;
    return scene;
}

void BM_RedrawPlot(benchmark::State& state) {
    Scene& scene = TheScene();
    for (auto _ : state) {
        scene.app.RedrawPlot();
        benchmark::DoNotOptimize(scene.field.Canvas().PixelAt(600, 450));
    }
    int shown = 0;
    for (const auto& r : scene.app.Approximations)
        shown += !r.Failed;
    state.counters["curves"] = shown;
}

// The segments DrawCurves draws: their k run from First to Last, k * Step to (k + 1) * Step.
struct Segments {
    double Step = 0;
    std::int64_t First = 0;
    std::int64_t Last = -1;
};

Segments CurveSegments(Scene& scene) {
    scene.app.RedrawPlot(); // sets the coefficients of the field
    Segments s;
    s.Step = 1 / scene.field.XCoef;
    TGraphField2D::SegmentRange(scene.app.PlotSettings.X1, scene.app.PlotSettings.X2, s.Step,
                                s.First, s.Last);
    return s;
}

// The same curves one segment at a time through RecordSegment, with nothing drawn.
void BM_FittedSegmentsOnly(benchmark::State& state) {
    Scene& scene = TheScene();
    const Segments segments = CurveSegments(scene);
    const double step = segments.Step;
    for (auto _ : state) {
        double sum = 0;
        for (TFunctionRecord& r : scene.app.Approximations) {
            if (r.Failed)
                continue;
            for (std::int64_t k = segments.First; k <= segments.Last; ++k) {
                const double xa = static_cast<double>(k) * step;
                double ya = 0, yb = 0;
                if (RecordSegment(r, ya, yb, xa, xa + step))
                    sum += ya + yb;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
}

// The floor: every curve evaluated over the pixel columns DrawCurves uses, as one row each,
// with nothing drawn.
void BM_CurveRowsOnly(benchmark::State& state) {
    Scene& scene = TheScene();
    const Segments segments = CurveSegments(scene);
    const int n = static_cast<int>(segments.Last - segments.First + 2);
    std::vector<double> x(static_cast<std::size_t>(n));
    std::vector<double> y(x.size());
    const std::unique_ptr<bool[]> joined(new bool[x.size()]);
    for (int j = 0; j < n; ++j)
        x[static_cast<std::size_t>(j)] = static_cast<double>(segments.First + j) * segments.Step;
    for (auto _ : state) {
        double sum = 0;
        for (TFunctionRecord& r : scene.app.Approximations) {
            if (r.Failed)
                continue;
            RecordRow(r, x.data(), n, y.data(), joined.get());
            for (int j = 0; j + 1 < n; ++j)
                if (joined[static_cast<std::size_t>(j)])
                    sum += y[static_cast<std::size_t>(j)];
        }
        benchmark::DoNotOptimize(sum);
    }
}

BENCHMARK(BM_RedrawPlot)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurveRowsOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FittedSegmentsOnly)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
