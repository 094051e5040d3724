#include "table/TextTable.h"

#include "formula/NumberText.h"
#include "table/FileError.h"
#include "table/SafeFile.h"
#include "table/TextEncoding.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <unistd.h>
#include <vector>

namespace ornel {

namespace {

// At most this many bytes of a bad field go into a message, cut at a character boundary.
constexpr std::size_t kShownField = 40;

// The largest double that 15 significant digits keep within the double range.
constexpr double kShownLimit = 1.79769313486231e308;

std::string ShownField(std::string_view field) {
    std::size_t n = std::min(field.size(), kShownField);
    if (n < field.size())
        while (n > 0 && (static_cast<unsigned char>(field[n]) & 0xC0) == 0x80)
            --n; // not inside a UTF-8 sequence
    std::string shown(field.substr(0, n));
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == '\x7F')
            c = '?';
    return shown;
}

std::string Describe(TTextTableError::TKind kind, const std::string& fileName, std::int64_t line,
                     int field, const std::string& text, std::int64_t headerFields,
                     std::int64_t points, std::int64_t series) {
    std::string where = fileName + ": ";
    if (line > 0)
        where += "строка " + std::to_string(line) + ", поле " + std::to_string(field) + ": ";
    switch (kind) {
    case TTextTableError::NoData:
        return where + "нет ни одной строки с числами";
    case TTextTableError::MissingX:
        return where + "нет значения x";
    case TTextTableError::NotANumber:
        return where + "«" + text + "» — не число";
    case TTextTableError::TooManyFields:
        return where + "«" + text +
               "» — лишнее поле (в заголовке полей: " + std::to_string(headerFields) + ")";
    case TTextTableError::TooLarge:
        return where + TableTooLargeText(points, series);
    case TTextTableError::AmbiguousSeparator:
        return where + "«" + text +
               "» — поля разделены то табуляцией, то пробелами, а запятая может быть и "
               "разделителем, и десятичной: разделитель не ясен";
    case TTextTableError::Binary:
        return where + "двоичные данные, а не текст";
    }
    return where;
}

bool IsBlank(char c, bool tabsToo) {
    return c == ' ' || (tabsToo && c == '\t');
}

std::string_view TrimBlanks(std::string_view s, bool tabsToo) {
    while (!s.empty() && IsBlank(s.front(), tabsToo))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back(), tabsToo))
        s.remove_suffix(1);
    return s;
}

bool Holds(std::string_view s, char c) {
    return !s.empty() && std::memchr(s.data(), c, s.size()) != nullptr;
}

// Calls field(text, index) for every field of a line and gives the field count. With a
// character separator every occurrence separates (two in a row enclose an empty field) and
// fields lose their surrounding blanks; with blanks (separator 0) runs of blanks and tabs are
// one separator. field returns false to stop early.
template <typename Field> int ForEachField(std::string_view line, char separator, Field field) {
    int count = 0;
    if (separator == 0) {
        const char* p = line.data();
        const char* const end = p + line.size();
        while (p < end) {
            while (p < end && IsBlank(*p, true))
                ++p;
            if (p == end)
                break;
            const char* stop = p;
            while (stop < end && !IsBlank(*stop, true))
                ++stop;
            if (!field(std::string_view(p, static_cast<std::size_t>(stop - p)), count++))
                return count;
            p = stop;
        }
        return count;
    }
    const bool tabsToo = separator != '\t';
    for (;;) {
        const void* hit = line.empty() ? nullptr : std::memchr(line.data(), separator, line.size());
        const std::size_t stop =
            hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - line.data())
                : line.size();
        if (!field(TrimBlanks(line.substr(0, stop), tabsToo), count++) || !hit)
            return count;
        line.remove_prefix(stop + 1);
    }
}

// Walks the lines of text: gives each line without its end and its number from 1.
class TLines {
public:
    explicit TLines(std::string_view text) : text_(text) {
        // Spreadsheets often put a UTF-8 byte order mark in front of the first line.
        if (text_.substr(0, 3) == "\xEF\xBB\xBF")
            text_.remove_prefix(3);
    }

