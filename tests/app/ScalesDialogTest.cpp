// The scales and properties dialog, the start-up and the scales command, driven through the
// dialog's controls with a presets file in a temporary directory.

#include "app/dialogs/ScalesDialog.h"

#include "app/dialogs/ApproximationList.h"
#include "app/dialogs/ScalesCommand.h"
#include "app/state/AppState.h"
#include "formula/NumberText.h"
#include "plot/SystemColors.h"
#include "table/FileError.h"
#include "tests/support/Captions.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/TestApplication.h"

#include "tests/support/StateRecorder.h"
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

namespace ornel::test {
namespace {

// Reads the whole file as raw bytes so a presets file can be compared with Packed byte for byte. A
// file that cannot be opened yields an empty vector.
std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Builds the bytes a presets file should hold for these settings, packed into a buffer of
// kPresetsSize. The start-up test expects that file to be 176 bytes long.
std::vector<std::uint8_t> Packed(const TPlotSettings& settings) {
    std::uint8_t bytes[kPresetsSize];
    PackPlotSettings(settings, bytes);
    return {bytes, bytes + kPresetsSize};
}

// Sends a synthetic focus-out straight to the widget without moving the real focus. Controls that
// take their value only when they are left, such as the show-points box and the line-width box,
// commit at this call.
void LoseFocus(QWidget* w) {
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(w, &out);
}

// Ctrl+A selects the whole text first, so the typed text replaces it. With empty text nothing is
// typed, and the old text stays in place, selected.
void TypeInto(QWidget* w, const QString& text) {
    QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(w, text);
}

// Plays the user of the modal dialog: once the dialog is up and its event loop runs, looks
// at it and closes it the given way. Nothing happens after the test is over.
class TDialogUser : public QObject {
public:
    // Filters the dialog's own events so it can see the Show event. The dialog is held by
    // reference and must outlive this object.
    TDialogUser(TScalesDialog& form, std::function<void(TScalesDialog&)> close)
        : form_(form), close_(std::move(close)) {
        form_.installEventFilter(this);
    }
    // Removing the filter means a later showing of the same dialog, for example in the next round
    // of a loop with a new user, is not closed again by this one.
    ~TDialogUser() override { form_.removeEventFilter(this); }

    // Counts the showings. The start-up tests read it to tell whether LoadPresets opened the
    // dialog at all.
    int shown = 0;
    // Set inside the deferred call, so it tells whether the dialog was the active modal widget
    // while its own loop ran.
    bool modal = false;
    std::function<void(TScalesDialog&)> look; // sees the dialog as shown, before it closes

protected:
    // On Show, the work is deferred with a zero timer so that it runs from the dialog's running
    // event loop and not during the show itself. The timer has this as its context, so a call
    // still pending when this object is destroyed is dropped.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            ++shown;
            // The order is fixed: record modality, let look inspect the controls as shown, then
            // close in the given way.
            QTimer::singleShot(0, this, [this] {
                modal = QApplication::activeModalWidget() == &form_;
                if (look)
                    look(form_);
                close_(form_);
            });
        }
        // The event is never consumed, so the dialog handles its Show as usual.
        return false;
    }

private:
    TScalesDialog& form_;
    // The way this user ends the dialog: a click, a key or a close.
    std::function<void(TScalesDialog&)> close_;
};

// The usual closer, which ends the dialog through its default button.
void ClickOk(TScalesDialog& form) {
    form.bOK->click();
}

class ScalesDialogTest : public ::testing::Test {
protected:
    // The application object is created once for the whole suite.
    static void SetUpTestSuite() { ornel::test::TestApplication(); }

