#pragma once
// The table of measurements: X values, series parameters and multi-value cells.

#include "formula/Formula.h"
#include "table/DataLine.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace ornel {

// One 8-byte slot of a table file, and the in-memory image of a whole file.
using TSlot = std::array<std::uint8_t, 8>;
using TDataSet = std::vector<TSlot>;

enum : std::uint8_t { gmManual = 0, gmLinear = 1, gmRecurrence = 2 };
enum : std::uint8_t { amSum = 0, amMean = 1, amRms = 2 };

// Points and series are numbered from 1 in every operation. Data[i][0] is the X line of
// point i, Data[0][j] the parameter line of series j, Data[i][j] the cell (i, j).
class TQuorTable {
public:
    TQuorTable();
    virtual ~TQuorTable() = default;
    TQuorTable(const TQuorTable&) = default;
    TQuorTable& operator=(const TQuorTable&) = default;
    // Moves hand the rows over instead of copying them: an imported table of a million
    // points becomes the shown one at no cost.
    TQuorTable(TQuorTable&&) = default;
    TQuorTable& operator=(TQuorTable&&) = default;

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
    std::vector<std::vector<TDataLine>> Data;
    std::string Title; // 8-bit text (Windows-1251 for Cyrillic)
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
    double GetX(int point) const;
    double GetParam(int series) const;
    void SetX(int point, double value);
    TDataLine GetLine(int point, int series) const;
    // The line of cell (point, series) without a copy; an empty line outside the table.
    const TDataLine& LineAt(int point, int series) const;
    void SetLine(int point, int series, const TDataLine& line);
    double GetValue(int point, int series) const;
    void AddValue(int point, int series, double value);
    void ClearCell(int point, int series);
    bool IsDefined(int point, int series) const;
    void Aggregate(int point, int series);
    void Recalculate();

    // The table file: a flat sequence of 8-byte slots starting with the magic "KVEL".
    TDataSet SaveToData() const;
    // Parses data (slots 0..last) into the table. The whole layout is checked first; a file
    // that does not fit leaves the table unchanged and gives false.
    bool LoadFromData(const TDataSet& data, int last);
    // Both raise TFileError (file name and the system's description) on input/output errors.
    // Saving writes a temporary file beside the target and renames it into place.
    void SaveToFile(const std::string& fileName) const;
    // Returns the result of LoadFromData; a rejected file leaves the table unchanged.
    bool LoadFromFile(const std::string& fileName);

protected:
    // The notifications as the table's operations send them: held back during a batch.
    void NotifyCell(int point, int series);
    void NotifySize(int oldPointCount, int oldSeriesCount);
    void NotifyHeaders();

private:
    // A copy of a table starts outside any batch: the batch belongs to the object that
    // opened it.
    struct TBatch {
        int Depth = 0;
        bool Held = false;
        TBatch() = default;
        TBatch(const TBatch&) {}
        TBatch& operator=(const TBatch&) { return *this; }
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

// Sets up a table as the program makes a new one: its title, 10 points and 1 series, and the
// series parameters 1, 2, 3, ... The X values stay manual at 0 until the caller sets them up.
void ConfigureNewTable(TQuorTable& table);

} // namespace ornel
