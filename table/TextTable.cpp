#include "table/TextTable.h"

#include "formula/NumberText.h"
#include "table/FileError.h"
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

std::string Describe(TTextTableError::TKind kind, const std::string& fileName, int line, int field,
                     const std::string& text, int headerFields) {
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
        return where + "слишком много строк или столбцов";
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
    int Number() const { return number_; }
    bool HeldNul() const { return false; }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
    int number_ = 0;
};

// Blank lines and comments carry no data.
bool Skipped(std::string_view trimmed) {
    return trimmed.empty() || trimmed.front() == '#';
}

// "1\t2,5": the tabs separate and the commas are decimal, when every tab-separated field is
// a number that way. "1,\t2" stays comma-separated.
bool TabsWithDecimalCommas(std::string_view trimmed) {
    if (!Holds(trimmed, '\t'))
        return false;
    bool numbers = true;
    ForEachField(trimmed, '\t', [&](std::string_view field, int) {
        numbers = field.empty() || ParseTextNumber(field, true).has_value();
        return numbers;
    });
    return numbers;
}

// Tells the separator of the data rows from the first one on (see ReadTextTable), one line
// at a time: Decided() once a row settles it, Result() otherwise at the end.
class TSeparatorScan {
public:
    void Add(std::string_view line) {
        const std::string_view trimmed = TrimBlanks(line, true);
        if (decided_ || Skipped(trimmed))
            return;
        if (Holds(trimmed, ';')) {
            Decide(';');
        } else if (Holds(trimmed, ',')) {
            Decide(TabsWithDecimalCommas(trimmed) ? '\t' : ',');
        } else {
            tabs_ = tabs_ || Holds(trimmed, '\t');
            blanks_ = blanks_ || Holds(trimmed, ' ');
        }
    }
    bool Decided() const { return decided_; }
    char Result() const { return decided_ ? separator_ : tabs_ && !blanks_ ? '\t' : 0; }

private:
    void Decide(char separator) {
        decided_ = true;
        separator_ = separator;
    }

    bool tabs_ = false;
    bool blanks_ = false;
    bool decided_ = false;
    char separator_ = 0;
};

// Lines of an open file read in fixed-size chunks: the buffer holds one chunk and grows only
// for a line longer than that. The file is read from its start on every Restart.
class TFileLines {
public:
    TFileLines(int fd, const std::string& fileName) : fd_(fd), fileName_(fileName) {}

    void Restart() {
        if (::lseek(fd_, 0, SEEK_SET) != 0)
            throw TFileError(fileName_, std::strerror(errno));
        if (buffer_.empty())
            buffer_.resize(kChunk);
        begin_ = end_ = 0;
        atEnd_ = false;
        number_ = 0;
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
    int Number() const { return number_; }
    // A NUL byte anywhere in what was read: binary data rather than text.
    bool HeldNul() const { return heldNul_; }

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
                throw TFileError(fileName_, std::strerror(errno));
            }
            if (n == 0) {
                atEnd_ = true;
                break;
            }
            heldNul_ = heldNul_ || std::memchr(buffer_.data() + end_, '\0',
                                               static_cast<std::size_t>(n)) != nullptr;
            end_ += static_cast<std::size_t>(n);
        }
    }

    int fd_;
    const std::string& fileName_;
    std::vector<char> buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool atEnd_ = false;
    bool heldNul_ = false;
    int number_ = 0;
};

// The common field, a plain number, without the detours ParseTextNumber takes for a '+' or a
// decimal comma; false sends the field there.
inline bool PlainNumber(std::string_view field, double& value) {
    const char* const end = field.data() + field.size();
    const auto [ptr, ec] = std::from_chars(field.data(), end, value, std::chars_format::general);
    return ec == std::errc() && ptr == end && std::isfinite(value);
}

} // namespace

