// The table model: sizing, axis generation, cells and their aggregates.

#include "table/QuorTable.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace ornel {

// Both compiled formulas start as all-zero codes: no tokens, and every variable slot reads 0.
TQuorTable::TQuorTable() : XFormula(), ParamFormula() {}

// Self-assignment is skipped, so the whole table is not copied just to replace itself.
TQuorTable& TQuorTable::operator=(const TQuorTable& other) {
    // Copied aside and moved in: a copy that runs out of memory leaves this table as it was.
    if (this != &other)
        *this = TQuorTable(other);
    return *this;
}

// These change hooks do nothing here. They are reached through NotifyCell, NotifySize,
// NotifyHeaders and EndUpdate, which decide whether a change is reported at once or held for a
// batch.
void TQuorTable::CellChanged(int, int) {}
void TQuorTable::SizeChanged(int, int) {}
void TQuorTable::HeadersChanged() {}
void TQuorTable::AllChanged() {}

// Batches nest: each BeginUpdate must be matched by one EndUpdate.
void TQuorTable::BeginUpdate() {
    ++batch_.Depth;
}

// An unmatched call at depth 0 is ignored. Only the outermost close reports, and only if something
// was held: Begin, Begin, a cell change, End, End gives one AllChanged at the last End.
void TQuorTable::EndUpdate() {
    if (batch_.Depth == 0 || --batch_.Depth > 0)
        return;
    if (batch_.Held) {
        batch_.Held = false;
        AllChanged();
    }
}

// Inside a batch the specific notice is lost; only the Held flag records that something changed,
// and it becomes a single AllChanged.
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

// Eight cells per input byte, but never below 2^20; a negative size counts as 0. For 100 bytes,
// 800 is below 1048576, so the budget is 1048576; for 1048576 bytes it is 8388608.
std::int64_t TableCellBudget(std::int64_t inputBytes) {
    return std::max<std::int64_t>(std::int64_t{1} << 20, 8 * std::max<std::int64_t>(inputBytes, 0));
}

void ConfigureNewTable(TQuorTable& table) {
    // "ORNEL+ Таблица значений" in Windows-1251, the encoding the table file keeps.
    table.Title = "ORNEL+ \xD2\xE0\xE1\xEB\xE8\xF6\xE0 \xE7\xED\xE0\xF7\xE5\xED\xE8\xE9";
    // Each setter below reshapes or regenerates and notifies on its own. With linear mode, start 1
    // and step 1, the single series gets parameter (1-1)*1+1 = 1.
    table.SetPointCount(10);
    table.SetSeriesCount(1);
    table.SetParamStart(1.0);
    table.SetParamStep(1.0);
    table.SetParamMode(gmLinear);
}

