/*
 * Widget tests for TForm7, the import/export dialog, driven through the fake connector and
 * TFakeHost, with TScriptedPrompts catching messages and progress. Showing the dialog queues its
 * attach step (FormShow), which ShowAndSettle runs by pumping events. In that step the dialog
 * takes a running application, or else asks the connector to start one. The tests check the
 * captions and window flags, how attaching restores and releases the application, the start
 * progress and giving up, the cursor on failure, when options are committed, and what each button
 * reports.
 */
#include "exchange/Form7.h"

#include "tests/exchange/FakeSpreadsheet.h"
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

// GetActive stands for an already running application and CreateNew for starting one. creates
// counts how often a start was tried.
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
    // When startTicks is 0 the start fails at once. Otherwise KeepWaiting, inherited from the
    // connector, is asked once per tick, and the first refusal abandons the start and marks it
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

class Form7Test : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ornel::test::TestApplication(); }

    // show only queues the attach step, and processEvents runs it, so every check after this sees
    // the dialog fully attached or already closed again.
    void ShowAndSettle() {
        form.show();
        QApplication::processEvents();
    }

    // Sends a synthetic focus-out straight to the widget, since options are committed on
    // focus-out. No real focus change, and no window that is visible, is needed.
    static void LoseFocus(QWidget* w) {
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(w, &out);
    }

    TFakeHost host;
    TFakeConnector connector;
    TScriptedPrompts messages;
    TForm7 form{host, connector, messages};
};

TEST_F(Form7Test, LooksAsSpecified) {
    EXPECT_EQ(form.windowTitle(), "Импорт и экспорт Excel");
    EXPECT_EQ(form.size(), QSize(185, 241));
    // Equal minimum and maximum sizes mean the user cannot resize the dialog.
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    EXPECT_FALSE(form.isModal());
    EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(form.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(form.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(form.GroupBox1->title(), "&Опции");
    EXPECT_EQ(form.CheckBox1->text(), "&Перезаписывать");
    EXPECT_EQ(form.Label1->text(), "Записывать/читать ряды");
    EXPECT_EQ(form.RadioButton1->text(), "По &строкам Excel");
    EXPECT_EQ(form.RadioButton2->text(), "По с&толбцам Excel");
    EXPECT_EQ(form.CheckBox2->text(), "И&мпорт/экспорт ряда X");
    EXPECT_EQ(form.Button1->text(), "&Импорт");
    EXPECT_EQ(form.Button2->text(), "&Экспорт");
    EXPECT_EQ(form.Button3->text(), "&Закрыть");
    EXPECT_TRUE(form.RadioButton1->isChecked());
    EXPECT_FALSE(form.CheckBox1->isChecked());
    EXPECT_FALSE(form.CheckBox2->isChecked());
}

TEST_F(Form7Test, ShowingRestoresTheSpreadsheetAndClosingLetsItGo) {
    connector.app->windowState = xlMinimized;
    ShowAndSettle();
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(form.Application(), connector.app);
    EXPECT_TRUE(connector.app->visible);
    EXPECT_EQ(connector.app->windowState, xlNormal);
    EXPECT_TRUE(connector.app->screenUpdating);
    form.Button3->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.Application(), nullptr);
}

TEST_F(Form7Test, WithoutASpreadsheetTheDialogSaysSoAndCloses) {
    connector.running = false;
    ShowAndSettle();
    // With nothing running, GetActive returns null. Exactly one start is then tried, and it throws
    // because startTicks is 0.
    EXPECT_EQ(connector.creates, 1);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0], "Excel не установлен на компьютере");
    EXPECT_FALSE(form.isVisible());
}

TEST_F(Form7Test, AStartingSpreadsheetShowsProgressAndCanBeGivenUp) {
    connector.running = false;
    connector.startTicks = 5;
    ShowAndSettle();
    // Five ticks give five progress texts, one per wait, and the progress is hidden again once the
    // start succeeds.
    EXPECT_EQ(messages.progressTexts.size(), 5u);
    EXPECT_FALSE(messages.progressShown);
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_TRUE(form.isVisible());
    EXPECT_NE(form.Application(), nullptr);
    form.close();

    // Giving up at the third wait stops the start; the dialog closes without a message.
    messages.progressTexts.clear();
    // With giveUpAfter set to 2, two waits pass and the third is refused, which gives three
    // progress texts before CreateNew returns null.
    messages.giveUpAfter = 2;
    ShowAndSettle();
    EXPECT_EQ(messages.progressTexts.size(), 3u);
    EXPECT_TRUE(connector.stopped);
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(messages.progressShown);
    // Each of the two shows turns the busy cursor on once and off once, both when the start
    // succeeds and when it is given up.
    EXPECT_EQ(host.cursor, (std::vector<bool>{true, false, true, false}));
}

TEST_F(Form7Test, AnUnexpectedFailureWhileAttachingRestoresTheCursor) {
    connector.crash = true;
    form.show(); // FormShow is queued; run it by hand to see the exception
    // Calling FormShow directly lets the exception reach the test instead of the event loop. The
    // cursor must still have been set back to normal.
    EXPECT_THROW(form.FormShow(), std::runtime_error);
    EXPECT_EQ(host.cursor, (std::vector<bool>{true, false}));
    // crash is cleared before events are pumped, so the FormShow that show queued runs without
    // throwing.
    connector.crash = false;
    QApplication::processEvents();
}

TEST_F(Form7Test, OptionsAreTakenWhenTheirControlLosesFocus) {
    form.CheckBox1->setChecked(true);
    form.RadioButton2->setChecked(true);
    form.CheckBox2->setChecked(true);
    // Checking a box or a radio button does not change Options by itself. Only focus-out takes the
    // value.
    EXPECT_FALSE(form.Options().Overwrite);
    EXPECT_TRUE(form.Options().ByRows);
    EXPECT_FALSE(form.Options().XValues);
    LoseFocus(form.CheckBox1);
    // The first radio button losing focus still commits the layout from whichever button is
    // checked, so ByRows becomes false. CheckBox2 has not lost focus yet, so XValues stays false.
    LoseFocus(form.RadioButton1);
    EXPECT_TRUE(form.Options().Overwrite);
    EXPECT_FALSE(form.Options().ByRows);
    EXPECT_FALSE(form.Options().XValues);
    LoseFocus(form.CheckBox2);
    EXPECT_TRUE(form.Options().XValues);
}

TEST_F(Form7Test, ButtonsTransferAndReport) {
    ShowAndSettle();
    // The cell is filled after attaching, because import reads the sheet when the button is
    // clicked. With the default active cell (1,1) and point and series 1, it lands in table cell
    // (1,1).
    connector.app->sheet->Put(1, 1, TAutoValue::Num(4));
    form.Button1->click();
    EXPECT_EQ(host.table.GetValue(1, 1), 4.0);
    form.Button2->click();
    EXPECT_TRUE(messages.messages.empty());

    // Without an active sheet, import and export each report the same selection message. An active
    // cell that throws makes import report the general error message instead.
    connector.app->noSheet = true;
    form.Button1->click();
    form.Button2->click();
    connector.app->noSheet = false;
    connector.app->refuseActiveCell = true;
    form.Button1->click();
    const std::vector<QString> expected{"Необходимо выбрать лист и начальную ячейку в Excel",
                                        "Необходимо выбрать лист и начальную ячейку в Excel",
                                        "Произошла ошибка при работе с Excel"};
    EXPECT_EQ(messages.messages, expected);
}

} // namespace
} // namespace ornel::test