    // Each test gets its own temporary folder, and the presets file does not exist there until a
    // test or the code writes it.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        SetDecimalSeparator('.');
        // Every save and load in these tests goes to this path inside the temporary folder.
        state.PresetsFileName = dir.filePath("Presets.pr").toStdString();
        // The recorder counts redraws, which the tests use to check when the plot is asked to be
        // drawn again.
        state.SetListener(&recorder);
    }
    // The presets test switches to a comma, and the separator is global, so it is reset here for
    // the following tests.
    void TearDown() override { SetDecimalSeparator('.'); }

    bool PresetsExist() const { return std::filesystem::exists(state.PresetsFileName); }

    // Three series, the second selected in the main window, each with its own record.
    void ThreeSeries() {
        // The state starts with one series, so two more give the three that the list test expects.
        state.AddSeries();
        state.AddSeries();
        // Each record holds the marker, the colour, the visibility and a fourth value that is left
        // at -1 here.
        state.SeriesDisplay[0] = {1, 0x000000FF, true, -1};
        state.SeriesDisplay[1] = {3, 0x0000FF00, false, -1};
        state.SeriesDisplay[2] = {4, 0x00FF0000, true, -1};
        // Series are counted from 1, so series 2 appears as index 1 in the dialog's series list.
        state.CurrentSeries = 2;
    }

    void AddApproximation(TColor color, int lineWidth) {
        // The new record is reached by the index returned here. Refresh lets the list model, and
        // the combo box built on it, see the new row.
        const int k = state.AddApproximation();
        state.Approximations[static_cast<std::size_t>(k)].Color = color;
        state.Approximations[static_cast<std::size_t>(k)].LineWidth = lineWidth;
        approximations.Refresh();
    }

    // processEvents lets the dialog's handling of being shown run, which rebuilds the series list.
    void Show() {
        form.show();
        QApplication::processEvents();
    }

    QTemporaryDir dir;
    TAppState state;
    TScriptedPrompts prompts;
    // Declared after state because it refers to state.Approximations, and member order is
    // construction order.
    TApproximationListModel approximations{state.Approximations};
    // Built after both the state and the model that it takes, which is why it comes third.
    TScalesDialog form{state.ScalesRecords(), prompts, approximations};
    test::TStateRecorder recorder;
    // Bound to the recorder's counter, so it must be declared after the recorder.
    int& redraws = recorder.redraws;
};

