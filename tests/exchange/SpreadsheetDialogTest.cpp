/*
 * Widget tests for TSpreadsheetDialog, the import/export dialog, run against the fake connector,
 * TFakeHost and TScriptedPrompts. Showing the dialog queues its attach step (FormShow), and
 * ShowAndSettle pumps events so that step has run before the checks. The dialog either takes a
 * running application or asks the connector to start one, reporting progress on each wait. The
 * tests cover the captions, a fixed size and a layout where nothing is cut off, how the
 * application is restored on show and released on close, giving up a start, the cursor after an
 * unexpected exception, options committed on focus-out, and the messages each button produces.
 */
#include "exchange/SpreadsheetDialog.h"

#include "tests/exchange/FakeSpreadsheet.h"
#include "tests/support/Captions.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/TestApplication.h"

#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>
#include <stdexcept>

namespace ornel::test {
namespace {

// GetActive models an application that is already running, and CreateNew models starting a new
// one, counted in creates.
class TFakeConnector : public TAutoConnector {
public:
    std::shared_ptr<TMemoryApp> app = std::make_shared<TMemoryApp>();
    bool running = true;
    int creates = 0;
    bool crash = false; // GetActive throws something no automation step expects
    std::shared_ptr<TAutoApplication> GetActive() override {
        if (crash)
            throw std::runtime_error("unexpected");
        return running ? app : nullptr;
    }
    int startTicks = 0;   // > 0: a start that takes this many waits, then succeeds
    bool stopped = false; // the started application was stopped after the user gave up
    // startTicks 0 makes the start throw straight away. For any other value KeepWaiting, from the
    // base connector, is asked once per tick, and a false answer abandons the start and sets
    // stopped.
    std::shared_ptr<TAutoApplication> CreateNew() override {
        ++creates;
        if (startTicks == 0)
            throw TAutomationError("cannot start");
        for (int tick = 0; tick < startTicks; ++tick)
            if (!KeepWaiting()) {
                stopped = true;
                return nullptr;
            }
        return app;
    }
};

class SpreadsheetDialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ornel::test::TestApplication(); }

    // show queues the attach step, and processEvents runs it, so the checks that follow see the
    // attach already done, or the dialog already closed by it.
    void ShowAndSettle() {
        form.show();
        QApplication::processEvents();
    }

    // A synthetic focus-out is sent directly to the widget, so the options are committed without
    // any real change of keyboard focus.
    static void LoseFocus(QWidget* w) {
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(w, &out);
    }

    TFakeHost host;
    TFakeConnector connector;
    TScriptedPrompts messages;
    TSpreadsheetDialog form{host, connector, messages};
};

TEST_F(SpreadsheetDialogTest, LooksAsSpecified) {
    EXPECT_EQ(form.windowTitle(), "Импорт и экспорт LibreOffice Calc");
    // As wide as the captions need in the face the dialog has, at least 185 pixels.
    EXPECT_GE(form.width(), 185);
    EXPECT_EQ(form.height(), 241);
    // Minimum and maximum sizes are equal, so the dialog cannot be resized.
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    EXPECT_FALSE(form.isModal());
    EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(form.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(form.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(form.gbOptions->title(), "&Опции");
    EXPECT_EQ(form.cbOverwrite->text(), "&Перезаписывать");
    EXPECT_EQ(form.lSeriesLayout->text(), "Записывать/читать ряды");
    EXPECT_EQ(form.rbByRows->text(), "По &строкам листа");
    EXPECT_EQ(form.rbByColumns->text(), "По с&толбцам листа");
    EXPECT_EQ(form.cbIncludeX->text(), "И&мпорт/экспорт ряда X");
    EXPECT_EQ(form.bImport->text(), "&Импорт");
    EXPECT_EQ(form.bExport->text(), "&Экспорт");
    EXPECT_EQ(form.bClose->text(), "&Закрыть");
    EXPECT_TRUE(form.rbByRows->isChecked());
    EXPECT_FALSE(form.cbOverwrite->isChecked());
    EXPECT_FALSE(form.cbIncludeX->isChecked());
    // Joining the clipped captions with "; " gives an empty string only when no caption is cut
    // off. Any failure then names the captions that are.
    EXPECT_EQ(ClippedCaptions(&form).join("; ").toStdString(), "");
    // Each direct child must lie wholly inside the dialog, and a failure prints the offending
    // widget's object name.
    for (const QWidget* w : form.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        EXPECT_TRUE(form.rect().contains(w->geometry())) << w->objectName().toStdString();
}

TEST_F(SpreadsheetDialogTest, ShowingRestoresTheSpreadsheetAndClosingLetsItGo) {
    connector.app->windowState = xlMinimized;
    ShowAndSettle();
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(form.Application(), connector.app);
    EXPECT_TRUE(connector.app->visible);
    EXPECT_EQ(connector.app->windowState, xlNormal);
    EXPECT_TRUE(connector.app->screenUpdating);
    form.bClose->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.Application(), nullptr);
}

TEST_F(SpreadsheetDialogTest, WithoutASpreadsheetTheDialogSaysSoAndCloses) {
    connector.running = false;
    ShowAndSettle();
    // GetActive returns null, so a single start is tried, and it throws because startTicks is 0.
    // The dialog then shows one message and closes.
    EXPECT_EQ(connector.creates, 1);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0], "LibreOffice Calc не запущен и не установлен");
    EXPECT_FALSE(form.isVisible());
}

