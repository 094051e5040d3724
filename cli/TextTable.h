#pragma once
// Reading and writing tables for ornel-cli: table files and text columns, the cp1251 texts of
// table files shown as UTF-8, and numbers written so that they read back to the same double.

#include "table/QuorTable.h"
#include "table/TextEncoding.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ornel::cli {

// A wrong command line: the subcommands report it in one line and exit with status 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads the table named on the command line: a table file when it starts with the magic
// "KVEL", otherwise text columns (see ReadTextTable). Throws std::runtime_error with a
// one-line message "PATH: problem" for a missing or unreadable file, a table file the loader
// rejects, binary data that is neither, or a text table that does not parse.
TQuorTable ReadTableArgument(const std::string& path);

// Parses text columns: x, then one column per series. Fields are separated by commas,
// semicolons, tabs or blanks: the first data row holding ';' or ',' decides (';' preferred);
// else tabs separate when no row also separates by blanks; else runs of blanks and tabs do.
// '.' is the decimal separator. Blank lines, lines starting with '#' and a first non-comment
// line whose first field is not a number (a header) are skipped. An empty field is an
// undefined cell, and rows shorter than the widest row get undefined cells; the x field must be
// present and numeric in every row. A file with only an x column gives one series with every
// cell undefined. The table is made the way the program makes a new one: X values manual,
// series parameters 1, 2, 3, ... (linear from 1 by 1), aggregate mode sum, the title the file
// name without directory and extension, every defined cell holding its one value. fileName
// names the file in messages ("NAME:LINE: problem").
TQuorTable ReadTextTable(std::string_view text, const std::string& fileName);

// Text columns of a table: a comment header, then one row per point, comma-separated: x and
// the aggregate of every series, an empty field for an undefined cell.
std::string WriteTextTable(const TQuorTable& table);

// Writes content to a temporary file beside path and renames it into place, so that a
// failure never leaves a partial file. Throws std::runtime_error "PATH: problem".
void WriteFileAtomically(const std::string& path, std::string_view content);

// A number of a text table: optional sign, digits, optional '.' and exponent, finite.
std::optional<double> ParseTextNumber(std::string_view text);

// The shortest text that reads back to the same double; "inf", "-inf" and "nan" otherwise.
std::string RoundTripNumber(double value);
// The same for JSON, where a non-finite number is written as null.
std::string JsonNumber(double value);
// A JSON string literal, quotes included, of UTF-8 text.
std::string JsonString(std::string_view utf8);

} // namespace ornel::cli
