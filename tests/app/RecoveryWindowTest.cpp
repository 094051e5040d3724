// The recovery copy as the main window offers it at start-up: a restored table is never
// replaced or lost, copies it cannot read are kept and named, a folder it does not trust
// is said so.

#include "app/window/MainWindow.h"

#include "app/state/Recovery.h"
#include "formula/NumberText.h"
#include "tests/support/PresetsFolder.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/ShownWindow.h"
#include "tests/support/TestApplication.h"

#include <QLabel>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <sys/stat.h>

namespace ornel {
namespace {

namespace fs = std::filesystem;

class RecoveryWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ornel::test::TestApplication();
        SetDecimalSeparator('.');
        dir = test::PresetsFolder(state, "recovery-window");
        copies = dir / "copies";
    }
    void TearDown() override {
        state.Modified = false; // no question on the way out
        form.reset();
        recovery.reset();
        fs::remove_all(dir);
    }

    // Leaves the copy of a program that has gone: values 7 and 8 in series 1, taken at
    // savedAt when given.
    void LeaveCopy(std::optional<std::int64_t> savedAt = std::nullopt) {
        TAppState crashed;
        crashed.PlotSettings = DefaultPlotSettings();
        crashed.FinishStartup();
        crashed.CurrentPoint = 1;
        crashed.EnterValue("", "7");
        crashed.EnterValue("", "8");
        TRecoveryCopy copy = TakeRecoveryCopy(crashed);
        copy.SavedAt = savedAt.value_or(copy.SavedAt);
        TRecoveryFile gone(copies.string());
        gone.WriteNow(copy);
    }
    // A table file of its own, 1 at point 1.
    std::string TableFile() {
        TAppState other;
        other.PlotSettings = DefaultPlotSettings();
        other.FinishStartup();
        other.CurrentPoint = 1;
        other.EnterValue("", "1");
        const std::string name = (dir / "given.quor").string();
        other.SaveFile(name);
        return name;
    }
    // Starts the window with its recovery in copies, opening file (named by bytes when
    // given) after start-up.
    void Start(const QString& file = {}, const std::string& bytes = {}) {
        recovery = std::make_unique<TRecoveryFile>(copies.string());
        form = std::make_unique<TMainWindow>(state, prompts);
        form->SetRecovery(recovery.get(), 60000);
        if (!file.isEmpty())
            form->OpenAfterStartup(file, bytes);
        ASSERT_TRUE(test::ShownMainWindow(*form, state));
    }

    fs::path dir;
    fs::path copies;
    test::TScriptedPrompts prompts;
    TAppState state;
    std::unique_ptr<TRecoveryFile> recovery;
    std::unique_ptr<TMainWindow> form;
};

TEST_F(RecoveryWindow, AFileGivenAtStartAsksBeforeItReplacesARestoredTable) {
    LeaveCopy();
    // Restore; then keep the restored table: Cancel at the question about unsaved changes.
    prompts.answers = {TAnswer::Yes, TAnswer::Cancel};
    Start(QString::fromStdString(TableFile()));
    ASSERT_EQ(prompts.questions.size(), 2u);
    EXPECT_EQ(prompts.questions[1], "Таблица была изменена. Сохранить изменения?");
    EXPECT_EQ(state.Table().GetValue(2, 1), 8.0);
    EXPECT_TRUE(state.Modified);
    // This program has its own copy already, before any idle time; the leftover has gone.
    EXPECT_TRUE(recovery->Exists());
    EXPECT_TRUE(FindLeftoverCopies(copies.string()).empty());
}

// A name in another encoding than the locale's (Latin-1 bytes on a UTF-8 system) opens from
// the command line as the command-line tool opens it.
TEST_F(RecoveryWindow, AFileNameOutsideTheLocalesEncodingOpensFromTheCommandLine) {
    const std::string given = TableFile();
    const std::string latin = (dir / "Messung-\xe4\xf6.quor").string();
    fs::rename(given, latin);
    Start(QString::fromLocal8Bit(latin.c_str()), latin);
    EXPECT_TRUE(prompts.errors.empty());
    EXPECT_EQ(state.Table().GetValue(1, 1), 1.0);
    EXPECT_EQ(state.FileName, latin);
}

TEST_F(RecoveryWindow, AnsweringNoOpensTheFileGiven) {
    LeaveCopy();
    prompts.answers = {TAnswer::Yes, TAnswer::No};
    Start(QString::fromStdString(TableFile()));
    EXPECT_EQ(prompts.questions.size(), 2u);
    EXPECT_EQ(state.Table().GetValue(1, 1), 1.0);
    EXPECT_FALSE(state.Table().IsDefined(2, 1));
    EXPECT_FALSE(recovery->Exists()); // the opened file is saved: no copy
}

TEST_F(RecoveryWindow, ATimeNoCalendarHoldsIsAnUnknownDate) {
    LeaveCopy(std::numeric_limits<std::int64_t>::max());
    Start(); // Cancel: asked again next time
    ASSERT_EQ(prompts.questions.size(), 1u);
    EXPECT_EQ(prompts.questions[0],
              "Найдена несохранённая таблица от неизвестной даты. Восстановить?");
}

TEST_F(RecoveryWindow, ACopyThatCannotBeReadIsNamedAndKept) {
    LeaveCopy();
    const std::vector<std::string> leftovers = FindLeftoverCopies(copies.string());
    ASSERT_EQ(leftovers.size(), 1u);
    fs::resize_file(leftovers[0], 20); // cut short
    Start();
    EXPECT_TRUE(prompts.questions.empty());
    const fs::path aside = copies / kUnreadableFolder / fs::path(leftovers[0]).filename();
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0],
              QStringLiteral("Найдена копия, которую эта версия не может прочитать: %1")
                  .arg(QString::fromStdString(aside.string())));
    EXPECT_TRUE(fs::exists(aside));
}

TEST_F(RecoveryWindow, AFolderOpenToOthersTurnsCopiesOffAndSaysSo) {
    LeaveCopy();
    ASSERT_EQ(::chmod(copies.c_str(), 0777), 0);
    Start();
    // The copy in a folder anyone could have written is not offered.
    EXPECT_TRUE(prompts.questions.empty());
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_TRUE(prompts.messages[0].startsWith("Копии для восстановления не сохраняются"))
        << prompts.messages[0].toStdString();
    EXPECT_FALSE(form->RecoveryState->text().isEmpty());
    EXPECT_FALSE(recovery->On());
}

} // namespace
} // namespace ornel
