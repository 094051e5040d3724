#include "table/SafeFile.h"

#include "table/FileError.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace ornel {

TSafeFileWriter::TSafeFileWriter(const std::string& fileName)
    : fileName_(fileName), target_(fileName) {
    // A symbolic link stays a link: the file it points to is the one replaced.
    struct stat info {};
    if (::lstat(fileName.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        if (char* resolved = ::realpath(fileName.c_str(), nullptr)) {
            target_ = resolved;
            std::free(resolved);
        }
    }
    mode_t mode;
    if (::stat(target_.c_str(), &info) == 0) {
        // Renaming over a file needs no write access to it: a file the user cannot write is
        // refused as writing it in place would be, not silently replaced.
        if (::access(target_.c_str(), W_OK) != 0)
            throw TFileError(fileName, std::strerror(errno));
        mode = info.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }

    tempName_ = target_ + ".XXXXXX";
    fd_ = ::mkostemp(tempName_.data(), O_CLOEXEC);
    if (fd_ < 0)
        throw TFileError(fileName, std::strerror(errno));
    if (::fchmod(fd_, mode) != 0)
        Abandon(errno);
}

TSafeFileWriter::~TSafeFileWriter() {
    if (fd_ >= 0) {
        ::close(fd_);
        ::unlink(tempName_.c_str());
    }
}

// Closes the descriptor and removes the temporary file of a failed write, then reports the
// failure with the error that caused it.
void TSafeFileWriter::Abandon(int error) {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    ::unlink(tempName_.c_str());
    throw TFileError(fileName_, std::strerror(error));
}

void TSafeFileWriter::Write(const void* data, std::size_t size) {
    if (fd_ < 0)
        throw TFileError(fileName_, std::strerror(EBADF));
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

void TSafeFileWriter::Commit() {
    if (fd_ < 0)
        throw TFileError(fileName_, std::strerror(EBADF));
    if (::fsync(fd_) != 0)
        Abandon(errno);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 || ::rename(tempName_.c_str(), target_.c_str()) != 0)
        Abandon(errno);
    // The rename itself reaches the disk with the folder; the write has succeeded already, so
    // a folder that cannot be synced is no failure.
    std::string folder = std::filesystem::path(target_).parent_path().string();
    if (folder.empty())
        folder = ".";
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
        throw TFileError(fileName, std::strerror(errno), TFileError::TStage::Open);
    struct stat info {};
    if (::fstat(fd_, &info) != 0) {
        const int error = errno;
        ::close(fd_);
        throw TFileError(fileName, std::strerror(error), TFileError::TStage::Open);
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
            throw TFileError(fileName, std::strerror(errno));
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

} // namespace ornel
