// The plot as the place to look at the data: fitting the view, the wheel, drags, the
// rectangle, stepping back, the strip's read-out and hint, tool tips, and when the window
// reaches the presets file.

#include "app/window/MainWindow.h"

#include "app/dialogs/ScalesDialog.h"
#include "formula/NumberText.h"
#include "plot/GraphFieldView.h"
#include "tests/support/PresetsFolder.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/ShownWindow.h"
#include "tests/support/TestApplication.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace ornel {
namespace {

namespace fs = std::filesystem;

class PlotView : public ::testing::Test {
protected:
    void SetUp() override {
        ornel::test::TestApplication();
        SetDecimalSeparator(',');
        dir = test::PresetsFolder(state, "plotview");
        form = std::make_unique<TMainWindow>(state, prompts);
        form->resize(900, 700);
        ASSERT_TRUE(test::ShownMainWindow(*form, state));
    }
    void TearDown() override {
        state.Modified = false;
        form.reset();
        fs::remove_all(dir);
        SetDecimalSeparator('.');
    }

    // Far outside the default window: x from 1.5e5 to 3e6, y from 0.1 to 3.
    void FarData() {
        TQuorTable t;
        t.SetSeriesCount(1);
        t.SetPointCount(40);
        for (int j = 1; j <= 40; ++j) {
            t.SetX(j, 1.5e5 + (3e6 - 1.5e5) * (j - 1) / 39);
            t.AddValue(j, 1, 0.1 + 2.9 * (j - 1) / 39);
        }
        state.AdoptTable(t);
        state.RedrawPlot();
    }
    TGraphFieldView* Fld() { return form->fld; }
    TView View() const { return ViewOf(state.PlotSettings); }
    TPlotSettings FileSettings() {
        TPlotSettings s;
        EXPECT_TRUE(ReadPresets(s, state.PresetsFileName));
        return s;
    }
    // The pixel of fld where the world point (x, y) is drawn.
    QPoint PixelOf(double x, double y) {
        return QPoint(form->Field().PixelX(x), form->Field().PixelY(y));
    }
    void Wheel(QPoint at, int delta, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QWheelEvent e(at, Fld()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, mods,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(Fld(), &e);
    }
    void Mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QMouseEvent e(type, at, Fld()->mapToGlobal(at), button, buttons, mods);
        QApplication::sendEvent(Fld(), &e);
    }
    // A drag with moves one pixel step apart, the button held.
    void Drag(QPoint from, QPoint to, Qt::MouseButton button, int moves,
              Qt::KeyboardModifiers mods = Qt::NoModifier) {
        Mouse(QEvent::MouseButtonPress, from, button, button, mods);
        for (int i = 1; i <= moves; ++i)
            Mouse(QEvent::MouseMove, from + (to - from) * i / moves, Qt::NoButton, button, mods);
        Mouse(QEvent::MouseButtonRelease, to, button, Qt::NoButton, mods);
    }
    void Settle() {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }
    QAction* Action(const char* name) { return form->findChild<QAction*>(name); }