TEST_F(SpreadsheetDialogTest, AStartingSpreadsheetShowsProgressAndCanBeGivenUp) {
    connector.running = false;
    connector.startTicks = 5;
    ShowAndSettle();
    // One progress text for each of the five waits, with the progress hidden again after the start
    // succeeds.
    EXPECT_EQ(messages.progressTexts.size(), 5u);
    EXPECT_FALSE(messages.progressShown);
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_TRUE(form.isVisible());
    EXPECT_NE(form.Application(), nullptr);
    form.close();

    // Giving up at the third wait stops the start; the dialog closes without a message.
    messages.progressTexts.clear();
    // The third wait is refused, after two that pass, so three progress texts appear and CreateNew
    // returns null.
    messages.giveUpAfter = 2;
    ShowAndSettle();
    EXPECT_EQ(messages.progressTexts.size(), 3u);
    EXPECT_TRUE(connector.stopped);
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(messages.progressShown);
    // Two shows, each with one busy spell that was ended, whether the start succeeded or was given
    // up.
    EXPECT_EQ(host.cursor, (std::vector<bool>{true, false, true, false}));
}

TEST_F(SpreadsheetDialogTest, AnUnexpectedFailureWhileAttachingRestoresTheCursor) {
    connector.crash = true;
    form.show(); // FormShow is queued; run it by hand to see the exception
    // A direct call lets the runtime_error reach the test rather than the event loop. The busy
    // cursor must already be off again.
    EXPECT_THROW(form.FormShow(), std::runtime_error);
    EXPECT_EQ(host.cursor, (std::vector<bool>{true, false}));
    // Clearing crash first means the FormShow still queued by show runs cleanly when events are
    // pumped.
    connector.crash = false;
    QApplication::processEvents();
}

TEST_F(SpreadsheetDialogTest, OptionsAreTakenWhenTheirControlLosesFocus) {
    form.cbOverwrite->setChecked(true);
    form.rbByColumns->setChecked(true);
    form.cbIncludeX->setChecked(true);
    // Until focus-out, Options keeps its defaults: overwrite off, layout by rows, no X values.
    EXPECT_FALSE(form.Options().Overwrite);
    EXPECT_TRUE(form.Options().ByRows);
    EXPECT_FALSE(form.Options().XValues);
    LoseFocus(form.cbOverwrite);
    // Focus-out on rbByRows commits the layout from the button that is checked, rbByColumns, so
    // ByRows turns false. cbIncludeX has not lost focus yet.
    LoseFocus(form.rbByRows);
    EXPECT_TRUE(form.Options().Overwrite);
    EXPECT_FALSE(form.Options().ByRows);
    EXPECT_FALSE(form.Options().XValues);
    LoseFocus(form.cbIncludeX);
    EXPECT_TRUE(form.Options().XValues);
}

TEST_F(SpreadsheetDialogTest, ButtonsTransferAndReport) {
    ShowAndSettle();
    // The cell is filled after attaching, since import reads at click time. It lands in table cell
    // (1,1) because the active cell and the selected point and series all default to 1.
    connector.app->sheet->Put(1, 1, TAutoValue::Num(4));
    form.bImport->click();
    EXPECT_EQ(host.table.GetValue(1, 1), 4.0);
    form.bExport->click();
    EXPECT_TRUE(messages.messages.empty());

    // With no active sheet, both buttons give the selection message. With an active cell that
    // throws, import gives the general error message.
    connector.app->noSheet = true;
    form.bImport->click();
    form.bExport->click();
    connector.app->noSheet = false;
    connector.app->refuseActiveCell = true;
    form.bImport->click();
    const std::vector<QString> expected{
        "Необходимо выбрать лист и начальную ячейку в LibreOffice Calc",
        "Необходимо выбрать лист и начальную ячейку в LibreOffice Calc",
        "Произошла ошибка при работе с LibreOffice Calc"};
    EXPECT_EQ(messages.messages, expected);
}

} // namespace
} // namespace ornel::test
