#pragma once
// "Функции аппроксимаций": the modal dialog that creates and edits approximations. It shows
// one record at a time and writes every control straight into it; there is no cancel, and
// "&ОК" only closes the dialog and redraws the plot.

#include "approx/Approximation.h"

#include <QDialog>
#include <QString>
#include <array>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace ornel {

class TAppState;
class TApproximationListModel;
class TColorPanel;
class TPrompts;
class TSpinEdit;

class TApproximationDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kFunctionRows = 10;

    TApproximationDialog(TAppState& state, TPrompts& prompts,
                         TApproximationListModel& approximations, QWidget* parent = nullptr);

    // "&Добавить функцию...": a new approximation on the current series, then the dialog
    // on it, modally.
    void AddFunction();
    // "&Свойства...": the dialog, modally, on the approximation chosen last, shown with the
    // series it is fitted to.
    void ShowProperties();
    // "Удалить аппроксимацию": after asking (the question's window is asker), removes the
    // approximation chosen last; the list then offers the one after it, or the one before.
    // Nothing happens when none is chosen.
    void DeleteApproximation(QWidget* asker);

    // "&Свойства"
    QComboBox* cbFunctions;
    QCheckBox* cbShowCurve;
    QComboBox* cbPoints;
    TColorPanel* pColor;

    // "&Линейная комбинация функций"
    std::array<QLineEdit*, kFunctionRows> Formulas;       // eFormula1 ... eFormula10
    std::array<QLineEdit*, kFunctionRows> Coefficients;   // eCoefficient1 ... eCoefficient10
    std::array<QLineEdit*, kFunctionRows> StandardErrors; // StdErr0 ... StdErr9
    QLineEdit* eError;
    QLineEdit* EditResidualStd; // s, the residual standard deviation
    QLineEdit* EditRSquared;
    TSpinEdit* seFunctionCount;
    QCheckBox* cbAutoRecalc;
    QPushButton* bPolynomial;
    QPushButton* bCompute;
    QPushButton* ButtonCopy;
    QPushButton* ButtonCopyValues; // "Значения": x, the data, the fit and the residuals

    QPushButton* bOK;
    QPushButton* ButtonDelete;

    // What "Копировать" puts on the clipboard: a line for each formula in use with its
    // coefficient and standard error, then the error measure, s and R², tab-separated.
    QString ReportText() const;
    // What "Пос&читать" tells about a failed fit of approximation k: the function and the
    // first point where it has no value, or why the equations have no solution. Empty when the
    // fit did not fail or the approximation is bound to no series.
    QString FailureText(int k);

public slots:
    void cbFunctionsChange();
    void cbPointsChange();
    void FormulaExit(int row);
    void seFunctionCountChange();
    void cbShowCurveExit();
    void cbAutoRecalcExit();
    void pColorClick();
    void bPolynomialClick();
    void bComputeClick();
    void ButtonCopyClick();
    void ButtonCopyValuesClick();
    void bOKClick();
    void ButtonDeleteClick();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildPropertiesGroup();
    void BuildCombinationGroup();
    // The chosen approximation's index; -1 when none is chosen.
    int Selected() const;
    // Shows the chosen record in the controls; measure recomputes the error of a fitted
    // record first.
    void Load(bool measure);
    // With no approximation chosen the controls show no record's values.
    void ShowNoRecord();
    void seFunctionCountExit();
    // Takes the focused control's value as if it had been left.
    void CommitFocused();

    TAppState& state_;
    TPrompts& prompts_;
    TApproximationListModel& approximations_;
    int lastChosen_ = 0; // the row of cbFunctions chosen last
    // Of the record shown, taken when it was shown; all absent when it failed.
    TFitStatistics stats_;
};

} // namespace ornel
