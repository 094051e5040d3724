// ornel-cli show TABLE [--json]: everything a table holds, texts converted to UTF-8.

#include "cli/Commands.h"
#include "cli/ToolIo.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace ornel::cli {

namespace {

std::string ModeName(std::uint8_t mode, const char* const (&names)[3]) {
    return std::to_string(mode) + " (" + (mode < 3 ? names[mode] : "unknown") + ")";
}

const char* const kGenerationModes[3] = {"manual", "linear", "recurrence"};
const char* const kAggregateModes[3] = {"sum", "mean", "rms"};

void PutJsonNumber(TTextOutput& out, double value) {
    if (std::isfinite(value))
        out.PutNumber(value);
    else
        out.Put("null");
}

// Numbers in the text form read back to the same double; infinities and NaN show as
// "inf", "-inf" and "nan". JSON has no such numbers, so they are written as null there.
void ShowText(const TQuorTable& table, TTextOutput& out) {
    out.Put("title: " + JsonString(Cp1251ToUtf8(table.Title)) + "\n");
    out.Put("points: " + std::to_string(table.PointCount) + "\n");
    out.Put("series: " + std::to_string(table.SeriesCount) + "\n");
    out.Put("x mode: " + ModeName(table.XMode, kGenerationModes) + "\n");
    out.Put("parameter mode: " + ModeName(table.ParamMode, kGenerationModes) + "\n");
    out.Put("aggregate mode: " + ModeName(table.AggregateMode, kAggregateModes) + "\n");
    out.Put("x step: " + RoundTripNumber(table.XStep) + "\n");
    out.Put("parameter step: " + RoundTripNumber(table.ParamStep) + "\n");
    out.Put("x formula: " + JsonString(Cp1251ToUtf8(table.XFormulaText)) + "\n");
    out.Put("parameter formula: " + JsonString(Cp1251ToUtf8(table.ParamFormulaText)) + "\n");
    out.Put("x:");
    for (int i = 1; i <= table.PointCount; ++i) {
        out.Put(' ');
        out.PutNumber(table.GetX(i));
    }
    out.Put("\nparameters:");
    for (int j = 1; j <= table.SeriesCount; ++j) {
        out.Put(' ');
        out.PutNumber(table.GetParam(j));
    }
    out.Put("\ncells (point series: aggregate, then the measured values):\n");
    for (int j = 1; j <= table.SeriesCount; ++j)
        for (int i = 1; i <= table.PointCount; ++i) {
            out.PutInteger(i);
            out.Put(' ');
            out.PutInteger(j);
            out.Put(':');
            if (!table.IsDefined(i, j)) {
                out.Put(" undefined\n");
                continue;
            }
            for (const double v : table.LineAt(i, j)) {
                out.Put(' ');
                out.PutNumber(v);
            }
            out.Put('\n');
        }
}

void ShowJson(const TQuorTable& table, TTextOutput& out) {
    out.Put("{\n");
    out.Put("  \"title\": " + JsonString(Cp1251ToUtf8(table.Title)) + ",\n");
    out.Put("  \"pointCount\": " + std::to_string(table.PointCount) + ",\n");
    out.Put("  \"seriesCount\": " + std::to_string(table.SeriesCount) + ",\n");
    out.Put("  \"xMode\": " + std::to_string(table.XMode) + ",\n");
    out.Put("  \"paramMode\": " + std::to_string(table.ParamMode) + ",\n");
    out.Put("  \"aggregateMode\": " + std::to_string(table.AggregateMode) + ",\n");
    out.Put("  \"xStep\": " + JsonNumber(table.XStep) + ",\n");
    out.Put("  \"paramStep\": " + JsonNumber(table.ParamStep) + ",\n");
    out.Put("  \"xFormula\": " + JsonString(Cp1251ToUtf8(table.XFormulaText)) + ",\n");
    out.Put("  \"paramFormula\": " + JsonString(Cp1251ToUtf8(table.ParamFormulaText)) + ",\n");
    out.Put("  \"x\": [");
    for (int i = 1; i <= table.PointCount; ++i) {
        if (i > 1)
            out.Put(", ");
        PutJsonNumber(out, table.GetX(i));
    }
    out.Put("],\n  \"parameters\": [");
    for (int j = 1; j <= table.SeriesCount; ++j) {
        if (j > 1)
            out.Put(", ");
        PutJsonNumber(out, table.GetParam(j));
    }
    // cells[j - 1][i - 1] is the line of cell (i, j); an undefined cell is [].
    out.Put("],\n  \"cells\": [");
    for (int j = 1; j <= table.SeriesCount; ++j) {
        out.Put(j > 1 ? ",\n    [" : "\n    [");
        for (int i = 1; i <= table.PointCount; ++i) {
            out.Put(i > 1 ? ", [" : "[");
            if (table.IsDefined(i, j)) {
                const TDataLine& line = table.LineAt(i, j);
                for (std::size_t k = 0; k < line.size(); ++k) {
                    if (k)
                        out.Put(", ");
                    PutJsonNumber(out, line[k]);
                }
            }
            out.Put(']');
        }
        out.Put(']');
    }
    out.Put(table.SeriesCount > 0 ? "\n  ]\n}\n" : "]\n}\n");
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
    TTextOutput out([](const char* data, std::size_t size) { WriteOutput({data, size}); });
    if (json)
        ShowJson(table, out);
    else
        ShowText(table, out);
    out.Flush();
    FinishOutput();
    return 0;
}

} // namespace ornel::cli
