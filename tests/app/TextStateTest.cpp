/*
 * Tests TAppState's import, export and opening of plain text tables directly, without any window.
 * The fixture starts a state, adds one value and one approximation bound to series 1, saves it and
 * zeroes the recorder's redraw count. ExpectUnchanged checks each of those parts, so a failed
 * import can be shown to change nothing. A successful import replaces the table, drops the
 * approximations and leaves the state modified and nameless. Export writes the grid's numbers
 * without touching the saved status. OpenAnyFile takes a native table or a text table by what the
 * file holds, whatever its extension.
 */
#include "app/state/AppState.h"

#include "formula/NumberText.h"
#include "table/FileError.h"
#include "table/TextTable.h"

#include "tests/support/StateRecorder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace ornel {
namespace {

namespace fs = std::filesystem;

// A state after the start-up with one measured value, an approximation bound to series 1 and
// a saved file, counting its redraws; and a scratch directory for the files.
class TextState : public ::testing::Test {
protected:
    void SetUp() override {
        // The separator is process-wide; it is reset here and in TearDown because the export test
        // changes it.
        SetDecimalSeparator('.');
        dir = fs::temp_directory_path() /
              ("ornel-text-state-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        state.PlotSettings = DefaultPlotSettings();
        // The listener is attached before startup and the edits so it observes them. The redraw
        // count is zeroed at the end so each test counts only its own redraws.
        state.SetListener(&recorder);
        state.FinishStartup();
        state.Table().AddValue(3, 1, 42.0);
        // AddApproximation returns the new record's index; binding it to series 1 makes
        // SeriesDisplay[0].Approximation equal 0, which ExpectUnchanged checks.
        const int k = state.AddApproximation();
        state.BindApproximation(k, 1);
        state.SaveFile(File("old.quor"));
        // The current point is set after saving; an import must move it to 1.
        state.CurrentPoint = 3;
        redraws = 0;
    }
    void TearDown() override {
        fs::remove_all(dir);
        SetDecimalSeparator('.');
    }

    std::string File(const char* name) { return (dir / name).string(); }
    std::string Write(const char* name, const std::string& content) {
        std::ofstream(File(name), std::ios::binary) << content;
        return File(name);
    }
    std::string Read(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Nothing of the state set up above has changed.
    void ExpectUnchanged() {
        // The started-up table has 10 points, and AddValue at point 3 does not change that count.
        EXPECT_EQ(state.Table().PointCount, 10);
        EXPECT_EQ(state.Table().SeriesCount, 1);
        EXPECT_EQ(state.Table().GetValue(3, 1), 42.0);
        EXPECT_EQ(state.Approximations.size(), 1u);
        EXPECT_EQ(state.SeriesDisplay[0].Approximation, 0);
        EXPECT_EQ(state.CurrentPoint, 3);
        EXPECT_FALSE(state.Modified);
        EXPECT_EQ(state.FileName, File("old.quor"));
        EXPECT_EQ(redraws, 0);
    }

    fs::path dir;
    TAppState state;
    test::TStateRecorder recorder;
    // This is a reference into the recorder, so assigning 0 to it resets the recorder's own
    // counter.
    int& redraws = recorder.redraws;
};

TEST_F(TextState, AnImportedTableIsCurrentUnsavedAndNameless) {
    const std::string file = Write("data.csv", "x;y1;y2\n1;2,5;3\n2;;4\n");
    int changes = 0;
    // Import empties the approximation list and must report that change exactly once.
    recorder.onApproximationsChanged = [&] { ++changes; };
    state.ImportTextFile(file);

    const TData& t = state.Table();
    EXPECT_EQ(t.PointCount, 2);
    ASSERT_EQ(t.SeriesCount, 2);
    EXPECT_EQ(t.GetValue(1, 1), 2.5);
    EXPECT_FALSE(t.IsDefined(2, 1));
    EXPECT_EQ(t.GetValue(2, 2), 4.0);
    // The title is the file name without its directory or extension.
    EXPECT_EQ(t.Title, "data");
    // The x values come from the file's first column, so the x mode is manual and XStart is the
    // first x, 1.
    EXPECT_EQ(t.XMode, gmManual);
    EXPECT_EQ(t.XStart, 1.0);
    EXPECT_TRUE(state.Approximations.empty());
    EXPECT_EQ(changes, 1);
    ASSERT_EQ(state.SeriesDisplay.size(), 2u);
    EXPECT_EQ(state.SeriesDisplay[0].Color, clRed); // kept, as opening a table keeps it
    for (const TSeriesDisplay& d : state.SeriesDisplay)
        EXPECT_EQ(d.Approximation, -1);
    // The selection moves to the first cell of the new table.
    EXPECT_EQ(state.CurrentPoint, 1);
    EXPECT_EQ(state.CurrentSeries, 1);
    EXPECT_TRUE(state.Modified);   // not in our format: closing asks
    EXPECT_EQ(state.FileName, ""); // saving asks for a name
    // The whole import costs one redraw, not one per change it makes.
    EXPECT_EQ(redraws, 1);
}

TEST_F(TextState, AFailedImportChangesNothing) {
    try {
        state.ImportTextFile(Write("bad.csv", "1,2\n2,abc\n"));
        ADD_FAILURE() << "no error";
    } catch (const TTextTableError& e) {
        EXPECT_EQ(e.Line, 2);
        EXPECT_EQ(e.Field, 2);
        EXPECT_EQ(e.what(), File("bad.csv") + ": строка 2, поле 2: «abc» — не число");
    }
    ExpectUnchanged();
    // A missing file and a directory both fail as TFileError, not as text parse errors, and
    // neither changes the state.
    EXPECT_THROW(state.ImportTextFile(File("missing.csv")), TFileError);
    EXPECT_THROW(state.ImportTextFile(dir.string()), TFileError);
    ExpectUnchanged();
}

TEST_F(TextState, ExportWritesTheGridsNumbersWithTheUsersSeparator) {
    state.Table().AddValue(2, 1, 1.0 / 3.0);
    state.Table().AddValue(2, 1, 1.0); // two measured values: the sum is written
    state.Modified = false;
    const struct {
        char user;
        const char* row;
    } cases[] = {{'.', "\n-10,1.33333333333333\n"}, {',', "\n-10;1,33333333333333\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user);
        SetDecimalSeparator(c.user);
        const std::string file = File("out.csv");
        state.ExportTextFile(file);
        const std::string text = Read(file);
        EXPECT_NE(text.find(c.row), std::string::npos) << text;
        // Parsing the exported text back must recover every point of the grid, including x = -2 at
        // point 10.
        const TQuorTable back = ReadTextTable(text, file);
        EXPECT_EQ(back.PointCount, 10);
        EXPECT_EQ(back.GetValue(3, 1), 42.0);
        EXPECT_EQ(back.GetX(10), -2.0);
    }
    EXPECT_FALSE(state.Modified); // the table is no more saved than before
    EXPECT_EQ(state.FileName, File("old.quor"));
    // Exporting into a directory that does not exist throws TFileError.
    EXPECT_THROW(state.ExportTextFile(File("no-such-dir/out.csv")), TFileError);
}

TEST_F(TextState, OpeningToldByContentNotByName) {
    TQuorTable table;
    // Three mismatches between name and content: a native table saved under .csv, text saved under
    // .quor, and a file with a NUL byte under .bin.
    ConfigureNewTable(table);
    table.SetSeriesCount(3);
    table.SaveToFile(File("table.csv"));
    const std::string text = Write("text.quor", "1,2\n3,4\n");
    const std::string binary = Write("junk.bin", std::string("1,2\0\x01", 5));

    // A file that is neither a table nor text makes OpenAnyFile return false, not throw, and the
    // state stays as it was.
    EXPECT_FALSE(state.OpenAnyFile(binary));
    ExpectUnchanged();
    // A folder, a FIFO (opened without waiting for a writer) and a device are no tables.
    const std::string fifo = File("fifo");
    // Mode 0600 gives the owner read and write access, enough for the open attempt.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Each special file must be refused with Stage NotRegular before its content is judged.
    for (const std::string& special : {dir.string(), fifo, std::string("/dev/zero")}) {
        SCOPED_TRACE(special);
        try {
            state.OpenAnyFile(special);
            ADD_FAILURE() << "opened";
        } catch (const TFileError& e) {
            EXPECT_EQ(e.Stage, TFileError::TStage::NotRegular);
        }
    }
    ExpectUnchanged();
    EXPECT_THROW(state.OpenAnyFile(Write("bad.txt", "1\nx\n")), TTextTableError);
    ExpectUnchanged();

    // A native table opens as saved and keeps its name, even under a .csv name.
    ASSERT_TRUE(state.OpenAnyFile(File("table.csv")));
    EXPECT_EQ(state.Table().SeriesCount, 3);
    EXPECT_FALSE(state.Modified);
    EXPECT_EQ(state.FileName, File("table.csv"));

    // Text opens as an import does: the state is modified and has no name, even under a .quor
    // name.
    ASSERT_TRUE(state.OpenAnyFile(text));
    EXPECT_EQ(state.Table().GetValue(2, 1), 4.0);
    EXPECT_TRUE(state.Modified);
    EXPECT_EQ(state.FileName, "");
}

} // namespace
} // namespace ornel
