/*
 * Turns the table and chosen approximations into CSV text for a spreadsheet or report.
 * DrawnApproximations picks the indices an export takes by default, and WriteResultsText consumes
 * any index list, dropping ones out of range. WriteResultsText writes one header line, then one
 * row per point. The row holds x, every series, then a fitted value and a residual per kept
 * approximation. Field quotes any text that could break the CSV layout.
 */
#include "document/ResultsText.h"

#include "formula/NumberText.h"
#include "table/QuorTable.h"

#include <algorithm>

namespace ornel {

namespace {

// A text is quoted only when it holds the separator, a quote or a line break; quotes inside are
// doubled, so a"b becomes "a""b".
std::string Field(std::string text, char separator) {
    if (text.find_first_of(std::string{separator, '"', '\n', '\r'}) == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

} // namespace

std::vector<int> DrawnApproximations(const std::vector<TFunctionRecord>& approximations) {
    std::vector<int> drawn;
    for (std::size_t k = 0; k < approximations.size(); ++k) {
        const TFunctionRecord& r = approximations[k];
        if (!r.Failed && r.Series >= 0 && r.ShowCurve)
            drawn.push_back(static_cast<int>(k));
    }
    return drawn;
}

std::string WriteResultsText(const TQuorTable& table,
                             const std::vector<TFunctionRecord>& approximations,
                             const std::vector<int>& which, const TColumnNames& names,
                             char decimalSeparator, char fieldSeparator) {
    // With no explicit separator, a decimal comma gets ';' so that 1,5 stays one field; otherwise
    // ','.
    const char separator = fieldSeparator ? fieldSeparator : decimalSeparator == ',' ? ';' : ',';
    const char shown = DecimalSeparator();
    // FormatNumber writes the separator DecimalSeparator() reports; it is swapped for the one
    // asked for, so the export need not match the grid's locale.
    const auto number = [&](double value) {
        std::string text = FormatNumber(value);
        if (shown != decimalSeparator)
            std::replace(text.begin(), text.end(), shown, decimalSeparator);
        return text;
    };
    // Series are numbered from 1 here, while names.Series is indexed from 0. A missing or empty
    // name falls back to "Y" and the series' parameter.
    const auto seriesName = [&](int series) {
        const auto s = static_cast<std::size_t>(series);
        if (s >= 1 && s <= names.Series.size() && !names.Series[s - 1].empty())
            return names.Series[s - 1];
        return "Y" + FormatNumber(table.GetParam(series));
    };

    // Indices outside approximations are dropped silently; duplicates stay and give repeated
    // column pairs.
    std::vector<int> used;
    for (const int k : which)
        if (k >= 0 && static_cast<std::size_t>(k) < approximations.size())
            used.push_back(k);

    std::string out = Field(names.X.empty() ? "x" : names.X, separator);
    for (int s = 1; s <= table.SeriesCount; ++s)
        out += separator + Field(seriesName(s), separator);
    for (const int k : used) {
        const TFunctionRecord& r = approximations[static_cast<std::size_t>(k)];
        const std::string f = "F" + std::to_string(k);
        // r.Series counts from 0, so a record with Series 0 is labelled with seriesName(1); an
        // unbound record (-1) gets no label.
        const std::string bound = r.Series >= 0 ? " (" + seriesName(r.Series + 1) + ")" : "";
        out += separator + Field(f + bound, separator);
        out += separator + Field(f + " остаток", separator);
    }
    out += '\n';
    for (int p = 1; p <= table.PointCount; ++p) {
        const double x = table.GetX(p);
        out += number(x);
        for (int s = 1; s <= table.SeriesCount; ++s) {
            out += separator;
            if (table.IsDefined(p, s))
                out += number(table.GetValue(p, s));
        }
        for (const int k : used) {
            const TFunctionRecord& r = approximations[static_cast<std::size_t>(k)];
            double ya = 0.0;
            double yb = 0.0;
            // Both segment ends are x, and ya is taken as the fit's value there; when the record
            // is not defined at x, both of its fields stay empty.
            const bool defined = RecordSegment(r, ya, yb, x, x);
            out += separator;
            if (defined)
                out += number(ya);
            out += separator;
            // The residual needs the record bound and the table defined at this point; for
            // example, a value of 5.0 against a fit of 4.8 writes 0.2.
            if (defined && r.Series >= 0 && table.IsDefined(p, r.Series + 1))
                out += number(table.GetValue(p, r.Series + 1) - ya);
        }
        out += '\n';
    }
    return out;
}

} // namespace ornel
