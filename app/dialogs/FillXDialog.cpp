/*
 * Builds the fixed-size "Заполнение ячеек Х" dialog around one formula edit. Execute loads the
 * table's stored recurrence formula into that edit and shows the dialog, and "Зап&олнить" hands
 * the edited text back to the state's FillX before closing. The table keeps the text in code page
 * 1251 and the widget in UTF-8, so the text is converted on the way in and on the way out.
 */
#include "app/dialogs/FillXDialog.h"

#include "app/dialogs/FormulaFeedback.h"

#include "app/state/AppState.h"
#include "prompts/DialogLook.h"
#include "table/TextEncoding.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace ornel {

namespace {

// The client area passed to SetUpFixedDialog; the group is laid out against it, 313 - 8 = 305
// pixels wide at x = 4.
constexpr int kClientWidth = 313;
constexpr int kClientHeight = 113;

} // namespace

TFillXDialog::TFillXDialog(TAppState& state, QWidget* parent) : QDialog(parent), state_(state) {
    SetUpFixedDialog(*this, "FillXDialog", "Заполнение ячеек Х", {kClientWidth, kClientHeight});
    setFont(ClassicDialogFont());

    auto* group = new QGroupBox("Формула", this);
    group->setGeometry(4, 4, kClientWidth - 8, 60);
    eFormula = new QLineEdit("x+1", group);
    eFormula->setObjectName("eFormula");
    eFormula->setGeometry(80, 24, 217, 21);
    DialogLabel("X (n+1) =", eFormula, {8, 26, 70, 17}, group);
    // The feedback object is parented to the field, so it lives and dies with it and needs no
    // member.
    new TFormulaFeedback(eFormula, CheckFormula); // marks what will not read as meant

    bClose = new QPushButton("&Закрыть", this);
    bClose->setObjectName("bClose");
    bClose->setGeometry(68, 76, 80, 25);
    bClose->setAutoDefault(false);
    bFill = new QPushButton("Зап&олнить", this);
    bFill->setObjectName("bFill");
    bFill->setGeometry(164, 76, 80, 25);
    // Enter triggers filling, and bClose is not auto-default, so focusing it does not take Enter
    // away.
    bFill->setDefault(true);

    // Escape rejects the dialog as "&Закрыть" does.
    connect(bClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(bFill, &QPushButton::clicked, this, &TFillXDialog::bFillClick);
}

void TFillXDialog::Execute() {
    // The constructor's "x+1" is replaced on every showing, so a formula typed but not filled is
    // lost.
    eFormula->setText(QString::fromStdString(Cp1251ToUtf8(state_.Table().XFormulaText)));
    exec();
}

void TFillXDialog::bFillClick() {
    state_.FillX(Utf8ToCp1251(eFormula->text().toStdString()));
    accept();
}

} // namespace ornel
