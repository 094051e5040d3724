// The data half of the grid's clipboard: the copied text and the paste into the table.

#include "app/state/AppState.h"

#include "formula/NumberText.h"

#include <algorithm>
#include <optional>

namespace ornel {

namespace {

using TLine = std::vector<std::string_view>;

// The text as lines of tab-separated fields. "\r\n", "\n" and "\r" all break lines, as the
// desktop's programs use any of them. A break at the very end only closes the last line:
// spreadsheets end every line with one, and so does CopyCells.
std::vector<TLine> SplitText(std::string_view text) {
    std::vector<TLine> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        const std::string_view line = text.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        TLine& fields = lines.emplace_back();
        std::size_t from = 0;
        for (;;) {
            const std::size_t tab = line.find('\t', from);
            fields.push_back(line.substr(from, tab == std::string_view::npos ? tab : tab - from));
            if (tab == std::string_view::npos)
                break;
            from = tab + 1;
        }
        if (end == std::string_view::npos)
            break;
        if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
    return lines;
}

enum class TField { Empty, Number, Bad };

// One pasted field. Blanks alone count as an empty field. With a comma as the user's
// separator a point is read as the separator too: text from programs that always write a
// point is then taken as meant, and a comma never groups thousands in the user's own
// numbers. With a point as the separator a comma is refused rather than guessed, since
// text written with that separator uses the comma to group thousands ("1,250" is 1250).
TField ReadField(std::string_view field, double& value) {
    if (field.find_first_not_of(' ') == std::string_view::npos)
        return TField::Empty;
    std::optional<double> number;
    if (DecimalSeparator() == ',' && field.find('.') != std::string_view::npos &&
        field.find(',') == std::string_view::npos) {
        std::string text(field);
        std::replace(text.begin(), text.end(), '.', ',');
        number = ParseNumber(text);
    } else {
        number = ParseNumber(field);
    }
    if (!number)
        return TField::Bad;
    value = *number;
    return TField::Number;
}

struct TPastedCell {
    int Point;
    int Series;
    std::optional<double> Value; // none: the cell is cleared
};

} // namespace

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
    const std::vector<TLine> lines = SplitText(text);
    if (lines.empty())
        return true;
    // A column copied from a spreadsheet is one number per line: it fills the current
    // series point after point, however the grid would lay out a single column.
    const bool alongSeries =
        transposed || std::all_of(lines.begin(), lines.end(),
                                  [](const TLine& fields) { return fields.size() == 1; });

    // Everything is read before anything changes, so a bad field leaves the table as it was.
    std::vector<TPastedCell> cells;
    int lastPoint = table_.PointCount;
    int lastSeries = table_.SeriesCount;
    for (std::size_t r = 0; r < lines.size(); ++r) {
        for (std::size_t c = 0; c < lines[r].size(); ++c) {
            double value = 0.0;
            const TField kind = ReadField(lines[r][c], value);
            if (kind == TField::Bad) {
                error.Line = static_cast<int>(r) + 1;
                error.Field = static_cast<int>(c) + 1;
                error.Text = std::string(lines[r][c]);
                return false;
            }
            const int along = static_cast<int>(alongSeries ? r : c);
            const int across = static_cast<int>(alongSeries ? c : r);
            TPastedCell& cell = cells.emplace_back();
            cell.Point = CurrentPoint + along;
            cell.Series = CurrentSeries + across;
            if (kind == TField::Number)
                cell.Value = value;
            lastPoint = std::max(lastPoint, cell.Point);
            lastSeries = std::max(lastSeries, cell.Series);
        }
    }

    RunStep("вставку", TEnding::IfAuto, true, [this, cells, lastPoint, lastSeries](TStep& step) {
        // What the paste overwrites inside the table as it is; what it adds goes with the
        // added points and series.
        struct TKept {
            int Point;
            int Series;
            TDataLine Line;
        };
        std::vector<TKept> kept;
        for (const TPastedCell& cell : cells)
            if (cell.Point <= table_.PointCount && cell.Series <= table_.SeriesCount)
                kept.push_back({cell.Point, cell.Series, table_.LineAt(cell.Point, cell.Series)});
        step.Undo = [this, kept = std::move(kept), n = table_.PointCount, m = table_.SeriesCount,
                     displays = SeriesDisplay.size(),
                     fits = LinkedFits(CurrentSeries, lastSeries)] {
            for (auto cell = kept.rbegin(); cell != kept.rend(); ++cell)
                table_.SetLine(cell->Point, cell->Series, cell->Line);
            if (table_.PointCount != n)
                table_.SetPointCount(n);
            if (table_.SeriesCount != m)
                table_.SetSeriesCount(m);
            SeriesDisplay.resize(displays);
            RestoreFits(fits);
        };
        std::vector<bool> changed(static_cast<std::size_t>(lastSeries) + 1, false);
        {
            TTableUpdate batch(table_);
            if (lastPoint > table_.PointCount)
                table_.SetPointCount(lastPoint);
            if (lastSeries > table_.SeriesCount)
                table_.SetSeriesCount(lastSeries);
            while (SeriesDisplay.size() < static_cast<std::size_t>(table_.SeriesCount))
                SeriesDisplay.push_back(TSeriesDisplay{});
            for (const TPastedCell& cell : cells) {
                table_.ClearCell(cell.Point, cell.Series);
                if (cell.Value)
                    table_.AddValue(cell.Point, cell.Series, *cell.Value);
                changed[static_cast<std::size_t>(cell.Series)] = true;
            }
        }
        for (int s = 1; s <= lastSeries; ++s)
            if (changed[static_cast<std::size_t>(s)])
                RefitSeries(s);
        RedrawIfAuto();
        return true;
    });
    return true;
}

} // namespace ornel
