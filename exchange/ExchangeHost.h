#pragma once
// The part of the application state the spreadsheet exchange works with. The application
// state implements it; tests use a fake.

#include <functional>

namespace ornel {

class TQuorTable;

class TExchangeHost {
public:
    virtual ~TExchangeHost() = default;
    virtual TQuorTable& Table() = 0;
    // The selected grid cell: point (column) and series (row), both from 1.
    virtual int SelectedPoint() const = 0;
    virtual int SelectedSeries() const = 0;
    // Refits the approximation linked to the series when its automatic recalculation is on.
    virtual void RefitSeries(int series) = 0;
    // Repaints the plot when automatic redraw is on.
    virtual void RedrawIfAuto() = 0;
    // An import changed the table: whoever shows the selected cell shows it again.
    virtual void TableImported() {}
    // The application-wide hourglass cursor on (true) or back to normal (false).
    virtual void SetBusyCursor(bool busy) = 0;
    // Runs an import into the selected series (or into the X values) as one step of the
    // host's history; import answers whether it went through.
    virtual bool ImportStep(bool /*xValues*/, const std::function<bool()>& import) {
        return import();
    }
};

// The hourglass cursor for the lifetime of the object, restored on every way out.
class TBusyCursor {
public:
    explicit TBusyCursor(TExchangeHost& host) : host_(host) { host_.SetBusyCursor(true); }
    ~TBusyCursor() { host_.SetBusyCursor(false); }
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;

private:
    TExchangeHost& host_;
};

} // namespace ornel