TEST_F(ScalesDialogTest, LooksAsSpecified) {
    EXPECT_EQ(form.windowTitle(), "Шкалы и свойства");
    // Equal minimum and maximum sizes make the dialog fixed in size.
    EXPECT_EQ(form.size(), QSize(255, 340));
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    EXPECT_TRUE(form.isModal());
    ASSERT_EQ(form.pcPages->count(), 4);
    const QStringList pages{"&Сетка", "&Точки и графики", "&Координаты", "&Интерфейс"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(form.pcPages->tabText(i), pages[i]);
    // The dialog opens on the third page.
    EXPECT_EQ(form.pcPages->currentIndex(), 2);
    EXPECT_EQ(form.bOK->text(), "&ОК");
    EXPECT_TRUE(form.bOK->isDefault());
    EXPECT_TRUE(form.cbAutoScales->isEnabled());
    EXPECT_EQ(form.tbMarker->minimum(), 0);
    // The marker slider offers five markers, 0 to 4.
    EXPECT_EQ(form.tbMarker->maximum(), 4);

    // Every control the tests and the commands rely on is found by its name.
    for (const char* name :
         {"eStepX1",        "pColorX1",     "eStepX2",     "pColorX2",     "eStepY1",
          "pColorY1",       "eStepY2",      "pColorY2",    "pColorAxes",   "pColorBG",
          "cbPoints",       "tbMarker",     "pColorPoint", "cbShowPoints", "cbFunctions",
          "pColorFunction", "seLineWidth",  "eX1",         "eX2",          "cbWriteX",
          "bFontX",         "eY1",          "eY2",         "cbWriteY",     "bFontY",
          "cbAutoRebuild",  "cbAutoScales", "bOK"})
        EXPECT_NE(form.findChild<QWidget*>(name), nullptr) << name;
}

// Each page is made current in turn, because only the current page is laid out and drawn.
TEST_F(ScalesDialogTest, EveryCaptionIsShownWhole) {
    ThreeSeries();
    Show();
    for (int i = 0; i < form.pcPages->count(); ++i) {
        form.pcPages->setCurrentIndex(i);
        QApplication::processEvents();
        // A picture of each page is kept, and the clipped captions are joined so a failure names
        // them.
        KeepPicture(form, QStringLiteral("scales-%1").arg(i + 1));
        EXPECT_EQ(ClippedCaptions(&form).join("; ").toStdString(), "") << "page " << i + 1;
    }
}

// The caption of a colour panel stands out from whatever colour the panel shows.
TEST_F(ScalesDialogTest, ColourPanelCaptionsAreReadableOnEveryColour) {
    // Colours are stored with red in the low byte, so 0x00800000 is a dark blue and 0x0000FFFF
    // mixes red and green.
    const struct {
        const char* name;
        TColor color;
    } colours[] = {{"black", clBlack},        {"navy", 0x00800000},   {"grey", clGray},
                   {"silver", clSilver},      {"yellow", 0x0000FFFF}, {"white", 0x00FFFFFF},
                   {"button face", clBtnFace}};
    for (const auto& c : colours) {
        TColorPanel panel("Цвет", c.color);
        panel.resize(52, 21);
        const QImage image = panel.grab().toImage();
        // ResolveColor also turns system colours such as the button face into RGB, giving the fill
        // actually painted.
        const QColor fill = QColor::fromRgb(ResolveColor(c.color));
        // The caption's pixels are the ones far from the fill; some must be very far.
        int strong = 0;
        // A 3-pixel border is skipped so the panel's frame is not counted as caption.
        for (int y = 3; y < image.height() - 3; ++y)
            for (int x = 3; x < image.width() - 3; ++x) {
                const QColor p = image.pixelColor(x, y);
                // The sum of channel differences runs from 0 to 765. The threshold of 330 needs an
                // average of 110 per channel.
                const int distance = std::abs(p.red() - fill.red()) +
                                     std::abs(p.green() - fill.green()) +
                                     std::abs(p.blue() - fill.blue());
                strong += distance >= 3 * 110 ? 1 : 0;
            }
        // At least 20 strongly contrasting pixels must remain for every fill, light or dark.
        EXPECT_GE(strong, 20) << c.name;
    }
}

TEST_F(ScalesDialogTest, ShowingListsTheSeriesAndLoadsTheCurrentOne) {
    ThreeSeries();
    Show();
    ASSERT_EQ(form.cbPoints->count(), 3);
    EXPECT_EQ(form.cbPoints->itemText(0), "Y1");
    EXPECT_EQ(form.cbPoints->itemText(1), "Y2");
    EXPECT_EQ(form.cbPoints->itemText(2), "Y3");
    // CurrentSeries 2 selects index 1 and loads the second record: marker 3, green, hidden.
    EXPECT_EQ(form.cbPoints->currentIndex(), 1);
    EXPECT_EQ(form.tbMarker->value(), 3);
    EXPECT_EQ(form.pColorPoint->Color(), 0x0000FF00u);
    EXPECT_FALSE(form.cbShowPoints->isChecked());
    // Loading shows a record; it writes nothing back.
    EXPECT_EQ(state.SeriesDisplay[0].Marker, 1);
    EXPECT_EQ(state.SeriesDisplay[1].Marker, 3);
    EXPECT_FALSE(state.SeriesDisplay[1].Visible);

    // The list is rebuilt at every showing, from the series there are then.
    form.hide();
    // Hiding empties the list, so a later showing cannot offer stale series.
    EXPECT_EQ(form.cbPoints->count(), 0);
    state.CurrentSeries = 2;
    // The current series, number 2, is deleted, so the former third series moves up to second
    // place.
    ASSERT_TRUE(state.DeleteSeries());
    Show();
    ASSERT_EQ(form.cbPoints->count(), 2);
    EXPECT_EQ(form.cbPoints->currentIndex(), 1);
    // Index 1 now shows the former third record, with marker 4 and blue.
    EXPECT_EQ(form.tbMarker->value(), 4);
    EXPECT_EQ(form.pColorPoint->Color(), 0x00FF0000u);
}

TEST_F(ScalesDialogTest, SeriesControlsWriteTheSelectedRecordAtOnce) {
    ThreeSeries();
    Show();
    // Choosing the third entry loads record 2, whose marker until now is 4.
    form.cbPoints->setCurrentIndex(2);
    // The marker is written at once, which the check for 3 below shows.
    form.tbMarker->setValue(3);
    form.cbShowPoints->setChecked(false);
    EXPECT_TRUE(state.SeriesDisplay[2].Visible); // taken when the box is left
    LoseFocus(form.cbShowPoints);

    // Only one colour is queued, so the second click below finds no answer and is cancelled.
    prompts.colors.push_back(QColor(0x40, 0x80, 0xFF));
    QTest::mouseClick(form.pColorPoint, Qt::LeftButton);
    ASSERT_EQ(prompts.colorInitials.size(), 1u);
    // The record's 0x00FF0000 has blue in its third byte, so the chooser opens on pure blue.
    EXPECT_EQ(prompts.colorInitials[0], QColor(0x00, 0x00, 0xFF)); // the record's blue
    QTest::mouseClick(form.pColorPoint, Qt::LeftButton);           // cancelled

    const TSeriesDisplay& third = state.SeriesDisplay[2];
    EXPECT_EQ(third.Marker, 3);
    EXPECT_FALSE(third.Visible);
    // The chosen RGB 40 80 FF is stored with red in the low byte, as 0x00FF8040.
    EXPECT_EQ(third.Color, 0x00FF8040u);
    EXPECT_EQ(form.pColorPoint->Color(), 0x00FF8040u);
    // The others keep theirs.
    EXPECT_EQ(state.SeriesDisplay[1].Marker, 3);
    EXPECT_EQ(state.SeriesDisplay[1].Color, 0x0000FF00u);
    EXPECT_EQ(state.SeriesDisplay[0].Marker, 1);
    EXPECT_TRUE(state.SeriesDisplay[0].Visible);
}

TEST_F(ScalesDialogTest, CurveControlsLoadAndWriteTheSelectedApproximation) {
    AddApproximation(0x00112233, 2);
    AddApproximation(0x00445566, 5);
    // No Show is needed: the combo box follows the model, and choosing an item loads its record.
    form.cbFunctions->setCurrentIndex(1);
    EXPECT_EQ(form.pColorFunction->Color(), 0x00445566u);
    EXPECT_EQ(form.seLineWidth->value(), 5);

    prompts.colors.push_back(QColor(0x10, 0x20, 0x30));
    QTest::mouseClick(form.pColorFunction, Qt::LeftButton);
    // RGB 10 20 30 becomes 0x00302010.
    EXPECT_EQ(state.Approximations[1].Color, 0x00302010u);
    QTest::mouseClick(form.pColorFunction, Qt::LeftButton); // cancelled
    EXPECT_EQ(state.Approximations[1].Color, 0x00302010u);
    EXPECT_EQ(form.pColorFunction->Color(), 0x00302010u);
    EXPECT_EQ(state.Approximations[0].Color, 0x00112233u);

    // Typed widths are brought into 1 .. 20 when the box is left, and the box shows it.
    const struct {
        const char* typed;
        int width;
    } cases[] = {{"0", 1}, {"50", 20}, {"7", 7}, {"-3", 1}, {"", 1}};
    for (const auto& c : cases) {
        TypeInto(form.seLineWidth, c.typed);
        LoseFocus(form.seLineWidth);
        EXPECT_EQ(state.Approximations[1].LineWidth, c.width) << c.typed;
        EXPECT_EQ(form.seLineWidth->value(), c.width) << c.typed;
        EXPECT_EQ(form.seLineWidth->text(), QString::number(c.width)) << c.typed;
    }
    // Only the selected approximation, the second, changes width.
    EXPECT_EQ(state.Approximations[0].LineWidth, 2);

    // The arrows stay within the range.
    form.seLineWidth->stepBy(50);
    EXPECT_EQ(form.seLineWidth->value(), 20);
    form.seLineWidth->stepBy(-100);
    EXPECT_EQ(form.seLineWidth->value(), 1);
}

TEST_F(ScalesDialogTest, WithoutASelectedApproximationTheCurveControlsChangeNothing) {
    // None exists.
    Show();
    prompts.colors.push_back(QColor(Qt::red));
    QTest::mouseClick(form.pColorFunction, Qt::LeftButton);
    TypeInto(form.seLineWidth, "50");
    LoseFocus(form.seLineWidth);
    // No chooser was opened, so the red answer stays unused.
    EXPECT_TRUE(prompts.colorInitials.empty());
    // The panel keeps its silver default.
    EXPECT_EQ(form.pColorFunction->Color(), clSilver);

    // One exists, but none has been chosen: a new item does not choose itself.
    AddApproximation(0x00112233, 2);
    ASSERT_EQ(form.cbFunctions->count(), 1);
    // Index -1 means nothing is chosen, so the clicks and typing below must leave record 0 as it
    // was.
    EXPECT_EQ(form.cbFunctions->currentIndex(), -1);
    QTest::mouseClick(form.pColorFunction, Qt::LeftButton);
    TypeInto(form.seLineWidth, "9");
    LoseFocus(form.seLineWidth);
    EXPECT_TRUE(prompts.colorInitials.empty());
    EXPECT_EQ(state.Approximations[0].Color, 0x00112233u);
    EXPECT_EQ(state.Approximations[0].LineWidth, 2);
}

TEST_F(ScalesDialogTest, ApproximationListKeepsTheChoiceAsRecordsComeAndGo) {
    AddApproximation(clSilver, 1);
    AddApproximation(clSilver, 1);
    // The second of two entries is chosen, and a third is added after it.
    form.cbFunctions->setCurrentIndex(1);
    AddApproximation(clSilver, 1);
    ASSERT_EQ(form.cbFunctions->count(), 3);
    EXPECT_EQ(form.cbFunctions->itemText(2), "F2");
    // Adding an item keeps the chosen index.
    EXPECT_EQ(form.cbFunctions->currentIndex(), 1);
    // And between showings.
    Show();
    form.hide();
    Show();
    EXPECT_EQ(form.cbFunctions->currentIndex(), 1);

    // ClearAll empties the approximations, and Refresh is needed for the model and the list to
    // drop their rows.
    state.ClearAll();
    approximations.Refresh();
    EXPECT_EQ(form.cbFunctions->count(), 0);
    EXPECT_EQ(approximations.rowCount(), 0);
}

TEST_F(ScalesDialogTest, ANonNumberKeepsTheFocusInItsEditWithoutAMessage) {
    form.show();
    form.activateWindow();
    // Focus and Tab handling need the dialog to be the active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    for (QLineEdit* edit : {form.eStepX1, form.eStepX2, form.eStepY1, form.eStepY2, form.eX1,
                            form.eX2, form.eY1, form.eY2}) {
        // The page holding the edit is made current first, because an edit on a hidden page cannot
        // take the focus.
        for (int i = 0; i < form.pcPages->count(); ++i)
            if (form.pcPages->widget(i)->isAncestorOf(edit))
                form.pcPages->setCurrentIndex(i);
        edit->setFocus(Qt::OtherFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), edit) << edit->objectName().toStdString();
        // "1x" is not a number, so Tab must leave the focus where it is.
        TypeInto(edit, "1x");
        QTest::keyClick(edit, Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), edit) << edit->objectName().toStdString();
        // The bad text is left selected, so the next thing typed replaces it.
        EXPECT_EQ(edit->selectedText(), "1x") << edit->objectName().toStdString();

        // A number, blanks and exponent included, lets the focus go.
        TypeInto(edit, " -2.5E3 ");
        QTest::keyClick(edit, Qt::Key_Tab);
        EXPECT_NE(QApplication::focusWidget(), edit) << edit->objectName().toStdString();
    }
    // Bad input is refused silently, with no message box or error.
    EXPECT_TRUE(prompts.messages.empty());
    EXPECT_TRUE(prompts.errors.empty());
}

