#pragma once
// "Импорт и экспорт LibreOffice Calc": the modeless, stay-on-top dialog that copies one series, or
// the X values, between the table and the spreadsheet's active sheet.

#include "exchange/Automation.h"
#include "exchange/Transfer.h"

#include <QDialog>
#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace ornel {

class TExchangeHost;
class TPrompts;

class TSpreadsheetDialog : public QDialog {
    Q_OBJECT
public:
    TSpreadsheetDialog(TExchangeHost& host, TAutoConnector& connector, QWidget* parent = nullptr);
    TSpreadsheetDialog(TExchangeHost& host, TAutoConnector& connector, TPrompts& prompts,
                       QWidget* parent = nullptr);

    // The options as last copied from their controls (each when its control lost the focus).
    const TExchangeOptions& Options() const { return options_; }
    // The spreadsheet application while the dialog is open; nullptr otherwise.
    const std::shared_ptr<TAutoApplication>& Application() const { return app_; }

    QGroupBox* gbOptions;
    QCheckBox* cbOverwrite;
    QLabel* lSeriesLayout;
    QRadioButton* rbByRows;
    QRadioButton* rbByColumns;
    QCheckBox* cbIncludeX;
    QPushButton* bImport;
    QPushButton* bExport;
    QPushButton* bClose;

public slots:
    void FormShow();
    void ImportData();
    void ExportData();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Report(TTransferResult result);

    TExchangeHost& host_;
    TAutoConnector& connector_;
    TPrompts& prompts_;
    TExchangeOptions options_;
    std::shared_ptr<TAutoApplication> app_;
    std::shared_ptr<TAutoWorksheet> sheet_;
};

} // namespace ornel
