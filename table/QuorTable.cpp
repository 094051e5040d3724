// The table model: sizing, axis generation, cells and their aggregates.

#include "table/QuorTable.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace ornel {

// Both compiled formulas start as all-zero codes: no tokens, and every variable slot reads 0.
TQuorTable::TQuorTable() : XFormula(), ParamFormula() {}

TQuorTable& TQuorTable::operator=(const TQuorTable& other) {
    // Copied aside and moved in: a copy that runs out of memory leaves this table as it was.
    if (this != &other)
        *this = TQuorTable(other);
    return *this;
}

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

std::int64_t TableCellBudget(std::int64_t inputBytes) {
    return std::max<std::int64_t>(std::int64_t{1} << 20, 8 * std::max<std::int64_t>(inputBytes, 0));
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

bool SameBits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// Resizes an array and gives its memory back when it shrank to well below what it holds.
template <typename T> void Fit(std::vector<T>& v, std::size_t n) {
    v.resize(n);
    if (v.capacity() / 2 > n)
        v.shrink_to_fit();
}

// Regenerates the values 1..count of one axis, entry k at values[k - 1]; formula is evaluated
// for the recurrence.
void Generate(std::uint8_t mode, int count, double start, double step, TFormulaCode& formula,
              double* values) {
    auto line = [values](int k) -> double& { return values[k - 1]; };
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
    Reshape(n, SeriesCount);
    NotifySize(oldPoints, SeriesCount);
    Recalculate();
}

void TQuorTable::SetSeriesCount(int n) {
    if (n < 1)
        return;
    const int oldSeries = SeriesCount;
    Reshape(PointCount, n);
    NotifySize(PointCount, oldSeries);
    Recalculate();
}

void TQuorTable::Reshape(int pointCount, int seriesCount) {
    const auto points = static_cast<std::size_t>(std::max(pointCount, 0));
    const auto series = static_cast<std::size_t>(std::max(seriesCount, 0));
    // Everything that can fail comes first: the room for the grown arrays and the new series,
    // built aside. Until the counts change below, a failure has changed nothing one can see.
    if (points > x_.size())
        x_.reserve(points);
    if (series > params_.size())
        params_.reserve(series);
    std::vector<TSeriesCells> added;
    if (series > cells_.size()) {
        added.resize(series - cells_.size());
        for (TSeriesCells& cells : added)
            cells.Resize(points);
        cells_.reserve(series);
    }
    for (std::size_t j = 0; j < std::min(series, cells_.size()); ++j)
        cells_[j].Reserve(points);

    // From here on nothing allocates: growing fills reserved room, shrinking gives memory
    // back only where that succeeds.
    PointCount = pointCount;
    SeriesCount = seriesCount;
    if (series < cells_.size())
        Fit(cells_, series);
    for (TSeriesCells& cells : cells_)
        cells.Resize(points);
    cells_.insert(cells_.end(), std::make_move_iterator(added.begin()),
                  std::make_move_iterator(added.end()));
    Fit(x_, points);
    Fit(params_, series);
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
    // Compiled and copied aside first, so that running out of memory changes nothing.
    std::string copy = text;
    TFormulaCode code = XFormula;
    CompileFormula(code, text);
    XFormula = code;
    XFormulaText = std::move(copy);
    Recalculate();
}

double TQuorTable::GetParam(int series) const {
    return HasSeries(series) ? params_[Index(series)] : 0.0;
}

void TQuorTable::SetX(int point, double value) {
    if (!HasPoint(point))
        return;
    XMode = gmManual;
    x_[Index(point)] = value;
    NotifyHeaders();
}

TDataLine TQuorTable::GetLine(int point, int series) const {
    if (!IsDefined(point, series))
        return {};
    return Cells(series).Line(Index(point));
}

TQuorTable::TSeriesCells TQuorTable::SeriesCells(int series) const {
    return HasSeries(series) ? Cells(series) : TSeriesCells{};
}

TQuorTable::TSeriesCells TQuorTable::ExchangeSeriesCells(int series, TSeriesCells cells) {
    if (!HasSeries(series) || cells.Kinds.size() != static_cast<std::size_t>(PointCount))
        return cells;
    std::swap(cells_[Index(series)], cells);
    BeginUpdate();
    NotifyCell(1, series);
    EndUpdate();
    return cells;
}

TDataLine TQuorTable::LineAt(int point, int series) const {
    if (!HasPoint(point) || !HasSeries(series))
        return {};
    return Cells(series).Line(Index(point));
}

void TQuorTable::SetLine(int point, int series, const TDataLine& line) {
    if (!HasPoint(point) || !HasSeries(series))
        return;
    cells_[Index(series)].Set(Index(point), line.data(), line.size());
    NotifyCell(point, series);
}

void TQuorTable::AddValue(int point, int series, double value) {
    if (!HasPoint(point) || !HasSeries(series))
        return;
    TSeriesCells& cells = cells_[Index(series)];
    const std::size_t i = Index(point);
    // An undefined cell starts over with this one value. The new line, its aggregate
    // included, is formed aside and stored in one step.
    TDataLine line;
    if (cells.Kinds[i] >= kSingle) {
        line = cells.Line(i);
        line.push_back(value);
    } else {
        line = {value, value};
    }
    line[0] = AggregateOf(line.data() + 1, line.size() - 1);
    cells.Set(i, line.data(), line.size());
    NotifyCell(point, series);
}

void TQuorTable::ClearCell(int point, int series) {
    if (!HasPoint(point) || !HasSeries(series))
        return;
    cells_[Index(series)].Clear(Index(point));
    NotifyCell(point, series);
}

double TQuorTable::AggregateOf(const double* values, std::size_t k) const {
    double sum = 0.0;
    double squares = 0.0;
    for (std::size_t e = 0; e < k; ++e) {
        sum += values[e];
        squares += values[e] * values[e];
    }
    double aggregate = 0.0;
    switch (AggregateMode) {
    case amSum:
        aggregate = sum;
        break;
    case amMean:
        aggregate = sum / static_cast<double>(k);
        break;
    case amRms:
        aggregate = std::sqrt(squares / static_cast<double>(k));
        break;
    default:
        break;
    }
    // The plain sums can leave the double range while the mean or the root mean square of
    // finite values lies within it: those are then formed from scaled values instead of
    // showing an infinity.
    if (!std::isfinite(aggregate) && (AggregateMode == amMean || AggregateMode == amRms)) {
        double largest = 0.0;
        for (std::size_t e = 0; e < k; ++e)
            largest = std::max(largest, std::fabs(values[e]));
        if (std::isfinite(largest) && largest > 0.0) {
            double scaled = 0.0;
            for (std::size_t e = 0; e < k; ++e) {
                const double v = values[e] / largest;
                scaled += AggregateMode == amMean ? v : v * v;
            }
            scaled /= static_cast<double>(k);
            aggregate = largest * (AggregateMode == amMean ? scaled : std::sqrt(scaled));
        }
    }
    return aggregate;
}

void TQuorTable::Aggregate(int point, int series) {
    if (!HasPoint(point) || !HasSeries(series))
        return;
    TSeriesCells& cells = cells_[Index(series)];
    const std::size_t i = Index(point);
    if (cells.Kinds[i] >= kSingle) {
        std::size_t k = 0;
        const double* values = cells.Measured(i, k);
        cells.SetAggregate(i, AggregateOf(values, k));
    }
    NotifyCell(point, series);
}

void TQuorTable::Recalculate() {
    // Only values that exist are written: a table that was never sized generates nothing.
    const int points = static_cast<int>(std::min<std::size_t>(std::max(PointCount, 0), x_.size()));
    Generate(XMode, points, XStart, XStep, XFormula, x_.data());
    const int series =
        static_cast<int>(std::min<std::size_t>(std::max(SeriesCount, 0), params_.size()));
    Generate(ParamMode, series, ParamStart, ParamStep, ParamFormula, params_.data());
    NotifyHeaders();
}

void TQuorTable::TSeriesCells::Resize(std::size_t points) {
    if (points < Kinds.size() && !Lines.empty()) {
        std::erase_if(Lines, [points](const TManyLine& line) {
            return static_cast<std::size_t>(line.Point) >= points;
        });
        for (std::size_t k = 0; k < Lines.size(); ++k)
            Extra[static_cast<std::size_t>(Lines[k].Point)].Line = k;
    }
    Fit(Kinds, points);
    if (!Aggregates.empty())
        Fit(Aggregates, points);
    if (!Extra.empty())
        Fit(Extra, points);
}

void TQuorTable::TSeriesCells::Reserve(std::size_t points) {
    if (points <= Kinds.size())
        return;
    Kinds.reserve(points);
    if (!Aggregates.empty())
        Aggregates.reserve(points);
    if (!Extra.empty())
        Extra.reserve(points);
}

void TQuorTable::TSeriesCells::NeedAggregates() {
    if (Aggregates.size() != Kinds.size())
        Aggregates.resize(Kinds.size());
}

void TQuorTable::TSeriesCells::NeedExtra() {
    if (Extra.size() != Kinds.size())
        Extra.resize(Kinds.size());
}

void TQuorTable::TSeriesCells::DropLine(std::size_t i) {
    if (Kinds[i] != kMany)
        return;
    // The last line moves into the hole, and its cell is told where it went.
    const std::uint64_t hole = Extra[i].Line;
    if (hole + 1 != Lines.size()) {
        Lines[hole] = std::move(Lines.back());
        Extra[static_cast<std::size_t>(Lines[hole].Point)].Line = hole;
    }
    Lines.pop_back();
    Kinds[i] = kEmpty;
}

void TQuorTable::TSeriesCells::Clear(std::size_t i) {
    DropLine(i);
    Kinds[i] = kEmpty;
}

void TQuorTable::TSeriesCells::Set(std::size_t i, const double* line, std::size_t size) {
    if (size == 0) {
        Clear(i);
        return;
    }
    NeedAggregates();
    if (size >= 3) {
        TDataLine values(line + 1, line + size);
        if (Kinds[i] == kMany) {
            Lines[Extra[i].Line].Values = std::move(values);
        } else {
            NeedExtra();
            Lines.push_back({std::move(values), static_cast<std::int32_t>(i)});
            Extra[i].Line = Lines.size() - 1;
            Kinds[i] = kMany;
        }
    } else {
        // The only allocation comes before the cell's old line is dropped.
        const bool ownValue = size == 2 && !SameBits(line[1], line[0]);
        if (ownValue)
            NeedExtra();
        DropLine(i);
        if (size == 1) {
            Kinds[i] = kLone;
        } else if (!ownValue) {
            Kinds[i] = kSingle;
        } else {
            Extra[i].Value = line[1];
            Kinds[i] = kOwnValue;
        }
    }
    Aggregates[i] = line[0];
}

void TQuorTable::TSeriesCells::SetAggregate(std::size_t i, double aggregate) {
    if (Kinds[i] == kSingle && !SameBits(aggregate, Aggregates[i])) {
        NeedExtra();
        Extra[i].Value = Aggregates[i];
        Kinds[i] = kOwnValue;
    } else if (Kinds[i] == kOwnValue && SameBits(aggregate, Extra[i].Value)) {
        Kinds[i] = kSingle;
    }
    Aggregates[i] = aggregate;
}

const double* TQuorTable::TSeriesCells::Measured(std::size_t i, std::size_t& count) const {
    switch (Kinds[i]) {
    case kSingle:
        count = 1;
        return &Aggregates[i];
    case kOwnValue:
        count = 1;
        return &Extra[i].Value;
    case kMany: {
        const TDataLine& values = Lines[Extra[i].Line].Values;
        count = values.size();
        return values.data();
    }
    default:
        count = 0;
        return nullptr;
    }
}

std::size_t TQuorTable::TSeriesCells::Size(std::size_t i) const {
    switch (Kinds[i]) {
    case kEmpty:
        return 0;
    case kLone:
        return 1;
    case kMany:
        return 1 + Lines[Extra[i].Line].Values.size();
    default:
        return 2;
    }
}

TDataLine TQuorTable::TSeriesCells::Line(std::size_t i) const {
    if (Kinds[i] == kEmpty)
        return {};
    if (Kinds[i] == kLone)
        return {Aggregates[i]};
    std::size_t count = 0;
    const double* values = Measured(i, count);
    TDataLine line(count + 1);
    line[0] = Aggregates[i];
    std::copy_n(values, count, line.data() + 1);
    return line;
}

} // namespace ornel
