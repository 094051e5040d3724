/*
 * Gives the ornel-cli subcommands their table input, the .fit side file, standard output and JSON
 * text, and rewords core errors as one-line English std::runtime_error messages. ReadTableArgument
 * lets ReadAnyTable decide between a table file, which LoadTableFile then loads by path, and a
 * parsed text table with its header names. ReadFitArgument reads PATH.fit and binds it to the
 * table already read. It refits the records that were fitted and prints its notes to standard
 * error instead of failing. WriteOutput and FinishOutput turn stdio failures into exceptions;
 * FinishOutput runs last so that failures still held in the buffer are caught.
 */
#include "cli/ToolIo.h"

#include "formula/FormulaCheck.h"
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

// NotRegular and Open get their own wording; the Use stage falls to "cannot read".
std::runtime_error ReadProblem(const std::string& path, const TFileError& e) {
    switch (e.Stage) {
    case TFileError::TStage::NotRegular:
        return FileProblem(path, "not a regular file (a folder, device, FIFO or socket)");
    case TFileError::TStage::Open:
        return FileProblem(path, "cannot open: " + e.Description);
    case TFileError::TStage::Use:
        break;
    }
    return FileProblem(path, "cannot read: " + e.Description);
}

// The slot size must divide the length, and the slot count must fit INT32_MAX; either failure
// stops the load before the loader runs.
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

// A table file on disk, read by the loader a window at a time.
TQuorTable LoadTableFile(const std::string& path, std::size_t size) {
    CheckTableFileSize(path, size);
    TQuorTable table;
    if (!table.LoadFromFile(path))
        throw InvalidTableFile(path);
    return table;
}

// The core's reader speaks to the window's user; the tool words its problems in English.
std::runtime_error TextProblem(const std::string& path, const TTextTableError& e) {
    // at names the row for the kinds tied to a line; NoData, Binary and TooLarge name only the
    // file.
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
    // The message quotes the field and column where tabs and blanks both split the row, so the
    // user can see which separator to choose.
    case TTextTableError::AmbiguousSeparator:
        return FileProblem(at, "ambiguous field separator: tabs and blanks both separate fields "
                               "('" +
                                   e.FieldText + "' in column " + std::to_string(e.Field) +
                                   ") and commas might too");
    // TooLarge leaves the switch so that the final message can give the size that was asked for,
    // such as "a table of 100000 x 50 cells".
    case TTextTableError::TooLarge:
        break;
    }
    return FileProblem(path, "a table of " + std::to_string(e.Points) + " x " +
                                 std::to_string(e.Series) +
                                 " cells is too large for the text it comes from");
}

} // namespace

namespace {

// An errno of 0 means the library failed without saying why, so EIO's text is used instead of the
// text for 0.
[[noreturn]] void OutputFailed(int error) {
    throw std::runtime_error(std::string("standard output: cannot write: ") +
                             std::strerror(error != 0 ? error : EIO));
}

} // namespace

void WriteOutput(std::string_view text) {
    // errno is cleared first so that a value left from an earlier call is never reported; a short
    // fwrite count is the failure signal.
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size())
        OutputFailed(errno);
}

void FinishOutput() {
    errno = 0;
    // fflush pushes out the buffered text, and ferror also catches an earlier write that failed
    // while it sat in the buffer.
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        OutputFailed(errno);
}

std::string JsonNumber(double value) {
    return std::isfinite(value) ? RoundTripNumber(value) : "null";
}

