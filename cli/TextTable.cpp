#include "cli/TextTable.h"

#include "table/FileError.h"
#include "table/SafeFile.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

namespace ornel::cli {

namespace {

std::runtime_error FileProblem(const std::string& path, const std::string& problem) {
    return std::runtime_error(path + ": " + problem);
}

std::string ReadWholeFile(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        throw FileProblem(path, std::string("cannot open: ") + std::strerror(errno));
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, f);
        bytes.append(buffer, n);
        if (n < sizeof buffer)
            break;
    }
    const bool failed = std::ferror(f) != 0;
    const int error = errno;
    std::fclose(f);
    if (failed)
        throw FileProblem(path, std::string("cannot read: ") + std::strerror(error));
    return bytes;
}

TQuorTable LoadTableFile(const std::string& path, const std::string& bytes) {
    if (bytes.size() % sizeof(TSlot) != 0)
        throw FileProblem(path, "truncated table file (length " + std::to_string(bytes.size()) +
                                    " is not a multiple of 8 bytes)");
    const std::size_t slots = bytes.size() / sizeof(TSlot);
    if (slots > static_cast<std::size_t>(INT32_MAX))
        throw FileProblem(path, "table file too large");
    TDataSet data(slots);
    std::memcpy(data.data(), bytes.data(), bytes.size());
    TQuorTable table;
    if (!table.LoadFromData(data, static_cast<int>(slots) - 1))
        throw FileProblem(path, "not a valid table file (truncated, or its layout does not "
                                "match its counts and lengths)");
    return table;
}

