#include "app/dialogs/ApproximationDialog.h"

#include "app/dialogs/ApproximationList.h"
#include "app/dialogs/FormulaFeedback.h"
#include "app/dialogs/NumberField.h"
#include "app/dialogs/ScalesDialog.h"
#include "app/state/AppState.h"
#include "approx/BasisDependence.h"
#include "formula/NumberText.h"
#include "prompts/DialogLook.h"
#include "prompts/Prompts.h"
#include "table/TextEncoding.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QSignalBlocker>
#include <QString>
#include <algorithm>
#include <optional>

namespace ornel {

namespace {

constexpr int kClientHeight = 541;
constexpr int kRowTop = 36;    // the first formula row within its group
constexpr int kRowHeight = 24; // from one formula row to the next

const char* const kPolynomial[TApproximationDialog::kFunctionRows] = {
    "1",       "x",       "x pwr 2", "x pwr 3", "x pwr 4",
    "x pwr 5", "x pwr 6", "x pwr 7", "x pwr 8", "x pwr 9"};

constexpr const char* kFailedText = "Функции неверны или не определены";
// A fit through fewer points than functions: the points do not determine the coefficients.
const QString kTooFewPoints = QStringLiteral(
    "В ряду Y%1 точек с разными X: %2, а функций: %3. Через эти точки проходит бесконечно "
    "много таких кривых, и найденные коэффициенты ничего не значат. Уменьшите число функций "
    "или добавьте точки.");
// A statistic the fit leaves undetermined, or there is no fit.
constexpr const char* kAbsentText = "—";

// The columns of numbers, coefficients and their standard errors, are as wide as the longest
// number in the dialog's face, and the dialog as wide as they need.
constexpr int kNumbersLeft = 182;
constexpr int kColumnGap = 6;
int NumberWidth() {
    return std::max(123, TNumberField::WidthFor(ClassicDialogFont()));
}
int ErrorsLeft() {
    return kNumbersLeft + NumberWidth() + kColumnGap;
}
int ClientWidth() {
    return ErrorsLeft() + NumberWidth() + 16; // the group's margin and the dialog's
}

QString Number(double value) {
    return QString::fromStdString(FormatNumber(value));
}

QString Statistic(const std::optional<double>& value) {
    return value ? Number(*value) : QString(kAbsentText);
}

// A field the user reads but does not type into, grey like the dialog's face.
QLineEdit* GreyField(const QString& objectName, const QString& text, QWidget* parent) {
    auto* edit = new TNumberField(text, parent);
    edit->setObjectName(objectName);
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    edit->setPalette(palette);
    return edit;
}

} // namespace

TApproximationDialog::TApproximationDialog(TAppState& state, TPrompts& prompts,
                                           TApproximationListModel& approximations, QWidget* parent)
    : QDialog(parent), state_(state), prompts_(prompts), approximations_(approximations) {
    SetUpFixedDialog(*this, "ApproximationDialog", "Функции аппроксимаций",
                     {ClientWidth(), kClientHeight});
    setFont(ClassicDialogFont());

    BuildPropertiesGroup();
    BuildCombinationGroup();
    // Each formula is checked as it is typed; the fit reads it as the language does.
    for (QLineEdit* formula : Formulas)
        new TFormulaFeedback(formula, CheckFormula);

    bOK = new QPushButton("&ОК", this);
    bOK->setObjectName("bOK");
    bOK->setGeometry((ClientWidth() - 80) / 2, 510, 80, 25);
    bOK->setDefault(true);
    connect(bOK, &QPushButton::clicked, this, &TApproximationDialog::bOKClick);

    ButtonDelete = new QPushButton("&Удалить аппроксимацию", this);
    ButtonDelete->setObjectName("ButtonDelete");
    ButtonDelete->setGeometry(4, 510, 150, 25);
    ButtonDelete->setAutoDefault(false);
    connect(ButtonDelete, &QPushButton::clicked, this, &TApproximationDialog::ButtonDeleteClick);
}

void TApproximationDialog::BuildPropertiesGroup() {
    auto* group = new QGroupBox("&Свойства", this);
    group->setGeometry(4, 4, ClientWidth() - 8, 80);

    cbFunctions = new QComboBox(group);
    cbFunctions->setObjectName("cbFunctions");
    cbFunctions->setGeometry(8, 20, 100, 21);
    cbFunctions->setModel(&approximations_);
    cbShowCurve = new QCheckBox("&Показывать график", group);
    cbShowCurve->setObjectName("cbShowCurve");
    cbShowCurve->setChecked(true);
    cbShowCurve->setGeometry(124, 21, 180, 19);
    cbShowCurve->installEventFilter(this);

    cbPoints = new QComboBox(group);
    cbPoints->setObjectName("cbPoints");
    cbPoints->setGeometry(124, 50, 90, 21);
    DialogLabel("&Ряд аппроксимации", cbPoints, {8, 52, 114, 17}, group);
    pColor = new TColorPanel("Цвет", clSilver, group);
    pColor->setObjectName("pColor");
    pColor->setGeometry(224, 48, 81, 25);

    connect(cbFunctions, &QComboBox::currentIndexChanged, this,
            &TApproximationDialog::cbFunctionsChange);
    connect(cbPoints, &QComboBox::currentIndexChanged, this, &TApproximationDialog::cbPointsChange);
    connect(pColor, &TColorPanel::clicked, this, &TApproximationDialog::pColorClick);

    // The list is shared with the scales dialog and follows the approximations through every
    // command, undo, redo and restore: a choice made earlier stays, and a list that lost its
    // choice chooses again (the first record when it fills from empty, the one chosen last,
    // or the last one, when it was reset), so that the fields always belong to the chosen
    // record. These run after the combo box's own handlers.
    connect(cbFunctions, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (i >= 0)
            lastChosen_ = i;
    });
    const auto chooseAgain = [this] {
        const int rows = cbFunctions->count();
        if (cbFunctions->currentIndex() < 0 && rows > 0)
            cbFunctions->setCurrentIndex(std::clamp(lastChosen_, 0, rows - 1));
    };
    connect(&approximations_, &QAbstractItemModel::rowsInserted, this, chooseAgain);
    connect(&approximations_, &QAbstractItemModel::modelReset, this, chooseAgain);
}