namespace {

// Compares bit patterns, unlike ==: -0.0 and 0.0 differ, and a NaN matches an identical NaN. This
// decides whether a lone measured value can share its cell's aggregate slot.
bool SameBits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// Resizes an array and gives its memory back when it shrank to well below what it holds.
template <typename T> void Fit(std::vector<T>& v, std::size_t n) {
    // Memory is given back only when the capacity exceeds twice the new size: with capacity 100,
    // shrinking to 40 returns memory (50 > 40), and shrinking to 60 does not.
    v.resize(n);
    if (v.capacity() / 2 > n)
        v.shrink_to_fit();
}

// Regenerates the values 1..count of one axis, entry k at values[k - 1]; formula is evaluated
// for the recurrence.
void Generate(std::uint8_t mode, int count, double start, double step, TFormulaCode& formula,
              double* values) {
    // Modes other than linear and recurrence leave the values untouched, which is how hand-entered
    // values survive regeneration. For linear mode with start 1 and step 0.5, the values are 1,
    // 1.5, 2.
    auto line = [values](int k) -> double& { return values[k - 1]; };
    if (mode == gmLinear) {
        for (int k = 1; k <= count; ++k)
            line(k) = (k - 1) * step + start;
    } else if (mode == gmRecurrence) {
        // Returns before values[0] is written, since an axis of no entries may have no storage
        // behind it.
        if (count < 1)
            return;
        line(1) = start;
        for (int k = 2; k <= count; ++k) {
            const double previous = line(k - 1);
            // The index k of the entry being computed goes into both A and B of the kVarN slot
            // before each evaluation.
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

// Counts below 1 are ignored. If Reshape throws, nothing is notified and the table is unchanged.
// Listeners receive the old counts, and Recalculate then regenerates both axes, including entries
// that already existed.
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
    // Negative counts size the arrays as 0 but are stored as given.
    const auto points = static_cast<std::size_t>(std::max(pointCount, 0));
    const auto series = static_cast<std::size_t>(std::max(seriesCount, 0));
    // Everything that can fail comes first: the room for the grown arrays, then the new
    // series, added at the end of the series and taken away again if one of them fails.
    // Until the counts change below, a failure has changed nothing one can see.
    if (points > x_.size())
        x_.reserve(points);
    if (series > params_.size())
        params_.reserve(series);
    // kept counts the series that exist now and survive the reshape; each of them reserves room
    // for the new point count.
    const std::size_t kept = std::min(series, cells_.size());
    for (std::size_t j = 0; j < kept; ++j)
        cells_[j].Reserve(points);
    if (series > cells_.size()) {
        cells_.reserve(series);
        try {
            while (cells_.size() < series)
                cells_.emplace_back().Resize(points);
        } catch (...) {
            // Only the series added here are removed, so cells_ returns to its old count; the room
            // reserved above stays.
            cells_.erase(cells_.begin() + static_cast<std::ptrdiff_t>(kept), cells_.end());
            throw;
        }
    }

    // From here on nothing allocates: growing fills reserved room, shrinking gives memory
    // back only where that succeeds.
    PointCount = pointCount;
    SeriesCount = seriesCount;
    // Dropped series are destroyed here, and all their storage is freed with them.
    if (series < cells_.size())
        Fit(cells_, series);
    // Growing fills room reserved above. Shrinking may try to allocate smaller blocks, but a
    // failure there is caught and the old blocks are kept.
    for (std::size_t j = 0; j < kept; ++j)
        cells_[j].Resize(points);
    Fit(x_, points);
    Fit(params_, series);
}

// Each axis setter stores its value and regenerates both axes, so each call recalculates and
// notifies the headers once.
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

// A series out of range reads 0.0.
double TQuorTable::GetParam(int series) const {
    return HasSeries(series) ? params_[Index(series)] : 0.0;
}

// Writing one x switches the X axis to manual mode, so later Recalculate calls keep this and every
// other current x.
void TQuorTable::SetX(int point, double value) {
    if (!HasPoint(point))
        return;
    XMode = gmManual;
    x_[Index(point)] = value;
    NotifyHeaders();
}

// Gives an empty line wherever IsDefined refuses the cell; LineAt, below, returns whatever is
// stored.
TDataLine TQuorTable::GetLine(int point, int series) const {
    if (!IsDefined(point, series))
        return {};
    return Cells(series).Line(Index(point));
}

// Returns a copy, sized to the series' cells rather than to its room; an out-of-range series gives
// an empty one.
TQuorTable::TSeriesCells TQuorTable::SeriesCells(int series) const {
    return HasSeries(series) ? Cells(series) : TSeriesCells{};
}

// On a wrong series or a different point count, the given cells are handed back untouched. On
// success, the caller receives the old cells. The notice is wrapped in a batch, so it arrives as
// AllChanged, or only sets Held if a batch is already open.
TQuorTable::TSeriesCells TQuorTable::ExchangeSeriesCells(int series, TSeriesCells cells) {
    if (!HasSeries(series) || cells.Points() != static_cast<std::size_t>(PointCount))
        return cells;
    std::swap(cells_[Index(series)], cells);
    BeginUpdate();
    NotifyCell(1, series);
    EndUpdate();
    return cells;
}

// Unlike GetLine, this returns a lone aggregate as a one-element line.
TDataLine TQuorTable::LineAt(int point, int series) const {
    if (!HasPoint(point) || !HasSeries(series))
        return {};
    return Cells(series).Line(Index(point));
}

// The line is stored as given: element 0 is taken as the aggregate without being recomputed, and
// an empty line clears the cell.
void TQuorTable::SetLine(int point, int series, const TDataLine& line) {
    if (!HasPoint(point) || !HasSeries(series))
        return;
    cells_[Index(series)].Set(Index(point), line.data(), line.size());
    NotifyCell(point, series);
}

// In mean mode, the cell {3, 2, 4} given 6 becomes {4, 2, 4, 6}. Kinds below kSingle hold no
// measured value, so a lone aggregate is discarded: adding 5 forms {5, 5}, whose aggregate is 5 in
// every mode, and it is stored as kSingle.
void TQuorTable::AddValue(int point, int series, double value) {
    if (!HasPoint(point) || !HasSeries(series))
        return;
    TSeriesCells& cells = cells_[Index(series)];
    const std::size_t i = Index(point);
    // An undefined cell starts over with this one value. The new line, its aggregate
    // included, is formed aside and stored in one step.
    TDataLine line;
    if (cells.Kind(i) >= kSingle) {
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

// Mean of 2, 4, 6 is 4; the root mean square of 3 and 4 is sqrt(12.5), about 3.536. An unknown
// AggregateMode yields 0.0.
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
        // Two values of 1e308 each: the sum overflows to infinity. The largest magnitude is 1e308,
        // the scaled values add to 2, dividing by 2 gives 1, and the mean is 1e308. An infinite
        // input fails the isfinite test and leaves the aggregate as it was.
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

// Recomputes the aggregate from the measured values already stored. A cell without measured values
// keeps its aggregate, but the change is still notified.
void TQuorTable::Aggregate(int point, int series) {
    if (!HasPoint(point) || !HasSeries(series))
        return;
    TSeriesCells& cells = cells_[Index(series)];
    const std::size_t i = Index(point);
    if (cells.Kind(i) >= kSingle) {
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

// kinds_ and aggregates_ each hold either one inline entry (room 1) or a heap block. A copy of 0
// or 1 cells stays inline; a larger one gets heap blocks exactly the size of its cells, and an
// aggregates block only if the source has one.
TQuorTable::TSeriesCells::TSeriesCells(const TSeriesCells& other) : TSeriesCells() {
    // The copy's room is its cells, whatever room the other has.
    const std::size_t n = other.size_;
    std::unique_ptr<std::uint8_t[]> kinds;
    std::unique_ptr<double[]> aggregates;
    if (n > 1) {
        kinds = std::make_unique_for_overwrite<std::uint8_t[]>(n);
        std::memcpy(kinds.get(), other.Kinds(), n);
        if (other.HasAggregates()) {
            aggregates = std::make_unique_for_overwrite<double[]>(n);
            std::memcpy(aggregates.get(), other.Aggregates(), n * sizeof(double));
        }
    }
    // The rare part, with its per-cell extras and its long lines, is copied whole; its capacity is
    // the vector copy's own.
    if (other.rare_)
        rare_ = std::make_unique<TRare>(*other.rare_);
    // Nothing below allocates.
    size_ = other.size_;
    if (n > 1) {
        capacity_ = other.size_;
        kinds_.Heap = kinds.release();
        aggregates_.Heap = aggregates.release();
    } else {
        capacity_ = 1;
        // A copy of no cells is still inline with room 1, holding an empty kind.
        kinds_.One = n == 1 ? other.Kinds()[0] : std::uint8_t{kEmpty};
        aggregates_.One = n == 1 && other.HasAggregates() ? other.Aggregates()[0] : 0.0;
    }
}

// The unions are copied as they stand, taking either the inline entries or the heap pointers. The
// source's pointers are nulled, so its Release frees nothing that now belongs here.
TQuorTable::TSeriesCells::TSeriesCells(TSeriesCells&& other) noexcept
    : size_(other.size_), capacity_(other.capacity_), kinds_(other.kinds_),
      aggregates_(other.aggregates_), rare_(std::move(other.rare_)) {
    other.size_ = other.capacity_ = 0;
    other.kinds_.Heap = nullptr;
    other.aggregates_.Heap = nullptr;
}

// Copied aside and moved in, so a failed allocation leaves this series as it was.
TQuorTable::TSeriesCells& TQuorTable::TSeriesCells::operator=(const TSeriesCells& other) {
    if (this != &other)
        *this = TSeriesCells(other);
    return *this;
}

TQuorTable::TSeriesCells& TQuorTable::TSeriesCells::operator=(TSeriesCells&& other) noexcept {
    if (this != &other) {
        Release();
        size_ = other.size_;
        capacity_ = other.capacity_;
        kinds_ = other.kinds_;
        aggregates_ = other.aggregates_;
        rare_ = std::move(other.rare_);
        other.size_ = other.capacity_ = 0;
        other.kinds_.Heap = nullptr;
        other.aggregates_.Heap = nullptr;
    }
    return *this;
}

TQuorTable::TSeriesCells::~TSeriesCells() {
    Release();
}

void TQuorTable::TSeriesCells::Release() noexcept {
    if (!Inside()) {
        delete[] kinds_.Heap;
        delete[] aggregates_.Heap;
    }
    rare_.reset();
    size_ = capacity_ = 0;
    kinds_.Heap = nullptr;
    aggregates_.Heap = nullptr;
}

// Takes ownership of blocks the caller has already allocated, each with room for at least size_
// cells. The kinds are copied; the aggregates are copied when the series had them and zero-filled
// otherwise. The old heap blocks are then freed, and nothing here can throw.
void TQuorTable::TSeriesCells::Adopt(std::size_t capacity, std::uint8_t* kinds,
                                     double* aggregates) noexcept {
    std::memcpy(kinds, Kinds(), size_);
    if (aggregates && HasAggregates())
        std::memcpy(aggregates, Aggregates(), size_ * sizeof(double));
    else if (aggregates)
        std::fill_n(aggregates, size_, 0.0);
    if (!Inside()) {
        delete[] kinds_.Heap;
        delete[] aggregates_.Heap;
    }
    capacity_ = static_cast<std::uint32_t>(capacity);
    kinds_.Heap = kinds;
    aggregates_.Heap = aggregates;
}

// The inline entry counts as room for one cell. Every allocation happens before Adopt, so a throw
// leaves the series untouched, and the unique_ptrs free what was made.
void TQuorTable::TSeriesCells::Reserve(std::size_t points) {
    if (points <= std::max<std::size_t>(capacity_, 1))
        return;
    // Aggregates are made only for a series that has them already.
    const bool aggregates =
        Inside() ? size_ == 1 && kinds_.One != kEmpty : aggregates_.Heap != nullptr;
    auto newKinds = std::make_unique_for_overwrite<std::uint8_t[]>(points);
    std::unique_ptr<double[]> newAggregates;
    if (aggregates)
        newAggregates = std::make_unique_for_overwrite<double[]>(points);
    if (rare_ && !rare_->Extra.empty())
        rare_->Extra.reserve(points);
    Adopt(points, newKinds.release(), newAggregates.release());
}

// Growing marks new cells empty with aggregate 0 and extends Extra only if it already exists.
// Shrinking first removes the long lines of cells past the end.
void TQuorTable::TSeriesCells::Resize(std::size_t points) {
    if (points > capacity_)
        Reserve(points);
    if (points >= size_) {
        // Within the room: nothing allocates.
        std::fill(Kinds() + size_, Kinds() + points, std::uint8_t{kEmpty});
        if (HasAggregates())
            std::fill(Aggregates() + size_, Aggregates() + points, 0.0);
        if (rare_ && !rare_->Extra.empty())
            rare_->Extra.resize(points);
        size_ = static_cast<std::uint32_t>(points);
        return;
    }

    if (rare_ && !rare_->Lines.empty()) {
        std::vector<TManyLine>& lines = rare_->Lines;
        // erase_if keeps the surviving lines in order, and the loop then writes each one's new
        // index back into its cell's Extra entry.
        std::erase_if(lines, [points](const TManyLine& line) {
            return static_cast<std::size_t>(line.Point) >= points;
        });
        for (std::size_t k = 0; k < lines.size(); ++k)
            Extra()[static_cast<std::size_t>(lines[k].Point)].Line = k;
    }
    if (rare_ && !rare_->Extra.empty())
        rare_->Extra.resize(points);
    // The rare part is freed once it holds neither extras nor lines.
    if (rare_ && rare_->Extra.empty() && rare_->Lines.empty())
        rare_.reset();
    // Memory goes back when the series shrank to well below its room, and where that
    // succeeds.
    bool shrunk = false;
    if (points <= 1 && !Inside()) {
        // The first cell's kind and aggregate are read out before the heap blocks are freed, and
        // they move into the inline entries.
        const std::uint8_t kind = points == 1 ? kinds_.Heap[0] : std::uint8_t{kEmpty};
        const double aggregate = points == 1 && aggregates_.Heap ? aggregates_.Heap[0] : 0.0;
        delete[] kinds_.Heap;
        delete[] aggregates_.Heap;
        capacity_ = 1;
        kinds_.One = kind;
        aggregates_.One = aggregate;
        shrunk = true;
    } else if (points > 1 && capacity_ / 2 > points) {
        try {
            auto kinds = std::make_unique_for_overwrite<std::uint8_t[]>(points);
            std::unique_ptr<double[]> aggregates;
            if (aggregates_.Heap)
                aggregates = std::make_unique_for_overwrite<double[]>(points);
            // size_ is set before Adopt, so only the surviving cells are copied.
            size_ = static_cast<std::uint32_t>(points);
            Adopt(points, kinds.release(), aggregates.release());
            shrunk = true;
        } catch (const std::bad_alloc&) {
        }
    }
    size_ = static_cast<std::uint32_t>(points);
    // Extra's room is trimmed only when the series' own blocks were.
    if (shrunk && rare_)
        rare_->Extra.shrink_to_fit();
}

void TQuorTable::TSeriesCells::NeedAggregates() {
    // make_unique on an array value-initialises it, so every aggregate starts at 0.0, with room
    // for the series' whole capacity.
    if (!HasAggregates())
        aggregates_.Heap = std::make_unique<double[]>(capacity_).release();
}

// Creates the rare part on demand and sizes Extra to cover every cell, so Extra()[i] is valid for
// any cell index.
void TQuorTable::TSeriesCells::NeedExtra() {
    if (!rare_)
        rare_ = std::make_unique<TRare>();
    if (rare_->Extra.size() != size_) {
        // With the series' room, so that growing within it allocates nothing.
        rare_->Extra.reserve(std::max<std::size_t>(capacity_, size_));
        rare_->Extra.resize(size_);
    }
}

// Only a kMany cell owns an entry in Lines.
void TQuorTable::TSeriesCells::DropLine(std::size_t i) {
    if (Kinds()[i] != kMany)
        return;
    // The last line moves into the hole, and its cell is told where it went.
    std::vector<TManyLine>& lines = rare_->Lines;
    // Example: Lines holds the lines of points 3, 7 and 9, and dropping point 3's line (hole 0)
    // moves point 9's line to index 0, sets its Extra Line to 0, and pops the last entry.
    const std::uint64_t hole = Extra()[i].Line;
    if (hole + 1 != lines.size()) {
        lines[hole] = std::move(lines.back());
        Extra()[static_cast<std::size_t>(lines[hole].Point)].Line = hole;
    }
    lines.pop_back();
    Kinds()[i] = kEmpty;
}

void TQuorTable::TSeriesCells::Clear(std::size_t i) {
    DropLine(i);
    // The aggregate slot is left as it was; an empty kind means it is never read.
    Kinds()[i] = kEmpty;
}

// line[0] is the aggregate and the rest are the measured values. Three or more elements go to
// Lines as kMany; an existing kMany line is replaced in place. Two elements make kSingle when the
// value matches the aggregate bit for bit ({5, 5}), and otherwise kOwnValue with the value in
// Extra ({4, 5}). One element makes kLone.
void TQuorTable::TSeriesCells::Set(std::size_t i, const double* line, std::size_t size) {
    if (size == 0) {
        Clear(i);
        return;
    }
    // Any cell that holds something needs the aggregates block.
    NeedAggregates();
    std::uint8_t& kind = Kinds()[i];
    if (size >= 3) {
        TDataLine values(line + 1, line + size);
        if (kind == kMany) {
            rare_->Lines[Extra()[i].Line].Values = std::move(values);
        } else {
            NeedExtra();
            rare_->Lines.push_back({std::move(values), static_cast<std::int32_t>(i)});
            Extra()[i].Line = rare_->Lines.size() - 1;
            kind = kMany;
        }
    } else {
        // The only allocation comes before the cell's old line is dropped.
        const bool ownValue = size == 2 && !SameBits(line[1], line[0]);
        if (ownValue)
            NeedExtra();
        DropLine(i);
        if (size == 1) {
            kind = kLone;
        } else if (!ownValue) {
            kind = kSingle;
        } else {
            Extra()[i].Value = line[1];
            kind = kOwnValue;
        }
    }
    Aggregates()[i] = line[0];
}

// In kSingle the one measured value lives in the aggregate slot, so before that slot changes, the
// value moves to Extra as kOwnValue. When an own value equals the new aggregate, the cell folds
// back to kSingle. Example: kSingle {3, 3} given aggregate 9 becomes kOwnValue, with value 3 and
// aggregate 9.
void TQuorTable::TSeriesCells::SetAggregate(std::size_t i, double aggregate) {
    std::uint8_t& kind = Kinds()[i];
    double& stored = Aggregates()[i];
    if (kind == kSingle && !SameBits(aggregate, stored)) {
        NeedExtra();
        Extra()[i].Value = stored;
        kind = kOwnValue;
    } else if (kind == kOwnValue && SameBits(aggregate, Extra()[i].Value)) {
        kind = kSingle;
    }
    stored = aggregate;
}

// The pointer points into the series' own storage and is valid only until the series next changes.
// Empty and lone cells give a count of 0 and null.
const double* TQuorTable::TSeriesCells::Measured(std::size_t i, std::size_t& count) const {
    switch (Kinds()[i]) {
    case kSingle:
        count = 1;
        return &Aggregates()[i];
    case kOwnValue:
        count = 1;
        return &Extra()[i].Value;
    case kMany: {
        const TDataLine& values = rare_->Lines[Extra()[i].Line].Values;
        count = values.size();
        return values.data();
    }
    default:
        count = 0;
        return nullptr;
    }
}

// kSingle and kOwnValue both hold the aggregate and one measured value, so both count 2.
std::size_t TQuorTable::TSeriesCells::Size(std::size_t i) const {
    switch (Kinds()[i]) {
    case kEmpty:
        return 0;
    case kLone:
        return 1;
    case kMany:
        return 1 + rare_->Lines[Extra()[i].Line].Values.size();
    default:
        return 2;
    }
}

// Rebuilds the line from the packed form: a kOwnValue cell with aggregate 4 and value 5 gives {4,
// 5}.
TDataLine TQuorTable::TSeriesCells::Line(std::size_t i) const {
    const std::uint8_t kind = Kinds()[i];
    if (kind == kEmpty)
        return {};
    if (kind == kLone)
        return {Aggregates()[i]};
    std::size_t count = 0;
    const double* values = Measured(i, count);
    TDataLine line(count + 1);
    line[0] = Aggregates()[i];
    std::copy_n(values, count, line.data() + 1);
    return line;
}

} // namespace ornel
