// Times an import and an export of 1000 cells against a headless Calc of its own.
// Prints the figures; asserts nothing.

#include "exchange/Transfer.h"
#include "exchange/calc/CalcAutomation.h"
#include "tests/exchange/CalcOffice.h"
#include "tests/exchange/FakeSpreadsheet.h"

#include <chrono>
#include <cstdio>

using namespace ornel;

namespace {

// Wall time of one call of f on the monotonic steady clock, in seconds.
template <class F> double Seconds(F&& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

} // namespace

int main() {
    constexpr int kCells = 1000;
    constexpr int kRuns = 5;
    test::TCalcOffice office;
    const double start = Seconds([&] { office.Start(); });
    // Without a connection the program reports the office's error and exits 1 before any timing.
    if (!office.Context().is()) {
        std::fprintf(stderr, "no office: %s\n", office.Error().c_str());
        return 1;
    }
    std::printf("office start and connect: %.2f s\n", start);
    office.NewSheet();
    office.SelectCell(1, 1);
    TCalcOptions options;
    // The connector is given the pipe of the office started above.
    options.Launch.Pipe = office.Pipe();
    auto app = ObtainApplication(*MakeCalcConnector(options));
    if (!app)
        return 1;

    test::TFakeHost host(kCells);
    for (int p = 1; p <= kCells; ++p)
        host.table.AddValue(p, 1, p * 0.5);
    std::shared_ptr<TAutoWorksheet> sheet;
    // sheet is declared outside both loops and passed to every export and import, by columns
    // first, then by rows.
    for (bool byRows : {false, true}) {
        double exportTime = 0, importTime = 0;
        for (int run = 0; run < kRuns; ++run) {
            exportTime += Seconds([&] { ExportSeries(host, *app, {true, byRows, false}, sheet); });
            test::TFakeHost back(10);
            importTime += Seconds([&] { ImportSeries(back, *app, {true, byRows, false}, sheet); });
            // A mismatch is only reported; it changes neither the printed figures nor the exit
            // status.
            if (back.table.PointCount != kCells + 1 ||
                back.table.GetValue(kCells, 1) != kCells * 0.5)
                std::fprintf(stderr, "round trip lost data\n");
        }
        std::printf("%s: export of %d cells %.3f s, import %.3f s (mean of %d)\n",
                    byRows ? "by rows" : "by columns", kCells, exportTime / kRuns,
                    importTime / kRuns, kRuns);
    }
    return 0;
}