// Every problem in every text is printed, and none stops the loop; the result is true when at
// least one was printed.
bool WarnAboutBasis(const std::string& command, const std::vector<std::string>& basis) {
    bool warned = false;
    for (std::size_t k = 0; k < basis.size(); ++k) {
        // The shortened copy is only for display; CheckFormulaText always checks the full text.
        std::string text = ShortenedForMessage(basis[k]);
        for (char& c : text)
            if (static_cast<unsigned char>(c) < 0x20)
                c = ' '; // one line a problem
        for (const TFormulaProblem& problem : CheckFormulaText(basis[k])) {
            // Positions are 1-based: Begin 0 with Length 3 reads "знаки 1–3", while Length 1 (or
            // 0) reads "знак 1".
            const std::string place = problem.Length > 1
                                          ? "знаки " + std::to_string(problem.Begin + 1) + "–" +
                                                std::to_string(problem.Begin + problem.Length)
                                          : "знак " + std::to_string(problem.Begin + 1);
            // k + 1 numbers the basis functions from 1, in the order given on the command line.
            std::fprintf(stderr, "ornel-cli: %s: basis function %zu '%s': %s: %s\n",
                         command.c_str(), k + 1, text.c_str(), place.c_str(),
                         problem.Message.c_str());
            warned = true;
        }
    }
    return warned;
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

TQuorTable ReadTableArgument(const std::string& path, TColumnNames* names) {
    try {
        // ReadAnyTable decides the kind; Size is used only in the table-file branch, where
        // LoadTableFile checks it against the slot layout.
        TAnyTable read = ReadAnyTable(path);
        if (!read.Text)
            return LoadTableFile(path, static_cast<std::size_t>(read.Size));
        // names is left untouched for a table file, and also when the caller passed null.
        if (names)
            *names = std::move(read.Names);
        return std::move(*read.Text);
    } catch (const TFileError& e) {
        throw ReadProblem(path, e);
    } catch (const TTextTableError& e) {
        throw TextProblem(path, e);
    }
}

bool ReadFitArgument(const std::string& path, const TQuorTable& table, TFitDocument& fit) {
    std::string problem;
    const std::string fitName = FitFileName(path);
    // A missing .fit is silent; one that fails to read or parse is reported on standard error and
    // treated as absent.
    switch (ReadFitFile(path, fit, problem)) {
    case TFitRead::Missing:
        return false;
    case TFitRead::Bad:
        std::fprintf(stderr, "ornel-cli: %s: ignored: %s\n", fitName.c_str(), problem.c_str());
        return false;
    case TFitRead::Read:
        break;
    }
    std::error_code error;
    // The table's size on disk is compared with the .fit's table-bytes stamp; when the size cannot
    // be read, -1 makes FitToTable skip that comparison.
    const auto bytes = std::filesystem::file_size(path, error);
    for (const std::string& note :
         FitToTable(fit, table, error ? -1 : static_cast<std::int64_t>(bytes)))
        std::fprintf(stderr, "ornel-cli: %s: %s\n", fitName.c_str(), note.c_str());
    // Only records saved as fitted and still bound after FitToTable are refitted; FitToTable sets
    // Series to -1 and Fitted to false for a record whose series the table lacks.
    for (TFitApproximation& a : fit.Approximations)
        if (a.Fitted && a.Record.Series >= 0) {
            FitRecord(a.Record, table);
            // A failed fit gets an error measure of 0 instead of one computed from its record.
            a.Record.ErrorMeasure = a.Record.Failed ? 0.0 : RecordError(a.Record, table);
        }
    return true;
}

std::string WriteTextTable(const TQuorTable& table) {
    // '.' decimals and ',' between fields, which the tool's text reader accepts back.
    return ornel::WriteTextTable(table, '.', ',');
}

void WriteTextTableFile(const std::string& path, const TQuorTable& table) {
    try {
        TSafeFileWriter file(path);
        TTextOutput out([&](const char* data, std::size_t size) { file.Write(data, size); });
        // The text streams through the writer's Write in pieces instead of being built whole in
        // memory.
        ornel::WriteTextTable(table, '.', ',', TTextNumbers::RoundTrip, out);
        // Commit is reached only after every byte was written.
        file.Commit();
    } catch (const TFileError& e) {
        // Only TFileError is reworded; any other exception passes on unchanged.
        throw FileProblem(path, "cannot write: " + e.Description);
    }
}

} // namespace ornel::cli
