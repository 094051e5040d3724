#include "table/TextTable.h"

#include "formula/NumberText.h"
#include "table/TextEncoding.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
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
    explicit TLines(std::string_view text) : text_(text) {}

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

// The separator of the data rows from the first one on (see ReadTextTable).
char DetectSeparator(TLines lines) {
    bool tabs = false;
    bool blanks = false;
    std::string_view line;
    while (lines.Next(line)) {
        const std::string_view trimmed = TrimBlanks(line, true);
        if (Skipped(trimmed))
            continue;
        if (Holds(trimmed, ';'))
            return ';';
        if (Holds(trimmed, ','))
            return TabsWithDecimalCommas(trimmed) ? '\t' : ',';
        tabs = tabs || Holds(trimmed, '\t');
        blanks = blanks || Holds(trimmed, ' ');
    }
    return tabs && !blanks ? '\t' : 0;
}

std::size_t CountLines(std::string_view text) {
    std::size_t lines = 1;
    for (const char *p = text.data(), *end = p + text.size();
         (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p))));
         ++p)
        ++lines;
    return lines;
}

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

TQuorTable ReadTextTable(std::string_view text, const std::string& fileName) {
    auto fail = [&](TTextTableError::TKind kind, int line = 0, int field = 0,
                    std::string_view fieldText = {}, int headerFields = 0) {
        return TTextTableError(kind, fileName, line, field, ShownField(fieldText), headerFields);
    };
    // Spreadsheets often put a UTF-8 byte order mark in front of the first line.
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);

    // The header and the first data row; the separator is told from the data rows.
    std::string_view line;
    std::string_view header;
    TLines firstData(text);
    for (TLines scan(text);;) {
        const TLines here = scan;
        if (!scan.Next(line))
            throw fail(TTextTableError::NoData);
        const std::string_view trimmed = TrimBlanks(line, true);
        if (Skipped(trimmed))
            continue;
        const std::size_t xEnd = trimmed.find_first_of(",; \t");
        if (header.data() == nullptr && !ParseTextNumber(trimmed.substr(0, xEnd))) {
            header = trimmed;
            continue;
        }
        firstData = here;
        break;
    }
    const char separator = DetectSeparator(firstData);
    const bool decimalComma = separator == ';' || separator == '\t';
    const int headerFields =
        header.data() ? ForEachField(header, separator, [](std::string_view, int) { return true; })
                      : 0;

    // Row 0 of the table holds the series parameters, set up below.
    std::vector<std::vector<TDataLine>> data;
    data.reserve(CountLines(text) + 1);
    data.emplace_back();
    std::size_t columns = 1;
    TLines rows = firstData;
    while (rows.Next(line)) {
        const std::string_view trimmed = TrimBlanks(line, true);
        if (Skipped(trimmed))
            continue;
        std::vector<TDataLine>& row = data.emplace_back();
        row.reserve(std::max<std::size_t>(columns, 2));
        const int number = rows.Number();
        ForEachField(line, separator, [&](std::string_view field, int k) {
            if (k == 0 && field.empty())
                throw fail(TTextTableError::MissingX, number, 1);
            if (field.empty()) {
                // Beyond the header an empty field is a trailing separator, not a column.
                if (headerFields == 0 || k < headerFields)
                    row.emplace_back();
                return true;
            }
            if (headerFields > 0 && k >= headerFields)
                throw fail(TTextTableError::TooManyFields, number, k + 1, field, headerFields);
            double value = 0.0;
            if (!PlainNumber(field, value)) {
                const std::optional<double> parsed = ParseTextNumber(field, decimalComma);
                if (!parsed)
                    throw fail(TTextTableError::NotANumber, number, k + 1, field);
                value = *parsed;
            }
            // The X line holds the value; a cell the line AddValue gives an undefined cell
            // under amSum, written directly so that a -0 keeps its sign in the aggregate too.
            row.emplace_back(k == 0 ? 1 : 2, value);
            return true;
        });
        columns = std::max(columns, row.size());
    }
    const std::size_t points = data.size() - 1;
    if (points > static_cast<std::size_t>(INT32_MAX) - 1 ||
        columns > static_cast<std::size_t>(INT32_MAX) - 1)
        throw fail(TTextTableError::TooLarge);
    const std::size_t series = std::max<std::size_t>(1, columns - 1);
    for (std::vector<TDataLine>& row : data)
        row.resize(series + 1); // short rows end in undefined cells

    TQuorTable table;
    table.SetPointCount(static_cast<int>(points));
    table.SetSeriesCount(static_cast<int>(series));
    for (std::size_t i = 1; i <= points; ++i) {
        const int point = static_cast<int>(i);
        table.SetX(point, data[i][0][0]);
        for (std::size_t j = 1; j <= series; ++j)
            table.SetLine(point, static_cast<int>(j), data[i][j]);
    }
    table.Title = Utf8ToCp1251(std::filesystem::path(fileName).stem().string());
    table.SetParamStart(1.0);
    table.SetParamStep(1.0);
    table.SetParamMode(gmLinear);
    table.SetXStart(table.GetX(1));
    return table;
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

std::string WriteTextTable(const TQuorTable& table, char decimalSeparator, char fieldSeparator,
                           TTextNumbers numbers) {
    if (decimalSeparator != '.' && decimalSeparator != ',')
        throw std::invalid_argument("WriteTextTable: decimal separator must be '.' or ','");
    if (fieldSeparator != ',' && fieldSeparator != ';' && fieldSeparator != '\t')
        throw std::invalid_argument("WriteTextTable: field separator must be ',', ';' or tab");
    if (decimalSeparator == ',' && fieldSeparator == ',')
        throw std::invalid_argument("WriteTextTable: a decimal comma needs ';' or tab fields");

    const char shownSeparator = DecimalSeparator();
    std::string number;
    auto put = [&](std::string& out, double value) {
        // 15 digits round the largest doubles up out of the range; those are written whole,
        // so that the file reads back.
        const bool shown = numbers == TTextNumbers::Shown && !(std::fabs(value) > kShownLimit);
        number = shown ? FormatNumber(value) : RoundTripNumber(value);
        const char from = shown ? shownSeparator : '.';
        if (from != decimalSeparator)
            std::replace(number.begin(), number.end(), from, decimalSeparator);
        out += number;
    };

    bool aggregated = false;
    for (int i = 1; i <= table.PointCount && !aggregated; ++i)
        for (int j = 1; j <= table.SeriesCount; ++j)
            if (table.LineAt(i, j).size() > 2) {
                aggregated = true;
                break;
            }
    std::string out = "# x";
    for (int j = 1; j <= table.SeriesCount; ++j) {
        out += fieldSeparator;
        out += 'Y';
        put(out, table.GetParam(j));
    }
    out += '\n';
    if (aggregated) {
        static const char* const kModes[] = {"sum", "mean", "rms"};
        out +=
            std::string("# cells with several measured values are written as their aggregate (") +
            (table.AggregateMode <= amRms ? kModes[table.AggregateMode] : "unknown mode") + ")\n";
    }
    for (int i = 1; i <= table.PointCount; ++i) {
        put(out, table.GetX(i));
        for (int j = 1; j <= table.SeriesCount; ++j) {
            out += fieldSeparator;
            if (table.IsDefined(i, j))
                put(out, table.GetValue(i, j));
        }
        out += '\n';
    }
    return out;
}

bool LooksLikeTableFile(std::string_view firstBytes) {
    return firstBytes.substr(0, 4) == "KVEL";
}

} // namespace ornel
