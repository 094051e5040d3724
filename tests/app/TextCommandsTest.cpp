/*
 * Tests the window-level text import and export commands against scripted prompts. Each test
 * queues the file names the chooser should return in TScriptedPrompts. It then runs
 * ImportTextCommand or ExportTextCommand on a TAppState and inspects the recorded choosers, error
 * texts and the state. Import first asks a callback whether unsaved changes may be dropped, then
 * shows the chooser, then reads the file. Every failure shown here yields one error and leaves the
 * fixture's table, file name and modified flag as SetUp made them. Export writes numbers using the
 * decimal separator set through SetDecimalSeparator.
 */
#include "app/window/TextFileCommands.h"

#include "formula/NumberText.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/TestApplication.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace ornel {
namespace {

namespace fs = std::filesystem;

// Both commands must hand this exact filter to the chooser; the import and export tests compare it
// as a whole string.
const QString kFilter = QStringLiteral("Текст (*.csv *.txt *.tsv *.dat)");

// A state holding one measured value and a saved file, with scripted prompts.
class TextCommands : public ::testing::Test {
protected:
    // Each test gets its own directory, named from the process id and the test name, so parallel
    // runs do not collide. The remove_all before create_directories clears anything a crashed
    // earlier run left there.
    void SetUp() override {
        ornel::test::TestApplication();
        // The separator is a process-wide setting. Fixing it to '.' keeps results independent of
        // earlier tests, and TearDown resets it because the export test changes it.
        SetDecimalSeparator('.');
        dir = fs::temp_directory_path() /
              ("ornel-text-commands-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        // One value at point 3 of series 1, saved as old.quor, forms the baseline that Unchanged()
        // checks after every cancelled or failed command.
        state.Table().AddValue(3, 1, 42.0);
        state.SaveFile(File("old.quor"));
    }
    void TearDown() override {
        // Every wait a command starts must also be ended; a nonzero depth means some path began a
        // wait it never closed.
        EXPECT_EQ(prompts.waitDepth, 0);
        fs::remove_all(dir);
        SetDecimalSeparator('.');
    }

    std::string File(const char* name) { return (dir / name).string(); }
    QString Name(const char* name) { return QString::fromStdString(File(name)); }
    // Binary mode writes the content byte for byte, so the NUL in junk.bin and the line ends reach
    // the file as given.
    void Write(const char* name, const std::string& content) {
        std::ofstream(File(name), std::ios::binary) << content;
    }
    std::string Read(const char* name) {
        std::ifstream in(File(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // The lambda stands in for the unsaved-changes question: it counts how often it is asked and
    // returns saved, where false means the user declined to go on.
    void Import(bool saved = true) {
        ImportTextCommand(nullptr, state, prompts, chooser, [&] {
            ++unsavedChecks;
            return saved;
        });
    }
    // True only when every part of the baseline survives: one series, 42 at point 3, Modified
    // clear and the name still old.quor.
    bool Unchanged() {
        return state.Table().SeriesCount == 1 && state.Table().GetValue(3, 1) == 42.0 &&
               !state.Modified && state.FileName == File("old.quor");
    }

    fs::path dir;
    test::TScriptedPrompts prompts;
    TAppState state;
    TFileChooser chooser;
    int unsavedChecks = 0;
};

TEST_F(TextCommands, ImportReplacesTheTableAfterTheQuestionAndTheChooser) {
    // Fields are split by ';' with ',' as the decimal mark, so "2,5" must read as 2.5. The empty
    // field in row 3 leaves that cell undefined, and y1 and y2 give two series.
    Write("data.csv", "x;y1;y2\n1;2,5;3\n2;;4\n");
    prompts.openNames.push_back(Name("data.csv"));
    Import();
    EXPECT_EQ(unsavedChecks, 1);
    ASSERT_EQ(prompts.openChoosers.size(), 1u);
    EXPECT_EQ(prompts.openChoosers[0].Filter, kFilter);
    EXPECT_TRUE(prompts.errors.empty());
    EXPECT_EQ(state.Table().SeriesCount, 2);
    EXPECT_EQ(state.Table().GetValue(1, 1), 2.5);
    EXPECT_TRUE(state.Modified);
    // An imported table gets no file name, so a later save has to ask for one.
    EXPECT_EQ(state.FileName, "");
    EXPECT_GE(prompts.waitCount, 1);
}

TEST_F(TextCommands, ImportStopsWhenTheUserDoesNotGoOn) {
    Import(false); // the unsaved-changes question was cancelled
    EXPECT_TRUE(prompts.openChoosers.empty());
    // nullopt scripts a cancelled chooser.
    prompts.openNames.push_back(std::nullopt);
    Import(); // the chooser was cancelled
    EXPECT_EQ(prompts.openChoosers.size(), 1u);
    EXPECT_TRUE(prompts.errors.empty());
    EXPECT_TRUE(Unchanged());
}

TEST_F(TextCommands, ABadFileIsShownAndChangesNothing) {
    // Three kinds of bad input: a field that is not a number, a row with more fields than the
    // header, and bytes that are not text. missing.csv is never written, so it fails at the file
    // level instead.
    Write("bad.csv", "x,y\n1,2\n2,abc\n");
    Write("wide.txt", "x y\n1 2 3\n");
    Write("junk.bin", std::string("\x01\0\x02", 3));
    const struct {
        const char* file;
        QStringList shown; // fragments of the error message
    } cases[] = {
        {"bad.csv", {"bad.csv: строка 3, поле 2: «abc» — не число", "Таблица не изменена"}},
        {"wide.txt", {"wide.txt: строка 2, поле 3: «3» — лишнее поле"}},
        {"junk.bin", {"junk.bin", "не текст с числами"}},
        {"missing.csv", {"Ошибка при работе с файлом", "missing.csv"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Errors pile up across iterations, so the list is cleared to check for exactly one per
        // case.
        prompts.errors.clear();
        prompts.openNames.push_back(Name(c.file));
        Import();
        ASSERT_EQ(prompts.errors.size(), 1u);
        for (const QString& fragment : c.shown)
            EXPECT_TRUE(prompts.errors[0].contains(fragment)) << prompts.errors[0].toStdString();
        // Because the baseline must hold after every case, each failed import also leaves a clean
        // start for the next one.
        EXPECT_TRUE(Unchanged());
    }
}

TEST_F(TextCommands, ExportWritesWithTheUsersSeparatorAndAsksForTheName) {
    const struct {
        char user;
        const char* file;
        const char* row; // point 3 as written
    } cases[] = {{'.', "point.csv", "\n2.5,42\n"}, {',', "comma.csv", "\n2,5;42\n"}};
    // Point 3 gets x = 2.5 and point 4 gets the value 0.5, so the written rows show both the field
    // separator and the decimal mark. With '.' as the mark, fields are split by ','; with ',' as
    // the mark, fields are split by ';'.
    state.Table().SetX(3, 2.5);
    state.Table().AddValue(4, 1, 0.5);
    // Modified is cleared first, so the final check proves that exporting does not set it.
    state.Modified = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        SetDecimalSeparator(c.user);
        prompts.saveNames.push_back(Name(c.file));
        ExportTextCommand(nullptr, state, prompts, chooser);
        const std::string text = Read(c.file);
        EXPECT_NE(text.find(c.row), std::string::npos) << text;
        // Point 4 keeps x = 0 and holds 0.5, giving "0,0.5" with a '.' mark and "0;0,5" with a ','
        // mark.
        EXPECT_NE(text.find(c.user == ',' ? "\n0;0,5\n" : "\n0,0.5\n"), std::string::npos) << text;
    }
    ASSERT_EQ(prompts.saveChoosers.size(), 2u);
    EXPECT_EQ(prompts.saveChoosers[0].Filter, kFilter);
    EXPECT_EQ(prompts.saveChoosers[0].DefaultSuffix, "csv");
    EXPECT_TRUE(prompts.saveChoosers[0].ConfirmOverwrite);
    EXPECT_TRUE(prompts.errors.empty());
    EXPECT_FALSE(state.Modified);
}

TEST_F(TextCommands, ExportShowsAFailureAndACancelWritesNothing) {
    // A cancelled save chooser writes nothing and reports nothing; the directory still holds only
    // old.quor.
    prompts.saveNames.push_back(std::nullopt);
    ExportTextCommand(nullptr, state, prompts, chooser);
    EXPECT_TRUE(prompts.errors.empty());
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

    // A path inside a directory that does not exist cannot be written, and the single error text
    // names that path.
    prompts.saveNames.push_back(Name("no-such-dir/out.csv"));
    ExportTextCommand(nullptr, state, prompts, chooser);
    ASSERT_EQ(prompts.errors.size(), 1u);
    EXPECT_TRUE(prompts.errors[0].contains("no-such-dir/out.csv"))
        << prompts.errors[0].toStdString();
}

} // namespace
} // namespace ornel
