#pragma once
// A small automation layer: the spreadsheet application and worksheet calls the exchange
// dialog makes, independent of how the spreadsheet is reached.

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace ornel {

// A call the spreadsheet refused (a cell outside the sheet, a selection that is not a cell
// range, ...). The application is still there; per-cell steps swallow these.
class TAutomationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The spreadsheet application went away (closed, crashed, connection broken). Deliberately
// not a TAutomationError: no per-cell step may swallow it, so a transfer stops at once
// instead of treating every remaining cell as empty.
class TAutomationDisconnected : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A cell's value as the automation interface gives it.
struct TAutoValue {
    enum class Kind { Empty, Number, Date, Text, Error };
    Kind kind = Kind::Empty;
    double number = 0.0; // Number, or the serial day number of a Date
    std::string text;    // Text, UTF-8

    static TAutoValue Empty() { return {}; }
    static TAutoValue Num(double v) { return {Kind::Number, v, {}}; }
    static TAutoValue Date(double serial) { return {Kind::Date, serial, {}}; }
    static TAutoValue Text(std::string t) { return {Kind::Text, 0.0, std::move(t)}; }
    static TAutoValue Err() { return {Kind::Error, 0.0, {}}; }

    bool IsEmpty() const { return kind == Kind::Empty; }
};

// Converts as automation values convert to a double: numbers as they are, dates as serial
// day numbers, texts through the locale number format; anything else gives nullopt.
std::optional<double> ToDouble(const TAutoValue& value);

// Rows and columns are numbered from 1 everywhere in this layer.
struct TCellPos {
    int Row = 0;
    int Column = 0;
};

// The used range of a sheet: its top-left cell and its size.
struct TUsedRange {
    int FirstRow = 1;
    int FirstColumn = 1;
    int RowCount = 1;
    int ColumnCount = 1;
};

class TAutoWorksheet {
public:
    virtual ~TAutoWorksheet() = default;
    virtual TUsedRange UsedRange() = 0;
    // Cells.Item(row, column).Value
    virtual TAutoValue GetCell(int row, int column) = 0;
    // Cells.Item(row, column) := value
    virtual void SetCell(int row, int column, double value) = 0;
};

// The spreadsheet window's states, numbered as its automation interface numbers them.
constexpr int xlMinimized = -4140;
constexpr int xlNormal = -4143;

class TAutoApplication {
public:
    virtual ~TAutoApplication() = default;
    virtual void SetVisible(bool visible) = 0;
    virtual int GetWindowState() = 0;
    virtual void SetWindowState(int state) = 0;
    virtual void SetScreenUpdating(bool on) = 0;
    // nullptr when there is no active worksheet (no workbook open).
    virtual std::shared_ptr<TAutoWorksheet> ActiveSheet() = 0;
    virtual TCellPos ActiveCell() = 0;
};

// How an application is reached: attach to a running one, or start a new one.
class TAutoConnector {
public:
    virtual ~TAutoConnector() = default;
    virtual std::shared_ptr<TAutoApplication> GetActive() = 0;
    // Starting an application can take seconds. Between its attempts to reach the starting
    // application, CreateNew calls keepWaiting; when that answers false it gives up, stops
    // what it started and returns nullptr.
    virtual std::shared_ptr<TAutoApplication> CreateNew() = 0;
    void SetKeepWaiting(std::function<bool()> keepWaiting) {
        keepWaiting_ = std::move(keepWaiting);
    }

protected:
    bool KeepWaiting() const { return !keepWaiting_ || keepWaiting_(); }

private:
    std::function<bool()> keepWaiting_;
};

// Attach, else create, else nullptr. Failures of either step are not reported otherwise.
std::shared_ptr<TAutoApplication> ObtainApplication(TAutoConnector& connector);

// The connector of the spreadsheet this build supports; one that never succeeds when the
// build has no spreadsheet backend.
std::unique_ptr<TAutoConnector> MakeDefaultConnector();

} // namespace ornel
