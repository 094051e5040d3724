#include "exchange/Transfer.h"

#include "exchange/ExchangeHost.h"
#include "table/QuorTable.h"

namespace ornel {

namespace {

// A per-cell read: a refused call reads as empty. A lost application still propagates.
TAutoValue ReadCell(TAutoWorksheet& sheet, int row, int column, bool& failed) {
    failed = false;
    try {
        return sheet.GetCell(row, column);
    } catch (const TAutomationError&) {
        failed = true;
        return TAutoValue::Empty();
    }
}

struct TStart {
    int Row;
    int Column;
};

// The steps every transfer begins with. Returns false when there is no active worksheet.
bool BeginTransfer(TAutoApplication& app, std::shared_ptr<TAutoWorksheet>& sheet) {
    if (!app.ActiveSheet())
        return false;
    sheet = app.ActiveSheet();
    return sheet != nullptr;
}

void ImportCells(TExchangeHost& host, TAutoWorksheet& sheet, const TExchangeOptions& options,
                 TStart start) {
    TQuorTable& table = host.Table();
    const int p0 = host.SelectedPoint();
    const int s = host.SelectedSeries();

    // The scan starts one past the last used row or column. The used range need not begin
    // at row or column 1, so its count alone would cut off the tail of the data.
    const TUsedRange used = sheet.UsedRange();
    const int rEnd = used.FirstRow + used.RowCount;
    const int cEnd = used.FirstColumn + used.ColumnCount;

    bool failed = false;
    int last = 0;
    for (int k = options.ByRows ? cEnd : rEnd; k > 0; --k) {
        const TAutoValue v = options.ByRows ? ReadCell(sheet, start.Row, k, failed)
                                            : ReadCell(sheet, k, start.Column, failed);
        if (!v.IsEmpty()) {
            last = k;
            break;
        }
    }

    const int first = options.ByRows ? start.Column : start.Row;
    const int need = last - first + p0 + 1;
    if (need > table.PointCount)
        table.SetPointCount(need);

    for (int k = first; k <= last; ++k) {
        const int p = k - first + p0;
        const int row = options.ByRows ? start.Row : k;
        const int column = options.ByRows ? k : start.Column;
        if (options.XValues) {
            const TAutoValue v = ReadCell(sheet, row, column, failed);
            if (!v.IsEmpty()) {
                if (const auto x = ToDouble(v))
                    table.SetX(p, *x);
            }
            continue;
        }
        if (table.IsDefined(p, s) && !options.Overwrite)
            continue;
        // Read before clearing: if the spreadsheet goes away here, the cell keeps its value.
        const TAutoValue v = ReadCell(sheet, row, column, failed);
        table.ClearCell(p, s);
        if (failed || v.IsEmpty())
            continue;
        if (const auto y = ToDouble(v))
            table.AddValue(p, s, *y);
        else
            table.ClearCell(p, s);
    }
}

void ExportCells(TExchangeHost& host, TAutoWorksheet& sheet, const TExchangeOptions& options,
                 TStart start) {
    const TQuorTable& table = host.Table();
    const int p0 = host.SelectedPoint();
    const int s = host.SelectedSeries();
    const int first = options.ByRows ? start.Column : start.Row;
    const int last = first + table.PointCount - p0;

    for (int k = first; k <= last; ++k) {
        const int p = k - first + p0;
        const int row = options.ByRows ? start.Row : k;
        const int column = options.ByRows ? k : start.Column;
        bool failed = false;
        const TAutoValue target = ReadCell(sheet, row, column, failed);
        if (failed)
            continue; // a cell that cannot be read cannot be written either
        const bool free = target.IsEmpty() || options.Overwrite;
        if (!free || (!options.XValues && !table.IsDefined(p, s)))
            continue;
        try {
            sheet.SetCell(row, column, options.XValues ? table.GetX(p) : table.GetValue(p, s));
        } catch (const TAutomationError&) {
            // a refused write skips the cell
        }
    }
}

template <class Cells>
TTransferResult Run(TExchangeHost& host, TAutoApplication& app,
                    std::shared_ptr<TAutoWorksheet>& sheet, Cells cells) {
    try {
        if (!BeginTransfer(app, sheet))
            return TTransferResult::NoSheet;
        TBusyCursor busy(host);
        const TCellPos cell = app.ActiveCell();
        cells(*sheet, TStart{cell.Row, cell.Column});
        return TTransferResult::Done;
    } catch (const TAutomationError&) {
        return TTransferResult::Failed;
    } catch (const TAutomationDisconnected&) {
        return TTransferResult::Failed;
    }
}

} // namespace

TTransferResult ImportSeries(TExchangeHost& host, TAutoApplication& app,
                             const TExchangeOptions& options,
                             std::shared_ptr<TAutoWorksheet>& sheet) {
    TTransferResult result = TTransferResult::Failed;
    host.ImportStep(options.XValues, [&] {
        result = Run(host, app, sheet, [&](TAutoWorksheet& ws, TStart start) {
            ImportCells(host, ws, options, start);
        });
        // A transfer broken off halfway may have changed some cells already.
        if (result != TTransferResult::Done)
            return result == TTransferResult::Failed;
        // New X values move the points of every series, so every linked fit is stale.
        if (options.XValues) {
            for (int series = 1; series <= host.Table().SeriesCount; ++series)
                host.RefitSeries(series);
        } else {
            host.RefitSeries(host.SelectedSeries());
        }
        host.RedrawIfAuto();
        return true;
    });
    // The selection may show other values now, whether the import went through or not.
    host.TableImported();
    return result;
}

TTransferResult ExportSeries(TExchangeHost& host, TAutoApplication& app,
                             const TExchangeOptions& options,
                             std::shared_ptr<TAutoWorksheet>& sheet) {
    return Run(host, app, sheet,
               [&](TAutoWorksheet& ws, TStart start) { ExportCells(host, ws, options, start); });
}

} // namespace ornel
