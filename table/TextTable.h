#pragma once
// Tables as text columns: what spreadsheets, loggers and other programs exchange with us.
// The window imports and exports them, ornel-cli reads and writes them.

#include "table/QuorTable.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ornel {

// A text table that does not parse. what() is the message the window shows:
// "NAME: строка 12, поле 3: «abc» — не число"; the members let another front end word it.
class TTextTableError : public std::runtime_error {
public:
    enum TKind {
        NoData,             // no data row at all
        MissingX,           // a data row with an empty x field
        NotANumber,         // a field that is not a number
        TooManyFields,      // a row with a value beyond the header's last column
        TooLarge,           // a table of Points x Series cells is more than the text warrants
        Binary,             // a NUL byte, so binary data rather than text
        AmbiguousSeparator, // tabs and blanks both separate, and commas could too
    };

    TTextTableError(TKind kind, const std::string& fileName, std::int64_t line, int field,
                    std::string fieldText, std::int64_t headerFields = 0, std::int64_t points = 0,
                    std::int64_t series = 0);

    TKind Kind;
    std::int64_t Line;         // from 1; 0 when the problem is not in one line
    int Field;                 // from 1; 0 when the problem is not in one field
    std::string FieldText;     // the field as written (at most 40 bytes, controls as '?')
    std::int64_t HeaderFields; // TooManyFields: the fields of the header
    std::int64_t Points;       // TooLarge: the rows of data
    std::int64_t Series;       // TooLarge: the series they would need
};

// The names a text table's header gives its columns, UTF-8 (a header in Windows-1251 is
// converted); empty where it gives none.
struct TColumnNames {
    std::string X;
    std::vector<std::string> Series; // series s at s - 1
    bool Empty() const;
};

// Parses text columns: x, then one column per series, in one pass without copying lines.
// Fields are separated by semicolons, tabs, commas or blanks, told from all the data rows as
// they are written: a ';' in any of them makes ';' the separator; else a tab in any of them
// makes tabs separate (so "1,5<TAB>" is 1.5 and an empty field), unless a tab-separated field
// holds blanks between its characters, where runs of blanks and tabs separate (a file that
// also holds a comma is then ambiguous and refused); else a ',' makes commas separate; else
// runs of blanks and tabs do. With ';' or tabs between the fields a number may be written
// with ',' as well as '.' ("2,5" is 2.5); with ',' between them ',' never is decimal. Blank
// lines, lines starting with '#' and a first non-comment line whose first field is not a
// number (a header) are skipped. An empty field is an undefined cell and rows shorter than
// the others get undefined cells; with a header a row must not hold a value beyond the
// header's last field, without one the widest row sets the columns. The x field must be
// present and numeric in every row. A file with only an x column gives one series with every
// cell undefined. A table of more cells than TableCellBudget allows for the text's size is
// refused before it is made (TooLarge). The table is made the way the program makes a new
// one: X values manual, series parameters 1, 2, 3, ... (linear from 1 by 1), aggregate mode
// sum, the title the file name without directory and extension (cp1251), every defined cell
// holding its one value. The header's fields, split as the data rows are, name the columns
// in names when it is given. Throws TTextTableError naming fileName.
TQuorTable ReadTextTable(std::string_view text, const std::string& fileName,
                         TColumnNames* names = nullptr);

// ReadTextTable of a whole file, read through a fixed-size buffer instead of a copy of the
// file: fd is an open, seekable file, read from its start twice. A file holding a NUL byte
// is no text (Binary, before any other problem, as soon as the NUL has been read). Input
// errors raise TFileError.
TQuorTable ReadTextTableFile(int fd, const std::string& fileName, TColumnNames* names = nullptr);

// A number of a text table: optional sign, digits, optional decimal separator and exponent,
// finite. The decimal separator is '.', and also ',' when decimalComma is set.
std::optional<double> ParseTextNumber(std::string_view text, bool decimalComma = false);

// How the writer spells numbers.
enum class TTextNumbers {
    RoundTrip, // the shortest text that reads back to the same double
    Shown,     // as the grid shows them (FormatNumber: up to 15 significant digits)
};

// Text gathered in a fixed buffer and handed to a sink a block at a time, so that writing a
// table of any size takes no more memory than the buffer. Flush hands over the rest; the
// destructor does not, as a sink may fail.
class TTextOutput {
public:
    using TSink = std::function<void(const char* data, std::size_t size)>;
    explicit TTextOutput(TSink sink);

    void Put(std::string_view text) {
        if (text.size() > kSize - used_)
            return PutLong(text);
        std::memcpy(buffer_.get() + used_, text.data(), text.size());
        used_ += text.size();
    }
    void Put(char c) {
        if (used_ == kSize)
            Flush();
        buffer_[used_++] = c;
    }
    // As RoundTripNumber spells it.
    void PutNumber(double value);
    void PutInteger(long long value);
    void Flush();

private:
    static constexpr std::size_t kSize = std::size_t{1} << 16;
    void PutLong(std::string_view text);

    TSink sink_;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
};

// Text columns of a table: a comment header "# x,Y1,Y2", then one row per point: x and the
// aggregate of every series, an empty field for an undefined cell; cells holding several
// measured values are announced in a second comment line. With names that are not all empty
// the header is a line of them instead, read back as names (a series without one gets an
// empty field); a field separator inside a name becomes a blank. decimalSeparator is '.' or ',',
// fieldSeparator ',', ';' or '\t'; a decimal comma needs ';' or '\t' between the fields
// (std::invalid_argument otherwise). ReadTextTable reads the text back.
std::string WriteTextTable(const TQuorTable& table, char decimalSeparator, char fieldSeparator,
                           TTextNumbers numbers = TTextNumbers::RoundTrip,
                           const TColumnNames* names = nullptr);
// The same text into out (flushed at the end).
void WriteTextTable(const TQuorTable& table, char decimalSeparator, char fieldSeparator,
                    TTextNumbers numbers, TTextOutput& out, const TColumnNames* names = nullptr);

// "таблица 1 000 000 × 20 000 ячеек слишком велика": a table of points x series refused for
// its size.
std::string TableTooLargeText(std::int64_t points, std::int64_t series);

// The shortest text that reads back to the same double; "inf", "-inf" and "nan" otherwise.
std::string RoundTripNumber(double value);

// True when the bytes start with the table file's magic "KVEL": which reader a file needs is
// told by its content, whatever its name.
bool LooksLikeTableFile(std::string_view firstBytes);
// The same for an open file (fd, named fileName), from its first bytes; a failed read raises
// TFileError. The readers that tell the two kinds apart do it here.
bool IsTableFile(int fd, const std::string& fileName);

// A file as the program opens a table: a table file, told by its first bytes, which the
// caller's table loader reads (the window loads it in place, into the open table); or the
// text table it holds, read.
struct TAnyTable {
    std::optional<TQuorTable> Text; // empty for a table file
    TColumnNames Names;             // of a text table with a header
    std::int64_t Size = 0;          // the file's size in bytes when it was opened
};

// Opens path (a regular file only) and reads it as above. What goes wrong is typed for each
// front end to word its own way: TFileError with its stage (cannot open, not a regular file,
// cannot read), TTextTableError with its kind.
TAnyTable ReadAnyTable(const std::string& path);

} // namespace ornel
