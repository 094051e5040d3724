/*
 * A small modeless dialog that moves series between the table and a spreadsheet. When shown, it
 * reaches an application through the connector under a cancellable progress note. It keeps the
 * application until hidden. The option controls feed options_, and the Import and Export buttons
 * pass the host, application, options and sheet_ to ImportSeries or ExportSeries. The outcome is
 * reported through the prompts.
 */
#include "exchange/Form7.h"

#include "exchange/ExchangeHost.h"
#include "prompts/Prompts.h"

#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace ornel {

// Without an explicit prompts object, the system prompts show the messages.
TForm7::TForm7(TExchangeHost& host, TAutoConnector& connector, QWidget* parent)
    : TForm7(host, connector, SystemPrompts(), parent) {}

TForm7::TForm7(TExchangeHost& host, TAutoConnector& connector, TPrompts& prompts, QWidget* parent)
    : QDialog(parent), host_(host), connector_(connector), prompts_(prompts) {
    setObjectName("Form7");
    setWindowTitle("Импорт и экспорт Excel");
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint);
    setModal(false);
    setFixedSize(185, 241);

    GroupBox1 = new QGroupBox("&Опции", this);
    GroupBox1->setGeometry(8, 4, 169, 137);
    CheckBox1 = new QCheckBox("&Перезаписывать", GroupBox1);
    CheckBox1->setGeometry(10, 20, 155, 19);
    Label1 = new QLabel("Записывать/читать ряды", GroupBox1);
    Label1->setGeometry(10, 44, 155, 17);
    RadioButton1 = new QRadioButton("По &строкам Excel", GroupBox1);
    RadioButton1->setGeometry(10, 62, 155, 19);
    RadioButton1->setChecked(true);
    RadioButton2 = new QRadioButton("По с&толбцам Excel", GroupBox1);
    RadioButton2->setGeometry(10, 82, 155, 19);
    CheckBox2 = new QCheckBox("И&мпорт/экспорт ряда X", GroupBox1);
    CheckBox2->setGeometry(10, 110, 155, 19);

    Button1 = new QPushButton("&Импорт", this);
    Button1->setGeometry(8, 148, 169, 27);
    Button2 = new QPushButton("&Экспорт", this);
    Button2->setGeometry(8, 179, 169, 27);
    Button3 = new QPushButton("&Закрыть", this);
    Button3->setGeometry(8, 210, 169, 27);
    // No button becomes the default on focus, so Enter in the dialog presses none of them.
    for (QPushButton* b : {Button1, Button2, Button3})
        b->setAutoDefault(false);

    // options_ follows these four controls only through the focus-out filter below, never through
    // their toggle signals.
    for (QWidget* w : {static_cast<QWidget*>(CheckBox1), static_cast<QWidget*>(RadioButton1),
                       static_cast<QWidget*>(RadioButton2), static_cast<QWidget*>(CheckBox2)})
        w->installEventFilter(this);

    connect(Button1, &QPushButton::clicked, this, &TForm7::ImportData);
    connect(Button2, &QPushButton::clicked, this, &TForm7::ExportData);
    connect(Button3, &QPushButton::clicked, this, &QDialog::close);
}

// Each option is taken from its control when that control loses the focus.
bool TForm7::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut) {
        if (watched == CheckBox1)
            options_.Overwrite = CheckBox1->isChecked();
        else if (watched == RadioButton1 || watched == RadioButton2)
            options_.ByRows = RadioButton1->isChecked();
        else if (watched == CheckBox2)
            options_.XValues = CheckBox2->isChecked();
    }
    // The event is only observed; it still goes on to the control.
    return QDialog::eventFilter(watched, event);
}

void TForm7::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // After the dialog is on screen, so that the messages have it as their owner.
    QMetaObject::invokeMethod(this, &TForm7::FormShow, Qt::QueuedConnection);
}

void TForm7::hideEvent(QHideEvent* event) {
    // The spreadsheet keeps running; only our references go.
    sheet_.reset();
    app_.reset();
    QDialog::hideEvent(event);
}

void TForm7::FormShow() {
    // The queued call can arrive after the dialog was closed; then no spreadsheet is started.
    if (!isVisible())
        return;
    bool gaveUp = false;
    {
        // Starting a spreadsheet can take seconds: the windows keep repainting under a
        // progress note that lets the user give up. The cursor and the note go however the
        // attempt ends, an unexpected exception included.
        struct TWaiting {
            TForm7& form;
            TBusyCursor busy;
            explicit TWaiting(TForm7& f) : form(f), busy(f.host_) {}
            ~TWaiting() {
                form.connector_.SetKeepWaiting(nullptr);
                form.prompts_.EndProgress();
            }
            TWaiting(const TWaiting&) = delete;
            TWaiting& operator=(const TWaiting&) = delete;
        } waiting(*this);
        // CreateNew calls this between attempts; the user's cancel both stops the wait and is
        // remembered in gaveUp.
        connector_.SetKeepWaiting([this, &gaveUp] {
            gaveUp = !prompts_.Progress(this, kMsgStarting);
            return !gaveUp;
        });
        app_ = ObtainApplication(connector_);
    }
    // A cancelled start closes without a message; an application that arrived despite the cancel
    // is still used.
    if (!app_ && gaveUp) {
        close();
        return;
    }
    if (!app_) {
        prompts_.Message(this, kMsgNotInstalled);
        close();
        return;
    }
    // Failures here are reported, but app_ is kept, so Import and Export can still be tried.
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

// Only the no-sheet and failed outcomes give a message; any other result passes silently.
void TForm7::Report(TTransferResult result) {
    if (result == TTransferResult::NoSheet)
        prompts_.Message(this, kMsgSelectSheet);
    else if (result == TTransferResult::Failed)
        prompts_.Message(this, kMsgFailed);
}

void TForm7::ImportData() {
    // app_ is null when FormShow did not obtain an application.
    if (!app_) {
        prompts_.Message(this, kMsgNotInstalled);
        return;
    }
    Report(ImportSeries(host_, *app_, options_, sheet_));
}

void TForm7::ExportData() {
    if (!app_) {
        prompts_.Message(this, kMsgNotInstalled);
        return;
    }
    Report(ExportSeries(host_, *app_, options_, sheet_));
}

} // namespace ornel
