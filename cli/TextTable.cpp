/*
 * Turns a command-line path into a TQuorTable and writes tables back out as text, with every
 * failure re-raised as a one-line std::runtime_error "PATH: problem". ReadTableArgument opens the
 * path once and rejects a folder. It sends a regular file to the windowed table loader when its
 * first four bytes pass LooksLikeTableFile, and to the text reader on the same descriptor
 * otherwise. A pipe or device is first read whole into memory, then judged the same way. Core
 * errors (TFileError, TTextTableError) are caught only in ReadTableArgument and reworded by
 * ReadProblem and TextProblem.
 */
#include "cli/TextTable.h"

#include "table/FileError.h"
#include "table/SafeFile.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace ornel::cli {

namespace {

std::runtime_error FileProblem(const std::string& path, const std::string& problem) {
    return std::runtime_error(path + ": " + problem);
}

// Only the Open stage is worded "cannot open"; every other stage is reported as a read failure.
std::runtime_error ReadProblem(const std::string& path, const TFileError& e) {
    return FileProblem(
        path, std::string(e.Stage == TFileError::TStage::Open ? "cannot open: " : "cannot read: ") +
                  e.Description);
}

// Reads exactly size bytes from offset 0 of fd; a file that ends first is an input/output
// error.
void ReadAll(int fd, void* data, std::size_t size, const std::string& path) {
    // ReadFileAt returns the count it read; anything short of size becomes a TFileError carrying
    // the EIO text, which the caller rewords as "cannot read".
    if (ReadFileAt(fd, path, data, size, 0) != size)
        throw TFileError(path, std::strerror(EIO));
}

// Checked before any loading: a length of 20 with 8-byte slots leaves 4 over and is reported as
// truncated; the slot count is also capped at INT32_MAX so that it fits the int LoadTableImage
// passes on.
void CheckTableFileSize(const std::string& path, std::size_t size) {
    if (size % sizeof(TSlot) != 0)
        throw FileProblem(path, "truncated table file (length " + std::to_string(size) +
                                    " is not a multiple of 8 bytes)");
    if (size / sizeof(TSlot) > static_cast<std::size_t>(INT32_MAX))
        throw FileProblem(path, "table file too large");
}

std::runtime_error InvalidTableFile(const std::string& path) {
    return FileProblem(path, "not a valid table file (truncated, or its layout does not match "
                             "its counts and lengths)");
}

// A table file in memory (read from a pipe or a device).
TQuorTable LoadTableImage(const std::string& path, const std::string& bytes) {
    // The size check must come before the copy: with a length that is not a whole number of slots,
    // copying every byte would run past the slot buffer.
    CheckTableFileSize(path, bytes.size());
    TDataSet data(bytes.size() / sizeof(TSlot));
    std::memcpy(data.data(), bytes.data(), bytes.size());
    TQuorTable table;
    // The second argument is the slot count less one; a false return is reported as an invalid
    // table file.
    if (!table.LoadFromData(data, static_cast<int>(data.size()) - 1))
        throw InvalidTableFile(path);
    return table;
}

// A table file on disk, read by the loader a window at a time.
TQuorTable LoadTableFile(const std::string& path, std::size_t size) {
    CheckTableFileSize(path, size);
    TQuorTable table;
    // Only the size is checked here; the loader opens path itself instead of using the descriptor
    // already open.
    if (!table.LoadFromFile(path))
        throw InvalidTableFile(path);
    return table;
}

// Closes a descriptor when the reading is done.
struct TFd {
    int Fd;
    // Runs on every exit from ReadTableArgument, throws included, so the descriptor is closed
    // exactly once; the negative Fd of a failed open is skipped.
    ~TFd() {
        if (Fd >= 0)
            ::close(Fd);
    }
};

// The core's reader speaks to the window's user; the tool words its problems in English.
std::runtime_error TextProblem(const std::string& path, const TTextTableError& e) {
    // at carries the line number for the kinds that point at a row; NoData, Binary and TooLarge
    // name the whole file.
    const std::string at = path + ":" + std::to_string(e.Line);
    switch (e.Kind) {
    case TTextTableError::NoData:
        return FileProblem(path, "no data rows");
    case TTextTableError::MissingX:
        return FileProblem(at, "missing x value");
    case TTextTableError::NotANumber:
        return FileProblem(at, "unreadable number '" + e.FieldText + "' in column " +
                                   std::to_string(e.Field));
    case TTextTableError::TooManyFields:
        return FileProblem(at, "value '" + e.FieldText + "' in column " + std::to_string(e.Field) +
                                   " beyond the header's " + std::to_string(e.HeaderFields) +
                                   " columns");
    case TTextTableError::Binary:
        return FileProblem(path, "neither a table file (no \"KVEL\" magic) nor a text table");
    case TTextTableError::TooLarge:
        // TooLarge leaves the switch and gets the general message below.
        break;
    }
    return FileProblem(path, "too many rows or columns");
}

} // namespace

