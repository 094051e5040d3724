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

bool TAppState::PasteCells(const std::string& text, bool transposed, TPasteError& error) {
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

    // Every cell costs memory, pasted into or not: a paste far beyond the table that asks for
    // much more than the text and the table warrant is refused before anything is made.
    std::int64_t lastPoint = table_.PointCount;
    std::int64_t lastSeries = table_.SeriesCount;
    for (const TPastedField& field : pasted.Fields) {
        lastPoint = std::max<std::int64_t>(lastPoint, std::int64_t{CurrentPoint} +
                                                          (alongSeries ? field.Line : field.Field));
        lastSeries = std::max<std::int64_t>(
            lastSeries, std::int64_t{CurrentSeries} + (alongSeries ? field.Field : field.Line));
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
            [this, pasted, alongSeries, lastPoint, lastSeries](TStep& step) {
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
                for (const TPastedField& field : pasted.Fields) {
                    const int point = CurrentPoint + (alongSeries ? field.Line : field.Field);
                    const int series = CurrentSeries + (alongSeries ? field.Field : field.Line);
                    result.ClearCell(point, series);
                    if (field.Value)
                        result.AddValue(point, series, *field.Value);
                    changed[static_cast<std::size_t>(series)] = true;
                }
                auto before = std::make_shared<TQuorTable>(std::move(result));
                std::swap(static_cast<TQuorTable&>(table_), *before);
                SeriesDisplay.swap(displays);
                step.Undo = [this, before, displays = std::move(displays),
                             fits = LinkedFits(1, static_cast<int>(lastSeries))] {
                    std::swap(static_cast<TQuorTable&>(table_), *before);
                    SeriesDisplay = displays;
                    RestoreFits(fits);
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
