// The safe writer against what it replaces: special files, links, owners, and a save that is
// killed half way.

#include "table/SafeFile.h"

#include "table/FileError.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace ornel {
namespace {

namespace fs = std::filesystem;

class SafeFile : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        std::string name = (fs::temp_directory_path() / "ornel-safe-XXXXXX").string();
        ASSERT_NE(::mkdtemp(name.data()), nullptr);
        dir = name;
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string P(const std::string& name) const { return (dir / name).string(); }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void Write(const std::string& path, const std::string& text) {
        WriteFileSafely(path, text.data(), text.size());
    }
    std::set<std::string> Names() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir))
            names.insert(entry.path().filename().string());
        return names;
    }
    static struct stat Stat(const std::string& path) {
        struct stat info {};
        EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
        return info;
    }
};

// A FIFO, a device and the links to them are written into, never replaced by a file.
// The common system errors are worded in Russian with the system's own words kept after them;
// the rest come as the system says them.
TEST(SystemErrorTextTest, CommonErrorsInRussianWithTheSystemsWordsAfter) {
    const std::pair<int, const char*> russian[] = {
        {EACCES, "нет прав на доступ к файлу или папке"},
        {ENOSPC, "на диске нет места"},
        {ENOENT, "нет такого файла или папки"},
        {EROFS, "диск доступен только для чтения"},
    };
    for (const auto& [error, words] : russian)
        EXPECT_EQ(SystemErrorText(error), std::string(words) + " (" + std::strerror(error) + ")");
    EXPECT_EQ(SystemErrorText(EXDEV), std::strerror(EXDEV));
    // The number travels with the failure.
    try {
        WriteFileSafely("/no-such-folder-here/t.quor", "x", 1);
        ADD_FAILURE() << "wrote into a folder that is not there";
    } catch (const TFileError& e) {
        EXPECT_EQ(e.Errno, ENOENT);
        EXPECT_EQ(e.Description, std::strerror(ENOENT));
    }
}

