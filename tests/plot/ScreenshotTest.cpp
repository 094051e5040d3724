// The plot field shown in a real window on an X server (run under tests/support/with-xvfb.sh):
// what reaches the screen is the canvas, pixel for pixel, with the same system colours as a
// headless rendering whatever the widgets' palette.

#include "plot/GraphFieldView.h"
#include "plot/PlotRender.h"
#include "plot/SystemColors.h"
#include "settings/PlotSettings.h"
#include "tests/support/ShownWindow.h"

#include <QApplication>
#include <QScreen>
#include <QtTest/QTest>
#include <gtest/gtest.h>

using namespace ornel;

namespace {

TEST(ScreenshotTest, WindowShowsTheRenderedField) {
    // A desktop theme of its own does not reach the plot.
    QPalette themed = QApplication::palette();
    themed.setColor(QPalette::Button, QColor(0x30, 0x30, 0x30));
    QApplication::setPalette(themed);
    TGraphField2D field;
    TGraphFieldView view(field);
    TPlotSettings settings = DefaultPlotSettings();
    TPlotScene scene;
    scene.PlotSettings = &settings;
    RedrawPlot(field, scene, 1200, 900);
    view.move(0, 0);
    ASSERT_TRUE(test::Shown(view));
    QTest::qWait(200);
    const QImage shot = view.screen()->grabWindow(view.winId()).toImage();
    ASSERT_GE(shot.width(), 1200);
    ASSERT_GE(shot.height(), 900);

    const QRgb background = 0xFFF0F0F0; // the button face of the one colour table
    EXPECT_EQ(ResolveColor(clBtnFace), background);
    const QPoint probes[] = {{20, 20}, {600, 20}, {655, 20}, {20, 450}, {873, 654}, {1199, 899}};
    for (const QPoint& p : probes)
        EXPECT_EQ(shot.pixel(p) & 0xFFFFFF, field.Canvas().PixelAt(p.x(), p.y()) & 0xFFFFFF)
            << p.x() << "," << p.y();
    EXPECT_EQ(shot.pixel(20, 20) & 0xFFFFFF, background & 0xFFFFFF);
    EXPECT_EQ(shot.pixel(600, 20) & 0xFFFFFF, 0x808080u); // the y axis

    // A redraw with other colours reaches the screen through the field's change signal.
    settings.ColorBG = 0x00FF0000; // blue
    RedrawPlot(field, scene, 1200, 900);
    QTest::qWait(200);
    const QImage again = view.screen()->grabWindow(view.winId()).toImage();
    EXPECT_EQ(again.pixel(20, 20) & 0xFFFFFF, 0x0000FFu);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