void TApproximationDialog::BuildCombinationGroup() {
    auto* group = new QGroupBox("&Линейная комбинация функций", this);
    group->setGeometry(4, 88, ClientWidth() - 8, 417);

    for (int i = 0; i < kFunctionRows; ++i) {
        const int y = kRowTop + i * kRowHeight;
        QLineEdit* formula = new QLineEdit(i < 4 ? kPolynomial[i] : "", group);
        formula->setObjectName(QStringLiteral("eFormula%1").arg(i + 1));
        formula->setGeometry(40, y, 136, 21);
        formula->installEventFilter(this);
        DialogLabel(QStringLiteral("f&%1=").arg(i), formula, {8, y + 2, 30, 17}, group);
        Formulas[static_cast<std::size_t>(i)] = formula;

        QLineEdit* coefficient = GreyField(QStringLiteral("eCoefficient%1").arg(i + 1), "", group);
        coefficient->setGeometry(kNumbersLeft, y, NumberWidth(), 21);
        Coefficients[static_cast<std::size_t>(i)] = coefficient;

        QLineEdit* error = GreyField(QStringLiteral("StdErr%1").arg(i), kAbsentText, group);
        error->setGeometry(ErrorsLeft(), y, NumberWidth(), 21);
        StandardErrors[static_cast<std::size_t>(i)] = error;
    }
    DialogLabel("f ( X ) =", nullptr, {40, 16, 136, 17}, group);
    DialogLabel("&Коэффициенты", Coefficients[0], {kNumbersLeft, 16, NumberWidth(), 17}, group);
    DialogLabel("Ст. ошибки", StandardErrors[0], {ErrorsLeft(), 16, NumberWidth(), 17}, group);

    const int below = kRowTop + kFunctionRows * kRowHeight; // under the last row
    eError = GreyField("eError", "0", group);
    eError->setGeometry(8, below + 24, 297, 21);
    DialogLabel("&Среднеквадратичная ошибка", eError, {8, below + 4, 297, 17}, group);

    // The scatter left by the fit and the share of y it explains, under the measure.
    EditResidualStd = GreyField("EditResidualStd", kAbsentText, group);
    // Left of the coefficients' column, so that the label of R² fits between the two.
    EditResidualStd->setGeometry(160, below + 52, NumberWidth(), 21);
    DialogLabel("Ст. отклонение остатков", EditResidualStd, {8, below + 54, 150, 17}, group);
    EditRSquared = GreyField("EditRSquared", kAbsentText, group);
    EditRSquared->setGeometry(ErrorsLeft(), below + 52, NumberWidth(), 21);
    DialogLabel("R²", EditRSquared, {ErrorsLeft() - 22, below + 54, 20, 17}, group);

    const int controls = below + 28; // the count and the buttons, under the statistics
    seFunctionCount = new TSpinEdit(1, kFunctionRows, group);
    seFunctionCount->setObjectName("seFunctionCount");
    seFunctionCount->setGeometry(100, controls + 54, 50, 21);
    seFunctionCount->installEventFilter(this);
    DialogLabel("&Использовать", seFunctionCount, {8, controls + 56, 90, 17}, group);
    DialogLabel("функций", nullptr, {156, controls + 56, 60, 17}, group);
    cbAutoRecalc = new QCheckBox("&Автопересчет", group);
    cbAutoRecalc->setObjectName("cbAutoRecalc");
    cbAutoRecalc->setGeometry(210, controls + 55, 110, 19);
    cbAutoRecalc->installEventFilter(this);

    bPolynomial = new QPushButton("&Многочлен", group);
    bPolynomial->setObjectName("bPolynomial");
    bPolynomial->setGeometry(8, controls + 84, 100, 25);
    bCompute = new QPushButton("Пос&читать", group);
    bCompute->setObjectName("bCompute");
    bCompute->setGeometry(205, controls + 84, 100, 25);
    ButtonCopy = new QPushButton("Копировать", group);
    ButtonCopy->setObjectName("ButtonCopy");
    ButtonCopy->setGeometry(ErrorsLeft() + NumberWidth() - 100, controls + 84, 100, 25);

    connect(seFunctionCount, &QSpinBox::valueChanged, this,
            &TApproximationDialog::seFunctionCountChange);
    connect(bPolynomial, &QPushButton::clicked, this, &TApproximationDialog::bPolynomialClick);
    connect(bCompute, &QPushButton::clicked, this, &TApproximationDialog::bComputeClick);
    connect(ButtonCopy, &QPushButton::clicked, this, &TApproximationDialog::ButtonCopyClick);
    // Between "&Многочлен" and "Пос&читать", the one room left in the row.
    ButtonCopyValues = new QPushButton("Значения", group);
    ButtonCopyValues->setObjectName("ButtonCopyValues");
    ButtonCopyValues->setToolTip("Копировать x, значения ряда, аппроксимации и остатки");
    ButtonCopyValues->setGeometry(111, controls + 84, 90, 25);
    connect(ButtonCopyValues, &QPushButton::clicked, this,
            &TApproximationDialog::ButtonCopyValuesClick);
}

