#pragma once
// A headless Calc of the test's own: its own pipe, user profile, HOME and TMPDIR, killed
// with its whole process group when the object goes.

#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>

#include <string>

namespace ornel::test {

class TCalcOffice {
public:
    TCalcOffice();
    ~TCalcOffice();
    TCalcOffice(const TCalcOffice&) = delete;
    TCalcOffice& operator=(const TCalcOffice&) = delete;

    // False when the office did not accept within 60 seconds; Error() says why.
    bool Start();
    void Kill();

    const std::string& Pipe() const { return pipe_; }
    const std::string& Error() const { return error_; }
    css::uno::Reference<css::uno::XComponentContext> Context() const { return context_; }

    // A new spreadsheet document, which becomes the current one, and its first sheet.
    css::uno::Reference<css::sheet::XSpreadsheet> NewSheet();
    // Closes every open document.
    void CloseDocuments();
    // Selects the cell (row, column), both from 1, in the current document's view.
    void SelectCell(int row, int column);
    void SetNumber(int row, int column, double value);
    void SetText(int row, int column, const std::string& text);
    void SetFormula(int row, int column, const std::string& formula);
    // The value of a numeric cell, or NaN for a cell without a number.
    double Number(int row, int column);
    bool IsEmpty(int row, int column);

private:
    std::string dir_;
    std::string pipe_;
    std::string error_;
    int group_ = -1;
    int lifeline_ = -1; // write end of the pipe the watchdog waits on
    int watchdog_ = -1;
    css::uno::Reference<css::uno::XComponentContext> context_;
    css::uno::Reference<css::sheet::XSpreadsheet> sheet_;
};

} // namespace ornel::test
