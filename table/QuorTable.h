#pragma once
// The table of measurements: X values, series parameters and multi-value cells.

#include "formula/Formula.h"
#include "table/DataLine.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ornel {

class TSafeFileWriter;
class TSlotSink;
class TSlotSource;

// One 8-byte slot of a table file, and the in-memory image of a whole file.
using TSlot = std::array<std::uint8_t, 8>;
using TDataSet = std::vector<TSlot>;

enum : std::uint8_t { gmManual = 0, gmLinear = 1, gmRecurrence = 2 };
enum : std::uint8_t { amSum = 0, amMean = 1, amRms = 2 };

// Points and series are numbered from 1 in every operation. Each point has an X value, each
// series a parameter, and cell (i, j) a line (see TDataLine): its aggregate, then the values
// measured in it.
class TQuorTable {
public:
    TQuorTable();
    virtual ~TQuorTable() = default;
    TQuorTable(const TQuorTable&) = default;
    TQuorTable& operator=(const TQuorTable&);
    // Moves hand the arrays over instead of copying them: an imported table of a million
    // points becomes the shown one at no cost.
    TQuorTable(TQuorTable&&) noexcept = default;
    TQuorTable& operator=(TQuorTable&&) noexcept = default;

    std::int32_t PointCount = 0;
    std::int32_t SeriesCount = 0;
    std::uint8_t XMode = gmManual;
    std::uint8_t ParamMode = gmManual;
    double XStart = 0.0;
    double XStep = 0.0;
    double ParamStart = 0.0;
    double ParamStep = 0.0;
    TFormulaCode XFormula;
    TFormulaCode ParamFormula;
    std::string XFormulaText;     // 8-bit text, stored byte for byte
    std::string ParamFormulaText; // 8-bit text
    std::string Title;            // 8-bit text (Windows-1251 for Cyrillic)
    std::uint8_t AggregateMode = amSum;

    // Notifications; empty here, overridden by the table the main window shows. They come
    // after the change. SizeChanged gets the counts from before it.
    virtual void CellChanged(int point, int series);
    virtual void SizeChanged(int oldPointCount, int oldSeriesCount);
    virtual void HeadersChanged();
    // Everything may have changed: sent once at the end of an update batch that gathered
    // any notification, in place of all of them.
    virtual void AllChanged();

    // An update batch: between the outermost BeginUpdate and its EndUpdate the notifications
    // above are held back, and EndUpdate sends one AllChanged if any was held. Batches nest.
    // TTableUpdate opens one for a scope.
    void BeginUpdate();
    void EndUpdate();
    bool Updating() const { return batch_.Depth > 0; }

    void SetPointCount(int n);
    void SetSeriesCount(int n);
    void SetXMode(std::uint8_t mode);
    void SetParamMode(std::uint8_t mode);
    void SetXStart(double value);
    void SetParamStart(double value);
    void SetParamStep(double value);
    void SetXFormula(const std::string& text);
    double GetX(int point) const {
        return HasPoint(point) ? x_[static_cast<std::size_t>(point) - 1] : 0.0;
    }
    double GetParam(int series) const;
    void SetX(int point, double value);
    // The line of a defined cell; an empty line for any other.
    TDataLine GetLine(int point, int series) const;
    // The line of cell (point, series) as it was stored, a one-element line included; an
    // empty line outside the table.
    TDataLine LineAt(int point, int series) const;
    void SetLine(int point, int series, const TDataLine& line);
    double GetValue(int point, int series) const {
        return IsDefined(point, series) ? Cells(series).AggregateAt(Index(point)) : 0.0;
    }
    void AddValue(int point, int series, double value);
    void ClearCell(int point, int series);
    bool IsDefined(int point, int series) const {
        return HasPoint(point) && HasSeries(series) && Cells(series).Kind(Index(point)) >= kSingle;
    }
    void Aggregate(int point, int series);
    // The cells of one series as arrays to read in a tight loop: point i + 1 is defined when
    // Defined(i), with its x at X[i] and its value at Values[i]; what IsDefined, GetX and
    // GetValue give for points 1 .. Count. Valid until the table next changes.
    struct TSeriesView {
        const double* X = nullptr;
        const std::uint8_t* Kinds = nullptr;
        const double* Values = nullptr;
        std::size_t Count = 0;
        bool Defined(std::size_t i) const { return Kinds[i] >= kSingle; }
    };
    TSeriesView SeriesView(int series) const {
        TSeriesView view;
        if (!HasSeries(series) || !Cells(series).AggregateData())
            return view; // no cell has a value
        const TSeriesCells& cells = Cells(series);
        view.X = x_.data();
        view.Kinds = cells.KindData();
        view.Values = cells.AggregateData();
        view.Count = std::min(
            {static_cast<std::size_t>(std::max(PointCount, 0)), x_.size(), cells.Points()});
        return view;
    }
    void Recalculate();

