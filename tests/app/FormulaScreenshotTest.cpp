// The formula fields as they reach the screen of an X server (run under xvfb-run): marked
// fields with their tooltips in the approximation dialog and in fill X, long numbers whole,
// and the message of a fit that fails. With ORNEL_SCREENSHOT_DIR set, the pictures are also
// written there for a person to look at.

#include "app/dialogs/ApproximationDialog.h"
#include "app/dialogs/FillXDialog.h"
#include "app/dialogs/FormulaFeedback.h"

#include "app/dialogs/ApproximationList.h"
#include "app/state/AppState.h"
#include "formula/NumberText.h"
#include "prompts/Prompts.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/ShownWindow.h"
#include "tests/support/StateRecorder.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolTip>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace ornel;

namespace {

void Keep(const QImage& shot, const char* name) {
    if (const char* dir = std::getenv("ORNEL_SCREENSHOT_DIR"))
        shot.save(QString::fromLocal8Bit(dir) + "/" + name);
}

// What the screen shows around a window, with room below and to the right for a tooltip.
QImage ScreenAround(QWidget& window, int extraWidth, int extraHeight) {
    QScreen* screen = window.screen();
    const QRect frame = window.frameGeometry();
    return screen
        ->grabWindow(0, frame.x(), frame.y(), frame.width() + extraWidth,
                     frame.height() + extraHeight)
        .toImage();
}

// Red pixels of the underline on screen, under the characters [first, last) of field, in a
// picture taken at origin (global).
int RedUnder(QLineEdit* field, const QImage& shot, QPoint origin, int first, int last) {
    const auto x = [field](int i) {
        const int cursor = field->cursorPosition();
        field->setCursorPosition(i);
        field->repaint();
        const int at = field->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
        field->setCursorPosition(cursor);
        return at;
    };
    const QPoint topLeft = field->mapToGlobal(QPoint(0, 0)) - origin;
    int red = 0;
    for (int y = field->height() / 2; y < field->height(); ++y)
        for (int px = x(first); px < x(last); ++px) {
            const QColor c = shot.pixelColor(topLeft + QPoint(px, y));
            red += c.red() > 180 && c.green() < 110 && c.blue() < 110;
        }
    return red;
}

// The pointer rests on the field until its tooltip comes up; then the picture is taken.
QImage HoverAndShoot(QWidget& window, QLineEdit* field) {
    QCursor::setPos(field->mapToGlobal(QPoint(field->width() / 3, field->height() / 2)));
    EXPECT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }, 5000));
    QTest::qWait(300);
    return ScreenAround(window, 420, 80);
}

class FormulaScreenshot : public ::testing::Test {
protected:
    void SetUp() override {
        SetDecimalSeparator(',');
        state.PlotSettings = DefaultPlotSettings();
        recorder.onApproximationsChanged = [this] { approximations.Refresh(); };
        state.SetListener(&recorder);
        // Seven points on y = 1 + 2x + 3x²: the fit is exact, its error a rounding residue.
        for (int p = 1; p <= 7; ++p) {
            const double x = p - 4;
            state.Table().SetX(p, x);
            state.Table().AddValue(p, 1, 1 + 2 * x + 3 * x * x);
        }
    }
    void TearDown() override {
        state.SetListener(nullptr);
        SetDecimalSeparator('.');
    }

    test::TStateRecorder recorder;
    TAppState state;
    test::TScriptedPrompts prompts;
    TApproximationListModel approximations{state.Approximations};
};

