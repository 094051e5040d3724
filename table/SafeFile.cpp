#include "table/SafeFile.h"

#include "table/FileError.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace ornel {

namespace {

// The path that the symbolic links of path lead to, through any chain of them; the end of a
// dangling link is the path it names. A path that is no link is returned as it is. viaProc
// tells whether a link of /proc was followed (a descriptor's link, such as /dev/stdout's).
std::string FollowLinks(const std::string& fileName, bool& viaProc) {
    std::string path = fileName;
    viaProc = false;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return path;
        viaProc = viaProc || path.starts_with("/proc/");
        std::string target(static_cast<std::size_t>(PATH_MAX), '\0');
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= target.size())
            return path;
        target.resize(static_cast<std::size_t>(n));
        if (target.front() != '/') {
            const std::size_t slash = path.rfind('/');
            if (slash != std::string::npos)
                target = path.substr(0, slash + 1) + target;
        }
        path = target;
    }
    throw TFileError(fileName, ELOOP);
}

std::string FolderOf(const std::string& path) {
    std::string folder = std::filesystem::path(path).parent_path().string();
    return folder.empty() ? "." : folder;
}

// Six letters for a temporary name.
std::string RandomSuffix() {
    static std::uint64_t state = static_cast<std::uint64_t>(::getpid()) * 0x9E3779B97F4A7C15u;
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    state ^= static_cast<std::uint64_t>(now.tv_nsec) + (state << 6) + (state >> 2);
    state = state * 6364136223846793005u + 1442695040888963407u;
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string suffix(6, 'a');
    std::uint64_t bits = state;
    for (char& c : suffix) {
        c = kLetters[bits % 62];
        bits /= 62;
    }
    return suffix;
}

mode_t NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

TSafeFileWriter::TSafeFileWriter(const std::string& fileName)
    : fileName_(fileName), target_(fileName) {
    struct stat info {};
    if (::stat(fileName.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode))
            throw TFileError(fileName, EISDIR);
        // A FIFO or a device (/dev/stdout, /proc/self/fd/1 included) is written as it is.
        if (!S_ISREG(info.st_mode)) {
            OpenInPlace(fileName, TWay::Direct);
            return;
        }
        // The regular file the links lead to. A descriptor's link (/dev/stdout redirected to
        // a file) is written through as the shell's redirection would, and so is a link that
        // does not lead to the file by name.
        bool viaProc = false;
        target_ = FollowLinks(fileName, viaProc);
        struct stat resolved {};
        if (viaProc || ::stat(target_.c_str(), &resolved) != 0 || resolved.st_dev != info.st_dev ||
            resolved.st_ino != info.st_ino) {
            target_ = fileName;
            OpenInPlace(fileName, TWay::InPlace);
            return;
        }
        // Renaming over a file needs no write access to it: a file the user cannot write is
        // refused as writing it in place would be, not silently replaced.
        if (::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0)
            throw TFileError(fileName, errno);
        // Replacing would part the file from its other names.
        if (info.st_nlink > 1) {
            OpenInPlace(target_, TWay::InPlace);
            return;
        }
        if (!MakeTemporary(info.st_mode & 07777)) {
            OpenInPlace(target_, TWay::InPlace);
            return;
        }
        // The owner and the group stay; chown clears set-id bits, so the mode comes after.
        if ((info.st_uid != ::geteuid() || info.st_gid != ::getegid()) &&
            ::fchown(fd_, info.st_uid, info.st_gid) != 0) {
            OpenInPlace(target_, TWay::InPlace);
            return;
        }
        if (::fchmod(fd_, info.st_mode & 07777) != 0)
            Abandon(errno);
        return;
    }
    if (errno != ENOENT)
        throw TFileError(fileName, errno);
    // Nothing there yet, or a dangling link: the file is created where the links lead.
    bool viaProc = false;
    target_ = FollowLinks(fileName, viaProc);
    const mode_t mode = NewFileMode();
    if (!MakeTemporary(mode))
        throw TFileError(fileName, errno);
    if (::fchmod(fd_, mode) != 0)
        Abandon(errno);
}

bool TSafeFileWriter::MakeTemporary(mode_t mode) {
    const std::string folder = FolderOf(target_);
    fd_ = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode & 0777);
    if (fd_ >= 0)
        return true;
    // A file system without unnamed files: a named one, removed on failure.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        return false;
    tempName_ = target_ + ".XXXXXX";
    fd_ = ::mkostemp(tempName_.data(), O_CLOEXEC);
    if (fd_ < 0) {
        tempName_.clear();
        return false;
    }
    return true;
}