TEST_F(ScalesDialogTest, ANonNumberKeepsThePageFromTurning) {
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QTabBar* tabs = form.pcPages->tabBar();
    const struct {
        const char* way;
        std::function<void()> turn; // tries to go from "&Координаты" to "&Сетка"
    } ways[] = {
        {"click on the tab",
         [&] { QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center()); }},
        {"mnemonic",
         [&] {
             // Alt with the letter С, paired with its key code, is the mnemonic of the "&Сетка"
             // tab.
             QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key(0x0421),
                                 QStringLiteral("С"), Qt::AltModifier);
         }},
        {"Ctrl+Shift+Tab",
         [&] {
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab,
                             Qt::ControlModifier | Qt::ShiftModifier);
         }},
    };
    for (const auto& w : ways) {
        // Each way starts again from the coordinates page, with eX1 focused and holding bad text.
        form.pcPages->setCurrentIndex(2);
        form.eX1->setFocus(Qt::OtherFocusReason);
        TypeInto(form.eX1, "1x");
        w.turn();
        EXPECT_EQ(form.pcPages->currentIndex(), 2) << w.way;
        EXPECT_EQ(QApplication::focusWidget(), form.eX1) << w.way;
        EXPECT_EQ(form.eX1->selectedText(), "1x") << w.way;
        // What is typed next replaces the bad text where the user sees it.
        QTest::keyClicks(QApplication::focusWidget(), "7");
        EXPECT_EQ(form.eX1->text(), "7") << w.way;
        // The grid page's step edit still holds its "1", so no keystroke went to the page the user
        // cannot see.
        EXPECT_EQ(form.eStepX1->text(), "1") << w.way;
        // A number lets the page turn.
        w.turn();
        EXPECT_NE(form.pcPages->currentIndex(), 2) << w.way;
    }
    EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(ScalesDialogTest, FontButtonsWriteTheFontFieldsAndTheLabelFontAtOnce) {
    const QString family = "Some Extraordinarily Long Font Family";
    QFont chosen(family);
    chosen.setPointSize(14);
    chosen.setBold(true);
    chosen.setStrikeOut(true);
    // Only one font answer is queued, so the y button's click below is cancelled.
    prompts.fonts.push_back(TFontChoice{chosen, QColor(0x10, 0x20, 0x30)});
    form.bFontX->click();
    form.bFontY->click(); // cancelled
    ASSERT_EQ(prompts.fontInitials.size(), 2u);
    EXPECT_EQ(prompts.fontInitials[0].Color, QColor(Qt::black)); // the window-text colour

    const TPlotSettings& s = state.PlotSettings;
    // The settings keep at most 30 characters of the 37-character family, while the label font
    // below keeps the whole name.
    EXPECT_EQ(s.FontNameX.Text(), family.left(30).toStdString());
    EXPECT_EQ(s.FontSizeX, 14);
    EXPECT_EQ(s.FontStyleX, fsBold | fsStrikeOut);
    EXPECT_EQ(s.FontColorX, 0x00302010u);
    // Size 14 in the settings becomes 19 in the label font. The presets test likewise turns 10
    // into 13.
    const TLabelFont expectedX{family.toStdString(), 19, 0x00302010, fsBold | fsStrikeOut};
    EXPECT_EQ(state.LabelFontX, expectedX);
    EXPECT_EQ(form.FontX(), expectedX);

    // The cancelled y chooser leaves every y font field empty.
    EXPECT_EQ(s.FontNameY.Length, 0);
    EXPECT_EQ(s.FontSizeY, 0);
    EXPECT_EQ(state.LabelFontY, TLabelFont{});
    EXPECT_EQ(form.FontY(), TLabelFont{});
    // Choosing fonts writes the state but asks for no redraw.
    EXPECT_EQ(redraws, 0);

    // The chooser starts from the colour chosen last; a colour confirmed as shown keeps the
    // toolkit value, so the system colour of the y font stays a system colour.
    prompts.fonts.push_back(TFontChoice{chosen, QColor(0x10, 0x20, 0x30)});
    prompts.fonts.push_back(TFontChoice{chosen, QColor(Qt::black)});
    form.bFontX->click();
    form.bFontY->click();
    ASSERT_EQ(prompts.fontInitials.size(), 4u);
    // The third chooser, x again, opens on the 10 20 30 chosen last, not on black.
    EXPECT_EQ(prompts.fontInitials[2].Color, QColor(0x10, 0x20, 0x30));
    EXPECT_EQ(s.FontColorX, 0x00302010u);
    // Black was offered and confirmed unchanged for y, so the stored value stays the system
    // window-text colour and is not turned into plain black.
    EXPECT_EQ(s.FontColorY, clWindowText);
    EXPECT_EQ(state.LabelFontY.Color, clWindowText);
}