void TApproximationDialog::AddFunction() {
    const int k = state_.NewApproximation();
    // The main window keeps the list in step; this makes sure of it even without one.
    approximations_.Refresh();
    if (cbFunctions->currentIndex() != k)
        cbFunctions->setCurrentIndex(k);
    else
        cbFunctionsChange();
    exec();
}

void TApproximationDialog::ShowProperties() {
    // Showing loads the chosen record.
    exec();
}

void TApproximationDialog::DeleteApproximation(QWidget* asker) {
    const int k = Selected();
    if (k < 0)
        return;
    if (prompts_.AskYesNoCancel(asker, QStringLiteral("Удалить аппроксимацию F%1?").arg(k)) !=
        TAnswer::Yes)
        return;
    state_.DeleteApproximation(k);
    // The main window keeps the list in step; this makes sure of it even without one.
    approximations_.Removed(k);
    // The list has moved its choice on and that record is shown; an empty list shows none.
    if (Selected() < 0)
        ShowNoRecord();
    state_.RedrawPlot();
}

void TApproximationDialog::ButtonDeleteClick() {
    DeleteApproximation(this);
}

void TApproximationDialog::ShowNoRecord() {
    stats_ = TFitStatistics{};
    for (std::size_t i = 0; i < Formulas.size(); ++i) {
        Formulas[i]->clear();
        Coefficients[i]->clear();
        StandardErrors[i]->setText(kAbsentText);
    }
    eError->clear();
    EditResidualStd->setText(kAbsentText);
    EditRSquared->setText(kAbsentText);
    const QSignalBlocker blocker(cbPoints);
    cbPoints->setCurrentIndex(-1);
}

void TApproximationDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous())
        return; // coming back from minimised: nothing was hidden
    // FormShow: the series as the main window has them, the chosen record on its own series.
    // Opening, looking and closing change nothing and leave nothing to undo: the record is
    // bound elsewhere only when the user picks another series.
    {
        const QSignalBlocker blocker(cbPoints);
        cbPoints->clear();
        for (std::size_t s = 1; s <= state_.SeriesDisplay.size(); ++s)
            cbPoints->addItem(QString::fromStdString(
                NamedLabel("Y" + std::to_string(s), &state_.Figure, static_cast<int>(s))));
        cbPoints->setCurrentIndex(-1);
    }
    if (Selected() < 0)
        ShowNoRecord();
    cbFunctionsChange();
}