    void Restart() {
        pos_ = 0;
        number_ = 0;
    }

    bool Next(std::string_view& line) {
        if (pos_ >= text_.size())
            return false;
        const void* hit = std::memchr(text_.data() + pos_, '\n', text_.size() - pos_);
        const std::size_t stop =
            hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - text_.data())
                : text_.size();
        line = text_.substr(pos_, stop - pos_);
        pos_ = stop + 1;
        ++number_;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        return true;
    }
    std::int64_t Number() const { return number_; }
    std::int64_t Size() const { return static_cast<std::int64_t>(text_.size()); }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
    std::int64_t number_ = 0;
};

// Blank lines and comments carry no data.
bool Skipped(std::string_view trimmed) {
    return trimmed.empty() || trimmed.front() == '#';
}

// How many fields a line has for each way of separating them.
struct TFieldCounts {
    std::int64_t Semicolon = 1;
    std::int64_t Comma = 1;
    std::int64_t Tab = 1;
    std::int64_t Blanks = 0; // runs of characters between blanks and tabs
};

TFieldCounts CountFields(std::string_view line) {
    TFieldCounts counts;
    bool inField = false;
    for (const char c : line) {
        counts.Semicolon += c == ';';
        counts.Comma += c == ',';
        counts.Tab += c == '\t';
        const bool blank = IsBlank(c, true);
        counts.Blanks += !blank && !inField;
        inField = !blank;
    }
    return counts;
}

// The field separator of the data rows, told from all of them as they are, untrimmed, so
// that a tab before an empty last field still counts (see ReadTextTable), and the widest
// row for it.
class TSeparatorScan {
public:
    void Add(std::string_view line, std::int64_t number) {
        const TFieldCounts counts = CountFields(line);
        widest_.Semicolon = std::max(widest_.Semicolon, counts.Semicolon);
        widest_.Comma = std::max(widest_.Comma, counts.Comma);
        widest_.Tab = std::max(widest_.Tab, counts.Tab);
        widest_.Blanks = std::max(widest_.Blanks, counts.Blanks);
        semicolons_ = semicolons_ || counts.Semicolon > 1;
        commas_ = commas_ || counts.Comma > 1;
        if (counts.Tab > 1) {
            tabs_ = true;
            // Blanks inside a tab-separated field: blanks separate too.
            if (blankInField_ == 0 && Holds(line, ' '))
                ForEachField(line, '\t', [&](std::string_view field, int k) {
                    if (!Holds(TrimBlanks(field, false), ' '))
                        return true;
                    blankInField_ = number;
                    blankFieldIndex_ = k + 1;
                    blankField_ = TrimBlanks(field, false);
                    return false;
                });
        }
    }

    // Throws AmbiguousSeparator (through fail) when tabs and blanks both separate fields
    // and a comma might be a separator as well as decimal.
    template <typename Fail> char Result(Fail fail) const {
        if (semicolons_)
            return ';';
        if (tabs_ && blankInField_ == 0)
            return '\t';
        if (tabs_ && commas_)
            throw fail(TTextTableError::AmbiguousSeparator, blankInField_, blankFieldIndex_,
                       blankField_);
        if (tabs_)
            return 0;
        return commas_ ? ',' : 0;
    }

    // The most fields a data row has with separator.
    std::int64_t Widest(char separator) const { return Fields(widest_, separator); }

    static std::int64_t Fields(const TFieldCounts& counts, char separator) {
        switch (separator) {
        case ';':
            return counts.Semicolon;
        case ',':
            return counts.Comma;
        case '\t':
            return counts.Tab;
        default:
            return counts.Blanks;
        }
    }

private:
    TFieldCounts widest_;
    bool semicolons_ = false;
    bool commas_ = false;
    bool tabs_ = false;
    std::int64_t blankInField_ = 0; // the first line with blanks inside a tab field
    int blankFieldIndex_ = 0;
    std::string blankField_;
};