    // The table file: a flat sequence of 8-byte slots starting with the magic "KVEL".
    TDataSet SaveToData() const;
    // Parses data (slots 0..last) into the table. The whole layout is checked first; a file
    // that does not fit leaves the table unchanged and gives false.
    bool LoadFromData(const TDataSet& data, int last);
    // Both raise TFileError (file name and the system's description) on input/output errors.
    // Saving writes a temporary file beside the target and renames it into place.
    void SaveToFile(const std::string& fileName) const;
    // The table file into a writer the caller commits, for a save of several files that
    // must all be complete before any of them takes its place; gives the bytes written.
    std::int64_t SaveToWriter(TSafeFileWriter& writer) const;
    // Returns the result of LoadFromData; a rejected file leaves the table unchanged.
    bool LoadFromFile(const std::string& fileName);
    // The same on a file the caller has opened (and checked) itself: written at its current
    // position, read from its start; fileName names it in errors.
    std::int64_t SaveToDescriptor(int fd, const std::string& fileName) const;
    bool LoadFromDescriptor(int fd, std::int64_t size, const std::string& fileName);

    // The cells of one series as the table keeps them. Callers only hold them, to put a
    // series back later exactly as it was (undo).
    class TSeriesCells;
    // A copy of series' cells; empty cells outside the table.
    TSeriesCells SeriesCells(int series) const;
    // Replaces series' cells by cells, which must have been taken at the present point count,
    // and gives back the cells it had. Ignored (cells given back) out of range or when the
    // counts differ. Notifies the series' cells as changed.
    TSeriesCells ExchangeSeriesCells(int series, TSeriesCells cells);

protected:
    // The notifications as the table's operations send them: held back during a batch.
    void NotifyCell(int point, int series);
    void NotifySize(int oldPointCount, int oldSeriesCount);
    void NotifyHeaders();

private:
    // What a cell's line holds, and where its elements are kept.
    enum TKind : std::uint8_t {
        kEmpty,    // no element
        kLone,     // the aggregate alone (an undefined cell that still keeps its number)
        kSingle,   // the aggregate and one measured value equal to it bit for bit
        kOwnValue, // the aggregate and one measured value of its own, kept in Extra
        kMany,     // the aggregate and two or more measured values, kept in Lines
    };

    // Extra's entry of a cell of kind kOwnValue or kMany.
    union TExtra {
        double Value;       // kOwnValue
        std::uint64_t Line; // kMany: the index in Lines
    };

    // A line of two or more measured values, and the point whose cell it belongs to.
    struct TManyLine {
        TDataLine Values;
        std::int32_t Point;
    };

public:
    // The cells of one series, indexed by point - 1. Nearly every cell is empty or holds one
    // measured value that equals its aggregate: those cost a kind byte and an aggregate, and
    // a series with no line at all has no aggregates yet. A series of one point keeps its
    // cell inside itself, so that a table of one wide row costs no heap block per series.
    // The extra entries (see TExtra) and the lines of several values appear with the first
    // cell that needs them.
    class TSeriesCells {
    public:
        TSeriesCells() noexcept : kinds_{nullptr}, aggregates_{nullptr} {}
        TSeriesCells(const TSeriesCells& other);
        TSeriesCells(TSeriesCells&& other) noexcept;
        // Copied aside first: a copy that runs out of memory leaves this one as it was.
        TSeriesCells& operator=(const TSeriesCells& other);
        TSeriesCells& operator=(TSeriesCells&& other) noexcept;
        ~TSeriesCells();

        std::size_t Points() const { return size_; }
        std::uint8_t Kind(std::size_t i) const { return Kinds()[i]; }
        // The aggregate of a cell that is not empty.
        const double& AggregateAt(std::size_t i) const { return Aggregates()[i]; }
        // The arrays of kinds and aggregates, point - 1 indexed; no aggregates (null) while
        // no cell has one.
        const std::uint8_t* KindData() const { return Kinds(); }
        const double* AggregateData() const { return HasAggregates() ? Aggregates() : nullptr; }

        // Room for points cells, so that a Resize to them allocates nothing.
        void Reserve(std::size_t points);
        // New cells are empty. Shrinking gives memory back where that succeeds and never
        // throws.
        void Resize(std::size_t points);
        void Clear(std::size_t i);
        void Set(std::size_t i, const double* line, std::size_t size);
        // A new aggregate for a defined cell, its measured values kept.
        void SetAggregate(std::size_t i, double aggregate);
        // The measured values of a defined cell.
        const double* Measured(std::size_t i, std::size_t& count) const;
        std::size_t Size(std::size_t i) const;
        TDataLine Line(std::size_t i) const;

