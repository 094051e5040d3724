// The whole main window on an X server (run under tests/support/with-xvfb.sh), with two series, a
// fitted parabola and a fitted line, coordinate labels on: what reaches the screen is what the
// window drew. With ORNEL_SCREENSHOT set, the picture is also written to that file for a person to
// look at.

#include "app/window/DataGridModel.h"
#include "app/window/MainWindow.h"
#include "formula/NumberText.h"
#include "plot/GraphFieldView.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/ShownWindow.h"

#include <QApplication>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

using namespace ornel;

namespace {

TEST(WindowScreenshot, ShowsTheGridTheEntryPanelAndThePlot) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("ornel-shot-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    SetDecimalSeparator(',');

    test::TScriptedPrompts prompts;
    TAppState state;
    state.PresetsFileName = (dir / "Presets.pr").string();
    TPlotSettings settings = DefaultPlotSettings();
    settings.WriteX = settings.WriteY = true;
    SavePresets(settings, state.PresetsFileName);

    TMainWindow form(state, prompts);
    form.resize(760, 560);
    ASSERT_TRUE(test::ShownMainWindow(form, state));

    // Points on y = 1 + 0,5x - 0,1x^2 with a little noise, entered through the panel.
    const double noise[] = {0.3, -0.2, 0.1, -0.4, 0.2, 0.0, -0.1, 0.3, -0.3, 0.1};
    for (int p = 1; p <= 10; ++p) {
        const double x = state.Table().GetX(p) + 6;
        form.DataGridSelectCell(p, 1);
        form.editX->setText(QString::fromStdString(FormatNumber(x)));
        state.XEdited = true;
        form.editY->setText(
            QString::fromStdString(FormatNumber(1 + 0.5 * x - 0.1 * x * x + noise[p - 1])));
        form.bEnter->click();
    }
    // A second series on a falling line, entered the same way.
    form.findChild<QAction*>("AddSeries")->trigger();
    state.SeriesDisplay[1].Marker = 1;         // squares
    state.SeriesDisplay[1].Color = 0x00008000; // green
    for (int p = 1; p <= 10; ++p) {
        form.DataGridSelectCell(p, 2);
        const double x = state.Table().GetX(p);
        form.editY->setText(QString::fromStdString(FormatNumber(-4 - 0.6 * x + noise[10 - p])));
        form.bEnter->click();
    }

    // A parabola through series 1 and a straight line through series 2.
    const auto fitOf = [&](int series, std::vector<std::string> basis, TColor color) {
        const int k = state.AddApproximation();
        TFunctionRecord& fit = state.Approximations[static_cast<std::size_t>(k)];
        SetBasis(fit, basis);
        fit.Color = color;
        fit.LineWidth = 2;
        fit.ShowCurve = true;
        state.BindApproximation(k, series);
        state.FitApproximation(k);
        return k;
    };
    const int parabola = fitOf(1, {"1", "x", "x pwr 2"}, 0x00C00000); // dark blue
    const int line = fitOf(2, {"1", "x"}, 0x000080C0);                // orange
    ASSERT_FALSE(state.Approximations[static_cast<std::size_t>(parabola)].Failed);
    ASSERT_FALSE(state.Approximations[static_cast<std::size_t>(line)].Failed);
    form.DataGridSelectCell(4, 1);
    state.RedrawPlot();
    QTest::qWait(300);

    const QImage shot = form.screen()->grabWindow(form.winId()).toImage();
    if (const char* out = std::getenv("ORNEL_SCREENSHOT"))
        shot.save(QString::fromLocal8Bit(out));

    // The plot panel on screen is the field's canvas, pixel for pixel.
    const QPoint origin = form.fld->mapTo(&form, QPoint(0, 0));
    const QSize panel = form.PlotPanelSize();
    int differing = 0;
    for (int y = 0; y < panel.height(); y += 7)
        for (int x = 0; x < panel.width(); x += 7)
            differing += (shot.pixel(origin + QPoint(x, y)) & 0xFFFFFF) !=
                         (form.Field().Canvas().PixelAt(x, y) & 0xFFFFFF);
    EXPECT_EQ(differing, 0);
    // The curve and the red markers are on screen.
    int parabolaPixels = 0, linePixels = 0, red = 0, green = 0;
    for (int y = 0; y < panel.height(); ++y)
        for (int x = 0; x < panel.width(); ++x) {
            const QRgb c = shot.pixel(origin + QPoint(x, y)) & 0xFFFFFF;
            parabolaPixels += c == 0x0000C0;
            linePixels += c == 0xC08000;
            red += c == 0xFF0000;
            green += c == 0x008000;
        }
    EXPECT_GT(parabolaPixels, 100);
    EXPECT_GT(linePixels, 100);
    EXPECT_GT(red, 10 * 20);
    EXPECT_GT(green, 10 * 20);
    // The grid shows the entered values and the current cell's value stands in the Y field.
    EXPECT_EQ(form.GridModel().data(form.GridModel().CellIndex(6, 1)).toString(),
              QString::fromStdString(FormatNumber(state.Table().GetValue(6, 1))));
    EXPECT_EQ(form.editY->text(),
              QString::fromStdString(FormatNumber(state.Table().GetValue(4, 1))));

    state.Modified = false;
    form.close();
    fs::remove_all(dir);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