// Lines of an open file read in fixed-size chunks: the buffer holds one chunk and grows only
// for a line longer than that. The file is read from its start on every Restart.
class TFileLines {
public:
    TFileLines(int fd, const std::string& fileName) : fd_(fd), fileName_(fileName) {}

    void Restart() {
        if (::lseek(fd_, 0, SEEK_SET) != 0)
            throw TFileError(fileName_, errno);
        if (buffer_.empty())
            buffer_.resize(kChunk);
        begin_ = end_ = 0;
        atEnd_ = false;
        number_ = 0;
        size_ = 0;
        Fill();
        // Spreadsheets often put a UTF-8 byte order mark in front of the first line.
        if (std::string_view(buffer_.data(), end_).substr(0, 3) == "\xEF\xBB\xBF")
            begin_ = 3;
    }

    bool Next(std::string_view& line) {
        for (;;) {
            const char* const from = buffer_.data() + begin_;
            const std::size_t left = end_ - begin_;
            const void* hit = left ? std::memchr(from, '\n', left) : nullptr;
            if (hit || (atEnd_ && left > 0)) {
                const std::size_t length =
                    hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - from) : left;
                line = std::string_view(from, length);
                begin_ += hit ? length + 1 : length;
                ++number_;
                if (!line.empty() && line.back() == '\r')
                    line.remove_suffix(1);
                return true;
            }
            if (atEnd_)
                return false;
            Fill();
        }
    }
    std::int64_t Number() const { return number_; }
    std::int64_t Size() const { return size_; }

private:
    static constexpr std::size_t kChunk = std::size_t{1} << 20;

    // Keeps the unfinished line at the front and reads until the buffer is full or the file
    // ends.
    void Fill() {
        if (begin_ > 0) {
            std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
            end_ -= begin_;
            begin_ = 0;
        }
        if (end_ == buffer_.size())
            buffer_.resize(buffer_.size() * 2);
        while (end_ < buffer_.size()) {
            const ssize_t n = ::read(fd_, buffer_.data() + end_, buffer_.size() - end_);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                throw TFileError(fileName_, errno);
            }
            if (n == 0) {
                atEnd_ = true;
                break;
            }
            // A NUL byte is binary data rather than text: said at once, before a file of
            // zeros is read any further.
            if (std::memchr(buffer_.data() + end_, '\0', static_cast<std::size_t>(n)))
                throw TTextTableError(TTextTableError::Binary, fileName_, 0, 0, "");
            end_ += static_cast<std::size_t>(n);
            size_ += n;
        }
    }

    int fd_;
    const std::string& fileName_;
    std::vector<char> buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool atEnd_ = false;
    std::int64_t number_ = 0;
    std::int64_t size_ = 0;
};

// The common field, a plain number, without the detours ParseTextNumber takes for a '+' or a
// decimal comma; false sends the field there.
inline bool PlainNumber(std::string_view field, double& value) {
    const char* const end = field.data() + field.size();
    const auto [ptr, ec] = std::from_chars(field.data(), end, value, std::chars_format::general);
    return ec == std::errc() && ptr == end && std::isfinite(value);
}

} // namespace

TTextTableError::TTextTableError(TKind kind, const std::string& fileName, std::int64_t line,
                                 int field, std::string fieldText, std::int64_t headerFields,
                                 std::int64_t points, std::int64_t series)
    : std::runtime_error(
          Describe(kind, fileName, line, field, fieldText, headerFields, points, series)),
      Kind(kind), Line(line), Field(field), FieldText(std::move(fieldText)),
      HeaderFields(headerFields), Points(points), Series(series) {}