TEST_F(ScalesDialogTest, StartingWithoutPresetsShowsTheDialogAndWritesTheDefaults) {
    // With no presets file, start-up is expected to show the dialog, which this user closes with
    // OK.
    TDialogUser user(form, ClickOk);
    QStringList texts;
    // Captures the edits while the dialog is shown, before OK applies them.
    user.look = [&texts](TScalesDialog& f) {
        for (QLineEdit* e :
             {f.eX1, f.eX2, f.eY1, f.eY2, f.eStepX1, f.eStepX2, f.eStepY1, f.eStepY2})
            texts << e->text();
    };
    // Set so the check below shows that start-up clears it.
    state.Modified = true;
    LoadPresets(form, state);

    EXPECT_EQ(user.shown, 1);
    EXPECT_TRUE(user.modal);
    // The defaults: both axes run from -11 to 11, with steps of 1 and 5 in each direction.
    EXPECT_EQ(texts, QStringList({"-11", "11", "-11", "11", "1", "5", "1", "5"}));
    EXPECT_FALSE(state.StartupPending);
    const std::vector<std::uint8_t> file = ReadBytes(state.PresetsFileName);
    EXPECT_EQ(file.size(), 176u);
    // The file written at start-up is exactly the packed default settings.
    EXPECT_EQ(file, Packed(DefaultPlotSettings()));
    for (int p = 1; p <= 10; ++p)
        EXPECT_EQ(state.Table().GetX(p), -12.0 + p) << p;
    EXPECT_FALSE(state.Modified);
    // The dialog's OK runs the scales command, and start-up then redraws again.
    EXPECT_EQ(redraws, 2); // the scales command's and the start-up's
}

