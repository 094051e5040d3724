// The seam's real dialogs, driven while they are up: the toolkit's texts in Russian, and the
// font chooser that gives a colour with the font.

#include "prompts/Prompts.h"

#include "tests/support/Captions.h"
#include "tests/support/TestApplication.h"

#include <QApplication>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace ornel {
using test::KeepPicture;
namespace {

// Once a modal dialog other than `outer` is up, hands it to act (from the dialog's own loop).
void WhenModal(std::function<void(QWidget*)> act, QWidget* outer = nullptr) {
    // The timer has no parent and deletes itself after acting. It polls every 10 ms because the
    // dialog's exec() runs its own event loop, which still fires timers. It must be set up before
    // the call that opens the dialog, since that call blocks until the dialog closes.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act, outer] {
        QWidget* modal = QApplication::activeModalWidget();
        // Skipping `outer` lets a nested wait ignore the dialog that is already up and catch only
        // the one opened over it.
        if (!modal || modal == outer)
            return;
        // Stopped before act runs, so act runs once even if it starts a modal loop of its own.
        timer->stop();
        timer->deleteLater();
        act(modal);
    });
    timer->start();
}

class PromptsTest : public ::testing::Test {
protected:
    // Runs once for the suite. The flag is kept rather than asserted here, so the Russian test can
    // report a missing translation package as its own failure.
    static void SetUpTestSuite() {
        ornel::test::TestApplication();
        // Whatever the system's language: the test runs under an English one.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        translated = InstallRussianTranslations();
    }
    static inline bool translated = false;
};

TEST_F(PromptsTest, TheToolkitsOwnTextsAreRussian) {
    ASSERT_TRUE(translated) << "the toolkit's Russian translations (qt6-translations-l10n)";
    QMessageBox box(QMessageBox::Information, "t", "text",
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    // remove('&') drops the mnemonic marker before the text is compared.
    EXPECT_EQ(box.button(QMessageBox::Yes)->text().remove('&'), "Да");
    EXPECT_EQ(box.button(QMessageBox::No)->text().remove('&'), "Нет");
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text().remove('&'), "Отмена");
    box.show();
    KeepPicture(box, "question");
    QFileDialog files;
    // Without the native dialog, Qt builds the widget tree, so its button box exists to be found.
    files.setOption(QFileDialog::DontUseNativeDialog);
    const auto* accept = files.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open);
    ASSERT_NE(accept, nullptr);
    EXPECT_EQ(accept->text().remove('&'), "Открыть");
    files.show();
    KeepPicture(files, "open-chooser");
}

TEST_F(PromptsTest, TheFontChooserGivesAColourToo) {
    QFont initial("DejaVu Sans");
    initial.setPointSize(11);
    bool colourChooserSeen = false;
    // Three waits are chained: the font dialog, then the colour dialog over it, and after the
    // colour accept, the font dialog again. Accepting the font dialog lets ChooseFont return.
    WhenModal([&](QWidget* dialog) {
        EXPECT_EQ(dialog->objectName(), "FontColorDialog");
        KeepPicture(*dialog, "font-chooser");
        // The colour chooser starts from the given colour; its choice goes with the font.
        WhenModal(
            [&](QWidget* colours) {
                auto* chooser = qobject_cast<QColorDialog*>(colours);
                ASSERT_NE(chooser, nullptr);
                colourChooserSeen = true;
                KeepPicture(*colours, "colour-chooser");
                EXPECT_EQ(chooser->currentColor(), QColor(0x10, 0x20, 0x30));
                chooser->setCurrentColor(QColor(0xC0, 0x00, 0x40));
                chooser->accept();
                WhenModal([](QWidget* again) { static_cast<QDialog*>(again)->accept(); });
            },
            dialog);
        // The click comes after the inner wait is set, because the colour dialog's loop runs
        // inside the click.
        dialog->findChild<QPushButton*>("ColorButton")->click();
    });
    const std::optional<TFontChoice> chosen =
        SystemPrompts().ChooseFont(nullptr, initial, QColor(0x10, 0x20, 0x30));
    EXPECT_TRUE(colourChooserSeen);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->Color, QColor(0xC0, 0x00, 0x40));
    EXPECT_EQ(chosen->Font.family(), initial.family());
    EXPECT_EQ(chosen->Font.pointSize(), 11);
    EXPECT_FALSE(chosen->Font.italic()); // an upright face stays upright
    EXPECT_EQ(chosen->Font.weight(), QFont::Normal);
}

TEST_F(PromptsTest, TheFontChooserCancelsAsAWhole) {
    const struct {
        const char* way;
        std::function<void(QWidget*)> cancel;
    } ways[] = {
        {"Escape in the font list",
         [](QWidget* dialog) {
             // Escape goes to the focused widget if it lies inside the inner font dialog, and
             // otherwise to that dialog itself.
             QWidget* fonts = dialog->findChild<QFontDialog*>("Fonts");
             QWidget* focus = QApplication::focusWidget();
             QTest::keyClick(focus && fonts->isAncestorOf(focus) ? focus : fonts, Qt::Key_Escape);
         }},
        {"Cancel",
         [](QWidget* dialog) {
             dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
         }},
    };
    for (const auto& w : ways) {
        WhenModal(w.cancel);
        EXPECT_FALSE(SystemPrompts().ChooseFont(nullptr, QFont(), Qt::black)) << w.way;
        // No modal may be left over: cancelling in the inner font dialog must close the whole
        // chooser.
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << w.way;
    }
}

} // namespace
} // namespace ornel