std::optional<double> ParseTextNumber(std::string_view text, bool decimalComma) {
    // from_chars takes no '+'; allow one in front of a digit or the separator.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (text.empty() || text.front() == '-' || text.front() == '+')
            return std::nullopt;
    }
    if (text.empty())
        return std::nullopt;
    double value = 0.0;
    const void* comma = decimalComma ? std::memchr(text.data(), ',', text.size()) : nullptr;
    std::string copy;
    if (comma) {
        // Rare enough to afford a copy: the comma becomes the point from_chars knows.
        copy.assign(text);
        copy[static_cast<std::size_t>(static_cast<const char*>(comma) - text.data())] = '.';
        text = copy;
    }
    const char* const end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::general);
    if (ec != std::errc() || ptr != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

namespace {

// The reader over any source of lines: a first pass finds the header and the data rows, tells
// the separator and the widest row, so that the second fills a table sized once.
// The header's fields as names, split by the data rows' separator: UTF-8 as it is, and
// Windows-1251 (what a Russian spreadsheet writes) converted.
TColumnNames HeaderNames(std::string_view header, char separator, std::int64_t series) {
    TColumnNames names;
    const std::string text = IsUtf8(header) ? std::string(header) : Cp1251ToUtf8(header);
    ForEachField(text, separator, [&](std::string_view field, int k) {
        if (k == 0)
            names.X = field;
        else if (k <= series)
            names.Series.emplace_back(field);
        return k < series;
    });
    if (names.Empty())
        return {};
    names.Series.resize(static_cast<std::size_t>(series));
    return names;
}

template <typename Lines>
TQuorTable ReadLines(Lines& lines, const std::string& fileName, TColumnNames* names) {
    auto fail = [&](TTextTableError::TKind kind, std::int64_t line = 0, int field = 0,
                    std::string_view fieldText = {}, std::int64_t headerFields = 0,
                    std::int64_t points = 0, std::int64_t series = 0) {
        return TTextTableError(kind, fileName, line, field, ShownField(fieldText), headerFields,
                               points, series);
    };

    TFieldCounts headerCounts;
    bool hasHeader = false;
    std::string header; // kept only when the names are asked for
    std::int64_t firstData = 0;
    std::int64_t rows = 0;
    TSeparatorScan scan;
    std::string_view line;
    lines.Restart();
    while (lines.Next(line)) {
        const std::string_view trimmed = TrimBlanks(line, true);
        if (Skipped(trimmed))
            continue;
        if (firstData == 0) {
            const std::size_t xEnd = trimmed.find_first_of(",; \t");
            if (!hasHeader && !ParseTextNumber(trimmed.substr(0, xEnd))) {
                headerCounts = CountFields(trimmed);
                hasHeader = true;
                if (names)
                    header.assign(trimmed);
                continue;
            }
            firstData = lines.Number();
        }
        ++rows;
        scan.Add(line, lines.Number());
    }
    if (firstData == 0)
        throw fail(TTextTableError::NoData);
    const char separator = scan.Result(fail);
    const bool decimalComma = separator == ';' || separator == '\t';
    const std::int64_t headerFields =
        hasHeader ? TSeparatorScan::Fields(headerCounts, separator) : 0;
    // Empty fields beyond the header's are trailing separators, not columns.
    std::int64_t fields = scan.Widest(separator);
    if (hasHeader)
        fields = std::min(fields, headerFields);
    const std::int64_t series = std::max<std::int64_t>(fields - 1, 1);
    // Every cell costs memory whether it holds a value or not: a table far larger than the
    // text could fill is refused before anything is allocated.
    if (rows > kMaxTablePoints || series > kMaxTableSeries ||
        rows * series > TableCellBudget(lines.Size()))
        throw fail(TTextTableError::TooLarge, 0, 0, {}, 0, rows, series);

    // The points first: each series is then made at its full length at once.
    TQuorTable table;
    table.SetPointCount(static_cast<int>(rows));
    table.SetSeriesCount(static_cast<int>(series));
    int points = 0;
    TDataLine cell(2, 0.0);
    lines.Restart();
    while (lines.Number() + 1 < firstData && lines.Next(line)) {
    }
    while (lines.Next(line)) {
        const std::string_view trimmed = TrimBlanks(line, true);
        if (Skipped(trimmed))
            continue;
        // A file that grew since the first pass is read as far as that pass saw it.
        if (points == table.PointCount)
            break;
        const int point = ++points;
        const std::int64_t number = lines.Number();
        ForEachField(line, separator, [&](std::string_view field, int k) {
            if (k == 0 && field.empty())
                throw fail(TTextTableError::MissingX, number, 1);
            // Beyond the header an empty field is a trailing separator, not a column.
            if (field.empty() && headerFields > 0 && k >= headerFields)
                return true;
            if (!field.empty() && headerFields > 0 && k >= headerFields)
                throw fail(TTextTableError::TooManyFields, number, k + 1, field, headerFields);
            if (field.empty() || k > table.SeriesCount)
                return true;
            double value = 0.0;
            if (!PlainNumber(field, value)) {
                const std::optional<double> parsed = ParseTextNumber(field, decimalComma);
                if (!parsed)
                    throw fail(TTextTableError::NotANumber, number, k + 1, field);
                value = *parsed;
            }
            if (k == 0) {
                table.SetX(point, value);
            } else {
                // The line AddValue gives under amSum, written directly so that a -0 keeps
                // its sign in the aggregate too.
                cell[0] = cell[1] = value;
                table.SetLine(point, k, cell);
            }
            return true;
        });
    }
    if (points < table.PointCount)
        table.SetPointCount(std::max(points, 1));
    table.Title = Utf8ToCp1251(std::filesystem::path(fileName).stem().string());
    table.SetParamStart(1.0);
    table.SetParamStep(1.0);
    table.SetParamMode(gmLinear);
    table.SetXStart(table.GetX(1));
    if (names)
        *names = hasHeader ? HeaderNames(header, separator, series) : TColumnNames{};
    return table;
}

} // namespace

bool TColumnNames::Empty() const {
    return X.empty() && std::all_of(Series.begin(), Series.end(),
                                    [](const std::string& name) { return name.empty(); });
}

TQuorTable ReadTextTable(std::string_view text, const std::string& fileName, TColumnNames* names) {
    TLines lines(text);
    return ReadLines(lines, fileName, names);
}

TQuorTable ReadTextTableFile(int fd, const std::string& fileName, TColumnNames* names) {
    TFileLines lines(fd, fileName);
    return ReadLines(lines, fileName, names);
}

std::string TableTooLargeText(std::int64_t points, std::int64_t series) {
    // Counts with their thousands apart: "1 000 000".
    auto grouped = [](std::int64_t n) {
        std::string digits = std::to_string(n);
        for (std::size_t k = digits.size(); k > 3 && digits[k - 4] != '-'; k -= 3)
            digits.insert(k - 3, " ");
        return digits;
    };
    return "таблица " + grouped(points) + " × " + grouped(series) + " ячеек слишком велика";
}

std::string RoundTripNumber(double value) {
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

TTextOutput::TTextOutput(TSink sink) : sink_(std::move(sink)), buffer_(new char[kSize]) {}

void TTextOutput::PutLong(std::string_view text) {
    Flush();
    if (text.size() >= kSize)
        sink_(text.data(), text.size());
    else
        Put(text);
}

void TTextOutput::PutNumber(double value) {
    // The longest shortest form of a double is 24 characters.
    if (kSize - used_ < 32)
        Flush();
    if (!std::isfinite(value))
        return Put(std::isnan(value) ? "nan" : value < 0 ? "-inf" : "inf");
    used_ = static_cast<std::size_t>(
        std::to_chars(buffer_.get() + used_, buffer_.get() + kSize, value).ptr - buffer_.get());
}

void TTextOutput::PutInteger(long long value) {
    if (kSize - used_ < 32)
        Flush();
    used_ = static_cast<std::size_t>(
        std::to_chars(buffer_.get() + used_, buffer_.get() + kSize, value).ptr - buffer_.get());
}

void TTextOutput::Flush() {
    if (used_ > 0)
        sink_(buffer_.get(), used_);
    used_ = 0;
}

std::string WriteTextTable(const TQuorTable& table, char decimalSeparator, char fieldSeparator,
                           TTextNumbers numbers, const TColumnNames* names) {
    std::string text;
    TTextOutput out([&](const char* data, std::size_t size) { text.append(data, size); });
    WriteTextTable(table, decimalSeparator, fieldSeparator, numbers, out, names);
    return text;
}

void WriteTextTable(const TQuorTable& table, char decimalSeparator, char fieldSeparator,
                    TTextNumbers numbers, TTextOutput& out, const TColumnNames* names) {
    if (decimalSeparator != '.' && decimalSeparator != ',')
        throw std::invalid_argument("WriteTextTable: decimal separator must be '.' or ','");
    if (fieldSeparator != ',' && fieldSeparator != ';' && fieldSeparator != '\t')
        throw std::invalid_argument("WriteTextTable: field separator must be ',', ';' or tab");
    if (decimalSeparator == ',' && fieldSeparator == ',')
        throw std::invalid_argument("WriteTextTable: a decimal comma needs ';' or tab fields");

    const char shownSeparator = DecimalSeparator();
    std::string number;
    auto put = [&](double value) {
        // 15 digits round the largest doubles up out of the range; those are written whole,
        // so that the file reads back.
        const bool shown = numbers == TTextNumbers::Shown && !(std::fabs(value) > kShownLimit);
        if (!shown && decimalSeparator == '.')
            return out.PutNumber(value); // the common case, straight into the buffer
        number = shown ? FormatNumber(value) : RoundTripNumber(value);
        const char from = shown ? shownSeparator : '.';
        if (from != decimalSeparator)
            std::replace(number.begin(), number.end(), from, decimalSeparator);
        out.Put(number);
    };

    bool aggregated = false;
    for (int i = 1; i <= table.PointCount && !aggregated; ++i)
        for (int j = 1; j <= table.SeriesCount; ++j)
            if (table.LineAt(i, j).size() > 2) {
                aggregated = true;
                break;
            }
    if (names && !names->Empty()) {
        // A header line of names, read back as names; the x field must not read as a number.
        const auto putName = [&](std::string name) {
            for (char& c : name)
                if (c == fieldSeparator || c == '\n' || c == '\r' || c == '#')
                    c = ' ';
            out.Put(name);
        };
        const bool numericX = !names->X.empty() && ParseTextNumber(names->X, true).has_value();
        putName(names->X.empty() || numericX ? "x" : names->X);
        for (int j = 1; j <= table.SeriesCount; ++j) {
            out.Put(fieldSeparator);
            if (static_cast<std::size_t>(j) <= names->Series.size())
                putName(names->Series[static_cast<std::size_t>(j - 1)]);
        }
    } else {
        out.Put("# x");
        for (int j = 1; j <= table.SeriesCount; ++j) {
            out.Put(fieldSeparator);
            out.Put('Y');
            put(table.GetParam(j));
        }
    }
    out.Put('\n');
    if (aggregated) {
        static const char* const kModes[] = {"sum", "mean", "rms"};
        out.Put("# cells with several measured values are written as their aggregate (");
        out.Put(table.AggregateMode <= amRms ? kModes[table.AggregateMode] : "unknown mode");
        out.Put(")\n");
    }
    for (int i = 1; i <= table.PointCount; ++i) {
        put(table.GetX(i));
        for (int j = 1; j <= table.SeriesCount; ++j) {
            out.Put(fieldSeparator);
            if (table.IsDefined(i, j))
                put(table.GetValue(i, j));
        }
        out.Put('\n');
    }
    out.Flush();
}

bool LooksLikeTableFile(std::string_view firstBytes) {
    return firstBytes.substr(0, 4) == "KVEL";
}

bool IsTableFile(int fd, const std::string& fileName) {
    char magic[4] = {};
    return ReadFileAt(fd, fileName, magic, sizeof magic, 0) == sizeof magic &&
           LooksLikeTableFile(std::string_view(magic, sizeof magic));
}

TAnyTable ReadAnyTable(const std::string& path) {
    const TInputFile file(path);
    TAnyTable read;
    read.Size = static_cast<std::int64_t>(file.Size());
    if (!IsTableFile(file.Fd(), path))
        read.Text = ReadTextTableFile(file.Fd(), path, &read.Names);
    return read;
}

} // namespace ornel
