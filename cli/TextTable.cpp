#include "cli/TextTable.h"

#include "table/FileError.h"
#include "table/SafeFile.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace ornel::cli {

namespace {

std::runtime_error FileProblem(const std::string& path, const std::string& problem) {
    return std::runtime_error(path + ": " + problem);
}

std::string ReadWholeFile(const std::string& path) {
    try {
        return ReadFileBytes(path);
    } catch (const TFileError& e) {
        throw FileProblem(path, std::string(e.Stage == TFileError::TStage::Open ? "cannot open: "
                                                                                : "cannot read: ") +
                                    e.Description);
    }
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

// The core's reader speaks to the window's user; the tool words its problems in English.
std::runtime_error TextProblem(const std::string& path, const TTextTableError& e) {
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
    case TTextTableError::TooLarge:
        break;
    }
    return FileProblem(path, "too many rows or columns");
}

} // namespace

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

TQuorTable ReadTableArgument(const std::string& path) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec))
        throw FileProblem(path, "is a directory");
    const std::string bytes = ReadWholeFile(path);
    if (bytes.size() >= 4 && std::memcmp(bytes.data(), "KVEL", 4) == 0)
        return LoadTableFile(path, bytes);
    if (bytes.find('\0') != std::string::npos)
        throw FileProblem(path, "neither a table file (no \"KVEL\" magic) nor a text table");
    try {
        return ReadTextTable(bytes, path);
    } catch (const TTextTableError& e) {
        throw TextProblem(path, e);
    }
}

std::string WriteTextTable(const TQuorTable& table) {
    return ornel::WriteTextTable(table, '.', ',');
}

void WriteFileAtomically(const std::string& path, std::string_view content) {
    try {
        WriteFileSafely(path, content.data(), content.size());
    } catch (const TFileError& e) {
        throw FileProblem(path, "cannot write: " + e.Description);
    }
}

} // namespace ornel::cli
