// The recovery copy: written by one program, found and restored by the next once the first
// has gone.

#include "app/state/Recovery.h"
#include "app/state/AppState.h"

#include "formula/NumberText.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace ornel {
namespace {

namespace fs = std::filesystem;

class Recovery : public ::testing::Test {
protected:
    void SetUp() override {
        SetDecimalSeparator('.');
        folder = fs::temp_directory_path() /
                 ("ornel-recovery-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    // The files of the copies in the folder, locks aside.
    int CopyFiles() const {
        int n = 0;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().extension() != ".lock")
                ++n;
        return n;
    }

    fs::path folder;
};

// Runs in a child process: a program that has typed two values and written its copy, then
// waits to be killed.
[[noreturn]] void TypeAndWait(const std::string& folder, int ready) {
    TAppState state;
    state.PlotSettings = DefaultPlotSettings();
    state.FinishStartup();
    state.FileName = "/data/run.quor";
    state.CurrentPoint = 1;
    state.EnterValue("", "1.5");
    state.EnterValue("", "2.5");
    const int k = state.NewApproximation();
    state.SetFormula(k, 0, "x pwr 2");
    state.Figure = {true, "t, мин", "", {"", {"T, °C"}}};
    TRecoveryFile recovery(folder);
    recovery.WriteNow(TakeRecoveryCopy(state));
    const char byte = 1;
    if (::write(ready, &byte, 1) != 1)
        ::_exit(2);
    for (;;)
        ::pause();
}

TEST_F(Recovery, AKilledProgramsCopyIsRestoredWhileARunningOnesIsLeftAlone) {
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeEnds[0]);
        TypeAndWait(folder.string(), pipeEnds[1]);
    }
    ::close(pipeEnds[1]);
    char byte = 0;
    ASSERT_EQ(::read(pipeEnds[0], &byte, 1), 1);
    ::close(pipeEnds[0]);

    // While it runs, its copy is its own.
    EXPECT_TRUE(FindLeftoverCopies(folder.string()).empty());
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);

    const std::vector<std::string> leftovers = FindLeftoverCopies(folder.string());
    ASSERT_EQ(leftovers.size(), 1u);
    TRecoveryCopy copy;
    ASSERT_TRUE(ReadRecoveryCopy(leftovers[0], copy));
    EXPECT_GT(copy.SavedAt, 0);

    TAppState state;
    state.PlotSettings = DefaultPlotSettings();
    state.FinishStartup();
    RestoreRecoveryCopy(state, std::move(copy));
    EXPECT_EQ(state.Table().GetValue(1, 1), 1.5);
    EXPECT_EQ(state.Table().GetValue(2, 1), 2.5);
    EXPECT_EQ(state.Table().PointCount, 10);
    ASSERT_EQ(state.Approximations.size(), 1u);
    EXPECT_EQ(state.Approximations[0].Texts[0], "x pwr 2");
    EXPECT_GT(state.Approximations[0].Funcs[0].Count, 0);
    EXPECT_EQ(state.FileName, "/data/run.quor");
    // The legend, titles and names of the document come with it.
    EXPECT_TRUE(state.Figure.Legend);
    EXPECT_EQ(state.Figure.TitleX, "t, мин");
    EXPECT_EQ(state.Figure.Names.Series, std::vector<std::string>{"T, °C"});
    EXPECT_TRUE(state.Modified);
    EXPECT_FALSE(state.CanUndo());

    // This program keeps its own copy beside the leftover; answering No removes the leftover.
    {
        TRecoveryFile mine(folder.string());
        mine.Write(TakeRecoveryCopy(state));
        mine.Flush();
        EXPECT_TRUE(mine.Exists());
        EXPECT_EQ(FindLeftoverCopies(folder.string()), leftovers);
        RemoveRecoveryCopy(leftovers[0]);
        EXPECT_TRUE(FindLeftoverCopies(folder.string()).empty());
        // Saved: the copy goes, and nothing of it is left.
        mine.Remove();
        EXPECT_FALSE(mine.Exists());
        EXPECT_EQ(CopyFiles(), 0);
    }
    EXPECT_TRUE(FindLeftoverCopies(folder.string()).empty());
}

TEST_F(Recovery, ABrokenCopyIsNotRestored) {
    fs::create_directories(folder);
    const std::string index = (folder / "ornel-1-1.index").string();
    for (const std::string& bytes : {std::string("ORNELRCV\x01"), std::string("not a copy")}) {
        {
            std::FILE* f = std::fopen(index.c_str(), "wb");
            ASSERT_NE(f, nullptr);
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        ASSERT_EQ(FindLeftoverCopies(folder.string()).size(), 1u);
        TRecoveryCopy copy;
        EXPECT_FALSE(ReadRecoveryCopy(index, copy));
    }
}

} // namespace
} // namespace ornel