TEST_F(ScalesDialogTest, StartingWithPresetsLoadsTheDialogAndTheXColumn) {
    // The comma shows that the edits and the x formula use the current decimal separator.
    SetDecimalSeparator(',');
    TPlotSettings saved = DefaultPlotSettings();
    saved.X1 = 0;
    saved.StepX1 = 0.5;
    saved.Y2 = 1.25e-7;
    saved.ColorY2 = 0x00123456;
    // A system colour value must reach the panel as it is, without being resolved.
    saved.ColorBG = 0x80000005;
    saved.WriteX = true;
    saved.AutoRebuild = false;
    saved.FontNameY.Assign("Courier New");
    saved.FontSizeY = 10;
    saved.FontColorY = 0x000000FF;
    saved.FontStyleY = fsItalic;
    // The file is written first, so LoadPresets finds it.
    SavePresets(saved, state.PresetsFileName);

    TDialogUser user(form, ClickOk);
    LoadPresets(form, state);

    // With presets present, start-up loads them and shows no dialog.
    EXPECT_EQ(user.shown, 0);
    EXPECT_EQ(form.eX1->text(), "0");
    EXPECT_EQ(form.eStepX1->text(), "0,5");
    // 1.25e-7 is shown with the comma and an upper-case exponent.
    EXPECT_EQ(form.eY2->text(), "1,25E-7");
    EXPECT_EQ(form.pColorY2->Color(), 0x00123456u);
    EXPECT_EQ(form.pColorBG->Color(), 0x80000005u);
    EXPECT_TRUE(form.cbWriteX->isChecked());
    EXPECT_FALSE(form.cbAutoRebuild->isChecked());
    const TLabelFont fontY{"Courier New", 13, 0x000000FF, fsItalic};
    EXPECT_EQ(form.FontY(), fontY);
    EXPECT_EQ(state.LabelFontY, fontY);
    EXPECT_EQ(state.LabelFontX, TLabelFont({"MS Sans Serif", 16, clBlack, 0}));
    // The x formula adds StepX1 with the comma, giving 0, 0.5, 1.0 from X1 0.
    EXPECT_EQ(state.Table().XFormulaText, "x+ 0,5");
    EXPECT_EQ(state.Table().GetX(1), 0.0);
    EXPECT_EQ(state.Table().GetX(2), 0.5);
    EXPECT_EQ(state.Table().GetX(3), 1.0);
    EXPECT_FALSE(state.Modified);
    EXPECT_EQ(redraws, 1);

    // The dialog holds the settings faithfully: an unchanged scales command writes the
    // same file again.
    RunScalesCommand(form, state);
    EXPECT_EQ(user.shown, 1);
    EXPECT_EQ(ReadBytes(state.PresetsFileName), Packed(saved));
    EXPECT_EQ(redraws, 2);
}