TEST_F(FormulaScreenshot, TheApproximationDialogMarksItsFormulasAndShowsNumbersWhole) {
    TApproximationDialog form(state, prompts, approximations);
    state.CurrentSeries = 1;
    const int k = state.NewApproximation();
    TFunctionRecord& r = state.Approximations[static_cast<std::size_t>(k)];
    SetBasis(r, {"1", "x", "x pwr 2", "Sin x", "2x", "(x+1", "x*"});
    r.FuncCount = 3;
    form.cbFunctions->setCurrentIndex(k);
    ASSERT_TRUE(test::Shown(form));
    form.bCompute->click();
    ASSERT_FALSE(r.Failed);
    QTest::qWait(200);

    QLineEdit* sin = form.Formulas[3];
    EXPECT_EQ(sin->palette().color(QPalette::Base), TFormulaFeedback::kTint);
    EXPECT_TRUE(sin->toolTip().contains("неизвестное слово «Sin» (функции пишутся строчными: sin)"))
        << sin->toolTip().toStdString();
    EXPECT_TRUE(
        form.Formulas[4]->toolTip().contains("\"2x\" читается как 2: умножение пишется 2*x"))
        << form.Formulas[4]->toolTip().toStdString();
    for (int i : {5, 6})
        EXPECT_EQ(form.Formulas[static_cast<std::size_t>(i)]->palette().color(QPalette::Base),
                  TFormulaFeedback::kTint)
            << i;
    for (int i : {0, 1, 2})
        EXPECT_NE(form.Formulas[static_cast<std::size_t>(i)]->palette().color(QPalette::Base),
                  TFormulaFeedback::kTint)
            << i;

    const QImage shot = HoverAndShoot(form, sin);
    Keep(shot, "approximation-dialog.png");
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), sin->toolTip());
    const QPoint origin = form.frameGeometry().topLeft();
    EXPECT_GT(RedUnder(sin, shot, origin, 0, 3), 4);
    EXPECT_EQ(RedUnder(sin, shot, origin, 4, 5), 0);
    EXPECT_GT(RedUnder(form.Formulas[4], shot, origin, 0, 2), 4);
    QToolTip::hideText();
    form.close();
}

TEST_F(FormulaScreenshot, FillXMarksItsFormula) {
    TFillXDialog form(state);
    ASSERT_TRUE(test::Shown(form));
    form.eFormula->setFocus();
    form.eFormula->selectAll();
    QTest::keyClicks(form.eFormula, "2x + Sin n");
    QTest::qWait(200);
    EXPECT_EQ(form.eFormula->palette().color(QPalette::Base), TFormulaFeedback::kTint);
    const QImage shot = HoverAndShoot(form, form.eFormula);
    Keep(shot, "fill-x.png");
    EXPECT_TRUE(QToolTip::isVisible());
    const QPoint origin = form.frameGeometry().topLeft();
    EXPECT_GT(RedUnder(form.eFormula, shot, origin, 0, 2), 4);
    EXPECT_GT(RedUnder(form.eFormula, shot, origin, 5, 8), 4);
    QToolTip::hideText();
    form.close();
}

TEST_F(FormulaScreenshot, AFailedFitSaysWhichFunctionFailsAndWhere) {
    TApproximationDialog form(state, prompts, approximations);
    state.CurrentSeries = 1;
    const int k = state.NewApproximation();
    TFunctionRecord& r = state.Approximations[static_cast<std::size_t>(k)];
    SetBasis(r, {"1", "x", "x ^ 2"});
    form.cbFunctions->setCurrentIndex(k);
    ASSERT_TRUE(test::Shown(form));
    form.bCompute->click();
    ASSERT_TRUE(r.Failed);
    ASSERT_EQ(prompts.messages.size(), 1u);
    const QString text = prompts.messages.front();
    EXPECT_TRUE(text.contains("f2 = x ^ 2 не определена при x = −3")) << text.toStdString();

    // The same text in the desktop's own message box, on screen.
    QImage shot;
    QTimer::singleShot(500, [&] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            shot = ScreenAround(*box, 0, 0);
            box->close();
        }
    });
    SystemPrompts().Message(&form, text);
    ASSERT_FALSE(shot.isNull());
    Keep(shot, "failed-fit.png");
    form.close();
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
