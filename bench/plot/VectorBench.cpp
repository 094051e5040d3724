// A figure of 10^5 points in three series with their three fitted curves, written as PNG,
// SVG and PDF of the same 1200 x 900 pixel drawing. Each file is drawn from the scene, so the
// PNG's time holds its repaint and encoding, like the pages' hold theirs. The SVG's size per
// point says what the reused marker shapes cost.

#include "app/state/AppState.h"
#include "plot/GraphField2D.h"
#include "plot/ImageFile.h"
#include "settings/PlotSettings.h"
#include "table/QuorTable.h"

#include <benchmark/benchmark.h>

#include <cmath>

using namespace ornel;

namespace {

constexpr int kPoints = 100000;
constexpr int kSeries = 3;

// Builds the benchmark figure: a table of three series, one fitted approximation per series, and
// the legend and axis labels switched on.
struct TFigure {
    TAppState app;

    TFigure() {
        TQuorTable table;
        table.SetSeriesCount(kSeries);
        // With 100000 / 3 = 33333, this gives 33334 points per series and 100002 cells in all, so
        // at least kPoints are drawn.
        const int perSeries = kPoints / kSeries + 1;
        table.SetPointCount(perSeries);
        for (int j = 1; j <= perSeries; ++j) {
            // Spreads x evenly from -10 at j = 1 to +10 at j = perSeries; the division needs
            // perSeries > 1.
            const double x = -10 + 20.0 * (j - 1) / (perSeries - 1);
            table.SetX(j, x);
            // Series s holds 0.05*s*x^2 - 5 + sin(3x) plus a small 0.3*sin(97x) term, so the
            // fitted basis below matches every term but the last.
            for (int s = 1; s <= kSeries; ++s)
                table.AddValue(j, s,
                               0.05 * x * x * s - 5 + std::sin(3 * x) + 0.3 * std::sin(97 * x));
        }
        app.AdoptTable(table);
        app.PlotSettings = DefaultPlotSettings();
        app.PlotSettings.WriteX = true;
        app.PlotSettings.WriteY = true;
        app.Figure.Legend = true;
        const std::vector<std::string> basis = {"1", "x", "x pwr 2", "sin(3*x)"};
        for (int a = 0; a < kSeries; ++a) {
            app.AddApproximation();
            TFunctionRecord& r = app.Approximations[static_cast<std::size_t>(a)];
            // Approximations name series from 0 while the table counts them from 1, so
            // approximation a fits table series a + 1.
            r.Series = a;
            SetBasis(r, basis);
            app.FitApproximation(a);
        }
        ApplyContrastColors(app.SeriesDisplay, app.Approximations);
    }
};

// The function-local static builds the figure on first use, so filling and fitting stay outside
// every timed loop.
TFigure& TheFigure() {
    static TFigure figure;
    return figure;
}

// The pages take their size in millimetres from the same pixel field that the PNG renders.
const double kWidthMm = kFieldWidth * kMmPerPixel;
const double kHeightMm = kFieldHeight * kMmPerPixel;

void Report(benchmark::State& state, std::size_t bytes) {
    state.counters["file_bytes"] = static_cast<double>(bytes);
    // Divides by kPoints, not by the 100002 cells actually drawn.
    state.counters["bytes_per_point"] = static_cast<double>(bytes) / kPoints;
}

void BM_FigurePng(benchmark::State& state) {
    TFigure& f = TheFigure();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::vector<std::uint8_t> png =
            EncodePng(RenderPicture(f.app.Scene(), kFieldWidth, kFieldHeight));
        // Only the last iteration's size is kept and reported once the loop ends.
        bytes = png.size();
        benchmark::DoNotOptimize(png.data());
    }
    Report(state, bytes);
}

void BM_FigureSvg(benchmark::State& state) {
    TFigure& f = TheFigure();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string svg = EncodeSvg(f.app.Scene(), kWidthMm, kHeightMm);
        bytes = svg.size();
        benchmark::DoNotOptimize(svg.data());
    }
    Report(state, bytes);
}

void BM_FigurePdf(benchmark::State& state) {
    TFigure& f = TheFigure();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const QByteArray pdf = EncodePdf(f.app.Scene(), kWidthMm, kHeightMm);
        // The size of a QByteArray is signed, so it is cast to match the other encoders' counts.
        bytes = static_cast<std::size_t>(pdf.size());
        benchmark::DoNotOptimize(pdf.constData());
    }
    Report(state, bytes);
}

} // namespace

BENCHMARK(BM_FigurePng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FigureSvg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FigurePdf)->Unit(benchmark::kMillisecond);