TEST_F(ScalesDialogTest, EveryWayOfClosingAppliesTheValues) {
    const struct {
        const char* how;
        std::function<void(TScalesDialog&)> close;
    } ways[] = {
        {"ОК", ClickOk},
        {"Enter", [](TScalesDialog& f) { QTest::keyClick(f.eX2, Qt::Key_Return); }},
        {"close box", [](TScalesDialog& f) { f.close(); }},
    };
    int run = 0;
    for (const auto& way : ways) {
        ++run;
        // A new user for each round. The one from the round before has already removed its filter.
        TDialogUser user(form, way.close);
        form.eX2->setText(QString::number(run));
        // QColor(run, 0, 0) is stored with red in the low byte, so round 2 expects ColorBG 2.
        prompts.colors.push_back(QColor(run, 0, 0));
        QTest::mouseClick(form.pColorBG, Qt::LeftButton);
        // WriteY alternates between rounds, so a value kept from the last round would be caught.
        form.cbWriteY->setChecked(run % 2 == 1);
        RunScalesCommand(form, state);
        EXPECT_EQ(user.shown, 1) << way.how;
        EXPECT_FALSE(form.isVisible()) << way.how;
        TPlotSettings written;
        ASSERT_TRUE(ReadPresets(written, state.PresetsFileName)) << way.how;
        EXPECT_EQ(written.X2, run) << way.how;
        EXPECT_EQ(written.ColorBG, static_cast<TColor>(run)) << way.how;
        EXPECT_EQ(written.WriteY, run % 2 == 1) << way.how;
        // Redraws add up, one for each command run.
        EXPECT_EQ(redraws, run) << way.how;
    }
    // The first chooser opened on the button-face colour the panel starts with.
    EXPECT_EQ(prompts.colorInitials[0], QColor::fromRgb(ResolveColor(clBtnFace)));
}

