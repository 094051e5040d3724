// The main window at the size of real measurements: a table of 10^5 points x 10 series.
// - opening it in the window (load and grid refresh; then also the plot's repaint, which an
//   open always runs) against LoadFromFile alone;
// - entering one value with automatic redraw against one RedrawPlot;
// - the heap the window holds after the open against the heap of the table alone.

#include "app/window/DataGridModel.h"
#include "app/window/MainWindow.h"
#include "formula/NumberText.h"
#include "plot/PlotRender.h"
#include "settings/PlotSettings.h"
#include "tests/support/ScriptedPrompts.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <malloc.h>
#include <string>
#include <unistd.h>

using namespace ornel;

namespace {

constexpr int kPoints = 100000;
constexpr int kSeries = 10;

QApplication& App() {
    static int argc = 1;
    static char name[] = "bench_window";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: Qt's own statics go first at exit.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

std::size_t HeapInUse() {
    return mallinfo2().uordblks;
}

// A scratch folder with the big table file and a presets file; removed at exit.
const std::filesystem::path& Scratch() {
    static const std::filesystem::path dir = [] {
        std::string d = (std::filesystem::temp_directory_path() / "ornel-bench-XXXXXX").string();
        if (::mkdtemp(d.data()) == nullptr)
            std::abort();
        std::atexit([] { std::filesystem::remove_all(Scratch()); });
        TQuorTable t;
        ConfigureNewTable(t);
        t.SetPointCount(kPoints);
        t.SetSeriesCount(kSeries);
        for (int i = 1; i <= kPoints; ++i)
            t.SetX(i, -10 + 20.0 * i / kPoints);
        for (int j = 1; j <= kSeries; ++j)
            for (int i = 1; i <= kPoints; ++i)
                t.AddValue(i, j, 0.001 * i * j - 5);
        t.SaveToFile(d + "/big.quor");
        SavePresets(DefaultPlotSettings(), d + "/Presets.pr");
        return std::filesystem::path(d);
    }();
    return dir;
}

std::string BigFile() {
    return (Scratch() / "big.quor").string();
}

// A shown main window past its start-up.
struct Window {
    test::TScriptedPrompts prompts;
    TAppState state;
    std::unique_ptr<TForm1> form;

    Window() {
        App();
        state.PresetsFileName = (Scratch() / "Presets.pr").string();
        form = std::make_unique<TForm1>(state, prompts);
        form->show();
        while (state.StartupPending)
            QApplication::processEvents();
        QApplication::processEvents();
    }
};

void BM_LoadFromFileAlone(benchmark::State& st) {
    const std::string file = BigFile();
    for (auto _ : st) {
        TQuorTable table;
        benchmark::DoNotOptimize(table.LoadFromFile(file));
    }
}

void BM_OpenInWindow(benchmark::State& st) {
    const std::string file = BigFile();
    Window w;
    for (auto _ : st) {
        st.PauseTiming();
        w.state.ClearAll(); // each open starts from the small table, as a user's first does
        QApplication::processEvents();
        st.ResumeTiming();
        if (!w.form->OpenTableFile(QString::fromStdString(file), false))
            st.SkipWithError("open failed");
        QApplication::processEvents(); // the grid repaints
    }
}

// The same open with the plot's repaint left out: the load and the grid refresh alone.
void BM_OpenInWindowWithoutPlot(benchmark::State& st) {
    const std::string file = BigFile();
    Window w;
    w.state.OnRedraw = nullptr;
    for (auto _ : st) {
        st.PauseTiming();
        w.state.ClearAll();
        QApplication::processEvents();
        st.ResumeTiming();
        if (!w.form->OpenTableFile(QString::fromStdString(file), false))
            st.SkipWithError("open failed");
        QApplication::processEvents();
    }
}

void BM_RedrawPlotAlone(benchmark::State& st) {
    Window w;
    w.form->OpenTableFile(QString::fromStdString(BigFile()), false);
    for (auto _ : st)
        w.state.RedrawPlot();
}

void BM_EnterOneValue(benchmark::State& st) {
    Window w;
    w.form->OpenTableFile(QString::fromStdString(BigFile()), false);
    w.state.PlotSettings.AutoRebuild = true;
    for (auto _ : st) {
        st.PauseTiming();
        w.form->DataGridSelectCell(500, 3);
        w.form->editY->setText(QString::fromStdString(FormatNumber(1.5)));
        st.ResumeTiming();
        w.form->bEnter->click();
        QApplication::processEvents();
    }
}

// Heap held by the window's copy of the table against the table alone, read once.
void BM_MemoryAfterOpen(benchmark::State& st) {
    const std::string file = BigFile();
    std::size_t tableBytes = 0;
    {
        const std::size_t before = HeapInUse();
        TQuorTable table;
        table.LoadFromFile(file);
        tableBytes = HeapInUse() - before;
    }
    std::size_t windowBytes = 0;
    {
        Window w;
        QApplication::processEvents();
        const std::size_t before = HeapInUse();
        w.form->OpenTableFile(QString::fromStdString(file), false);
        QApplication::processEvents();
        windowBytes = HeapInUse() - before;
    }
    for (auto _ : st)
        benchmark::DoNotOptimize(windowBytes);
    st.counters["table_MB"] = static_cast<double>(tableBytes) / 1e6;
    st.counters["window_MB"] = static_cast<double>(windowBytes) / 1e6;
    st.counters["ratio"] = static_cast<double>(windowBytes) / static_cast<double>(tableBytes);
}

BENCHMARK(BM_LoadFromFileAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenInWindow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenInWindowWithoutPlot)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RedrawPlotAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnterOneValue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoryAfterOpen)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