void TApproximationDialog::hideEvent(QHideEvent* event) {
    if (!event->spontaneous()) {
        // FormClose: the series may change before the next showing.
        const QSignalBlocker blocker(cbPoints);
        cbPoints->clear();
    }
    QDialog::hideEvent(event);
}

void TApproximationDialog::keyPressEvent(QKeyEvent* event) {
    // There is no cancel.
    if (!IgnoreEscape(*event))
        QDialog::keyPressEvent(event);
}

bool TApproximationDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut) {
        const auto row = std::find(Formulas.begin(), Formulas.end(), watched);
        if (row != Formulas.end())
            FormulaExit(static_cast<int>(row - Formulas.begin()));
        else if (watched == cbShowCurve)
            cbShowCurveExit();
        else if (watched == cbAutoRecalc)
            cbAutoRecalcExit();
        else if (watched == seFunctionCount)
            seFunctionCountExit();
    }
    return QDialog::eventFilter(watched, event);
}

int TApproximationDialog::Selected() const {
    const int i = cbFunctions->currentIndex();
    if (i < 0 || static_cast<std::size_t>(i) >= state_.Approximations.size())
        return -1;
    return i;
}

void TApproximationDialog::cbFunctionsChange() {
    Load(true);
}

void TApproximationDialog::Load(bool measure) {
    const int k = Selected();
    if (k < 0)
        return;
    // The statistics over the table as it is now; a compute has just taken them.
    if (measure)
        state_.MeasureApproximation(k, stats_);
    const TFunctionRecord& r = state_.Approximations[static_cast<std::size_t>(k)];
    cbShowCurve->setChecked(r.ShowCurve);
    {
        // Showing the series the record has is not binding it again.
        const QSignalBlocker blocker(cbPoints);
        cbPoints->setCurrentIndex(r.Series >= 0 && r.Series < cbPoints->count() ? r.Series : -1);
    }
    pColor->SetColor(r.Color);
    for (std::size_t i = 0; i < Formulas.size(); ++i) {
        Formulas[i]->setText(QString::fromStdString(Cp1251ToUtf8(r.Texts[i])));
        Coefficients[i]->setText(Number(r.Coef[i]));
        StandardErrors[i]->setText(Statistic(stats_.StandardErrors[i]));
    }
    eError->setText(r.Failed ? QString(kFailedText) : Number(r.ErrorMeasure));
    EditResidualStd->setText(Statistic(stats_.ResidualStd));
    EditRSquared->setText(Statistic(stats_.RSquared));
    // A number longer than its field shows from its first digit, not its last.
    for (QLineEdit* shown : Coefficients)
        shown->setCursorPosition(0);
    for (QLineEdit* shown : StandardErrors)
        shown->setCursorPosition(0);
    for (QLineEdit* shown : {eError, EditResidualStd, EditRSquared})
        shown->setCursorPosition(0);
    seFunctionCount->setValue(r.FuncCount);
    cbAutoRecalc->setChecked(r.AutoRecalc);
}

void TApproximationDialog::cbPointsChange() {
    const int k = Selected();
    const int i = cbPoints->currentIndex();
    if (k < 0 || i < 0)
        return;
    state_.BindApproximation(k, i + 1);
}

void TApproximationDialog::FormulaExit(int row) {
    const int k = Selected();
    if (k < 0 || row < 0 || row >= kFunctionRows)
        return;
    state_.SetFormula(k, row,
                      Utf8ToCp1251(Formulas[static_cast<std::size_t>(row)]->text().toStdString()));
}

void TApproximationDialog::seFunctionCountChange() {
    const int k = Selected();
    if (k >= 0)
        state_.SetFunctionCount(k, seFunctionCount->value());
}

void TApproximationDialog::seFunctionCountExit() {
    const int k = Selected();
    if (k < 0)
        return;
    state_.SetFunctionCount(k, seFunctionCount->Settle());
}

void TApproximationDialog::cbShowCurveExit() {
    const int k = Selected();
    if (k >= 0)
        state_.SetShowCurve(k, cbShowCurve->isChecked());
}

void TApproximationDialog::cbAutoRecalcExit() {
    const int k = Selected();
    if (k >= 0)
        state_.SetAutoRecalc(k, cbAutoRecalc->isChecked());
}

