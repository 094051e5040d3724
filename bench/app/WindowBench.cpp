// The main window at the size of real measurements: a table of 10^5 points x 10 series.
// - opening it in the window (load and grid refresh; then also the plot's repaint, which an
//   open always runs) against LoadFromFile alone;
// - entering one value with automatic redraw against one RedrawPlot;
// - the heap the window holds after the open against the heap of the table alone.

#include "app/dialogs/ApproximationDialog.h"
#include "app/dialogs/ApproximationList.h"
#include "app/dialogs/ScalesDialog.h"
#include "app/window/DataGridModel.h"
#include "app/window/MainWindow.h"
#include "formula/NumberText.h"
#include "plot/PlotRender.h"
#include "settings/PlotSettings.h"
#include "tests/support/ScriptedPrompts.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <malloc.h>
#include <string>
#include <unistd.h>

using namespace ornel;

namespace {

// Passes the grid's share of the state's changes on to the window, and leaves the plot out.
class TGridOnly : public TStateListener {
public:
    explicit TGridOnly(TStateListener& window) : window_(window) {}
    void CellChanged(int point, int series) override { window_.CellChanged(point, series); }
    void SizeChanged(int oldPoints, int oldSeries) override {
        window_.SizeChanged(oldPoints, oldSeries);
    }
    void HeadersChanged() override { window_.HeadersChanged(); }
    void AllChanged() override { window_.AllChanged(); }

private:
    TStateListener& window_;
};

// Repaints a field of 800 x 500 from the state's scene whenever the state asks for it.
class TPlotRedraw : public TStateListener {
public:
    TPlotRedraw(TGraphField2D& field, TAppState& state) : field_(field), state_(state) {}
    void Redraw() override { RedrawPlot(field_, state_.Scene(), 800, 500); }

private:
    TGraphField2D& field_;
    TAppState& state_;
};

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

// The blocks malloc hands out from its arenas and the large ones it maps on their own: a
// table's arrays are mostly of the second kind.
std::size_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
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
    std::unique_ptr<TMainWindow> form;

    Window() {
        App();
        state.PresetsFileName = (Scratch() / "Presets.pr").string();
        form = std::make_unique<TMainWindow>(state, prompts);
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
    TStateListener* window = w.state.Listener();
    TGridOnly grid(*window);
    w.state.SetListener(&grid);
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

// "Пос&читать" on one series of 10^6 points with ten basis functions: the fit, the error
// measure, the dialog's texts and the plot's repaint, against the fit alone.
struct BigFit {
    test::TScriptedPrompts prompts;
    TAppState state;
    TApproximationListModel list{state.Approximations};
    std::unique_ptr<TApproximationDialog> dialog;
    int index = 0;

    BigFit() {
        App();
        state.PlotSettings = DefaultPlotSettings();
        TQuorTable table;
        table.SetSeriesCount(1);
        table.SetPointCount(1000000);
        for (int i = 1; i <= table.PointCount; ++i) {
            const double x = -10 + 20.0 * i / table.PointCount;
            table.SetX(i, x);
            table.AddValue(i, 1, 0.5 * x * x - x - 4 + 0.01 * (i % 7));
        }
        state.AdoptTable(table);
        dialog = std::make_unique<TApproximationDialog>(state, prompts, list);
        index = state.NewApproximation();
        list.Refresh();
        dialog->cbFunctions->setCurrentIndex(index);
        dialog->show(); // modeless here: the benchmark presses the button itself
        QApplication::processEvents();
        dialog->bPolynomial->click(); // "&Многочлен"
        dialog->seFunctionCount->setValue(10);
    }
};

void BM_FitAlone(benchmark::State& st) {
    BigFit f;
    for (auto _ : st)
        f.state.FitApproximation(f.index);
    if (f.state.Approximations[0].Failed)
        st.SkipWithError("the fit failed");
}

void BM_ComputeButton(benchmark::State& st) {
    BigFit f;
    TGraphField2D field;
    TPlotRedraw redraw(field, f.state);
    f.state.SetListener(&redraw);
    for (auto _ : st)
        f.dialog->bCompute->click();
    if (f.state.Approximations[0].Failed)
        st.SkipWithError("the fit failed");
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
BENCHMARK(BM_FitAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComputeButton)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
