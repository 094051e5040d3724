#pragma once
// Reading and writing tables for ornel-cli: table files and text columns (read and written by
// the core, with the tool's English messages), and numbers and strings for JSON output.

#include "document/FitFile.h"
#include "table/QuorTable.h"
#include "table/TextEncoding.h"
#include "table/TextTable.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ornel::cli {

// A wrong command line: the subcommands report it in one line and exit with status 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads the table named on the command line: a table file when it starts with the magic
// "KVEL", otherwise text columns (see ornel::ReadTextTable). Throws std::runtime_error with a
// one-line message "PATH: problem" for a missing or unreadable file, a table file the loader
// rejects, or binary data that is neither; a text table that does not parse gives
// "PATH:LINE: problem" ("PATH:3: unreadable number 'abc' in column 2").
// names, when given, gets the names of a text table's header.
TQuorTable ReadTableArgument(const std::string& path, TColumnNames* names = nullptr);

// The approximations, names and titles kept beside a table in PATH.fit (see FitFile.h),
// fitted to the table: records bound to a series it lacks are unbound, and the records that
// were fitted are fitted again. A .fit that cannot be read, or does not fit the table, is
// said on standard error ("ornel-cli: PATH.fit: ignored: ...") and never stops the command.
// False when there is none or it was not read.
bool ReadFitArgument(const std::string& path, const TQuorTable& table, TFitDocument& fit);

// Text columns of a table as the tool writes them: '.' decimals, comma-separated, numbers
// that read back to the same double (see ornel::WriteTextTable).
std::string WriteTextTable(const TQuorTable& table);

// Writes the text columns of a table (as WriteTextTable) through a fixed-size buffer into a
// temporary file beside path and renames it into place, so that a failure never leaves a
// partial file and keeps an existing one. Throws std::runtime_error "PATH: problem".
void WriteTextTableFile(const std::string& path, const TQuorTable& table);

// Writes to standard output; a write that fails (a full disk, a closed pipe) raises
// std::runtime_error "standard output: cannot write: REASON".
void WriteOutput(std::string_view text);
// Flushes standard output, raising as WriteOutput does when anything written earlier failed.
void FinishOutput();

// Says on standard error what the window's formula check marks in each basis text, a line
// for each problem ("ornel-cli: fit: basis function 1 'Sin(x)': знаки 1–3: ..."): the
// command line fits a formula exactly as the window does, and warns as the window does.
// Gives whether anything was said.
bool WarnAboutBasis(const std::string& command, const std::vector<std::string>& basis);

// The core's number routines, which the subcommands use as they are.
using ornel::ParseTextNumber;
using ornel::RoundTripNumber;

// RoundTripNumber for JSON, where a non-finite number is written as null.
std::string JsonNumber(double value);
// A JSON string literal, quotes included, of UTF-8 text.
std::string JsonString(std::string_view utf8);

} // namespace ornel::cli
