/*
 * Runs the modeless spreadsheet exchange dialog. The constructor lays out fixed-position controls,
 * and focus-loss filtering copies each control's state into options_. Each showing queues
 * FormShow, which obtains the spreadsheet under a busy cursor and a cancellable progress note and
 * keeps it in app_. Import and Export pass host_, app_, options_ and sheet_ to the transfer
 * functions and turn the result into a message. Hiding drops app_ and sheet_.
 */
#include "exchange/SpreadsheetDialog.h"

#include "exchange/ExchangeHost.h"
#include "prompts/Prompts.h"

#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>

namespace ornel {

// Delegates to the other constructor with SystemPrompts() as the prompts.
TSpreadsheetDialog::TSpreadsheetDialog(TExchangeHost& host, TAutoConnector& connector,
                                       QWidget* parent)
    : TSpreadsheetDialog(host, connector, SystemPrompts(), parent) {}

TSpreadsheetDialog::TSpreadsheetDialog(TExchangeHost& host, TAutoConnector& connector,
                                       TPrompts& prompts, QWidget* parent)
    : QDialog(parent), host_(host), connector_(connector), prompts_(prompts) {
    setObjectName("SpreadsheetDialog");
    setWindowTitle("Импорт и экспорт LibreOffice Calc");
    // A title bar with only a close button, a fixed size, and the dialog kept above other windows.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint);
    setModal(false);

    gbOptions = new QGroupBox("&Опции", this);
    cbOverwrite = new QCheckBox("&Перезаписывать", gbOptions);
    lSeriesLayout = new QLabel("Записывать/читать ряды", gbOptions);
    rbByRows = new QRadioButton("По &строкам листа", gbOptions);
    rbByRows->setChecked(true);
    rbByColumns = new QRadioButton("По с&толбцам листа", gbOptions);
    cbIncludeX = new QCheckBox("И&мпорт/экспорт ряда X", gbOptions);
    // The options are as wide as their longest caption needs in the face they are shown in,
    // and never narrower than the dialog's 185 pixels allow.
    int inner = 155;
    for (const QWidget* w : {static_cast<QWidget*>(cbOverwrite),
                             static_cast<QWidget*>(lSeriesLayout), static_cast<QWidget*>(rbByRows),
                             static_cast<QWidget*>(rbByColumns), static_cast<QWidget*>(cbIncludeX)})
        inner = std::max(inner, w->sizeHint().width());
    const int wide = inner + 14; // the group and the buttons
    // For example, a longest caption of 200 px makes the group and the buttons 214 wide and the
    // dialog 230, leaving an 8 px margin on each side.
    setFixedSize(wide + 16, 241);
    gbOptions->setGeometry(8, 4, wide, 137);
    cbOverwrite->setGeometry(10, 20, inner, 19);
    lSeriesLayout->setGeometry(10, 44, inner, 17);
    rbByRows->setGeometry(10, 62, inner, 19);
    rbByColumns->setGeometry(10, 82, inner, 19);
    cbIncludeX->setGeometry(10, 110, inner, 19);

    bImport = new QPushButton("&Импорт", this);
    bImport->setGeometry(8, 148, wide, 27);
    bExport = new QPushButton("&Экспорт", this);
    bExport->setGeometry(8, 179, wide, 27);
    bClose = new QPushButton("&Закрыть", this);
    bClose->setGeometry(8, 210, wide, 27);
    // Keeps a focused button from becoming the default that Enter presses.
    for (QPushButton* b : {bImport, bExport, bClose})
        b->setAutoDefault(false);

    // Only these four feed options_, and both radio buttons map onto the single ByRows flag.
    for (QWidget* w : {static_cast<QWidget*>(cbOverwrite), static_cast<QWidget*>(rbByRows),
                       static_cast<QWidget*>(rbByColumns), static_cast<QWidget*>(cbIncludeX)})
        w->installEventFilter(this);

    connect(bImport, &QPushButton::clicked, this, &TSpreadsheetDialog::ImportData);
    connect(bExport, &QPushButton::clicked, this, &TSpreadsheetDialog::ExportData);
    connect(bClose, &QPushButton::clicked, this, &QDialog::close);
}

// Each option is taken from its control when that control loses the focus.
bool TSpreadsheetDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut) {
        if (watched == cbOverwrite)
            options_.Overwrite = cbOverwrite->isChecked();
        else if (watched == rbByRows || watched == rbByColumns)
            options_.ByRows = rbByRows->isChecked();
        else if (watched == cbIncludeX)
            options_.XValues = cbIncludeX->isChecked();
    }
    return QDialog::eventFilter(watched, event);
}

void TSpreadsheetDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // After the dialog is on screen, so that the messages have it as their owner.
    QMetaObject::invokeMethod(this, &TSpreadsheetDialog::FormShow, Qt::QueuedConnection);
}

void TSpreadsheetDialog::hideEvent(QHideEvent* event) {
    // The spreadsheet keeps running; only our references go.
    sheet_.reset();
    app_.reset();
    QDialog::hideEvent(event);
}

void TSpreadsheetDialog::FormShow() {
    // A queued call can arrive after the dialog was closed again; in that case nothing is started.
    if (!isVisible())
        return;
    bool gaveUp = false;
    {
        // Starting a spreadsheet can take seconds: the windows keep repainting under a
        // progress note that lets the user give up. The cursor and the note go however the
        // attempt ends, an unexpected exception included.
        struct TWaiting {
            TSpreadsheetDialog& form;
            TBusyCursor busy;
            explicit TWaiting(TSpreadsheetDialog& f) : form(f), busy(f.host_) {}
            // Runs before the captured gaveUp and this go out of scope, so the connector keeps no
            // dangling callback; busy is restored after this body, as members are destroyed last.
            ~TWaiting() {
                form.connector_.SetKeepWaiting(nullptr);
                form.prompts_.EndProgress();
            }
            TWaiting(const TWaiting&) = delete;
            TWaiting& operator=(const TWaiting&) = delete;
        } waiting(*this);
        // Each poll during the wait asks the progress note. A false return from Progress ends the
        // wait and is remembered in gaveUp.
        connector_.SetKeepWaiting([this, &gaveUp] {
            gaveUp = !prompts_.Progress(this, kMsgStarting);
            return !gaveUp;
        });
        app_ = ObtainApplication(connector_);
    }
    // Giving up closes the dialog silently; any other failure to obtain the spreadsheet is
    // reported before closing.
    if (!app_ && gaveUp) {
        close();
        return;
    }
    if (!app_) {
        prompts_.Message(this, kMsgNotInstalled);
        close();
        return;
    }
    // A failure while bringing the window forward is reported, but app_ is kept, so the buttons
    // can still try.
    try {
        app_->SetVisible(true);
        if (app_->GetWindowState() == xlMinimized)
            app_->SetWindowState(xlNormal);
        app_->SetScreenUpdating(true);
    } catch (const TAutomationError&) {
        prompts_.Message(this, kMsgFailed);
    } catch (const TAutomationDisconnected&) {
        prompts_.Message(this, kMsgFailed);
    }
}

// Done shows nothing; only the two failures get a message.
void TSpreadsheetDialog::Report(TTransferResult result) {
    if (result == TTransferResult::NoSheet)
        prompts_.Message(this, kMsgSelectSheet);
    else if (result == TTransferResult::Failed)
        prompts_.Message(this, kMsgFailed);
}

void TSpreadsheetDialog::ImportData() {
    // app_ is null after a failed FormShow or once the dialog was hidden, so each button checks it
    // first.
    if (!app_) {
        prompts_.Message(this, kMsgNotInstalled);
        return;
    }
    // sheet_ receives the worksheet used and keeps it until the dialog hides.
    Report(ImportSeries(host_, *app_, options_, sheet_));
}

void TSpreadsheetDialog::ExportData() {
    if (!app_) {
        prompts_.Message(this, kMsgNotInstalled);
        return;
    }
    Report(ExportSeries(host_, *app_, options_, sheet_));
}

} // namespace ornel
