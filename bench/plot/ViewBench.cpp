// The view commands against their floors on a 1600 x 1000 surface:
// - a wheel step (zoom about a point, then the repaint) against a full repaint of the same
//   picture, for 10^4 and 10^6 points with 3 shown curves;
// - fitting the view to 10^6 points against one pass that only reads the cells.

#include "app/state/AppState.h"
#include "plot/PlotRender.h"
#include "plot/ViewRules.h"
#include "settings/PlotSettings.h"
#include "table/QuorTable.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <cmath>
#include <map>
#include <memory>

using namespace ornel;

namespace {

constexpr int kWidth = 1600;
constexpr int kHeight = 1000;

struct Scene {
    TAppState app;
    TGraphField2D field{kWidth, kHeight};

    explicit Scene(int points) {
        TQuorTable table;
        table.SetSeriesCount(1);
        table.SetPointCount(points);
        for (int j = 1; j <= points; ++j) {
            const double x = -10 + 20.0 * (j - 1) / (points - 1);
            table.SetX(j, x);
            table.AddValue(j, 1, 0.05 * x * x - 5 + std::sin(3 * x));
        }
        app.AdoptTable(table);
        app.PlotSettings = DefaultPlotSettings();
        const std::vector<std::string> bases[3] = {
            {"1", "x", "x pwr 2"}, {"1", "sin(3*x)", "cos(3*x)"}, {"x", "exp(-x*x)", "1"}};
        for (int a = 0; a < 3; ++a) {
            app.AddApproximation();
            TFunctionRecord& r = app.Approximations[static_cast<std::size_t>(a)];
            r.Series = 0;
            SetBasis(r, bases[a]);
            app.FitApproximation(a);
        }
        app.FitViewToData();
    }
    void Redraw() { RedrawPlot(field, app.Scene(), kWidth, kHeight); }
};

Scene& TheScene(int points) {
    static std::map<int, std::unique_ptr<Scene>> scenes;
    std::unique_ptr<Scene>& scene = scenes[points];
    if (!scene)
        scene = std::make_unique<Scene>(points);
    return *scene;
}

void EnsureGui() {
    static int argc = 1;
    static char name[] = "bench_view";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QGuiApplication(argc, argv);
    }
}

void BM_FullRedraw(benchmark::State& state) {
    EnsureGui();
    Scene& scene = TheScene(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        scene.Redraw();
        benchmark::DoNotOptimize(scene.field.Canvas().PixelAt(800, 500));
    }
}

// One notch in, one notch out about a point off the centre, each with its repaint.
void BM_WheelStep(benchmark::State& state) {
    EnsureGui();
    Scene& scene = TheScene(static_cast<int>(state.range(0)));
    const TView start = ViewOf(scene.app.PlotSettings);
    bool in = true;
    for (auto _ : state) {
        const TView view = ViewOf(scene.app.PlotSettings);
        const double x = WorldX(view, 500, kWidth);
        const double y = WorldY(view, 300, kHeight);
        const double f = in ? 1.25 : 1 / 1.25;
        ApplyView(scene.app.PlotSettings, ZoomAbout(view, x, y, f, f));
        scene.Redraw();
        in = !in;
        benchmark::DoNotOptimize(scene.field.Canvas().PixelAt(800, 500));
    }
    ApplyView(scene.app.PlotSettings, start);
}

void BM_FitView(benchmark::State& state) {
    Scene& scene = TheScene(static_cast<int>(state.range(0)));
    const TPlotScene plot = scene.app.Scene();
    for (auto _ : state) {
        TView view = ViewOf(scene.app.PlotSettings);
        benchmark::DoNotOptimize(FitView(plot, view));
        benchmark::DoNotOptimize(view);
    }
}

// The floor of fitting: every defined cell of every shown series read once, x and y.
void BM_ReadCells(benchmark::State& state) {
    Scene& scene = TheScene(static_cast<int>(state.range(0)));
    const TQuorTable& table = scene.app.Table();
    for (auto _ : state) {
        double sum = 0;
        for (int s = 1; s <= table.SeriesCount; ++s)
            for (int j = 1; j <= table.PointCount; ++j)
                if (table.IsDefined(j, s))
                    sum += table.GetX(j) + table.GetValue(j, s);
        benchmark::DoNotOptimize(sum);
    }
}

BENCHMARK(BM_FullRedraw)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WheelStep)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FitView)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadCells)->Arg(1000000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
