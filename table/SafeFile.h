#pragma once
// Replacing a file without ever destroying the previous one: the table file, the presets
// file and the command-line tool's text output are all written this way. And reading a
// whole file in one block.

#include <cstddef>
#include <cstdint>
#include <string>

namespace ornel {

// Replaces a file the safe way, its content given piece by piece: the pieces go to a
// temporary file beside fileName, and Commit syncs it and renames it into place. The new
// file keeps the permissions of the one it replaces (a new file gets 0666 less the umask); a
// symbolic link stays a link and its target is replaced; a file the user cannot write is
// refused, as writing it in place would be. On any failure, and when the writer is destroyed
// without a Commit, the temporary file is removed and the previous file is intact; failures
// raise TFileError with the system's description.
class TSafeFileWriter {
public:
    explicit TSafeFileWriter(const std::string& fileName);
    ~TSafeFileWriter();
    TSafeFileWriter(const TSafeFileWriter&) = delete;
    TSafeFileWriter& operator=(const TSafeFileWriter&) = delete;

    void Write(const void* data, std::size_t size);
    void Commit();

private:
    [[noreturn]] void Abandon(int error);

    std::string fileName_;
    std::string target_;
    std::string tempName_;
    int fd_ = -1;
};

// The whole of size bytes through TSafeFileWriter.
void WriteFileSafely(const std::string& fileName, const void* data, std::size_t size);

// A file opened to be read as a table. Only a regular file is: a folder, a device, a FIFO or
// a socket is refused (TFileError, Stage NotRegular, description kNotRegularFile) before
// anything could wait on it or read without end. A file that cannot be opened raises
// TFileError with Stage Open.
class TInputFile {
public:
    explicit TInputFile(const std::string& fileName);
    ~TInputFile();
    TInputFile(const TInputFile&) = delete;
    TInputFile& operator=(const TInputFile&) = delete;

    int Fd() const { return fd_; }
    std::int64_t Size() const { return size_; }

private:
    int fd_ = -1;
    std::int64_t size_ = 0;
};

inline constexpr const char* kNotRegularFile = "Not a regular file";

// Reads size bytes at offset of the open file fd, or as many as the file holds there; gives
// the count read. A failed read raises TFileError naming fileName.
std::size_t ReadFileAt(int fd, const std::string& fileName, void* data, std::size_t size,
                       std::int64_t offset);

} // namespace ornel