void TSafeFileWriter::OpenInPlace(const std::string& name, TWay way) {
    if (fd_ >= 0) {
        ::close(fd_);
        if (!tempName_.empty())
            ::unlink(tempName_.c_str());
        tempName_.clear();
    }
    way_ = way;
    if (way == TWay::Direct) {
        // Opened without waiting: a FIFO nobody reads would hold the writer for good. A reader
        // starting at the same moment gets a little time.
        for (int tries = 0;; ++tries) {
            fd_ = ::open(name.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
            if (fd_ >= 0 || errno != ENXIO || tries == 100)
                break;
            ::usleep(10000);
        }
        if (fd_ < 0 && errno == ENXIO)
            throw TFileError(fileName_, kNoReader);
        if (fd_ >= 0)
            ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    } else {
        fd_ = ::open(name.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    }
    if (fd_ < 0)
        throw TFileError(fileName_, errno);
    // Only a regular file is truncated, and only once writing begins: a save that fails
    // before its first byte leaves the file as it was.
    truncated_ = way != TWay::InPlace;
}

TSafeFileWriter::~TSafeFileWriter() {
    if (fd_ >= 0) {
        ::close(fd_);
        if (!tempName_.empty())
            ::unlink(tempName_.c_str());
    }
}

// Closes the descriptor and removes the temporary file of a failed write, then reports the
// failure with the error that caused it.
void TSafeFileWriter::Abandon(int error) {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!tempName_.empty())
        ::unlink(tempName_.c_str());
    throw TFileError(fileName_, error);
}

void TSafeFileWriter::Write(const void* data, std::size_t size) {
    if (fd_ < 0)
        throw TFileError(fileName_, EBADF);
    if (!truncated_) {
        if (::ftruncate(fd_, 0) != 0)
            Abandon(errno);
        truncated_ = true;
    }
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd_, bytes, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            Abandon(errno);
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
}

bool TSafeFileWriter::NameTemporary() {
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempName_ = target_ + "." + RandomSuffix();
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, tempName_.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return true;
        // Without /proc, the descriptor itself (which needs more privileges).
        if (errno == ENOENT && ::linkat(fd_, "", AT_FDCWD, tempName_.c_str(), AT_EMPTY_PATH) == 0)
            return true;
        if (errno != EEXIST)
            break;
    }
    tempName_.clear();
    return false;
}

void TSafeFileWriter::Commit() {
    if (fd_ < 0)
        throw TFileError(fileName_, EBADF);
    if (way_ != TWay::Replace) {
        // A FIFO or a device has nothing to sync.
        if (!truncated_ && ::ftruncate(fd_, 0) != 0)
            Abandon(errno);
        if (way_ == TWay::InPlace && ::fsync(fd_) != 0)
            Abandon(errno);
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0)
            Abandon(errno);
        return;
    }
    if (::fsync(fd_) != 0)
        Abandon(errno);
    // The unnamed file gets its name only now, at the last moment.
    if (tempName_.empty() && !NameTemporary())
        Abandon(errno);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 || ::rename(tempName_.c_str(), target_.c_str()) != 0)
        Abandon(errno);
    tempName_.clear();
    // The rename itself reaches the disk with the folder; the write has succeeded already, so
    // a folder that cannot be synced is no failure.
    const int folderFd = ::open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
}

void WriteFileSafely(const std::string& fileName, const void* data, std::size_t size) {
    TSafeFileWriter writer(fileName);
    writer.Write(data, size);
    writer.Commit();
}

TInputFile::TInputFile(const std::string& fileName) {
    // Without O_NONBLOCK opening a FIFO would wait for a writer.
    fd_ = ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0)
        throw TFileError(fileName, errno, TFileError::TStage::Open);
    struct stat info {};
    if (::fstat(fd_, &info) != 0) {
        const int error = errno;
        ::close(fd_);
        throw TFileError(fileName, error, TFileError::TStage::Open);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd_);
        throw TFileError(fileName, kNotRegularFile, TFileError::TStage::NotRegular);
    }
    size_ = info.st_size;
}

TInputFile::~TInputFile() {
    ::close(fd_);
}

std::size_t ReadFileAt(int fd, const std::string& fileName, void* data, std::size_t size,
                       std::int64_t offset) {
    auto* bytes = static_cast<char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n =
            ::pread(fd, bytes + done, size - done, static_cast<off_t>(offset + std::int64_t(done)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw TFileError(fileName, errno);
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

} // namespace ornel