TTextTableError::TTextTableError(TKind kind, const std::string& fileName, int line, int field,
                                 std::string fieldText, int headerFields)
    : std::runtime_error(Describe(kind, fileName, line, field, fieldText, headerFields)),
      Kind(kind), Line(line), Field(field), FieldText(std::move(fieldText)),
      HeaderFields(headerFields) {}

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
    char buffer[128];
    if (comma) {
        // Rare enough to afford a copy: the comma becomes the point from_chars knows.
        if (text.size() > sizeof buffer)
            return std::nullopt;
        std::memcpy(buffer, text.data(), text.size());
        buffer[static_cast<const char*>(comma) - text.data()] = '.';
        text = std::string_view(buffer, text.size());
    }
    const char* const end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::general);
    if (ec != std::errc() || ptr != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

namespace {

// The reader over any source of lines: a first pass finds the header and the first data row,
// tells the separator and counts the lines, so that the second fills a table sized once.
template <typename Lines> TQuorTable ReadLines(Lines& lines, const std::string& fileName) {
    auto fail = [&](TTextTableError::TKind kind, int line = 0, int field = 0,
                    std::string_view fieldText = {}, int headerFields = 0) {
        return TTextTableError(kind, fileName, line, field, ShownField(fieldText), headerFields);
    };

    std::string header;
    bool hasHeader = false;
    int firstData = 0;
    TSeparatorScan scan;
    std::string_view line;
    lines.Restart();
    while (lines.Next(line)) {
        if (firstData == 0) {
            const std::string_view trimmed = TrimBlanks(line, true);
            if (Skipped(trimmed))
                continue;
            const std::size_t xEnd = trimmed.find_first_of(",; \t");
            if (!hasHeader && !ParseTextNumber(trimmed.substr(0, xEnd))) {
                header = trimmed;
                hasHeader = true;
                continue;
            }
            firstData = lines.Number();
        }
        if (!scan.Decided())
            scan.Add(line);
    }
    const int lineCount = lines.Number();
    if (lines.HeldNul())
        throw fail(TTextTableError::Binary);
    if (firstData == 0)
        throw fail(TTextTableError::NoData);
    const char separator = scan.Result();
    const bool decimalComma = separator == ';' || separator == '\t';
    const int headerFields =
        hasHeader ? ForEachField(header, separator, [](std::string_view, int) { return true; }) : 0;

    // Room for every line from the first data row on; the skipped ones are given back at the
    // end. Rows come with one series, and every wider row widens the table.
    TQuorTable table;
    table.SetSeriesCount(1);
    table.SetPointCount(std::min(lineCount - firstData + 1, INT32_MAX - 1));
    int points = 0;
    TDataLine cell(2, 0.0);
    lines.Restart();
    while (lines.Number() + 1 < firstData && lines.Next(line)) {
    }
    while (lines.Next(line)) {
        const std::string_view trimmed = TrimBlanks(line, true);
        if (Skipped(trimmed))
            continue;
        if (points == INT32_MAX - 1)
            throw fail(TTextTableError::TooLarge);
        const int point = ++points;
        const int number = lines.Number();
        ForEachField(line, separator, [&](std::string_view field, int k) {
            if (k == 0 && field.empty())
                throw fail(TTextTableError::MissingX, number, 1);
            // Beyond the header an empty field is a trailing separator, not a column.
            if (field.empty() && headerFields > 0 && k >= headerFields)
                return true;
            if (!field.empty() && headerFields > 0 && k >= headerFields)
                throw fail(TTextTableError::TooManyFields, number, k + 1, field, headerFields);
            if (k == INT32_MAX - 1)
                throw fail(TTextTableError::TooLarge);
            if (k > table.SeriesCount)
                table.SetSeriesCount(k); // short rows keep undefined cells
            if (field.empty())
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
        table.SetPointCount(points);
    table.Title = Utf8ToCp1251(std::filesystem::path(fileName).stem().string());
    table.SetParamStart(1.0);
    table.SetParamStep(1.0);
    table.SetParamMode(gmLinear);
    table.SetXStart(table.GetX(1));
    return table;
}

} // namespace

TQuorTable ReadTextTable(std::string_view text, const std::string& fileName) {
    TLines lines(text);
    return ReadLines(lines, fileName);
}

TQuorTable ReadTextTableFile(int fd, const std::string& fileName) {
    TFileLines lines(fd, fileName);
    return ReadLines(lines, fileName);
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
                           TTextNumbers numbers) {
    std::string text;
    TTextOutput out([&](const char* data, std::size_t size) { text.append(data, size); });
    WriteTextTable(table, decimalSeparator, fieldSeparator, numbers, out);
    return text;
}

void WriteTextTable(const TQuorTable& table, char decimalSeparator, char fieldSeparator,
                    TTextNumbers numbers, TTextOutput& out) {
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
    out.Put("# x");
    for (int j = 1; j <= table.SeriesCount; ++j) {
        out.Put(fieldSeparator);
        out.Put('Y');
        put(table.GetParam(j));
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

} // namespace ornel
