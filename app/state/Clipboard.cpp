// The data half of the grid's clipboard: the copied text and the paste into the table.

#include "app/state/AppState.h"

#include "formula/NumberText.h"
#include "table/PastedText.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>

namespace ornel {

std::string TAppState::CopyCells(int firstPoint, int firstSeries, int lastPoint,
                                 int lastSeries) const {
    const int p1 = std::max(1, std::min(firstPoint, lastPoint));
    const int p2 = std::min(table_.PointCount, std::max(firstPoint, lastPoint));
    const int s1 = std::max(1, std::min(firstSeries, lastSeries));
    const int s2 = std::min(table_.SeriesCount, std::max(firstSeries, lastSeries));
    std::string text;
    if (p1 > p2)
        return text;
    for (int s = s1; s <= s2; ++s) {
        for (int p = p1; p <= p2; ++p) {
            if (p > p1)
                text += '\t';
            if (table_.IsDefined(p, s))
                text += FormatNumber(table_.GetValue(p, s));
        }
        text += '\n';
    }
    return text;
}

bool TAppState::PasteCells(const std::string& text, bool transposed, TPasteError& error,
                           bool intoX) {
    TPastedText pasted;
    TPastedTextError bad;
    if (!ParsePastedText(text, pasted, bad)) {
        error.Line = bad.Line;
        error.Field = bad.Field;
        error.Text = std::move(bad.Text);
        return false;
    }
    if (pasted.Fields.empty())
        return true;
    // A column copied from a spreadsheet is one number per line: it fills the current
    // series point after point, however the grid would lay out a single column.
    const bool alongSeries = transposed || pasted.OneFieldPerLine;
    // Into the X row a spreadsheet's columns come as it lays them out: a line is a point, its
    // first field the X value. Transposed, the first line holds the X values.
    const bool linesArePoints = !transposed || pasted.OneFieldPerLine;
    const int firstPoint = CurrentPoint;
    const int firstSeries = CurrentSeries;
    // Where a field goes: its point, and its series (0 for the X value).
    const auto target = [=](const TPastedField& f, std::int64_t& point, std::int64_t& series) {
        if (intoX) {
            point = std::int64_t{firstPoint} + (linesArePoints ? f.Line : f.Field);
            const std::int64_t column = linesArePoints ? f.Field : f.Line;
            series = column == 0 ? 0 : firstSeries + column - 1;
        } else {
            point = std::int64_t{firstPoint} + (alongSeries ? f.Line : f.Field);
            series = std::int64_t{firstSeries} + (alongSeries ? f.Field : f.Line);
        }
    };

    // Every cell costs memory, pasted into or not: a paste far beyond the table that asks for
    // much more than the text and the table warrant is refused before anything is made.
    std::int64_t lastPoint = table_.PointCount;
    std::int64_t lastSeries = table_.SeriesCount;
    for (const TPastedField& field : pasted.Fields) {
        std::int64_t point = 0;
        std::int64_t series = 0;
        target(field, point, series);
        lastPoint = std::max(lastPoint, point);
        lastSeries = std::max(lastSeries, series);
    }
    const std::int64_t cellsBefore = std::int64_t{table_.PointCount} * table_.SeriesCount;
    if (lastPoint > kMaxTablePoints || lastSeries > kMaxTableSeries ||
        lastPoint * lastSeries >
            std::max(TableCellBudget(static_cast<std::int64_t>(text.size())), 4 * cellsBefore)) {
        error.Points = lastPoint;
        error.Series = lastSeries;
        return false;
    }

    RunStep("вставку", TEnding::IfAuto, true,
            [this, pasted, target, lastPoint, lastSeries](TStep& step) {
                // The paste is made on a copy that replaces the table at the end: running out
                // of memory half way leaves the table and the records as they were. The table
                // it replaces is kept whole for undo.
                std::vector<bool> changed(static_cast<std::size_t>(lastSeries) + 1, false);
                TQuorTable result = table_;
                if (lastPoint > result.PointCount)
                    result.SetPointCount(static_cast<int>(lastPoint));
                if (lastSeries > result.SeriesCount)
                    result.SetSeriesCount(static_cast<int>(lastSeries));
                std::vector<TSeriesDisplay> displays = SeriesDisplay;
                displays.resize(
                    std::max(displays.size(), static_cast<std::size_t>(result.SeriesCount)));
                bool xChanged = false;
                for (const TPastedField& field : pasted.Fields) {
                    std::int64_t at = 0;
                    std::int64_t to = 0;
                    target(field, at, to);
                    const int point = static_cast<int>(at);
                    const int series = static_cast<int>(to);
                    if (series == 0) {
                        // An X value is never undefined: an empty field leaves it.
                        if (field.Value) {
                            result.SetX(point, *field.Value);
                            xChanged = true;
                        }
                        continue;
                    }
                    result.ClearCell(point, series);
                    if (field.Value)
                        result.AddValue(point, series, *field.Value);
                    changed[static_cast<std::size_t>(series)] = true;
                }
                auto before = std::make_shared<TQuorTable>(std::move(result));
                std::swap(static_cast<TQuorTable&>(table_), *before);
                SeriesDisplay.swap(displays);
                // New X values move every series' points.
                const int refitted =
                    xChanged ? std::max(static_cast<int>(lastSeries), table_.SeriesCount)
                             : static_cast<int>(lastSeries);
                if (xChanged)
                    std::fill(changed.begin(), changed.end(), true);
                step.Undo = [this, before, displays = std::move(displays),
                             fits = LinkedFits(1, refitted)] {
                    std::swap(static_cast<TQuorTable&>(table_), *before);
                    SeriesDisplay = displays;
                    RestoreFits(fits);
                    // The swap itself tells nobody: the grid hears of the sizes and cells
                    // as it did of the paste.
                    table_.AllChanged();
                };
                table_.AllChanged();
                for (int s = 1; s <= static_cast<int>(lastSeries); ++s)
                    if (changed[static_cast<std::size_t>(s)])
                        RefitSeries(s);
                RedrawIfAuto();
                ShowCurrentCell();
                return true;
            });
    return true;
}

} // namespace ornel