TEST_F(ScalesDialogTest, EscapeDoesNotCloseTheDialog) {
    bool stillOpen = false;
    TDialogUser user(form, [&stillOpen](TScalesDialog& f) {
        // Escape is tried both in an edit and on the dialog itself.
        QTest::keyClick(f.eX1, Qt::Key_Escape);
        QTest::keyClick(&f, Qt::Key_Escape);
        stillOpen = f.isVisible();
        // OK ends the modal loop, so the command returns and the test does not hang.
        f.bOK->click();
    });
    RunScalesCommand(form, state);
    EXPECT_TRUE(stillOpen);
}

TEST_F(ScalesDialogTest, ABadNumberStopsTheCommandWithTheConversionError) {
    TDialogUser user(form, ClickOk);
    form.eX1->setText("3");
    form.eY1->setText("abc");
    form.eStepX1->setText("7");
    // The command must throw. Reaching the next line records a failure instead.
    try {
        RunScalesCommand(form, state);
        ADD_FAILURE() << "no conversion error";
    } catch (const TConversionError& e) {
        EXPECT_STREQ(e.what(), "'abc' is not a valid floating point value");
    }
    const TPlotSettings& s = state.PlotSettings;
    // The fields are read in turn: X1 and X2 come before Y1, the first bad field, and are already
    // applied.
    EXPECT_EQ(s.X1, 3.0);  // taken before the faulty field
    EXPECT_EQ(s.X2, 11.0); // likewise
    EXPECT_EQ(s.Y1, 0.0);  // the rest is as it was
    EXPECT_EQ(s.StepX1, 0.0);
    // Colours come after the bad field, so the background keeps the state's 0 and not the panel's
    // button face.
    EXPECT_EQ(s.ColorBG, 0u);
    // The exception leaves before the presets are written and before any redraw.
    EXPECT_FALSE(PresetsExist());
    EXPECT_EQ(redraws, 0);
}

TEST_F(ScalesDialogTest, AFailedWriteStopsBeforeTheRedrawWithTheNewSettingsKept) {
    // The folder does not exist, so writing the presets fails.
    state.PresetsFileName = dir.filePath("missing/Presets.pr").toStdString();
    TDialogUser user(form, ClickOk);
    form.eX1->setText("4");
    EXPECT_THROW(RunScalesCommand(form, state), TFileError);
    EXPECT_EQ(state.PlotSettings.X1, 4.0);
    // The panel's button face has already been applied: settings are taken before the write, and
    // only the redraw is skipped.
    EXPECT_EQ(state.PlotSettings.ColorBG, clBtnFace);
    EXPECT_EQ(redraws, 0);
}

} // namespace
} // namespace ornel::test
