#pragma once
// Replacing a file without ever destroying the previous one: the table file, the presets
// file and the command-line tool's text output are all written this way. And reading a
// whole file in one block.

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>

namespace ornel {

// Replaces a file the safe way, its content given piece by piece: the pieces go to a
// temporary file beside the target, and Commit syncs it and renames it into place.
//
// - The temporary file has no name until Commit (Linux O_TMPFILE, where the file system has
//   it): a save killed half way leaves nothing behind. Elsewhere it is NAME.XXXXXX, removed
//   on any failure.
// - The new file keeps the permissions, the owner and the group of the one it replaces (a
//   new file gets 0666 less the umask and belongs to the user). A file the user cannot write
//   is refused, as writing it in place would be.
// - A symbolic link stays a link and the file it leads to is replaced; a dangling link is
//   written through, creating the file it names.
// - The file is written in place instead (truncated at the first byte written, as a plain
//   write does) where replacing it would do harm or cannot be done: when it has other hard
//   links (they keep seeing it), when its owner or group could not be given to the new file,
//   and when no temporary file can be made beside it (a folder the user may not write in).
//   A failure while writing in place can leave a partial file.
// - A name that is no regular file (a FIFO, a device, a link to one such as /dev/stdout) is
//   written directly, never replaced; a folder is refused, and so is a FIFO nobody reads
//   (kNoReader) rather than waited on.
//
// On any failure, and when the writer is destroyed without a Commit, a temporary file is
// removed and the previous file is intact (unless writing in place had begun); failures raise
// TFileError with the system's description.
class TSafeFileWriter {
public:
    explicit TSafeFileWriter(const std::string& fileName);
    ~TSafeFileWriter();
    TSafeFileWriter(const TSafeFileWriter&) = delete;
    TSafeFileWriter& operator=(const TSafeFileWriter&) = delete;

    void Write(const void* data, std::size_t size);
    void Commit();

    // How the content reaches the file.
    enum class TWay {
        Replace, // a temporary file renamed over the target
        InPlace, // the regular file itself, truncated first
        Direct,  // a FIFO or a device, written as it is
    };
    TWay Way() const { return way_; }

private:
    [[noreturn]] void Abandon(int error);
    // Makes the temporary file beside target_; false (errno set) when none can be made.
    bool MakeTemporary(mode_t mode);
    // Gives up the temporary file and opens the target to be written in place.
    void OpenInPlace(const std::string& name, TWay way);
    // Gives the unnamed temporary file the name tempName_.
    bool NameTemporary();

    std::string fileName_;
    std::string target_;
    std::string tempName_; // empty while the temporary file has no name
    int fd_ = -1;
    TWay way_ = TWay::Replace;
    bool truncated_ = false;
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
// Why a FIFO is not written: no program has it open for reading.
inline constexpr const char* kNoReader = "No program reads from this FIFO";

// Reads size bytes at offset of the open file fd, or as many as the file holds there; gives
// the count read. A failed read raises TFileError naming fileName.
std::size_t ReadFileAt(int fd, const std::string& fileName, void* data, std::size_t size,
                       std::int64_t offset);

} // namespace ornel