void TApproximationDialog::pColorClick() {
    if (Selected() < 0)
        return;
    if (!pColor->Choose(prompts_))
        return;
    // The chooser is modal; look the record up again afterwards.
    const int k = Selected();
    if (k >= 0)
        state_.SetCurveColor(k, pColor->Color());
}

void TApproximationDialog::CommitFocused() {
    // A button pressed by its key leaves the focus where it was; what was typed there counts
    // as left, as it would be had the button been clicked.
    QWidget* focused = focusWidget();
    if (!focused)
        return;
    const auto row = std::find(Formulas.begin(), Formulas.end(), focused);
    if (row != Formulas.end())
        FormulaExit(static_cast<int>(row - Formulas.begin()));
    else if (focused == cbShowCurve)
        cbShowCurveExit();
    else if (focused == cbAutoRecalc)
        cbAutoRecalcExit();
    else if (focused == seFunctionCount)
        seFunctionCountExit();
}

void TApproximationDialog::bPolynomialClick() {
    const int k = Selected();
    if (k < 0)
        return;
    CommitFocused();
    state_.SetPolynomial(k);
    for (int i = 0; i < kFunctionRows; ++i)
        Formulas[static_cast<std::size_t>(i)]->setText(kPolynomial[i]);
}

void TApproximationDialog::bComputeClick() {
    const int k = Selected();
    if (k < 0)
        return;
    CommitFocused();
    // The state fits, measures and redraws; the dialog shows what came out.
    state_.ComputeApproximation(k, stats_);
    Load(false);
    // The fit stands as it came out; the user is told what it is worth, or why it failed.
    const TFunctionRecord& r = state_.Approximations[static_cast<std::size_t>(k)];
    if (!r.Failed && r.Series >= 0) {
        const int distinct = DistinctAbscissae(r, state_.Table());
        if (distinct < r.FuncCount)
            prompts_.Message(this, kTooFewPoints.arg(r.Series + 1).arg(distinct).arg(r.FuncCount));
    }
    const QString failure = FailureText(k);
    if (!failure.isEmpty())
        prompts_.Message(this, failure);
}

QString TApproximationDialog::FailureText(int k) {
    if (k < 0 || static_cast<std::size_t>(k) >= state_.Approximations.size())
        return {};
    TFunctionRecord& r = state_.Approximations[static_cast<std::size_t>(k)];
    if (!r.Failed || r.Series < 0)
        return {};
    const QString head = QStringLiteral("%1.\n").arg(kFailedText);
    if (const std::optional<TBasisFailure> failure = FindBasisFailure(r, state_.Table()))
        return head + QString::fromStdString(failure->Message);
    if (const std::optional<TBasisDependence> dependence = FindBasisDependence(r, state_.Table()))
        return head + QString::fromStdString(dependence->Message);
    return QString(kFailedText);
}

QString TApproximationDialog::ReportText() const {
    const int k = Selected();
    if (k < 0)
        return {};
    const TFunctionRecord& r = state_.Approximations[static_cast<std::size_t>(k)];
    const int count = std::clamp(r.FuncCount, 1, kFunctionRows);
    // Tab-separated, so that it also pastes into a spreadsheet as a table.
    QString text = "Функция\tКоэффициент\tСт. ошибка\n";
    for (int i = 0; i < count; ++i) {
        const auto row = static_cast<std::size_t>(i);
        text += QString::fromStdString(Cp1251ToUtf8(r.Texts[row])) + '\t' + Number(r.Coef[row]) +
                '\t' + Statistic(stats_.StandardErrors[row]) + '\n';
    }
    text += QStringLiteral("Среднеквадратичная ошибка\t") +
            (r.Failed ? QString(kFailedText) : Number(r.ErrorMeasure)) + '\n';
    text += QStringLiteral("Ст. отклонение остатков\t") + Statistic(stats_.ResidualStd) + '\n';
    text += QStringLiteral("R²\t") + Statistic(stats_.RSquared) + '\n';
    return text;
}

void TApproximationDialog::ButtonCopyClick() {
    if (Selected() < 0)
        return;
    CommitFocused();
    QGuiApplication::clipboard()->setText(ReportText());
}

void TApproximationDialog::ButtonCopyValuesClick() {
    const int k = Selected();
    if (k < 0)
        return;
    CommitFocused();
    QGuiApplication::clipboard()->setText(QString::fromStdString(state_.ResultsText({k})));
}

void TApproximationDialog::bOKClick() {
    CommitFocused();
    accept();
    state_.RedrawPlot();
}

} // namespace ornel