    fs::path dir;
    test::TScriptedPrompts prompts;
    TAppState state;
    std::unique_ptr<TMainWindow> form;
};

TEST_F(PlotView, FitShowsFarDataAndTheHintNamesTheKeyUntilThen) {
    FarData();
    EXPECT_TRUE(form->statusHint->text().contains("Ctrl+0"))
        << form->statusHint->text().toStdString();
    EXPECT_EQ(View(), ViewOf(DefaultPlotSettings()));

    QTest::keyClick(form.get(), Qt::Key_0, Qt::ControlModifier);
    TView expected = ViewOf(DefaultPlotSettings());
    ASSERT_TRUE(FitView(state.Scene(), expected));
    EXPECT_EQ(View(), expected);
    EXPECT_TRUE(form->statusHint->text().isEmpty());
    const QSize panel = form->PlotPanelSize();
    for (int j = 1; j <= 40; ++j) {
        const QPoint p = PixelOf(state.Table().GetX(j), state.Table().GetValue(j, 1));
        EXPECT_TRUE(p.x() >= 0 && p.x() < panel.width() && p.y() >= 0 && p.y() < panel.height())
            << j;
    }
    // The menu item and the context menu's one are the same command; back returns exactly.
    EXPECT_EQ(Action("FitView")->text(), "&Вписать данные");
    EXPECT_EQ(Action("FitView")->shortcut(), QKeySequence("Ctrl+0"));
    ASSERT_TRUE(form->plotMenu->actions().contains(Action("FitView")));
    ASSERT_TRUE(form->plotMenu->actions().contains(Action("BackPopup")));
    Action("BackPopup")->trigger();
    Settle();
    EXPECT_EQ(View(), ViewOf(DefaultPlotSettings()));
    // Nothing to fit: nothing changes.
    state.AdoptTable(TQuorTable());
    Action("FitView")->trigger();
    EXPECT_EQ(View(), ViewOf(DefaultPlotSettings()));
}

TEST_F(PlotView, TheWheelZoomsAboutThePointerAndOnlyTheDialogOrExitWritesIt) {
    const QPoint at(200, 150);
    const double x = WorldX(View(), at.x(), form->PlotPanelSize().width());
    const double y = WorldY(View(), at.y(), form->PlotPanelSize().height());
    const TView before = View();
    Wheel(at, 120);
    Settle();
    const TView after = View();
    EXPECT_NEAR((after.X2 - after.X1) * 1.25, before.X2 - before.X1, 1e-12);
    EXPECT_NEAR(WorldX(after, at.x(), form->PlotPanelSize().width()), x, 1e-12);
    EXPECT_NEAR(WorldY(after, at.y(), form->PlotPanelSize().height()), y, 1e-12);
    EXPECT_EQ(FileSettings().X1, -11); // not written by the wheel

    // Ctrl: along x only; Shift: along y only.
    Wheel(at, -120, Qt::ControlModifier);
    Settle();
    EXPECT_EQ(View().Y1, after.Y1);
    EXPECT_NE(View().X1, after.X1);
    const TView xOnly = View();
    Wheel(at, 120, Qt::ShiftModifier);
    Settle();
    EXPECT_EQ(View().X1, xOnly.X1);
    EXPECT_NE(View().Y1, xOnly.Y1);

    // Backspace on the plot steps back through the wheel steps exactly.
    Fld()->setFocus();
    QTest::keyClick(Fld(), Qt::Key_Backspace);
    Settle();
    EXPECT_EQ(View(), xOnly);
    QTest::keyClick(Fld(), Qt::Key_Backspace);
    QTest::keyClick(Fld(), Qt::Key_Backspace);
    Settle();
    EXPECT_EQ(View(), before);

    // The scales dialog shows the zoomed window and its OK writes it.
    Wheel(at, 240);
    Settle();
    const TView zoomed = View();
    QTimer::singleShot(0, form->scalesDialog, [this] { form->scalesDialog->accept(); });
    Action("Scales")->trigger();
    EXPECT_EQ(form->scalesDialog->eX1->text().toStdString(), FormatNumber(zoomed.X1));
    const TPlotSettings written = FileSettings();
    EXPECT_EQ(written.X1, *ParseNumber(FormatNumber(zoomed.X1)));
    EXPECT_NEAR(written.X2, zoomed.X2, 1e-12);

    // And the exit writes a window changed after that.
    Wheel(at, 120);
    Settle();
    const TView last = View();
    form->close();
    EXPECT_EQ(FileSettings().X1, last.X1);
    EXPECT_EQ(FileSettings().StepX2, last.StepX2);
    EXPECT_FALSE(FileSettings().WriteX);
}

// The wheel or a drag over the plot gives it the keys: Backspace steps back at once, with
// no click first.
TEST_F(PlotView, TheWheelOrADragGivesThePlotTheBackKey) {
    const QPoint at(200, 150);
    for (const bool wheel : {true, false}) {
        SCOPED_TRACE(wheel ? "wheel" : "drag");
        form->DataGrid->setFocus();
        const TView before = View();
        if (wheel)
            Wheel(at, 120);
        else
            Drag(at, at + QPoint(30, 20), Qt::LeftButton, 5);
        Settle();
        ASSERT_NE(View(), before);
        ASSERT_TRUE(Fld()->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
        Settle();
        EXPECT_EQ(View(), before);
    }
}

TEST_F(PlotView, DraggingPansWithCoalescedRepaints) {
    Settle();
    const TView before = View();
    const double perPixel = (before.X2 - before.X1) / form->PlotPanelSize().width();
    const int redraws = form->Redraws;
    Drag(QPoint(100, 100), QPoint(200, 150), Qt::LeftButton, 100);
    const int during = form->Redraws - redraws;
    Settle();
    EXPECT_LE(during, 1);                  // nothing repaints while the moves pour in
    EXPECT_LE(form->Redraws - redraws, 2); // and one repaint follows them
    EXPECT_NEAR(View().X1, before.X1 - 100 * perPixel, 1e-9);
    EXPECT_NEAR(View().Y2,
                before.Y2 + 50 * (before.Y2 - before.Y1) / form->PlotPanelSize().height(), 1e-9);
    EXPECT_EQ(View().StepX2, before.StepX2);
    QTest::keyClick(Fld(), Qt::Key_Backspace);
    Settle();
    EXPECT_EQ(View(), before); // one step back undoes the whole drag
}

TEST_F(PlotView, ARectangleZoomsInAndARightClickOpensTheMenu) {
    const QSize panel = form->PlotPanelSize();
    const TView before = View();
    const QPoint a(50, 60), b(250, 160);
    Drag(a, b, Qt::RightButton, 10);
    Settle();
    const TView expected = ZoomToRect(
        before, WorldX(before, a.x(), panel.width()), WorldY(before, a.y(), panel.height()),
        WorldX(before, b.x(), panel.width()), WorldY(before, b.y(), panel.height()));
    EXPECT_EQ(View(), expected);
    EXPECT_FALSE(form->plotMenu->isVisible());
    // Shift with the left button draws the rectangle too.
    Drag(a, b, Qt::LeftButton, 10, Qt::ShiftModifier);
    Settle();
    EXPECT_NE(View(), expected);

    // A right click without a drag: the plot's context menu, the window unchanged.
    const TView now = View();
    Mouse(QEvent::MouseButtonPress, a, Qt::RightButton, Qt::RightButton);
    Mouse(QEvent::MouseButtonRelease, a, Qt::RightButton, Qt::NoButton);
    EXPECT_TRUE(form->plotMenu->isVisible());
    form->plotMenu->close();
    EXPECT_EQ(View(), now);
}

TEST_F(PlotView, TheStripReadsTheCoordinatesAndTipsNamePointsAndCurves) {
    TQuorTable t;
    t.SetSeriesCount(1);
    t.SetPointCount(3);
    t.SetParamStart(1); // the series is "Y1"
    t.SetParamStep(1);
    t.SetParamMode(gmLinear);
    for (int j = 1; j <= 3; ++j) {
        t.SetX(j, j);
        t.AddValue(j, 1, 2.0 * j);
    }
    state.AdoptTable(t);
    const int k = state.AddApproximation();
    TFunctionRecord& r = state.Approximations[static_cast<std::size_t>(k)];
    SetBasis(r, {"x"});
    state.BindApproximation(k, 1);
    state.FitApproximation(k);
    state.RedrawPlot();

    // The world origin at 900 x 700 sits near the middle; 0.3 reads as 0,3.
    const QPoint at(form->Field().PixelX(0.3), form->Field().PixelY(-4));
    Mouse(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
    const QString strip = form->statusCoords->text();
    EXPECT_TRUE(strip.startsWith("x = ")) << strip.toStdString();
    EXPECT_TRUE(strip.contains("   y = ")) << strip.toStdString();
    EXPECT_LE(strip.size(), 24) << strip.toStdString(); // no 0,30000000000000004
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(Fld(), &leave);
    EXPECT_TRUE(form->statusCoords->text().isEmpty());

    EXPECT_EQ(form->PlotToolTip(PixelOf(2, 4) + QPoint(2, -1)).toStdString(),
              "Y1, точка 2\nx = 2\ny = 4");
    const QString curve = form->PlotToolTip(PixelOf(-5, -10));
    EXPECT_TRUE(curve.startsWith("F0 (Y1)\nf(")) << curve.toStdString();
    EXPECT_EQ(form->PlotToolTip(PixelOf(-5, 8)), "");
}

// "ornel-cli render --fit-view" draws the picture Ctrl+0 shows, pixel for pixel.
TEST_F(PlotView, CtrlZeroShowsWhatTheCommandLineDrawsWithFitView) {
    TPlotSettings white = DefaultPlotSettings();
    white.ColorBG = 0x00FFFFFF; // no system colour to resolve
    const std::string presets = (dir / "white.pr").string();
    SavePresets(white, presets);
    state.PlotSettings = white;
    {
        std::ofstream csv(dir / "data.csv");
        csv << "x,y\n";
        for (int j = 0; j < 40; ++j)
            csv << 1.5e5 + 7.5e4 * j << "," << 0.1 + 0.07 * j << "\n";
    }
    ASSERT_TRUE(form->OpenTableFile(QString::fromStdString((dir / "data.csv").string()), false));
    QTest::keyClick(form.get(), Qt::Key_0, Qt::ControlModifier);
    const QSize panel = form->PlotPanelSize();
    ASSERT_LE(panel.width(), kFieldWidth);
    const QImage shown = form->Field().Canvas().Image().copy(0, 0, panel.width(), panel.height());

    const std::string command =
        "cd '" + dir.string() +
        "' && '" ORNEL_CLI_PATH "' render data.csv --out cli.png --presets white.pr --fit-view "
        "--size " +
        std::to_string(panel.width()) + "x" + std::to_string(panel.height());
    ASSERT_EQ(std::system(command.c_str()), 0);
    const QImage drawn(QString::fromStdString((dir / "cli.png").string()));
    ASSERT_EQ(drawn.size(), panel);
    EXPECT_TRUE(drawn.convertToFormat(QImage::Format_RGB32) == shown);
}

TEST_F(PlotView, TheSurfaceFollowsALargerPanelAndKeepsItsSizeBelow) {
    EXPECT_EQ(form->Field().Width(), kFieldWidth);
    EXPECT_EQ(form->Field().Height(), kFieldHeight);
    form->resize(1500, 1200);
    Settle();
    const QSize panel = form->PlotPanelSize();
    ASSERT_GT(panel.width(), kFieldWidth);
    EXPECT_EQ(form->Field().Width(), panel.width());
    EXPECT_EQ(Fld()->size(), QSize(panel.width(), std::max(panel.height(), kFieldHeight)));
    // The right edge of the window (x = 11) is on the surface now.
    EXPECT_EQ(form->Field().PixelX(11), panel.width());
    EXPECT_EQ(form->Field().Canvas().PixelAt(form->Field().PixelX(10), 5) & 0xFFFFFF, 0x808080u);
}

} // namespace
} // namespace ornel
