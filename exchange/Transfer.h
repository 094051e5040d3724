#pragma once
// Copying one series, or the X values, between the table and a spreadsheet's active sheet,
// starting at the spreadsheet's active cell and the table's current point.

#include "exchange/Automation.h"

#include <memory>

namespace ornel {

class TExchangeHost;

struct TExchangeOptions {
    bool Overwrite = false;
    bool ByRows = true;   // along one spreadsheet row; false: along one column
    bool XValues = false; // the X values instead of the current series
};

enum class TTransferResult {
    Done,
    NoSheet, // no active worksheet: nothing was transferred
    Failed,  // the spreadsheet failed outside the per-cell steps; the transfer stopped
};

// Messages of the exchange dialog.
inline constexpr const char* kMsgNotInstalled = "LibreOffice Calc не запущен и не установлен";
inline constexpr const char* kMsgSelectSheet =
    "Необходимо выбрать лист и начальную ячейку в LibreOffice Calc";
inline constexpr const char* kMsgFailed = "Произошла ошибка при работе с LibreOffice Calc";
inline constexpr const char* kMsgStarting =
    "Запуск LibreOffice Calc... Это может занять до минуты.";

// Both store the worksheet they use in sheet. They never throw on spreadsheet failures;
// the hourglass cursor is back to normal when they return.
TTransferResult ImportSeries(TExchangeHost& host, TAutoApplication& app,
                             const TExchangeOptions& options,
                             std::shared_ptr<TAutoWorksheet>& sheet);
TTransferResult ExportSeries(TExchangeHost& host, TAutoApplication& app,
                             const TExchangeOptions& options,
                             std::shared_ptr<TAutoWorksheet>& sheet);

} // namespace ornel