std::string_view TrimBlanks(std::string_view s, bool tabsToo) {
    auto blank = [tabsToo](char c) { return c == ' ' || (tabsToo && c == '\t'); };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Splits one line into fields. With a character separator every occurrence separates (two in
// a row enclose an empty field); with blanks (separator 0) runs of blanks and tabs are one.
std::vector<std::string_view> SplitFields(std::string_view line, char separator) {
    std::vector<std::string_view> fields;
    if (separator == 0) {
        std::size_t pos = 0;
        while (pos < line.size()) {
            while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t'))
                ++pos;
            if (pos == line.size())
                break;
            const std::size_t end = line.find_first_of(" \t", pos);
            const std::size_t stop = end == std::string_view::npos ? line.size() : end;
            fields.push_back(line.substr(pos, stop - pos));
            pos = stop;
        }
        return fields;
    }
    std::size_t pos = 0;
    for (;;) {
        const std::size_t end = line.find(separator, pos);
        const std::size_t stop = end == std::string_view::npos ? line.size() : end;
        fields.push_back(TrimBlanks(line.substr(pos, stop - pos), separator != '\t'));
        if (end == std::string_view::npos)
            break;
        pos = end + 1;
    }
    return fields;
}

std::string FileStem(const std::string& path) {
    return std::filesystem::path(path).stem().string();
}

} // namespace

std::optional<double> ParseTextNumber(std::string_view text) {
    // from_chars takes no '+'; allow one in front of a digit or '.'.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (text.empty() || text.front() == '-' || text.front() == '+')
            return std::nullopt;
    }
    if (text.empty())
        return std::nullopt;
    double value = 0.0;
    const auto [ptr, ec] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (ec != std::errc() || ptr != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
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

std::string JsonNumber(double value) {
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

TQuorTable ReadTextTable(std::string_view text, const std::string& fileName) {
    struct Line {
        int number;
        std::string_view text;
    };
    // The data lines: not blank, not a comment, not the header.
    std::vector<Line> lines;
    // Spreadsheets often put a UTF-8 byte order mark in front of the first line.
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    bool first = true;
    int number = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t end = text.find('\n', pos);
        const std::size_t stop = end == std::string_view::npos ? text.size() : end;
        std::string_view line = text.substr(pos, stop - pos);
        pos = end == std::string_view::npos ? text.size() : end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const std::string_view trimmed = TrimBlanks(line, true);
        if (trimmed.empty() || trimmed.front() == '#')
            continue;
        if (first) {
            first = false;
            const std::size_t x_end = trimmed.find_first_of(",; \t");
            if (!ParseTextNumber(trimmed.substr(0, x_end)))
                continue; // a header line
        }
        lines.push_back({number, line});
    }
    if (lines.empty())
        throw FileProblem(fileName, "no data rows");

    // ';' or ',' as found first in the data (';' first within a row); else tabs, when no row
    // also separates by blanks; else runs of blanks and tabs.
    char separator = 0;
    for (const Line& line : lines) {
        if (line.text.find(';') != std::string_view::npos)
            separator = ';';
        else if (line.text.find(',') != std::string_view::npos)
            separator = ',';
        if (separator)
            break;
    }
    if (!separator) {
        bool tabs = false;
        bool blanks = false;
        for (const Line& line : lines) {
            const std::string_view trimmed = TrimBlanks(line.text, true);
            tabs = tabs || trimmed.find('\t') != std::string_view::npos;
            blanks = blanks || trimmed.find(' ') != std::string_view::npos;
        }
        if (tabs && !blanks)
            separator = '\t';
    }

    std::vector<std::vector<std::optional<double>>> rows;
    rows.reserve(lines.size());
    std::size_t columns = 1;
    for (const Line& line : lines) {
        const std::vector<std::string_view> fields = SplitFields(line.text, separator);
        auto problem = [&](const std::string& what) {
            return FileProblem(fileName + ":" + std::to_string(line.number), what);
        };
        if (fields.empty() || fields[0].empty())
            throw problem("missing x value");
        std::vector<std::optional<double>> row;
        row.reserve(fields.size());
        for (std::size_t k = 0; k < fields.size(); ++k) {
            if (fields[k].empty()) {
                row.emplace_back();
                continue;
            }
            const std::optional<double> value = ParseTextNumber(fields[k]);
            if (!value) {
                std::string shown(fields[k].substr(0, 40));
                for (char& c : shown)
                    if (static_cast<unsigned char>(c) < 0x20)
                        c = '?';
                throw problem("unreadable number '" + shown + "' in column " +
                              std::to_string(k + 1));
            }
            row.push_back(value);
        }
        columns = std::max(columns, row.size());
        rows.push_back(std::move(row));
    }
    if (rows.size() > static_cast<std::size_t>(INT32_MAX) ||
        columns > static_cast<std::size_t>(INT32_MAX))
        throw FileProblem(fileName, "too many rows or columns");

    const int points = static_cast<int>(rows.size());
    const int series = std::max(1, static_cast<int>(columns) - 1);
    TQuorTable table;
    table.Title = Utf8ToCp1251(FileStem(fileName));
    table.SetPointCount(points);
    table.SetSeriesCount(series);
    table.SetParamStart(1.0);
    table.SetParamStep(1.0);
    table.SetParamMode(gmLinear);
    table.SetXStart(*rows[0][0]);
    for (int i = 1; i <= points; ++i) {
        const auto& row = rows[i - 1];
        table.SetX(i, *row[0]);
        for (int j = 1; j <= series && static_cast<std::size_t>(j) < row.size(); ++j)
            if (row[j])
                // The line AddValue gives an undefined cell under amSum, written directly
                // so that a -0 keeps its sign in the aggregate too.
                table.SetLine(i, j, TDataLine{*row[j], *row[j]});
    }
    return table;
}

TQuorTable ReadTableArgument(const std::string& path) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec))
        throw FileProblem(path, "is a directory");
    const std::string bytes = ReadWholeFile(path);
    if (bytes.size() >= 4 && std::memcmp(bytes.data(), "KVEL", 4) == 0)
        return LoadTableFile(path, bytes);
    if (bytes.find('\0') != std::string::npos)
        throw FileProblem(path, "neither a table file (no \"KVEL\" magic) nor a text table");
    return ReadTextTable(bytes, path);
}

std::string WriteTextTable(const TQuorTable& table) {
    bool aggregated = false;
    for (int i = 1; i <= table.PointCount && !aggregated; ++i)
        for (int j = 1; j <= table.SeriesCount; ++j)
            if (table.GetLine(i, j).size() > 2) {
                aggregated = true;
                break;
            }
    std::string out = "# x";
    for (int j = 1; j <= table.SeriesCount; ++j)
        out += ",Y" + RoundTripNumber(table.GetParam(j));
    out += '\n';
    if (aggregated) {
        static const char* const kModes[] = {"sum", "mean", "rms"};
        out +=
            std::string("# cells with several measured values are written as their aggregate (") +
            (table.AggregateMode <= amRms ? kModes[table.AggregateMode] : "unknown mode") + ")\n";
    }
    for (int i = 1; i <= table.PointCount; ++i) {
        out += RoundTripNumber(table.GetX(i));
        for (int j = 1; j <= table.SeriesCount; ++j) {
            out += ',';
            if (table.IsDefined(i, j))
                out += RoundTripNumber(table.GetValue(i, j));
        }
        out += '\n';
    }
    return out;
}

void WriteFileAtomically(const std::string& path, std::string_view content) {
    try {
        WriteFileSafely(path, content.data(), content.size());
    } catch (const TFileError& e) {
        throw FileProblem(path, "cannot write: " + e.Description);
    }
}

} // namespace ornel::cli