std::string JsonNumber(double value) {
    // NaN and the infinities have no JSON literal, so 1.0/0 gives "null".
    return std::isfinite(value) ? RoundTripNumber(value) : "null";
}

std::string JsonString(std::string_view utf8) {
    std::string out = "\"";
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                out += buffer;
            } else {
                out += ch;
            }
        }
    }
    out += '"';
    return out;
}

TQuorTable ReadTableArgument(const std::string& path) {
    std::error_code ec;
    // The error_code form never throws: a path that cannot be inspected falls through to open,
    // which then reports why.
    if (std::filesystem::is_directory(path, ec))
        throw FileProblem(path, "is a directory");
    // O_CLOEXEC keeps the descriptor out of any child process started while it is open.
    const TFd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    struct stat info {};
    if (file.Fd < 0)
        throw ReadProblem(path, TFileError(path, std::strerror(errno), TFileError::TStage::Open));
    if (::fstat(file.Fd, &info) != 0)
        throw ReadProblem(path, TFileError(path, std::strerror(errno)));
    try {
        if (!S_ISREG(info.st_mode)) {
            // A pipe or a device reads once: the whole of it, then the text reader.
            const std::string bytes = ReadFileBytes(path);
            if (LooksLikeTableFile(bytes))
                return LoadTableImage(path, bytes);
            // Raised as a TTextTableError so that the catch below words it like any other text
            // problem.
            if (bytes.find('\0') != std::string::npos)
                throw TTextTableError(TTextTableError::Binary, path, 0, 0, "");
            return ReadTextTable(bytes, path);
        }
        const auto size = static_cast<std::size_t>(info.st_size);
        char magic[4] = {};
        // A regular file shorter than the four magic bytes goes straight to the text reader.
        if (size >= sizeof magic) {
            ReadAll(file.Fd, magic, sizeof magic, path);
            if (LooksLikeTableFile(std::string_view(magic, sizeof magic)))
                return LoadTableFile(path, size);
        }
        // The text reader gets the descriptor already open, so the file is not opened a second
        // time on this path.
        return ReadTextTableFile(file.Fd, path);
    } catch (const TFileError& e) {
        throw ReadProblem(path, e);
    } catch (const TTextTableError& e) {
        throw TextProblem(path, e);
    }
}

std::string WriteTextTable(const TQuorTable& table) {
    return ornel::WriteTextTable(table, '.', ',');
}

void WriteTextTableFile(const std::string& path, const TQuorTable& table) {
    try {
        TSafeFileWriter file(path);
        TTextOutput out([&](const char* data, std::size_t size) { file.Write(data, size); });
        // RoundTrip numbers read back to the same double; the text streams through the writer's
        // Write instead of being built whole in memory.
        ornel::WriteTextTable(table, '.', ',', TTextNumbers::RoundTrip, out);
        // Commit runs only after every byte was written; a throw before it skips the commit.
        file.Commit();
    } catch (const TFileError& e) {
        // Only TFileError is reworded; any other exception passes on unchanged.
        throw FileProblem(path, "cannot write: " + e.Description);
    }
}

} // namespace ornel::cli