    private:
        struct TRare {
            std::vector<TExtra> Extra;    // empty, or as long as the kinds, with their room
            std::vector<TManyLine> Lines; // in no particular order
        };

        // Up to one cell is kept inside: its kind and its aggregate take the places of the
        // arrays' addresses.
        bool Inside() const { return capacity_ <= 1; }
        std::uint8_t* Kinds() { return Inside() ? &kinds_.One : kinds_.Heap; }
        const std::uint8_t* Kinds() const { return Inside() ? &kinds_.One : kinds_.Heap; }
        double* Aggregates() { return Inside() ? &aggregates_.One : aggregates_.Heap; }
        const double* Aggregates() const { return Inside() ? &aggregates_.One : aggregates_.Heap; }
        TExtra* Extra() { return rare_->Extra.data(); }
        const TExtra* Extra() const { return rare_->Extra.data(); }
        bool HasAggregates() const { return Inside() || aggregates_.Heap; }
        void NeedAggregates();
        void NeedExtra();
        void DropLine(std::size_t i);
        // Moves the cells into arrays of room capacity (at least size_) already allocated.
        void Adopt(std::size_t capacity, std::uint8_t* kinds, double* aggregates) noexcept;
        void Release() noexcept;

        std::uint32_t size_ = 0;
        std::uint32_t capacity_ = 0; // the room in the arrays; up to 1 inside
        union {
            std::uint8_t* Heap;
            std::uint8_t One;
        } kinds_;
        union {
            double* Heap; // null while the series has no aggregates
            double One;
        } aggregates_;
        std::unique_ptr<TRare> rare_; // null until a cell needs it
    };

private:
    // PointCount and SeriesCount are public: the bounds checks also look at the stored sizes
    // so that counts edited by hand can never index out of the arrays.
    bool HasPoint(int point) const {
        return point >= 1 && point <= PointCount && static_cast<std::size_t>(point) <= x_.size();
    }
    bool HasSeries(int series) const {
        return series >= 1 && series <= SeriesCount &&
               static_cast<std::size_t>(series) <= cells_.size();
    }
    static std::size_t Index(int number) { return static_cast<std::size_t>(number) - 1; }
    const TSeriesCells& Cells(int series) const { return cells_[Index(series)]; }
    // Sets the counts and sizes the arrays to them; a failure to allocate leaves both as
    // they were.
    void Reshape(int pointCount, int seriesCount);
    // The aggregate of k measured values by AggregateMode.
    double AggregateOf(const double* values, std::size_t k) const;
    // The table file's slots, in order, into sink.
    void WriteSlots(TSlotSink& sink) const;
    // Parses the count slots of a table file: the layout is checked in a first pass, the
    // table is built in a second, and only a complete table replaces the contents.
    bool LoadSlots(TSlotSource& slots, std::int64_t count);

    std::vector<double> x_;      // point i at i - 1
    std::vector<double> params_; // series j at j - 1
    std::vector<TSeriesCells> cells_;

    // A copy of a table starts outside any batch: the batch belongs to the object that
    // opened it.
    struct TBatch {
        int Depth = 0;
        bool Held = false;
        TBatch() = default;
        TBatch(const TBatch&) noexcept {}
        TBatch& operator=(const TBatch&) noexcept { return *this; }
    };
    TBatch batch_;
};

// Opens an update batch on a table for the lifetime of the object.
class TTableUpdate {
public:
    explicit TTableUpdate(TQuorTable& table) : table_(table) { table_.BeginUpdate(); }
    ~TTableUpdate() { table_.EndUpdate(); }
    TTableUpdate(const TTableUpdate&) = delete;
    TTableUpdate& operator=(const TTableUpdate&) = delete;

private:
    TQuorTable& table_;
};

// The most points and series a table holds.
constexpr std::int64_t kMaxTablePoints = INT32_MAX - 1;
constexpr std::int64_t kMaxTableSeries = INT32_MAX - 1;

// The most cells a table made from inputBytes of input may have. Every cell costs memory,
// defined or not: an input may ask for a table a fixed multiple of its own size, and any
// input for 2^20 cells, so that a few bytes (one wide row below many narrow ones, a wide
// paste far down a long table) cannot ask for gigabytes of undefined cells.
std::int64_t TableCellBudget(std::int64_t inputBytes);

// Sets up a table as the program makes a new one: its title, 10 points and 1 series, and the
// series parameters 1, 2, 3, ... The X values stay manual at 0 until the caller sets them up.
void ConfigureNewTable(TQuorTable& table);

} // namespace ornel