TEST_F(SafeFile, SpecialTargetsAreWrittenDirectly) {
    ASSERT_EQ(::mkfifo(P("fifo").c_str(), 0600), 0);
    fs::create_symlink("fifo", P("to-fifo"));
    for (const std::string name : {"fifo", "to-fifo"}) {
        SCOPED_TRACE(name);
        std::string received;
        std::thread reader([&] { received = Read(P("fifo")); });
        Write(P(name), "through the pipe\n");
        reader.join();
        EXPECT_EQ(received, "through the pipe\n");
        EXPECT_TRUE(S_ISFIFO(Stat(P("fifo")).st_mode));
    }
    EXPECT_TRUE(fs::is_symlink(P("to-fifo")));
    // Nobody reading: refused, not waited on (a thread of its own turns a wait into a failure).
    {
        auto done = std::make_shared<std::promise<std::string>>();
        std::future<std::string> refusal = done->get_future();
        std::thread([done, name = P("fifo")] {
            try {
                TSafeFileWriter writer(name);
                done->set_value("opened");
            } catch (const TFileError& e) {
                done->set_value(e.Description);
            }
        }).detach();
        ASSERT_EQ(refusal.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        EXPECT_EQ(refusal.get(), kNoReader);
    }

    // A device of our own as root (a null device: what is written vanishes), else a link to
    // the system's.
    const std::string device = P("null");
    if (::geteuid() == 0)
        ASSERT_EQ(::mknod(device.c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0);
    else
        fs::create_symlink("/dev/null", device);
    TSafeFileWriter writer(device);
    EXPECT_EQ(writer.Way(), TSafeFileWriter::TWay::Direct);
    writer.Write("nothing", 7);
    writer.Commit();
    EXPECT_TRUE(S_ISCHR(fs::is_symlink(device) ? Stat("/dev/null").st_mode : Stat(device).st_mode));
    EXPECT_EQ(Names(), (std::set<std::string>{"fifo", "to-fifo", "null"}));

    EXPECT_THROW(Write(dir.string(), "x"), TFileError); // a folder
}

// A descriptor's link (/proc/self/fd/N, what /dev/stdout leads to) is written through: a
// pipe gets the content, and a regular file is written in place as a redirection would be.
TEST_F(SafeFile, DescriptorLinksAreWrittenThrough) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    std::string received;
    std::thread reader([&] {
        char buffer[256];
        ssize_t n;
        while ((n = ::read(ends[0], buffer, sizeof buffer)) > 0)
            received.append(buffer, static_cast<std::size_t>(n));
    });
    Write("/proc/self/fd/" + std::to_string(ends[1]), "into the pipe\n");
    ::close(ends[1]);
    reader.join();
    ::close(ends[0]);
    EXPECT_EQ(received, "into the pipe\n");

    Write(P("out.txt"), "old and longer\n");
    const ino_t inode = Stat(P("out.txt")).st_ino;
    const int fd = ::open(P("out.txt").c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    Write("/proc/self/fd/" + std::to_string(fd), "new\n");
    ::close(fd);
    EXPECT_EQ(Read(P("out.txt")), "new\n");
    EXPECT_EQ(Stat(P("out.txt")).st_ino, inode);
    EXPECT_EQ(Names(), (std::set<std::string>{"out.txt"}));
}

// A dangling link is written through: the file it names appears, the link stays.
TEST_F(SafeFile, ADanglingLinkCreatesItsTarget) {
    fs::create_directory(dir / "sub");
    fs::create_symlink("sub/target.txt", P("link"));
    Write(P("link"), "made\n");
    EXPECT_TRUE(fs::is_symlink(P("link")));
    EXPECT_EQ(Read(P("sub/target.txt")), "made\n");
    EXPECT_EQ(Names(), (std::set<std::string>{"link", "sub"}));
}

// A file with other names is written in place, so that they all see the new content.
TEST_F(SafeFile, HardLinksKeepSeeingTheFile) {
    Write(P("a"), "old content, longer than the new\n");
    fs::create_hard_link(P("a"), P("b"));
    TSafeFileWriter writer(P("a"));
    EXPECT_EQ(writer.Way(), TSafeFileWriter::TWay::InPlace);
    writer.Write("new\n", 4);
    writer.Commit();
    EXPECT_EQ(Read(P("b")), "new\n");
    EXPECT_EQ(Stat(P("a")).st_ino, Stat(P("b")).st_ino);
    EXPECT_EQ(Names(), (std::set<std::string>{"a", "b"}));
}

// Replacing a file keeps its owner and group, as root replacing another user's file.
TEST_F(SafeFile, TheReplacedFileKeepsItsOwnerAndGroup) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a file to another user";
    Write(P("theirs"), "old\n");
    ASSERT_EQ(::chown(P("theirs").c_str(), 4242, 4343), 0);
    ASSERT_EQ(::chmod(P("theirs").c_str(), 02640), 0);
    TSafeFileWriter writer(P("theirs"));
    EXPECT_EQ(writer.Way(), TSafeFileWriter::TWay::Replace);
    writer.Write("new\n", 4);
    writer.Commit();
    const struct stat info = Stat(P("theirs"));
    EXPECT_EQ(info.st_uid, 4242u);
    EXPECT_EQ(info.st_gid, 4343u);
    EXPECT_EQ(info.st_mode & 07777, 02640u);
    EXPECT_EQ(Read(P("theirs")), "new\n");
}

// A save killed half way leaves the old file and nothing beside it.
TEST_F(SafeFile, AKilledSaveLeavesNothingBehind) {
    Write(P("table.quor"), "old\n");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TSafeFileWriter writer(P("table.quor"));
        const std::string block(1 << 20, 'x');
        for (int k = 0; k < 8; ++k)
            writer.Write(block.data(), block.size());
        ::raise(SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(Read(P("table.quor")), "old\n");
    EXPECT_EQ(Names(), (std::set<std::string>{"table.quor"}));
}

} // namespace
} // namespace ornel
