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

constexpr int kClientWidth = 313;
constexpr int kClientHeight = 113;

} // namespace

TForm3::TForm3(TAppState& state, QWidget* parent) : QDialog(parent), state_(state) {
    SetUpFixedDialog(*this, "Form3", "Заполнение ячеек Х", {kClientWidth, kClientHeight});
    setFont(ClassicDialogFont());

    auto* group = new QGroupBox("Формула", this);
    group->setGeometry(4, 4, kClientWidth - 8, 60);
    Edit1 = new QLineEdit("x+1", group);
    Edit1->setObjectName("Edit1");
    Edit1->setGeometry(80, 24, 217, 21);
    DialogLabel("X (n+1) =", Edit1, {8, 26, 70, 17}, group);
    new TFormulaFeedback(Edit1, CheckFormula); // marks what will not read as meant

    Button1 = new QPushButton("&Закрыть", this);
    Button1->setObjectName("Button1");
    Button1->setGeometry(68, 76, 80, 25);
    Button1->setAutoDefault(false);
    Button2 = new QPushButton("Зап&олнить", this);
    Button2->setObjectName("Button2");
    Button2->setGeometry(164, 76, 80, 25);
    Button2->setDefault(true);

    // Escape rejects the dialog as "&Закрыть" does.
    connect(Button1, &QPushButton::clicked, this, &QDialog::reject);
    connect(Button2, &QPushButton::clicked, this, &TForm3::Button2Click);
}

void TForm3::Execute() {
    Edit1->setText(QString::fromStdString(Cp1251ToUtf8(state_.Table().XFormulaText)));
    exec();
}

void TForm3::Button2Click() {
    state_.FillX(Utf8ToCp1251(Edit1->text().toStdString()));
    accept();
}

} // namespace ornel
