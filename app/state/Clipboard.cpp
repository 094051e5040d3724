// The data half of the grid's clipboard: the copied text and the paste into the table.

#include "app/state/AppState.h"

#include "formula/NumberText.h"
#include "table/PastedText.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace ornel {

// The cells a paste overwrote, one flat list (a paste may reach millions of cells), the X
// values it replaced and the sizes before it.
struct TAppState::TPasteUndo {
    struct TCells {
        std::vector<std::int32_t> Point;
        std::vector<std::int32_t> Series;
        std::vector<std::size_t> End; // the line of cell k ends at Values[End[k]]
        std::vector<double> Values;
        void Keep(int point, int series, const TDataLine& line) {
            Point.push_back(point);
            Series.push_back(series);
            Values.insert(Values.end(), line.begin(), line.end());
            End.push_back(Values.size());
        }
    };
    int Points = 0;
    int Series = 0;
    std::uint8_t XMode = 0;
    TCells Cells;
    std::vector<std::pair<int, double>> X;
    std::vector<TSeriesDisplay> Displays;
    std::vector<TFitOutcome> Fits;

    std::size_t Bytes() const {
        return sizeof(TPasteUndo) + Cells.Point.capacity() * sizeof(std::int32_t) * 2 +
               Cells.End.capacity() * sizeof(std::size_t) +
               Cells.Values.capacity() * sizeof(double) + X.capacity() * sizeof(X[0]) +
               Displays.capacity() * sizeof(TSeriesDisplay) + Fits.capacity() * sizeof(TFitOutcome);
    }
    // Puts the table back as it was before the paste; later cells first, so that a cell
    // pasted twice gets its first old line.
    void PutBack(TQuorTable& table) const {
        if (table.SeriesCount != Series)
            table.SetSeriesCount(Series);
        if (table.PointCount != Points)
            table.SetPointCount(Points);
        for (std::size_t k = Cells.Point.size(); k-- > 0;) {
            const std::size_t begin = k == 0 ? 0 : Cells.End[k - 1];
            table.SetLine(
                Cells.Point[k], Cells.Series[k],
                TDataLine(Cells.Values.begin() + static_cast<std::ptrdiff_t>(begin),
                          Cells.Values.begin() + static_cast<std::ptrdiff_t>(Cells.End[k])));
        }
        for (std::size_t k = X.size(); k-- > 0;)
            table.SetX(X[k].first, X[k].second);
        table.XMode = XMode;
    }
};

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

    // New X values move every series' points.
    bool xChanged = false;
    for (const TPastedField& field : pasted.Fields) {
        std::int64_t point = 0;
        std::int64_t series = 0;
        target(field, point, series);
        xChanged = xChanged || (series == 0 && field.Value);
    }
    const int refitted =
        xChanged ? static_cast<int>(std::max<std::int64_t>(lastSeries, table_.SeriesCount))
                 : static_cast<int>(lastSeries);

    RunStep("вставку", TEnding::IfAuto, true,
            [this, pasted, target, lastPoint, lastSeries, refitted, xChanged](TStep& step) {
                // What the paste overwrites is kept first, and only that (the rectangle's
                // old cells, the old X values it replaces): running out of memory while
                // keeping it leaves the table as it was, with no step.
                auto kept = std::make_shared<TPasteUndo>();
                kept->Points = table_.PointCount;
                kept->Series = table_.SeriesCount;
                kept->XMode = table_.XMode;
                kept->Fits = LinkedFits(1, refitted);
                for (const TPastedField& field : pasted.Fields) {
                    std::int64_t at = 0;
                    std::int64_t to = 0;
                    target(field, at, to);
                    const int point = static_cast<int>(at);
                    const int series = static_cast<int>(to);
                    if (point > kept->Points)
                        continue; // a new point: taken away whole
                    if (series == 0) {
                        if (field.Value)
                            kept->X.emplace_back(point, table_.GetX(point));
                    } else if (series <= kept->Series) {
                        kept->Cells.Keep(point, series, table_.LineAt(point, series));
                    }
                }
                std::vector<TSeriesDisplay> displays = SeriesDisplay;
                displays.resize(std::max(displays.size(), static_cast<std::size_t>(lastSeries)));
                const auto putBack = [this, kept] {
                    kept->PutBack(table_);
                    SeriesDisplay = kept->Displays;
                    RestoreFits(kept->Fits);
                };
                std::vector<bool> changed(static_cast<std::size_t>(lastSeries) + 1, xChanged);
                const bool modified = Modified;
                // The last allocation before the table changes.
                step.Undo = putBack;
                step.Bytes = kept->Bytes();
                try {
                    TTableUpdate batch(table_);
                    if (lastPoint > table_.PointCount)
                        table_.SetPointCount(static_cast<int>(lastPoint));
                    if (lastSeries > table_.SeriesCount)
                        table_.SetSeriesCount(static_cast<int>(lastSeries));
                    for (const TPastedField& field : pasted.Fields) {
                        std::int64_t at = 0;
                        std::int64_t to = 0;
                        target(field, at, to);
                        const int point = static_cast<int>(at);
                        const int series = static_cast<int>(to);
                        if (series == 0) {
                            // An X value is never undefined: an empty field leaves it.
                            if (field.Value)
                                table_.SetX(point, *field.Value);
                            continue;
                        }
                        table_.ClearCell(point, series);
                        if (field.Value)
                            table_.AddValue(point, series, *field.Value);
                        changed[static_cast<std::size_t>(series)] = true;
                    }
                } catch (...) {
                    // Half a paste is taken back; only a table that could not be put back
                    // keeps its step.
                    try {
                        {
                            TTableUpdate batch(table_);
                            kept->PutBack(table_);
                        }
                        step.Undo = nullptr;
                        Modified = modified; // the table is as it was
                    } catch (...) {
                    }
                    throw;
                }
                SeriesDisplay.swap(displays);
                kept->Displays = std::move(displays);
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
