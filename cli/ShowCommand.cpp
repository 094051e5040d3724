// ornel-cli show TABLE [--json]: everything a table holds, texts converted to UTF-8, and what
// its .fit keeps beside it: the approximations (fitted again) and the names and titles.

#include "cli/Commands.h"
#include "cli/ToolIo.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace ornel::cli {

namespace {

// std::to_string sees the uint8_t promoted to int, so it prints a number. Mode 1 with
// kGenerationModes gives "1 (linear)", and 7 gives "7 (unknown)"; the mode < 3 test keeps the
// index inside the array.
std::string ModeName(std::uint8_t mode, const char* const (&names)[3]) {
    return std::to_string(mode) + " (" + (mode < 3 ? names[mode] : "unknown") + ")";
}

// The mode byte is the index into these arrays.
const char* const kGenerationModes[3] = {"manual", "linear", "recurrence"};
const char* const kAggregateModes[3] = {"sum", "mean", "rms"};

// Used inside the JSON arrays: an infinity or NaN, which PutNumber would write as text, becomes
// null.
void PutJsonNumber(TTextOutput& out, double value) {
    if (std::isfinite(value))
        out.PutNumber(value);
    else
        out.Put("null");
}

// Numbers in the text form read back to the same double; infinities and NaN show as
// "inf", "-inf" and "nan". JSON has no such numbers, so they are written as null there.
void ShowText(const TQuorTable& table, TTextOutput& out) {
    // Table texts are stored in CP1251 and converted to UTF-8. They are quoted as JSON strings
    // even in the text form, so an empty title shows as "".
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
    // Points and series are numbered from 1, matching GetX and GetParam.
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
    // Series form the outer loop and points the inner one, giving lines like "2 1: ...". An
    // undefined cell prints "undefined" with its own newline and skips the final Put.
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

// more adds members after the cells.
template <typename More> void ShowJson(const TQuorTable& table, TTextOutput& out, More more) {
    // Modes are written as bare numbers here, without the names the text form adds.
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
        // Only rows after the first start with a comma, which keeps the array valid JSON.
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
    // With no series the array closes on the same line as "cells": [].
    out.Put(table.SeriesCount > 0 ? "\n  ]" : "]");
    // more runs before the closing brace, so whatever it writes must begin each member with a
    // comma.
    more();
    out.Put("\n}\n");
}

// The names of a text table's header or of a .fit, in one form for both.
TColumnNames NamesOf(const TFitDocument& fit) {
    // Series numbers are 1-based and the vector grows to the largest one, with gaps left empty:
    // {2: "b"} gives {"", "b"}.
    TColumnNames names;
    names.X = fit.XName;
    for (const auto& [series, name] : fit.SeriesNames) {
        names.Series.resize(std::max(names.Series.size(), static_cast<std::size_t>(series)));
        names.Series[static_cast<std::size_t>(series - 1)] = name;
    }
    return names;
}

void ShowDocumentText(const TFitDocument& fit, const TColumnNames& names, bool hasFit,
                      TTextOutput& out) {
    // Names are printed even without a .fit, since they may come from a text table's header. Empty
    // names are skipped, and series are numbered from 1.
    if (!names.Empty()) {
        out.Put("names:");
        if (!names.X.empty())
            out.Put(" x " + JsonString(names.X));
        for (std::size_t s = 0; s < names.Series.size(); ++s)
            if (!names.Series[s].empty())
                out.Put(" " + std::to_string(s + 1) + " " + JsonString(names.Series[s]));
        out.Put('\n');
    }
    if (!hasFit)
        return;
    out.Put(std::string("legend: ") + (fit.Legend ? "on" : "off") + "\n");
    out.Put("x title: " + JsonString(fit.TitleX) + "\n");
    out.Put("y title: " + JsonString(fit.TitleY) + "\n");
    out.Put("approximations: " + std::to_string(fit.Approximations.size()) + "\n");
    for (std::size_t k = 0; k < fit.Approximations.size(); ++k) {
        const TFunctionRecord& r = fit.Approximations[k].Record;
        // Approximations are numbered from F0, while their series are shown 1-based, or as "none"
        // when Series is negative.
        out.Put("F" + std::to_string(k) + ": series ");
        out.Put(r.Series < 0 ? std::string("none") : std::to_string(r.Series + 1));
        out.Put(", basis");
        for (int i = 0; i < r.FuncCount; ++i)
            out.Put(" " + JsonString(Cp1251ToUtf8(r.Texts[i])));
        out.Put(", colour " + ColorText(r.Color) + ", width " + std::to_string(r.LineWidth) +
                ", curve " + (r.ShowCurve ? "shown" : "hidden") + ", automatic recalculation " +
                (r.AutoRecalc ? "on" : "off") + "\n");
        // A failed record shows "fit failed" when a fit was tried (Fitted) and "not fitted"
        // otherwise. Neither case prints coefficients.
        if (r.Failed) {
            out.Put(fit.Approximations[k].Fitted ? "  fit failed\n" : "  not fitted\n");
            continue;
        }
        out.Put(" ");
        for (int i = 0; i < r.FuncCount; ++i)
            out.Put(" c" + std::to_string(i) + " = " + RoundTripNumber(r.Coef[i]));
        out.Put(", error = " + RoundTripNumber(r.ErrorMeasure) + "\n");
    }
}

void ShowDocumentJson(const TFitDocument& fit, const TColumnNames& names, bool hasFit,
                      TTextOutput& out) {
    if (!names.Empty()) {
        // Unlike the text form, "x" and every series entry are written, even as empty strings, so
        // array positions stay series numbers minus one.
        out.Put(",\n  \"names\": {\"x\": " + JsonString(names.X) + ", \"series\": [");
        for (std::size_t s = 0; s < names.Series.size(); ++s)
            out.Put((s ? ", " : "") + JsonString(names.Series[s]));
        out.Put("]}");
    }
    if (!hasFit)
        return;
    out.Put(std::string(",\n  \"legend\": ") + (fit.Legend ? "true" : "false"));
    out.Put(",\n  \"titleX\": " + JsonString(fit.TitleX));
    out.Put(",\n  \"titleY\": " + JsonString(fit.TitleY));
    out.Put(",\n  \"approximations\": [");
    for (std::size_t k = 0; k < fit.Approximations.size(); ++k) {
        const TFunctionRecord& r = fit.Approximations[k].Record;
        out.Put(k ? ",\n    {" : "\n    {");
        out.Put("\"series\": " +
                (r.Series < 0 ? std::string("null") : std::to_string(r.Series + 1)));
        out.Put(", \"basis\": [");
        for (int i = 0; i < r.FuncCount; ++i)
            out.Put((i ? ", " : "") + JsonString(Cp1251ToUtf8(r.Texts[i])));
        out.Put("], \"color\": " + JsonString(ColorText(r.Color)) + ", \"width\": " +
                std::to_string(r.LineWidth) + ", \"curve\": " + (r.ShowCurve ? "true" : "false") +
                ", \"auto\": " + (r.AutoRecalc ? "true" : "false") +
                ", \"fitted\": " + (r.Failed ? "false" : "true"));
        if (!r.Failed) {
            out.Put(", \"coefficients\": [");
            for (int i = 0; i < r.FuncCount; ++i)
                out.Put((i ? ", " : "") + JsonNumber(r.Coef[i]));
            out.Put("], \"error\": " + JsonNumber(r.ErrorMeasure));
        }
        out.Put("}");
    }
    // An empty list closes at once as [].
    out.Put(fit.Approximations.empty() ? "]" : "\n  ]");
}

} // namespace

// "--json" may appear anywhere; any other "--" argument exits with 2. Every other argument counts
// as the table and the last one is kept, but more than one is refused after the loop.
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
    TColumnNames names;
    const TQuorTable table = ReadTableArgument(path, &names);
    TFitDocument fit;
    const bool hasFit = ReadFitArgument(path, table, fit);
    // With a .fit, its names replace the header's names entirely, unlike render, which merges
    // them.
    if (hasFit)
        names = NamesOf(fit);
    // Text is buffered in out and handed to WriteOutput. Flush must come before FinishOutput so
    // that no buffered text is lost.
    TTextOutput out([](const char* data, std::size_t size) { WriteOutput({data, size}); });
    if (json) {
        // The lambda runs inside ShowJson after the cells and appends its members to the same JSON
        // object.
        ShowJson(table, out, [&] { ShowDocumentJson(fit, names, hasFit, out); });
    } else {
        ShowText(table, out);
        ShowDocumentText(fit, names, hasFit, out);
    }
    out.Flush();
    FinishOutput();
    return 0;
}

} // namespace ornel::cli
