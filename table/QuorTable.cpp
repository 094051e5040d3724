// The table model: sizing, axis generation, cells and their aggregates.

#include "table/QuorTable.h"

#include <algorithm>
#include <cmath>

namespace ornel {

// Both compiled formulas start as all-zero codes: no tokens, and every variable slot reads 0.
TQuorTable::TQuorTable() : XFormula(), ParamFormula() {}

void TQuorTable::CellChanged(int, int) {}
void TQuorTable::SizeChanged(int, int) {}
void TQuorTable::HeadersChanged() {}
void TQuorTable::AllChanged() {}

void TQuorTable::BeginUpdate() {
    ++batch_.Depth;
}

void TQuorTable::EndUpdate() {
    if (batch_.Depth == 0 || --batch_.Depth > 0)
        return;
    if (batch_.Held) {
        batch_.Held = false;
        AllChanged();
    }
}

void TQuorTable::NotifyCell(int point, int series) {
    if (batch_.Depth > 0)
        batch_.Held = true;
    else
        CellChanged(point, series);
}

void TQuorTable::NotifySize(int oldPointCount, int oldSeriesCount) {
    if (batch_.Depth > 0)
        batch_.Held = true;
    else
        SizeChanged(oldPointCount, oldSeriesCount);
}

void TQuorTable::NotifyHeaders() {
    if (batch_.Depth > 0)
        batch_.Held = true;
    else
        HeadersChanged();
}

void ConfigureNewTable(TQuorTable& table) {
    // "ORNEL+ Таблица значений" in Windows-1251, the encoding the table file keeps.
    table.Title = "ORNEL+ \xD2\xE0\xE1\xEB\xE8\xF6\xE0 \xE7\xED\xE0\xF7\xE5\xED\xE8\xE9";
    table.SetPointCount(10);
    table.SetSeriesCount(1);
    table.SetParamStart(1.0);
    table.SetParamStep(1.0);
    table.SetParamMode(gmLinear);
}

namespace {

// Data is public; the bounds checks also look at the real sizes so that a table whose fields
// were edited by hand can never be indexed out of its storage.
bool HasLine(const std::vector<std::vector<TDataLine>>& data, int point, int series) {
    return point >= 0 && series >= 0 && static_cast<std::size_t>(point) < data.size() &&
           static_cast<std::size_t>(series) < data[point].size();
}

// Regenerates the axis lines 1..count of one axis. line(k) gives the single-element line of
// entry k; formula is evaluated for the recurrence.
template <typename LineAt>
void Generate(std::uint8_t mode, int count, double start, double step, TFormulaCode& formula,
              LineAt line) {
    if (mode == gmLinear) {
        for (int k = 1; k <= count; ++k)
            line(k) = (k - 1) * step + start;
    } else if (mode == gmRecurrence) {
        if (count < 1)
            return;
        line(1) = start;
        for (int k = 2; k <= count; ++k) {
            const double previous = line(k - 1);
            formula.Var(kVarN).A = k;
            formula.Var(kVarN).B = k;
            double value1 = 0.0;
            double value2 = 0.0;
            // A failed step gives 0.0 and the recurrence goes on from there.
            line(k) = EvaluateFormula(formula, value1, value2, previous, previous, 0.0, 0.0)
                          ? value1
                          : 0.0;
        }
    }
}

} // namespace

void TQuorTable::SetPointCount(int n) {
    if (n < 1)
        return;
    const int oldPoints = PointCount;
    PointCount = n;
    const std::size_t columns = static_cast<std::size_t>(SeriesCount) + 1;
    const std::size_t kept = Data.size();
    Data.resize(static_cast<std::size_t>(n) + 1);
    // Kept rows already have their columns and their one-element X line; only new rows are
    // shaped (a table never sized has no row 0 yet either).
    for (std::size_t i = kept; i < Data.size(); ++i) {
        Data[i].resize(columns);
        if (i > 0)
            Data[i][0].resize(1);
    }
    NotifySize(oldPoints, SeriesCount);
    Recalculate();
}

void TQuorTable::SetSeriesCount(int n) {
    if (n < 1)
        return;
    const int oldSeries = SeriesCount;
    SeriesCount = n;
    const std::size_t columns = static_cast<std::size_t>(n) + 1;
    Data.resize(static_cast<std::size_t>(PointCount) + 1);
    for (auto& row : Data)
        row.resize(columns);
    for (int j = 1; j <= n; ++j)
        Data[0][j].resize(1);
    NotifySize(PointCount, oldSeries);
    Recalculate();
}

void TQuorTable::SetXMode(std::uint8_t mode) {
    XMode = mode;
    Recalculate();
}

void TQuorTable::SetParamMode(std::uint8_t mode) {
    ParamMode = mode;
    Recalculate();
}

void TQuorTable::SetXStart(double value) {
    XStart = value;
    Recalculate();
}

void TQuorTable::SetParamStart(double value) {
    ParamStart = value;
    Recalculate();
}

void TQuorTable::SetParamStep(double value) {
    ParamStep = value;
    Recalculate();
}

void TQuorTable::SetXFormula(const std::string& text) {
    CompileFormula(XFormula, text);
    XFormulaText = text;
    Recalculate();
}

double TQuorTable::GetX(int point) const {
    if (point < 1 || point > PointCount || !HasLine(Data, point, 0) || Data[point][0].empty())
        return 0.0;
    return Data[point][0][0];
}

double TQuorTable::GetParam(int series) const {
    if (series < 1 || series > SeriesCount || !HasLine(Data, 0, series) || Data[0][series].empty())
        return 0.0;
    return Data[0][series][0];
}

void TQuorTable::SetX(int point, double value) {
    if (point < 1 || point > PointCount || !HasLine(Data, point, 0))
        return;
    XMode = gmManual;
    Data[point][0].assign(1, value);
    NotifyHeaders();
}

namespace {
bool InTable(const TQuorTable& t, int point, int series) {
    return point >= 1 && point <= t.PointCount && series >= 1 && series <= t.SeriesCount &&
           HasLine(t.Data, point, series);
}
} // namespace

TDataLine TQuorTable::GetLine(int point, int series) const {
    if (!IsDefined(point, series))
        return {};
    return Data[point][series];
}

const TDataLine& TQuorTable::LineAt(int point, int series) const {
    static const TDataLine empty;
    if (!InTable(*this, point, series))
        return empty;
    return Data[point][series];
}

void TQuorTable::SetLine(int point, int series, const TDataLine& line) {
    if (!InTable(*this, point, series))
        return;
    Data[point][series] = line;
    NotifyCell(point, series);
}

double TQuorTable::GetValue(int point, int series) const {
    if (!IsDefined(point, series))
        return 0.0;
    return Data[point][series][0];
}

void TQuorTable::AddValue(int point, int series, double value) {
    if (!InTable(*this, point, series))
        return;
    TDataLine& line = Data[point][series];
    const std::size_t m = line.size();
    line.resize(m >= 2 ? m + 1 : 2, 0.0);
    line.back() = value;
    Aggregate(point, series);
}

void TQuorTable::ClearCell(int point, int series) {
    if (!InTable(*this, point, series))
        return;
    Data[point][series].clear();
    NotifyCell(point, series);
}

bool TQuorTable::IsDefined(int point, int series) const {
    return InTable(*this, point, series) && Data[point][series].size() >= 2;
}

void TQuorTable::Aggregate(int point, int series) {
    if (!InTable(*this, point, series))
        return;
    TDataLine& line = Data[point][series];
    if (line.size() >= 2) {
        const std::size_t k = line.size() - 1;
        double sum = 0.0;
        double squares = 0.0;
        for (std::size_t e = 1; e <= k; ++e) {
            sum += line[e];
            squares += line[e] * line[e];
        }
        switch (AggregateMode) {
        case amSum:
            line[0] = sum;
            break;
        case amMean:
            line[0] = sum / static_cast<double>(k);
            break;
        case amRms:
            line[0] = std::sqrt(squares / static_cast<double>(k));
            break;
        default:
            line[0] = 0.0;
            break;
        }
        // The plain sums can leave the double range while the mean or the root mean square of
        // finite values lies within it: those are then formed from scaled values instead of
        // showing an infinity.
        if (!std::isfinite(line[0]) && (AggregateMode == amMean || AggregateMode == amRms)) {
            double largest = 0.0;
            for (std::size_t e = 1; e <= k; ++e)
                largest = std::max(largest, std::fabs(line[e]));
            if (std::isfinite(largest) && largest > 0.0) {
                double scaled = 0.0;
                for (std::size_t e = 1; e <= k; ++e) {
                    const double v = line[e] / largest;
                    scaled += AggregateMode == amMean ? v : v * v;
                }
                scaled /= static_cast<double>(k);
                line[0] = largest * (AggregateMode == amMean ? scaled : std::sqrt(scaled));
            }
        }
    }
    NotifyCell(point, series);
}

void TQuorTable::Recalculate() {
    // Only lines that exist are written: a table that was never sized generates nothing.
    const int points = std::min<int>(PointCount, static_cast<int>(Data.size()) - 1);
    Generate(XMode, points, XStart, XStep, XFormula, [this](int i) -> double& {
        Data[i][0].resize(1);
        return Data[i][0][0];
    });
    const int series =
        Data.empty() ? 0 : std::min<int>(SeriesCount, static_cast<int>(Data[0].size()) - 1);
    Generate(ParamMode, series, ParamStart, ParamStep, ParamFormula, [this](int j) -> double& {
        Data[0][j].resize(1);
        return Data[0][j][0];
    });
    NotifyHeaders();
}

} // namespace ornel
