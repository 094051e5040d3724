// The recovery copy: written by one program, found and restored by the next once the first
// has gone.

#include "app/state/Recovery.h"
#include "app/state/AppState.h"

#include "formula/NumberText.h"
#include "table/FileError.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sys/stat.h>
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

// A small document with two values, as a copy holds it.
TRecoveryCopy SmallCopy() {
    TAppState state;
    state.PlotSettings = DefaultPlotSettings();
    state.FinishStartup();
    state.CurrentPoint = 1;
    state.EnterValue("", "1.5");
    state.EnterValue("", "2.5");
    return TakeRecoveryCopy(state);
}

std::string Content(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The names in a folder, sorted.
std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Runs f and gives whether it came back within a generous bound: a call that waits on
// something that never comes fails the test instead of hanging it.
template <class F> bool ComesBack(F f) {
    auto done = std::async(std::launch::async, std::move(f));
    return done.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
}

TEST_F(Recovery, AFolderOfAnotherUserOrOpenToOthersIsNotUsed) {
    // A new folder is made private and used.
    {
        TRecoveryFile mine((folder / "new").string());
        EXPECT_TRUE(mine.On());
        struct stat info {};
        ASSERT_EQ(::stat((folder / "new").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
    }
    struct TCase {
        const char* name;
        mode_t mode;
        bool someoneElses;
    };
    for (const TCase& c : {TCase{"others-write", 0777, false}, TCase{"group-writes", 0770, false},
                           TCase{"sticky-tmp", 01777, false}, TCase{"not-mine", 0700, true}}) {
        SCOPED_TRACE(c.name);
        const fs::path planted = folder / c.name;
        fs::create_directories(planted);
        ASSERT_EQ(::chmod(planted.c_str(), c.mode), 0);
        TRecoveryOptions options;
        if (c.someoneElses) {
            // Root gives the folder away; anyone else names another user as the one it must
            // belong to.
            if (::geteuid() == 0)
                ASSERT_EQ(::chown(planted.c_str(), 4242, 4242), 0);
            else
                options.User = ::geteuid() + 1;
        }
        // What another account would plant: a link under every name a copy could take, to
        // a file only its owner may write.
        const fs::path victim = folder / (std::string(c.name) + "-victim");
        { std::ofstream(victim) << "keep"; }
        ::chmod(victim.c_str(), 0600);
        TRecoveryFile recovery(planted.string(), options);
        EXPECT_FALSE(recovery.On());
        EXPECT_NE(recovery.Refusal().find(planted.string()), std::string::npos)
            << recovery.Refusal();
        const std::string stem = fs::path(recovery.IndexFile()).stem().string();
        for (int n = 1; n <= 3; ++n)
            fs::create_symlink(victim, planted / (stem + "-" + std::to_string(n) + ".quor"));
        recovery.Write(SmallCopy());
        recovery.Flush();
        EXPECT_THROW(recovery.WriteNow(SmallCopy()), TFileError);
        EXPECT_FALSE(recovery.Exists());
        EXPECT_EQ(Content(victim), "keep");
        // Nothing of the program's is left in it either, no lock.
        for (const std::string& name : Names(planted))
            EXPECT_TRUE(fs::is_symlink(planted / name)) << name;
    }
}

TEST_F(Recovery, WithoutAHomeThereAreNoCopies) {
    const auto keep = [](const char* name) {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    const std::optional<std::string> home = keep("HOME");
    const std::optional<std::string> state = keep("XDG_STATE_HOME");
    ::unsetenv("HOME");
    ::unsetenv("XDG_STATE_HOME");
    const std::string without = RecoveryFolder();
    ::setenv("HOME", "/home/someone", 1);
    const std::string withHome = RecoveryFolder();
    if (home)
        ::setenv("HOME", home->c_str(), 1);
    if (state)
        ::setenv("XDG_STATE_HOME", state->c_str(), 1);
    EXPECT_EQ(without, "");
    EXPECT_EQ(withHome, "/home/someone/.local/state/ornel");
    TRecoveryFile recovery(without);
    EXPECT_FALSE(recovery.On());
    EXPECT_FALSE(recovery.Refusal().empty());
}

TEST_F(Recovery, PlantedLinksAndFifosNeitherRedirectNorBlockTheCopy) {
    TRecoveryFile recovery(folder.string());
    ASSERT_TRUE(recovery.On());
    const std::string stem = fs::path(recovery.IndexFile()).stem().string();
    const fs::path victim = folder.parent_path() / (folder.filename().string() + "-victim");
    { std::ofstream(victim) << "keep"; }
    // The first table names: a FIFO nobody reads, then links; the index's own names too.
    ASSERT_EQ(::mkfifo((folder / (stem + "-1.quor")).c_str(), 0600), 0);
    for (const char* name : {"-2.quor", ".index-3", ".index-4", "-5.quor"})
        fs::create_symlink(victim, folder / (stem + name));
    recovery.Write(SmallCopy());
    // Saving right after: the window must come back.
    EXPECT_TRUE(ComesBack([&] { recovery.Flush(); }));
    EXPECT_TRUE(recovery.Exists());
    TRecoveryCopy copy;
    EXPECT_TRUE(ReadRecoveryCopy(recovery.IndexFile(), copy));
    EXPECT_EQ(copy.Table.GetValue(2, 1), 2.5);
    EXPECT_TRUE(ComesBack([&] { recovery.Remove(); }));
    EXPECT_FALSE(recovery.Exists());
    EXPECT_EQ(Content(victim), "keep");
    fs::remove(victim);

    // A planted index: a link, or a FIFO, is not read as one.
    const fs::path index = folder / "ornel-1-1-1.index";
    fs::create_symlink(recovery.IndexFile(), index);
    ASSERT_EQ(::mkfifo((folder / "ornel-2-1-1.index").c_str(), 0600), 0);
    EXPECT_TRUE(ComesBack([&] {
        for (const std::string& leftover : FindLeftoverCopies(folder.string())) {
            TRecoveryCopy planted;
            EXPECT_FALSE(ReadRecoveryCopy(leftover, planted)) << leftover;
        }
    }));
}

// When every name a copy could take is someone else's, the copy fails with the system's
// error number, which the window words in Russian.
TEST_F(Recovery, ACopyWithNoFreeNameFailsWithTheSystemsReason) {
    TRecoveryFile recovery(folder.string());
    ASSERT_TRUE(recovery.On());
    const std::string stem = fs::path(recovery.IndexFile()).stem().string();
    const fs::path victim = folder.parent_path() / (folder.filename().string() + "-taken");
    { std::ofstream(victim) << "keep"; }
    for (int n = 1; n <= 17; ++n)
        fs::create_symlink(victim, folder / (stem + "-" + std::to_string(n) + ".quor"));
    try {
        recovery.WriteNow(SmallCopy());
        ADD_FAILURE() << "a copy written where every name is taken";
    } catch (const TFileError& e) {
        EXPECT_EQ(e.Errno, EEXIST) << e.what();
    }
    EXPECT_EQ(Content(victim), "keep");
    fs::remove(victim);
}

TEST_F(Recovery, SavingWaitsForAWriteUnderWayOnlyAMoment) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> entered;
    TRecoveryOptions options;
    options.RemoveWait = std::chrono::milliseconds(50);
    options.BeforeWrite = [&, first = true]() mutable {
        if (!first)
            return;
        first = false;
        entered.set_value();
        released.wait(); // a disk that takes its time
    };
    TRecoveryFile recovery(folder.string(), options);
    recovery.Write(SmallCopy());
    entered.get_future().wait();
    bool removed = true;
    EXPECT_TRUE(ComesBack([&] { removed = recovery.Remove(); }));
    EXPECT_FALSE(removed);
    release.set_value();
    recovery.Flush();
    // The copy written meanwhile went as soon as it was done.
    EXPECT_FALSE(recovery.Exists());
    EXPECT_EQ(CopyFiles(), 0);
    // A change after the save is kept again.
    recovery.Write(SmallCopy());
    recovery.Flush();
    EXPECT_TRUE(recovery.Exists());
    EXPECT_TRUE(recovery.Remove());
}

TEST_F(Recovery, TheLocksOfKilledProgramsAreCleared) {
    // Two programs running at once, killed with nothing to copy yet.
    std::vector<pid_t> children;
    for (int n = 0; n < 2; ++n) {
        int pipeEnds[2];
        ASSERT_EQ(::pipe(pipeEnds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            TRecoveryFile recovery(folder.string());
            const char byte = 1;
            if (::write(pipeEnds[1], &byte, 1) != 1)
                ::_exit(2);
            for (;;)
                ::pause();
        }
        char byte = 0;
        ASSERT_EQ(::read(pipeEnds[0], &byte, 1), 1);
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        children.push_back(child);
    }
    for (const pid_t child : children) {
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
    }
    ASSERT_EQ(Names(folder).size(), 2u);
    TRecoveryFile recovery(folder.string());
    EXPECT_EQ(Names(folder),
              std::vector<std::string>{fs::path(recovery.IndexFile()).stem().string() + ".lock"});
}

TEST_F(Recovery, ACopyThisVersionCannotReadIsSetAsideWhole) {
    // Copies this version cannot read: a newer format, a damaged index, a truncated table.
    std::string index;
    {
        TRecoveryFile writer(folder.string());
        writer.WriteNow(SmallCopy());
        index = writer.IndexFile();
    }
    const std::string stem = fs::path(index).stem().string();
    std::string table;
    for (const std::string& name : Names(folder))
        if (name.ends_with(".quor"))
            table = name;
    ASSERT_FALSE(table.empty());
    const std::string good = Content(index);
    const std::string goodTable = Content(folder / table);
    struct TCase {
        const char* name;
        std::string index;
        std::string table;
    };
    std::string newer = good;
    newer[8] = 2; // the version after the magic
    for (const TCase& c : {TCase{"newer", newer, goodTable},
                           TCase{"damaged index", good.substr(0, good.size() - 3), goodTable},
                           TCase{"truncated table", good, goodTable.substr(0, 16)}}) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder / kUnreadableFolder);
        { std::ofstream(index, std::ios::binary) << c.index; }
        { std::ofstream(folder / table, std::ios::binary) << c.table; }
        ASSERT_EQ(FindLeftoverCopies(folder.string()), std::vector<std::string>{index});
        TRecoveryCopy copy;
        EXPECT_FALSE(ReadRecoveryCopy(index, copy));
        const std::string aside = SetAsideRecoveryCopy(index);
        EXPECT_EQ(aside, (folder / kUnreadableFolder / (stem + ".index")).string());
        // Nothing is lost: both files are beside each other in the folder for them.
        EXPECT_EQ(Content(aside), c.index);
        EXPECT_EQ(Content(folder / kUnreadableFolder / table), c.table);
        EXPECT_EQ(Names(folder), std::vector<std::string>{kUnreadableFolder});
    }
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
