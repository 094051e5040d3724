#pragma once
// "Заполнение ячеек Х": the modal dialog that fills the X column from a recurrence formula.
// It keeps nothing of its own: the formula comes from the table and goes back to it.

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace ornel {

class TAppState;

class TFillXDialog : public QDialog {
    Q_OBJECT
public:
    explicit TFillXDialog(TAppState& state, QWidget* parent = nullptr);

    // "&Заполнить поле Х...": the table's formula in the field, then the dialog, modally.
    void Execute();

    QLineEdit* eFormula;
    QPushButton* bClose; // "&Закрыть", Escape
    QPushButton* bFill;  // "Зап&олнить", Enter

public slots:
    void bFillClick();

private:
    TAppState& state_;
};

} // namespace ornel
