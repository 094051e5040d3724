// ornel-cli show TABLE [--json]: everything a table holds, texts converted to UTF-8.

#include "cli/Commands.h"
#include "cli/TextTable.h"

#include <cstdio>
#include <string>

namespace ornel::cli {

namespace {

std::string ModeName(std::uint8_t mode, const char* const (&names)[3]) {
    return std::to_string(mode) + " (" + (mode < 3 ? names[mode] : "unknown") + ")";
}

const char* const kGenerationModes[3] = {"manual", "linear", "recurrence"};
const char* const kAggregateModes[3] = {"sum", "mean", "rms"};

// Numbers in the text form read back to the same double; infinities and NaN show as
// "inf", "-inf" and "nan". JSON has no such numbers, so they are written as null there.
std::string ShowText(const TQuorTable& table) {
    std::string out;
    out += "title: " + JsonString(Cp1251ToUtf8(table.Title)) + "\n";
    out += "points: " + std::to_string(table.PointCount) + "\n";
    out += "series: " + std::to_string(table.SeriesCount) + "\n";
    out += "x mode: " + ModeName(table.XMode, kGenerationModes) + "\n";
    out += "parameter mode: " + ModeName(table.ParamMode, kGenerationModes) + "\n";
    out += "aggregate mode: " + ModeName(table.AggregateMode, kAggregateModes) + "\n";
    out += "x step: " + RoundTripNumber(table.XStep) + "\n";
    out += "parameter step: " + RoundTripNumber(table.ParamStep) + "\n";
    out += "x formula: " + JsonString(Cp1251ToUtf8(table.XFormulaText)) + "\n";
    out += "parameter formula: " + JsonString(Cp1251ToUtf8(table.ParamFormulaText)) + "\n";
    out += "x:";
    for (int i = 1; i <= table.PointCount; ++i)
        out += " " + RoundTripNumber(table.GetX(i));
    out += "\nparameters:";
    for (int j = 1; j <= table.SeriesCount; ++j)
        out += " " + RoundTripNumber(table.GetParam(j));
    out += "\ncells (point series: aggregate, then the measured values):\n";
    for (int j = 1; j <= table.SeriesCount; ++j)
        for (int i = 1; i <= table.PointCount; ++i) {
            out += std::to_string(i) + " " + std::to_string(j) + ":";
            const TDataLine line = table.GetLine(i, j);
            if (line.empty())
                out += " undefined";
            for (const double v : line)
                out += " " + RoundTripNumber(v);
            out += "\n";
        }
    return out;
}

std::string ShowJson(const TQuorTable& table) {
    std::string out = "{\n";
    out += "  \"title\": " + JsonString(Cp1251ToUtf8(table.Title)) + ",\n";
    out += "  \"pointCount\": " + std::to_string(table.PointCount) + ",\n";
    out += "  \"seriesCount\": " + std::to_string(table.SeriesCount) + ",\n";
    out += "  \"xMode\": " + std::to_string(table.XMode) + ",\n";
    out += "  \"paramMode\": " + std::to_string(table.ParamMode) + ",\n";
    out += "  \"aggregateMode\": " + std::to_string(table.AggregateMode) + ",\n";
    out += "  \"xStep\": " + JsonNumber(table.XStep) + ",\n";
    out += "  \"paramStep\": " + JsonNumber(table.ParamStep) + ",\n";
    out += "  \"xFormula\": " + JsonString(Cp1251ToUtf8(table.XFormulaText)) + ",\n";
    out += "  \"paramFormula\": " + JsonString(Cp1251ToUtf8(table.ParamFormulaText)) + ",\n";
    out += "  \"x\": [";
    for (int i = 1; i <= table.PointCount; ++i)
        out += (i > 1 ? ", " : "") + JsonNumber(table.GetX(i));
    out += "],\n  \"parameters\": [";
    for (int j = 1; j <= table.SeriesCount; ++j)
        out += (j > 1 ? ", " : "") + JsonNumber(table.GetParam(j));
    // cells[j - 1][i - 1] is the line of cell (i, j); an undefined cell is [].
    out += "],\n  \"cells\": [";
    for (int j = 1; j <= table.SeriesCount; ++j) {
        out += j > 1 ? ",\n    [" : "\n    [";
        for (int i = 1; i <= table.PointCount; ++i) {
            out += i > 1 ? ", [" : "[";
            const TDataLine line = table.GetLine(i, j);
            for (std::size_t k = 0; k < line.size(); ++k)
                out += (k ? ", " : "") + JsonNumber(line[k]);
            out += "]";
        }
        out += "]";
    }
    out += table.SeriesCount > 0 ? "\n  ]\n}\n" : "]\n}\n";
    return out;
}

} // namespace

int RunShow(const Arguments& args) {
    std::string path;
    bool json = false;
    int positional = 0;
    for (const std::string& arg : args) {
        if (arg == "--json") {
            json = true;
        } else if (arg.size() >= 2 && arg.compare(0, 2, "--") == 0) {
            std::fprintf(stderr, "ornel-cli: show: unknown option '%s'\n", arg.c_str());
            return 2;
        } else {
            path = arg;
            ++positional;
        }
    }
    if (positional != 1) {
        std::fputs("ornel-cli: show: give exactly one table (usage: ornel-cli show TABLE "
                   "[--json])\n",
                   stderr);
        return 2;
    }
    const TQuorTable table = ReadTableArgument(path);
    const std::string out = json ? ShowJson(table) : ShowText(table);
    std::fputs(out.c_str(), stdout);
    std::fflush(stdout);
    return 0;
}

} // namespace ornel::cli
