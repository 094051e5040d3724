// The encodings of the whole 1200 x 900 surface of a drawn plot: GIF (palette and LZW)
// against BMP (a plain copy of the pixels) and PNG, and the panel's copy they all start from.
// A shaded picture of many colours shows what the median cut adds to GIF.

#include "app/state/AppState.h"
#include "plot/ImageFile.h"
#include "plot/PlotRender.h"
#include "settings/PlotSettings.h"
#include "table/QuorTable.h"

#include <benchmark/benchmark.h>

#include <cmath>

using namespace ornel;

namespace {

// Built once through TheScene: 3 series of 200 points, each fitted with the same four-function
// basis, drawn, then copied into picture, which the encoding benchmarks share.
struct Scene {
    TAppState app;
    TGraphField2D field;
    QImage picture;

    Scene() {
        TQuorTable table;
        table.SetSeriesCount(3);
        table.SetPointCount(200);
        for (int j = 1; j <= 200; ++j) {
            // x runs evenly from -10 at j = 1 to 10 at j = 200.
            const double x = -10 + 20.0 * (j - 1) / 199;
            table.SetX(j, x);
            for (int s = 1; s <= 3; ++s)
                table.AddValue(j, s, 0.05 * x * x * s - 5 + std::sin(3 * x));
        }
        app.AdoptTable(table);
        app.PlotSettings = DefaultPlotSettings();
        app.PlotSettings.WriteX = true;
        app.PlotSettings.WriteY = true;
        const std::vector<std::string> basis = {"1", "x", "x pwr 2", "sin(3*x)"};
        // Approximation a fits series a, counted from 0.
        for (int a = 0; a < 3; ++a) {
            app.AddApproximation();
            TFunctionRecord& r = app.Approximations[static_cast<std::size_t>(a)];
            r.Series = a;
            SetBasis(r, basis);
            app.FitApproximation(a);
        }
        RedrawPlot(field, app.Scene(), kFieldWidth, kFieldHeight);
        picture = PanelPicture(field, kFieldWidth, kFieldHeight, 0xFFF0F0F0);
    }
};

// A function-local static is constructed on its first call, which each benchmark makes before its
// timing loop, so fitting and drawing are never timed.
Scene& TheScene() {
    static Scene scene;
    return scene;
}

QImage Shaded() {
    QImage image(kFieldWidth, kFieldHeight, QImage::Format_RGB32);
    for (int y = 0; y < kFieldHeight; ++y)
        for (int x = 0; x < kFieldWidth; ++x)
            image.setPixel(x, y,
                           qRgb(x * 255 / kFieldWidth, y * 255 / kFieldHeight, (x + y) % 256));
    return image;
}

// The encoder is a template argument, so each benchmark calls it directly; file_bytes reports the
// size of the last encoded file.
template <std::vector<std::uint8_t> (*Encode)(const QImage&)>
void Encoding(benchmark::State& state, const QImage& image) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::vector<std::uint8_t> file = Encode(image);
        bytes = file.size();
        benchmark::DoNotOptimize(file.data());
    }
    state.counters["file_bytes"] = static_cast<double>(bytes);
}

void BM_PanelPicture(benchmark::State& state) {
    Scene& scene = TheScene();
    for (auto _ : state) {
        // Times only the copy from the already drawn field; the scene is not redrawn.
        const QImage picture = PanelPicture(scene.field, kFieldWidth, kFieldHeight, 0xFFF0F0F0);
        benchmark::DoNotOptimize(picture.constBits());
    }
}

void BM_EncodeBmp(benchmark::State& state) {
    Encoding<EncodeBmp>(state, TheScene().picture);
}
void BM_EncodeGif(benchmark::State& state) {
    Encoding<EncodeGif>(state, TheScene().picture);
}
void BM_EncodePng(benchmark::State& state) {
    Encoding<EncodePng>(state, TheScene().picture);
}
void BM_EncodeGifShaded(benchmark::State& state) {
    // Built once on first use, before the timing loop starts.
    static const QImage shaded = Shaded();
    Encoding<EncodeGif>(state, shaded);
}

BENCHMARK(BM_PanelPicture)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeBmp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeGif)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodePng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeGifShaded)->Unit(benchmark::kMillisecond);

} // namespace
