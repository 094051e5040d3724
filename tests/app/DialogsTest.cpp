// The approximation functions dialog and the fill-X dialog, driven through their controls;
// the modal showings are played by a user who acts once the dialog is up.

#include "app/dialogs/ApproximationDialog.h"
#include "app/dialogs/FillXDialog.h"

#include "app/dialogs/ApproximationList.h"
#include "app/dialogs/ScalesDialog.h"
#include "app/state/AppState.h"
#include "formula/NumberText.h"
#include "tests/support/Captions.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/TestApplication.h"

#include "tests/support/StateRecorder.h"
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ornel::test {
namespace {

// The error-measure field shows this text whenever a fit fails.
const QString kFailedText = "Функции неверны или не определены";
// Shown in a statistics field that has no value, for example when nothing is fitted; it does not
// parse as a number.
const QString kAbsent = "—";

// Sends a focus-out straight to the widget. The dialog's controls take their values when left, so
// this commits an edit without really moving focus.
void LoseFocus(QWidget* w) {
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(w, &out);
}

// Ctrl+A then Backspace clears what is there, and then the text arrives key by key, as a user
// would type it.
void TypeInto(QWidget* w, const QString& text) {
    QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(w, Qt::Key_Backspace);
    QTest::keyClicks(w, text);
}

// Empty when the field shows no number, such as the absent mark or the failure text.
std::optional<double> Value(const QLineEdit* edit) {
    return ParseNumber(edit->text().toStdString());
}

// Plays the user of a modal dialog: once the dialog is up and its event loop runs, looks at
// it, acts, and closes it. Nothing happens after the test is over.
template <typename Form> class TDialogUser : public QObject {
public:
    // The filter lives exactly as long as this object, so the watching ends with its scope.
    explicit TDialogUser(Form& form) : form_(form) { form_.installEventFilter(this); }
    ~TDialogUser() override { form_.removeEventFilter(this); }

    // Counts Show events, that is, how many times the dialog was opened.
    int shown = 0;
    // Set each time the callback runs, so it holds the most recent showing's answer.
    bool modal = false;
    std::function<void(Form&)> act = [](Form&) {};
    std::function<void(Form&)> close = [](Form& f) { f.close(); }; // the title-bar button

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            ++shown;
            // The zero-delay timer fires once the event loop turns, which for a modal showing is
            // the dialog's own loop, so act sees the dialog up. Because the timer is tied to this
            // object, it does not fire after the object is destroyed.
            QTimer::singleShot(0, this, [this] {
                modal = QApplication::activeModalWidget() == &form_;
                act(form_);
                // If act already closed the dialog, for example through OK, close is not called a
                // second time.
                if (form_.isVisible())
                    close(form_);
            });
        }
        // Returning false lets the Show event still reach the dialog.
        return false;
    }

private:
    // The dialog must outlive this object, which removes its filter from it on destruction.
    Form& form_;
};

class DialogsTest : public ::testing::Test {
protected:
    // The application is made once for the whole suite.
    static void SetUpTestSuite() { ornel::test::TestApplication(); }

    void SetUp() override {
        SetDecimalSeparator('.');
        state.PlotSettings = DefaultPlotSettings();
        // As the main window keeps every list of approximations in step.
        recorder.onApproximationsChanged = [this] { approximations.Refresh(); };
        state.SetListener(&recorder);
        state.FinishStartup(); // X = -11, -10, ..., -2
        redraws = 0;
    }
    // The recorder is destroyed before the state, so the state must stop pointing at it first.
    void TearDown() override { state.SetListener(nullptr); }

    // Series 1 .. count, series s holding y = s·x at the given points.
    void Series(int count, std::initializer_list<int> points) {
        while (state.Table().SeriesCount < count)
            state.AddSeries();
        // For example, series 2 at point 3, where X = -9, gets y = -18.
        for (int s = 1; s <= count; ++s)
            for (int p : points)
                state.Table().AddValue(p, s, s * state.Table().GetX(p));
    }

    // An approximation on the current series, chosen in the dialog, the dialog shown.
    void ShowOnNew() {
        // Choosing the new record in the combo box relies on the list having been refreshed
        // through the recorder when the record was added.
        state.NewApproximation();
        // The new record is the last, so its index is the size minus one; choosing it loads it
        // into the controls.
        form.cbFunctions->setCurrentIndex(static_cast<int>(state.Approximations.size()) - 1);
        form.show();
        QApplication::processEvents();
    }

    TFunctionRecord& Record(int k) { return state.Approximations[static_cast<std::size_t>(k)]; }

    QLineEdit* Formula(int i) { return form.Formulas[static_cast<std::size_t>(i)]; }
    QLineEdit* Coefficient(int i) { return form.Coefficients[static_cast<std::size_t>(i)]; }
    QLineEdit* StdErr(int i) { return form.StandardErrors[static_cast<std::size_t>(i)]; }

    // The dialog is declared after the state, the prompts and the list it is built from, so they
    // already exist when it is made.
    TAppState state;
    TScriptedPrompts prompts;
    TApproximationListModel approximations{state.Approximations};
    TApproximationDialog form{state, prompts, approximations};
    test::TStateRecorder recorder;
    int& redraws = recorder.redraws;
};

TEST_F(DialogsTest, EveryCaptionIsShownWhole) {
    Series(2, {1, 2, 3, 4});
    ShowOnNew();
    // Computing first puts numbers into the fields whose captions are checked.
    form.bCompute->click(); // coefficients and the error measure shown
    QApplication::processEvents();
    KeepPicture(form, "approximation");
    // An empty joined list means no caption was clipped.
    EXPECT_EQ(ClippedCaptions(&form).join("; ").toStdString(), "");
    TFillXDialog fill{state};
    fill.show();
    QApplication::processEvents();
    KeepPicture(fill, "fill-x");
    EXPECT_EQ(ClippedCaptions(&fill).join("; ").toStdString(), "");
}

TEST_F(DialogsTest, ApproximationDialogHasItsControlsByName) {
    EXPECT_EQ(form.windowTitle(), "Функции аппроксимаций");
    EXPECT_EQ(form.height(), 541);
    EXPECT_GE(form.width(), 437); // as wide as the columns of numbers need
    // Equal minimum and maximum sizes make the dialog fixed in size.
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    EXPECT_TRUE(form.bOK->isDefault());
    EXPECT_EQ(form.bPolynomial->text(), "&Многочлен");
    EXPECT_EQ(form.bCompute->text(), "Пос&читать");
    EXPECT_EQ(form.bOK->text(), "&ОК");
    EXPECT_EQ(form.eError->text(), "0");
    // The dialog starts with a cubic polynomial before any record is loaded.
    const QStringList initial{"1", "x", "x pwr 2", "x pwr 3", "", "", "", "", "", ""};
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(form.findChild<QLineEdit*>(QStringLiteral("eFormula%1").arg(i + 1)), Formula(i));
        EXPECT_EQ(form.findChild<QLineEdit*>(QStringLiteral("eCoefficient%1").arg(i + 1)),
                  Coefficient(i));
        EXPECT_EQ(Formula(i)->text(), initial[i]) << i;
        EXPECT_FALSE(Formula(i)->isReadOnly()) << i;
        EXPECT_TRUE(Coefficient(i)->isReadOnly()) << i;
        // The standard-error fields are numbered from 0, while the formula and coefficient fields
        // are numbered from 1.
        EXPECT_EQ(form.findChild<QLineEdit*>(QStringLiteral("StdErr%1").arg(i)), StdErr(i));
        EXPECT_TRUE(StdErr(i)->isReadOnly()) << i;
        EXPECT_EQ(StdErr(i)->text(), kAbsent) << i;
    }
    EXPECT_TRUE(form.eError->isReadOnly());
    for (QLineEdit* statistic : {form.EditResidualStd, form.EditRSquared}) {
        EXPECT_TRUE(statistic->isReadOnly());
        EXPECT_EQ(statistic->text(), kAbsent);
    }
    EXPECT_EQ(form.ButtonCopy->text(), "Копировать");
    for (const char* name : {"cbFunctions", "cbShowCurve", "cbPoints", "pColor", "eError",
                             "EditResidualStd", "EditRSquared", "seFunctionCount", "cbAutoRecalc",
                             "bPolynomial", "bCompute", "ButtonCopy", "bOK"})
        EXPECT_NE(form.findChild<QWidget*>(name), nullptr) << name;
    // Every control lies within the client area, and within its group; the new fields cover
    // no other control there.
    for (const QWidget* w : form.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        EXPECT_TRUE(form.rect().contains(w->geometry())) << w->objectName().toStdString();
    EXPECT_EQ(form.ButtonDelete->text(), "&Удалить аппроксимацию");
    EXPECT_FALSE(form.ButtonDelete->geometry().intersects(form.bOK->geometry()));
    std::vector<const QWidget*> added{form.EditResidualStd, form.EditRSquared, form.ButtonCopy};
    for (int i = 0; i < 10; ++i)
        added.push_back(StdErr(i));
    // Each added field lies within its group and overlaps none of the group's other direct
    // children.
    for (const QWidget* a : added) {
        const QWidget* group = a->parentWidget();
        EXPECT_TRUE(group->rect().contains(a->geometry())) << a->objectName().toStdString();
        for (const QWidget* w : group->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (w != a) {
                EXPECT_FALSE(a->geometry().intersects(w->geometry()))
                    << a->objectName().toStdString() << " and " << w->objectName().toStdString();
            }
        }
    }
}

TEST_F(DialogsTest, AddFunctionOpensANewApproximationOnTheCurrentSeries) {
    Series(3, {1, 2, 3});
    // Series are numbered from 1 here, but the record's Series is counted from 0, so Y2 becomes
    // Series 1.
    state.CurrentSeries = 2;
    TDialogUser<TApproximationDialog> user(form);
    QStringList formulas, coefficients;
    user.act = [&](TApproximationDialog& f) {
        // The list names records by their index, so the first one is F0.
        EXPECT_EQ(f.cbFunctions->currentText(), "F0");
        // While the dialog is shown, the series list holds all three series.
        EXPECT_EQ(f.cbPoints->count(), 3);
        EXPECT_EQ(f.cbPoints->currentText(), "Y2");
        EXPECT_TRUE(f.cbShowCurve->isChecked());
        EXPECT_FALSE(f.cbAutoRecalc->isChecked());
        EXPECT_EQ(f.pColor->Color(), 0x00C0C0C0u);
        EXPECT_EQ(f.seFunctionCount->value(), 1);
        EXPECT_EQ(f.eError->text(), kFailedText);
        for (int i = 0; i < 10; ++i) {
            formulas << Formula(i)->text();
            coefficients << Coefficient(i)->text();
        }
    };
    // Runs the dialog modally; the scripted user checks the controls and closes it from inside.
    form.AddFunction();

    EXPECT_EQ(user.shown, 1);
    EXPECT_TRUE(user.modal);
    // A new record has no formulas and zero coefficients, whatever the dialog showed before it.
    EXPECT_EQ(formulas, QStringList(10, ""));
    EXPECT_EQ(coefficients, QStringList(10, "0"));
    ASSERT_EQ(state.Approximations.size(), 1u);
    EXPECT_EQ(Record(0).Series, 1);
    EXPECT_EQ(state.SeriesDisplay[1].Approximation, 0);
    EXPECT_TRUE(Record(0).Failed);
    // The title-bar button closes without a redraw; the series list goes with the showing.
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(redraws, 0);
    EXPECT_EQ(form.cbPoints->count(), 0);

    // The next one is F1, chosen in the list.
    user.act = [](TApproximationDialog&) {};
    // This time the user only closes the dialog.
    form.AddFunction();
    EXPECT_EQ(user.shown, 2);
    ASSERT_EQ(form.cbFunctions->count(), 2);
    EXPECT_EQ(form.cbFunctions->itemText(1), "F1");
    EXPECT_EQ(form.cbFunctions->currentIndex(), 1);
}

TEST_F(DialogsTest, PolynomialFitFindsTheCoefficientsAndOkRedraws) {
    // y = 1 + 2x + 3x² at four of the points; the others are undefined.
    for (int p : {1, 3, 4, 8}) {
        // Points 1, 3, 4 and 8 lie at X = -11, -9, -8 and -4.
        const double x = state.Table().GetX(p);
        state.Table().AddValue(p, 1, 1 + 2 * x + 3 * x * x);
    }
    TDialogUser<TApproximationDialog> user(form);
    int redrawsBeforeOk = -1;
    user.act = [&](TApproximationDialog& f) {
        // Fills all ten formula fields with successive powers.
        f.bPolynomial->click();
        // With the count at 3, only 1, x and x pwr 2 take part in the fit.
        TypeInto(f.seFunctionCount, "3");
        f.bCompute->click();
        redrawsBeforeOk = redraws;
    };
    user.close = [](TApproximationDialog& f) { f.bOK->click(); };
    form.AddFunction();

    const QStringList polynomial{"1",       "x",       "x pwr 2", "x pwr 3", "x pwr 4",
                                 "x pwr 5", "x pwr 6", "x pwr 7", "x pwr 8", "x pwr 9"};
    const double expected[3] = {1, 2, 3};
    const TFunctionRecord& r = Record(0);
    EXPECT_FALSE(r.Failed);
    EXPECT_EQ(r.FuncCount, 3);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(Formula(i)->text(), polynomial[i]) << i;
        EXPECT_EQ(r.Texts[i], polynomial[i].toStdString()) << i;
        EXPECT_GT(r.Funcs[i].Count, 0) << i;
        // Every coefficient field shows a number; those beyond the count show 0.
        ASSERT_TRUE(Value(Coefficient(i))) << i;
        if (i < 3) {
            EXPECT_NEAR(*Value(Coefficient(i)), expected[i], 1e-6) << i;
            EXPECT_NEAR(r.Coef[i], expected[i], 1e-6) << i;
        } else {
            EXPECT_EQ(Coefficient(i)->text(), "0") << i;
        }
    }
    ASSERT_TRUE(Value(form.eError));
    // The data lie exactly on the curve, so the error measure is about zero.
    EXPECT_NEAR(*Value(form.eError), 0.0, 1e-6);
    EXPECT_EQ(form.eError->text().toStdString(), FormatNumber(r.ErrorMeasure));
    EXPECT_EQ(redrawsBeforeOk, 1); // "Пос&читать" redraws
    EXPECT_EQ(redraws, 2);         // and so does "&ОК", after closing
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(prompts.waitCount, 0); // a small fit is quick
}

// Series 1 is y = x at points 1 to 6, where X runs from -11 to -6.
TEST_F(DialogsTest, FitOutcomeFollowsTheFormulasInUse) {
    Series(1, {1, 2, 3, 4, 5, 6});
    ShowOnNew();
    const struct {
        QStringList formulas; // f0, f1, ...; the rest empty
        int count;
        bool failed;
    } cases[] = {
        {{"1", "x"}, 2, false},
        {{"1", "x", "x pwr 2", "x pwr 3"}, 4, false}, // empty f4 .. f9 are not used
        {{"1", "x", "x pwr 2", "x pwr 3"}, 10, true}, // now they are, and do not evaluate
        {{"1", "x +"}, 2, true},                      // does not compile
        {{"x", "x"}, 2, true},                        // singular
        {{"ln x"}, 1, true},                          // X are negative
    };
    for (const auto& c : cases) {
        for (int i = 0; i < 10; ++i) {
            // Each field is set and then left, so the record takes the text.
            Formula(i)->setText(i < c.formulas.size() ? c.formulas[i] : "");
            LoseFocus(Formula(i));
        }
        form.seFunctionCount->setValue(c.count);
        form.bCompute->click();
        const std::string label = c.formulas.join(", ").toStdString();
        EXPECT_EQ(Record(0).Failed, c.failed) << label;
        EXPECT_EQ(form.eError->text() == kFailedText, c.failed) << label;
        if (c.failed) {
            for (int i = 0; i < 10; ++i) {
                EXPECT_EQ(Coefficient(i)->text(), "0") << label << " " << i;
                EXPECT_EQ(Record(0).Coef[i], 0.0) << label << " " << i;
                EXPECT_EQ(StdErr(i)->text(), kAbsent) << label << " " << i;
            }
            EXPECT_EQ(form.EditResidualStd->text(), kAbsent) << label;
            EXPECT_EQ(form.EditRSquared->text(), kAbsent) << label;
        } else {
            // Six points on a line, more than the functions: every statistic is there.
            for (int i = 0; i < 10; ++i)
                EXPECT_EQ(Value(StdErr(i)).has_value(), i < c.count) << label << " " << i;
            EXPECT_TRUE(Value(form.EditResidualStd)) << label;
            EXPECT_TRUE(Value(form.EditRSquared)) << label;
        }
    }
    // y = x: the line through the points.
    Formula(0)->setText("1");
    Formula(1)->setText("x");
    for (int i = 0; i < 2; ++i)
        LoseFocus(Formula(i));
    form.seFunctionCount->setValue(2);
    form.bCompute->click();
    ASSERT_FALSE(Record(0).Failed);
    EXPECT_NEAR(*Value(Coefficient(1)), 1.0, 1e-9);
}

// The points (0, 1), (1, 3), (2, 2), (3, 5), (4, 4) and the line y = 1.4 + 0.8x, worked out by
// hand: residuals -0.4, 0.8, -1, 1.2, -0.6, RSS 3.6, s² = 3.6/3 = 1.2; (XᵀX)⁻¹ of
// [[5, 10], [10, 30]] has the diagonal 0.6, 0.1; Σ(y - 3)² = 10, R² = 0.64.
TEST_F(DialogsTest, StatisticsBesideTheCoefficientsAndCopiedAsText) {
    const double ys[] = {1, 3, 2, 5, 4};
    for (int p = 1; p <= 5; ++p) {
        // X = p - 1, so the points lie at X = 0 to 4.
        state.Table().SetX(p, p - 1);
        state.Table().AddValue(p, 1, ys[p - 1]);
    }
    ShowOnNew();
    Formula(0)->setText("1");
    Formula(1)->setText("x");
    for (int i = 0; i < 2; ++i)
        LoseFocus(Formula(i));
    form.seFunctionCount->setValue(2);
    form.bCompute->click();
    ASSERT_FALSE(Record(0).Failed);

    // Each standard error is the square root of s² times the diagonal entry: sqrt(1.2 × 0.6) and
    // sqrt(1.2 × 0.1).
    const double expected[] = {std::sqrt(0.72), std::sqrt(0.12)};
    for (int i = 0; i < 10; ++i) {
        if (i < 2) {
            ASSERT_TRUE(Value(StdErr(i))) << i;
            EXPECT_NEAR(*Value(StdErr(i)), expected[i], 1e-13) << i;
        } else {
            EXPECT_EQ(StdErr(i)->text(), kAbsent) << i;
        }
    }
    ASSERT_TRUE(Value(form.EditResidualStd));
    EXPECT_NEAR(*Value(form.EditResidualStd), std::sqrt(1.2), 1e-13);
    ASSERT_TRUE(Value(form.EditRSquared));
    EXPECT_NEAR(*Value(form.EditRSquared), 0.64, 1e-13);
    EXPECT_NEAR(*Value(Coefficient(0)), 1.4, 1e-13);
    EXPECT_NEAR(*Value(Coefficient(1)), 0.8, 1e-13);

    // The copy holds what the fields show.
    QApplication::clipboard()->setText("before");
    form.ButtonCopy->click();
    const QString copied = QApplication::clipboard()->text();
    // A header line, one line for each function in use with its coefficient and standard error,
    // then the error measure, the residual scatter and R².
    EXPECT_EQ(copied, "Функция\tКоэффициент\tСт. ошибка\n"
                      "1\t" +
                          Coefficient(0)->text() + "\t" + StdErr(0)->text() + "\n" + "x\t" +
                          Coefficient(1)->text() + "\t" + StdErr(1)->text() + "\n" +
                          "Среднеквадратичная ошибка\t" + form.eError->text() + "\n" +
                          "Ст. отклонение остатков\t" + form.EditResidualStd->text() + "\n" +
                          "R²\t" + form.EditRSquared->text() + "\n");
    // With the comma as separator the numbers follow it, as the fields do.
    SetDecimalSeparator(',');
    // The fields are recomputed so that they show ',' before copying.
    form.bCompute->click();
    form.ButtonCopy->click();
    EXPECT_TRUE(QApplication::clipboard()->text().contains("R²\t0,64")) << copied.toStdString();
    // Restores the separator that SetUp chose.
    SetDecimalSeparator('.');

    // Through two points (n = p) nothing is left to estimate the scatter; a failed fit has no
    // statistics at all.
    state.Table().SetPointCount(2);
    form.bCompute->click();
    ASSERT_FALSE(Record(0).Failed);
    EXPECT_EQ(StdErr(0)->text(), kAbsent);
    EXPECT_EQ(StdErr(1)->text(), kAbsent);
    EXPECT_EQ(form.EditResidualStd->text(), kAbsent);
    ASSERT_TRUE(Value(form.EditRSquared));
    EXPECT_NEAR(*Value(form.EditRSquared), 1.0, 1e-13);

    Formula(1)->setText("ln x"); // undefined at x = 0
    LoseFocus(Formula(1));
    form.bCompute->click();
    ASSERT_TRUE(Record(0).Failed);
    form.ButtonCopy->click();
    // A failed copy shows zero coefficients, absent marks for the statistics, and the failure text
    // for the error measure.
    EXPECT_EQ(QApplication::clipboard()->text(), "Функция\tКоэффициент\tСт. ошибка\n"
                                                 "1\t0\t—\n"
                                                 "ln x\t0\t—\n"
                                                 "Среднеквадратичная ошибка\t" +
                                                     kFailedText +
                                                     "\n"
                                                     "Ст. отклонение остатков\t—\n"
                                                     "R²\t—\n");
}

TEST_F(DialogsTest, CopyWithoutAChosenApproximationLeavesTheClipboard) {
    form.show();
    QApplication::processEvents();
    QApplication::clipboard()->setText("before");
    // With no record chosen, the copy leaves the clipboard as it was.
    form.ButtonCopy->click();
    EXPECT_EQ(QApplication::clipboard()->text(), "before");
}

TEST_F(DialogsTest, CountIsKeptWithinOneToTen) {
    ShowOnNew();
    const struct {
        const char* typed;
        int count;
    } cases[] = {{"15", 10}, {"4", 4}, {"", 1}, {"7", 7}, {"0", 1}, {"-2", 1}, {"10", 10}};
    for (const auto& c : cases) {
        TypeInto(form.seFunctionCount, c.typed);
        LoseFocus(form.seFunctionCount);
        EXPECT_EQ(Record(0).FuncCount, c.count) << c.typed;
        EXPECT_EQ(form.seFunctionCount->text(), QString::number(c.count)) << c.typed;
    }
    // Typing is taken at once, the arrows stay within the range.
    TypeInto(form.seFunctionCount, "3");
    // A count typed while the field has focus is taken without leaving it.
    EXPECT_EQ(Record(0).FuncCount, 3);
    // Steps past either end stop at the limit of 10 or 1.
    form.seFunctionCount->stepBy(20);
    EXPECT_EQ(Record(0).FuncCount, 10);
    form.seFunctionCount->stepBy(-20);
    EXPECT_EQ(Record(0).FuncCount, 1);
}

TEST_F(DialogsTest, ControlsWriteTheChosenRecordAndChoosingLoadsAnother) {
    Series(2, {1, 2});
    ShowOnNew(); // F0 on Y1
    ShowOnNew(); // F1 on Y1; F0 loses the series
    // Choosing F0 loads it into the controls.
    form.cbFunctions->setCurrentIndex(0);

    // Check boxes are taken when left.
    form.cbShowCurve->setChecked(false);
    form.cbAutoRecalc->setChecked(true);
    // Toggling alone does not write the record; the values arrive only on focus-out below.
    EXPECT_TRUE(Record(0).ShowCurve);
    EXPECT_FALSE(Record(0).AutoRecalc);
    LoseFocus(form.cbShowCurve);
    LoseFocus(form.cbAutoRecalc);
    EXPECT_FALSE(Record(0).ShowCurve);
    EXPECT_TRUE(Record(0).AutoRecalc);

    // Colour: chosen, then cancelled.
    prompts.colors.push_back(QColor(0x10, 0x20, 0x30));
    QTest::mouseClick(form.pColor, Qt::LeftButton);
    QTest::mouseClick(form.pColor, Qt::LeftButton);
    ASSERT_EQ(prompts.colorInitials.size(), 2u);
    // The picker opens on the record's colour, which is grey for a new record.
    EXPECT_EQ(prompts.colorInitials[0], QColor(0xC0, 0xC0, 0xC0));
    // The stored value puts red in its low byte: (0x10, 0x20, 0x30) becomes 0x00302010.
    EXPECT_EQ(Record(0).Color, 0x00302010u);
    EXPECT_EQ(form.pColor->Color(), 0x00302010u);

    // A formula in Cyrillic is kept in the record's 8-bit text.
    Formula(2)->setText("Ж");
    LoseFocus(Formula(2));
    // The one Cyrillic letter is stored as a single byte.
    EXPECT_EQ(Record(0).Texts[2], "\xC6");

    // The series list binds at once.
    form.cbPoints->setCurrentIndex(1);
    // List index 1 is Y2, which is Series 1 counted from 0, and Y2 now names F0.
    EXPECT_EQ(Record(0).Series, 1);
    EXPECT_EQ(state.SeriesDisplay[1].Approximation, 0);

    // Choosing F1 shows F1 and leaves F0 as it was.
    form.cbFunctions->setCurrentIndex(1);
    EXPECT_TRUE(form.cbShowCurve->isChecked());
    EXPECT_FALSE(form.cbAutoRecalc->isChecked());
    EXPECT_EQ(form.pColor->Color(), 0x00C0C0C0u);
    EXPECT_EQ(form.cbPoints->currentIndex(), 0);
    EXPECT_EQ(Formula(2)->text(), "");
    EXPECT_EQ(Record(1).Series, 0); // showing it did not bind it anew
    EXPECT_EQ(Record(0).Series, 1);
    form.cbFunctions->setCurrentIndex(0);
    EXPECT_EQ(Formula(2)->text(), "Ж");
    EXPECT_FALSE(form.cbShowCurve->isChecked());
    EXPECT_EQ(form.cbPoints->currentIndex(), 1);
    // Editing in the dialog never redraws.
    EXPECT_EQ(redraws, 0);
}

// Opening, looking and closing change nothing and leave nothing to undo; the record is bound
// elsewhere only when the user picks another series.
TEST_F(DialogsTest, PropertiesShowTheChosenApproximationOnItsOwnSeriesAndRecordNothing) {
    // The three series hold y = s·x at points 1 to 3.
    Series(3, {1, 2, 3});
    TDialogUser<TApproximationDialog> user(form);
    state.CurrentSeries = 2;
    form.AddFunction(); // F0 on Y2
    state.CurrentSeries = 1;
    form.AddFunction(); // F1 on Y1
    state.CurrentSeries = 2;
    // F0 still names Y2 in its record, but Y2's link now goes to F2.
    form.AddFunction(); // F2 on Y2, which Y2 names now
    form.cbFunctions->setCurrentIndex(0);
    state.SetFormula(0, 0, "x");
    // An undone change leaves a redo, which lets the check below see whether showing the dialog
    // recorded anything.
    ASSERT_TRUE(state.Undo());
    redraws = 0;
    // The current series is set to Y3 so the dialog shows the record's own series rather than the
    // current one.
    state.CurrentSeries = 3;
    const std::size_t depth = state.UndoDepth();
    int shownSeries = -1;
    user.act = [&](TApproximationDialog& f) { shownSeries = f.cbPoints->currentIndex(); };
    form.ShowProperties();
    // Index 1 in the list is Y2, F0's series.
    EXPECT_EQ(shownSeries, 1);
    EXPECT_EQ(Record(0).Series, 1);
    EXPECT_EQ(state.SeriesDisplay[1].Approximation, 2);
    EXPECT_EQ(state.UndoDepth(), depth);
    EXPECT_TRUE(state.CanRedo());

    user.act = [&](TApproximationDialog& f) { f.cbPoints->setCurrentIndex(2); }; // Y3 picked
    form.ShowProperties();
    // Three AddFunction calls and two ShowProperties calls make five showings.
    EXPECT_EQ(user.shown, 5);
    EXPECT_TRUE(user.modal);
    EXPECT_EQ(Record(0).Series, 2); // the pick stays after the title-bar close
    EXPECT_EQ(state.SeriesDisplay[2].Approximation, 0);
    // Y2 keeps naming F2, and Y1 keeps naming F1 below.
    EXPECT_EQ(state.SeriesDisplay[1].Approximation, 2);
    EXPECT_EQ(Record(1).Series, 0);
    EXPECT_EQ(state.SeriesDisplay[0].Approximation, 1);
    EXPECT_EQ(redraws, 0);
}

// Undo reaches what the dialog shows: a failed fit undone shows the formulas and the fit from
// before it, and after an undo of "О&чистить все" the list has its record chosen again.
TEST_F(DialogsTest, AfterUndoTheDialogShowsTheRecordAsItWas) {
    Series(1, {1, 2, 3, 4});
    TDialogUser<TApproximationDialog> user(form);
    user.act = [&](TApproximationDialog& f) {
        TypeInto(Formula(0), "1");
        LoseFocus(Formula(0));
        TypeInto(Formula(1), "x");
        LoseFocus(Formula(1));
        f.seFunctionCount->setValue(2);
        f.bCompute->click();
    };
    form.AddFunction();
    ASSERT_FALSE(Record(0).Failed);
    // The fitted display is kept to compare with the view after the undo.
    const QString measure = form.eError->text();
    const QString slope = Coefficient(1)->text();

    user.act = [&](TApproximationDialog& f) {
        // This formula does not compile, so the fit fails.
        TypeInto(Formula(0), "ln(x) pwr");
        LoseFocus(Formula(0));
        f.bCompute->click();
    };
    form.ShowProperties();
    ASSERT_TRUE(Record(0).Failed);
    ASSERT_TRUE(state.Undo());

    QString shown;
    user.act = [&](TApproximationDialog& f) {
        // Reads the first formula, the error measure and the slope as the dialog shows them after
        // the undo.
        shown = Formula(0)->text() + ";" + f.eError->text() + ";" + Coefficient(1)->text();
    };
    form.ShowProperties();
    EXPECT_EQ(shown, "1;" + measure + ";" + slope);
    EXPECT_FALSE(Record(0).Failed);
    EXPECT_TRUE(state.CanRedo()); // looking recorded nothing

    // Clearing empties the list, so nothing is chosen.
    state.ClearAll();
    EXPECT_EQ(form.cbFunctions->currentIndex(), -1);
    ASSERT_TRUE(state.Undo());
    // The undo brings the record back and chooses it again in the list.
    EXPECT_EQ(form.cbFunctions->currentIndex(), 0);
    form.ShowProperties();
    EXPECT_EQ(shown, "1;" + measure + ";" + slope);
}

TEST_F(DialogsTest, ChoosingTheSeriesOfAnotherApproximationKeepsThatOneBound) {
    Series(2, {1, 2, 3});
    TDialogUser<TApproximationDialog> user(form);
    state.CurrentSeries = 1;
    form.AddFunction(); // F0 on Y1
    state.CurrentSeries = 2;
    form.AddFunction();                                                          // F1 on Y2
    user.act = [&](TApproximationDialog& f) { f.cbPoints->setCurrentIndex(0); }; // F1 to Y1 as well
    form.ShowProperties();
    // F0 stays bound to Y1, and F1 moves to Y1 as well.
    EXPECT_EQ(Record(0).Series, 0);
    EXPECT_EQ(Record(1).Series, 0);
    // Y1's link now goes to F1, the one just moved there.
    EXPECT_EQ(state.SeriesDisplay[0].Approximation, 1);
    EXPECT_EQ(state.SeriesDisplay[1].Approximation, -1); // Y2 has none left
}

TEST_F(DialogsTest, DeletingAnApproximationAsksThenShowsTheNextOne) {
    // The scales dialog uses the same list model, so it sees the same records.
    TScalesDialog scales{state.ScalesRecords(), prompts, approximations};
    Series(1, {1, 2, 3});
    // Makes F0, F1 and F2 on Y1, with the first formulas 1, x and x pwr 2.
    for (const char* text : {"1", "x", "x pwr 2"}) {
        ShowOnNew();
        Formula(0)->setText(text);
        LoseFocus(Formula(0));
    }
    scales.cbFunctions->setCurrentIndex(2);
    form.cbFunctions->setCurrentIndex(1);

    // No and Cancel keep the record; only Yes deletes it.
    prompts.answers = {TAnswer::No, TAnswer::Cancel, TAnswer::Yes};
    form.ButtonDelete->click();
    form.ButtonDelete->click();
    EXPECT_EQ(state.Approximations.size(), 3u);
    form.ButtonDelete->click();
    // Each click asks the same question about the chosen record.
    EXPECT_EQ(prompts.questions, std::vector<QString>(3, "Удалить аппроксимацию F1?"));
    ASSERT_EQ(state.Approximations.size(), 2u);
    // Both lists name the records by their new indices and keep what they had chosen.
    EXPECT_EQ(form.cbFunctions->count(), 2);
    EXPECT_EQ(form.cbFunctions->itemText(1), "F1");
    // After F1 is deleted, the old F2 moves to index 1 and is shown, with its formula x pwr 2.
    EXPECT_EQ(form.cbFunctions->currentIndex(), 1);
    EXPECT_EQ(Formula(0)->text(), "x pwr 2");
    // The scales list had chosen the old F2 at index 2, and now chooses it at index 1.
    EXPECT_EQ(scales.cbFunctions->currentIndex(), 1);
    // Y1's link follows the old F2 to its new index.
    EXPECT_EQ(state.SeriesDisplay[0].Approximation, 1);
    EXPECT_EQ(redraws, 1);

    prompts.answers = {TAnswer::Yes, TAnswer::Yes};
    form.ButtonDelete->click();
    // Deleting the last record moves the choice back to index 0.
    EXPECT_EQ(form.cbFunctions->currentIndex(), 0);
    EXPECT_EQ(Formula(0)->text(), "1");
    form.ButtonDelete->click();
    EXPECT_TRUE(state.Approximations.empty());
    EXPECT_EQ(form.cbFunctions->count(), 0);
    EXPECT_EQ(Formula(0)->text(), ""); // no record's values are left on show
    EXPECT_EQ(state.SeriesDisplay[0].Approximation, -1);
    form.ButtonDelete->click(); // nothing left to delete: no question
    // Three questions from the first round plus two from the second make five.
    EXPECT_EQ(prompts.questions.size(), 5u);
    form.close();
}

TEST_F(DialogsTest, AFitThroughFewerPointsThanFunctionsIsToldInWords) {
    const struct {
        const char* what;
        std::vector<int> points; // y = x at these points
        int count;               // functions in use
        bool told;
    } cases[] = {
        {"ten functions through three points", {1, 2, 3}, 10, true},
        {"three functions through repeated X", {1, 2, 1, 2}, 3, true},
        {"as many points as functions", {1, 2, 3}, 3, false},
    };
    for (const auto& c : cases) {
        // Each case gets its own state, prompts, list and dialog, so messages from one case do not
        // carry into the next.
        TAppState fresh;
        fresh.PlotSettings = DefaultPlotSettings();
        fresh.FinishStartup();
        TScriptedPrompts asked;
        TApproximationListModel list{fresh.Approximations};
        TApproximationDialog dialog{fresh, asked, list};
        // Repeated X are several points at one abscissa.
        for (std::size_t i = 0; i < c.points.size(); ++i) {
            const int p = static_cast<int>(i) + 1;
            // The X values of the case are written as given, so X 1, 2, 1, 2 has only two distinct
            // values.
            fresh.Table().SetX(p, c.points[i]);
            fresh.Table().AddValue(p, 1, c.points[i]);
        }
        fresh.NewApproximation();
        // This state has no listener to refresh the list, so it is refreshed by hand.
        list.Refresh();
        dialog.cbFunctions->setCurrentIndex(0);
        dialog.show();
        QApplication::processEvents();
        dialog.bPolynomial->click();
        dialog.seFunctionCount->setValue(c.count);
        dialog.bCompute->click();
        dialog.close();
        // What is stored follows the fit's own rules.
        EXPECT_FALSE(fresh.Approximations[0].Failed) << c.what;
        ASSERT_EQ(asked.messages.size(), c.told ? 1u : 0u) << c.what;
        if (c.told) {
            const QString told = asked.messages[0];
            // The message gives the count of distinct X: 2 for the repeated case and 3 otherwise.
            EXPECT_TRUE(told.contains("точек с разными X: " +
                                      QString::number(c.points.size() == 4 ? 2 : 3)))
                << told.toStdString();
            EXPECT_TRUE(told.contains("функций: " + QString::number(c.count)))
                << told.toStdString();
        }
    }
}

TEST_F(DialogsTest, BothDialogsListTheSameApproximations) {
    TScalesDialog scales{state.ScalesRecords(), prompts, approximations};
    TDialogUser<TApproximationDialog> user(form);
    form.AddFunction();
    form.AddFunction();
    ASSERT_EQ(form.cbFunctions->count(), 2);
    ASSERT_EQ(scales.cbFunctions->count(), 2);
    // Both combo boxes use the same model object.
    EXPECT_EQ(scales.cbFunctions->model(), form.cbFunctions->model());
    EXPECT_EQ(scales.cbFunctions->itemText(1), "F1");
    EXPECT_EQ(scales.cbFunctions->currentIndex(), -1); // each list keeps its own choice

    state.ClearAll();
    // Clearing empties both lists at once.
    EXPECT_EQ(form.cbFunctions->count(), 0);
    EXPECT_EQ(scales.cbFunctions->count(), 0);

    // With nothing to edit, every editing control changes nothing; "&ОК" still redraws.
    redraws = 0;
    prompts.colors.push_back(QColor(Qt::red));
    user.act = [&](TApproximationDialog& f) {
        // With no record, the colour picker is never opened, as the empty list of initial colours
        // shows.
        QTest::mouseClick(f.pColor, Qt::LeftButton);
        f.bPolynomial->click();
        f.bCompute->click();
        TypeInto(f.seFunctionCount, "5");
        LoseFocus(f.seFunctionCount);
        f.cbPoints->setCurrentIndex(0);
    };
    user.close = [](TApproximationDialog& f) { f.bOK->click(); };
    form.ShowProperties();
    // Two AddFunction calls and one ShowProperties call make three showings.
    EXPECT_EQ(user.shown, 3);
    EXPECT_TRUE(prompts.colorInitials.empty());
    EXPECT_TRUE(state.Approximations.empty());
    EXPECT_EQ(state.SeriesDisplay[0].Approximation, -1);
    EXPECT_EQ(redraws, 1);
}

TEST_F(DialogsTest, EscapeDoesNotCloseTheApproximationDialog) {
    ShowOnNew();
    QTest::keyClick(&form, Qt::Key_Escape);
    // Escape does not close this dialog; it stays visible.
    EXPECT_TRUE(form.isVisible());
}

TEST_F(DialogsTest, ALongFitRunsUnderTheWaitCursor) {
    constexpr int kPoints = 200000;
    TData& t = state.Table();
    t.SetPointCount(kPoints); // X = -11, -10, ... by the start-up's recurrence
    for (int p = 1; p <= kPoints; ++p)
        t.AddValue(p, 1, p % 2 == 0 ? 1.0 : 3.0);
    ShowOnNew();
    Formula(0)->setText("1");
    LoseFocus(Formula(0));
    form.bCompute->click();
    // The state asks whoever shows it for the wait cursor, once, and gives it back.
    EXPECT_EQ(recorder.busyStarts, 1);
    // The depth returning to 0 shows the wait cursor was given back after the fit.
    EXPECT_EQ(recorder.busyDepth, 0);
    EXPECT_FALSE(Record(0).Failed);
    EXPECT_NEAR(Record(0).Coef[0], 2.0, 1e-9);
    EXPECT_NEAR(Record(0).ErrorMeasure, std::sqrt(static_cast<double>(kPoints)), 1e-6);
}

// The fill-X dialog.
class FillXTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ornel::test::TestApplication(); }

    void SetUp() override {
        SetDecimalSeparator('.');
        state.PlotSettings = DefaultPlotSettings();
        state.SetListener(&recorder);
        state.FinishStartup();
        state.Table().SetPointCount(12);
        // Setting X by hand leaves the table in manual mode, which the closing test checks.
        state.Table().SetX(1, 0.0); // X = 0, -10, -9, ..., manual
        redraws = 0;
    }

    // Collects the X of every point in order.
    std::vector<double> Xs() const {
        std::vector<double> xs;
        for (int p = 1; p <= state.Table().PointCount; ++p)
            xs.push_back(state.Table().GetX(p));
        return xs;
    }

    TAppState state;
    // The dialog is declared after the state, so the state exists when the dialog is made.
    TFillXDialog form{state};
    test::TStateRecorder recorder;
    int& redraws = recorder.redraws;
};

TEST_F(FillXTest, LooksAsSpecified) {
    EXPECT_EQ(form.windowTitle(), "Заполнение ячеек Х");
    // The dialog has a fixed size of 313 by 113.
    EXPECT_EQ(form.size(), QSize(313, 113));
    EXPECT_EQ(form.eFormula->text(), "x+1");
    EXPECT_EQ(form.bClose->text(), "&Закрыть");
    EXPECT_EQ(form.bFill->text(), "Зап&олнить");
    EXPECT_TRUE(form.bFill->isDefault());
    for (const char* name : {"eFormula", "bClose", "bFill"})
        EXPECT_NE(form.findChild<QWidget*>(name), nullptr) << name;
}

TEST_F(FillXTest, EnterFillsTheXColumnFromTheTypedFormula) {
    TDialogUser<TFillXDialog> user(form);
    QString shown;
    user.act = [&](TFillXDialog& f) {
        shown = f.eFormula->text();
        TypeInto(f.eFormula, "x+1");
        // Return presses the default Fill button, which fills and accepts the dialog.
        QTest::keyClick(f.eFormula, Qt::Key_Return);
    };
    // Set so the check below shows that filling clears it.
    state.XEdited = true;
    form.Execute();

    EXPECT_TRUE(user.modal);
    EXPECT_EQ(shown, "x+ 1"); // the start-up's formula, not the initial text
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Accepted);
    std::vector<double> expected;
    // From X1 = 0, the formula x+1 gives 0 to 11 over the 12 points.
    for (int i = 0; i < 12; ++i)
        expected.push_back(i);
    EXPECT_EQ(Xs(), expected);
    EXPECT_EQ(state.Table().XFormulaText, "x+1");
    EXPECT_EQ(state.Table().XMode, gmRecurrence);
    EXPECT_FALSE(state.XEdited);
    EXPECT_EQ(redraws, 1); // automatic redraw is on

    // The next opening shows the formula the table has now.
    user.act = [&](TFillXDialog& f) { shown = f.eFormula->text(); };
    state.Table().SetXFormula("x*2\xF1"); // 8-bit text: "x*2с"
    form.Execute();
    // The stored byte text is shown as its Cyrillic letter.
    EXPECT_EQ(shown, "x*2с");
}

TEST_F(FillXTest, ClosingWithoutFillingChangesNothing) {
    const std::vector<double> before = Xs();
    // Three ways out: the Close button, Escape, and the title-bar close.
    const std::function<void(TFillXDialog&)> closers[] = {
        [](TFillXDialog& f) { f.bClose->click(); },
        [](TFillXDialog& f) { QTest::keyClick(f.eFormula, Qt::Key_Escape); },
        [](TFillXDialog& f) { f.close(); },
    };
    for (const auto& closer : closers) {
        // A new user for each closer, so each run counts only its own showing.
        TDialogUser<TFillXDialog> user(form);
        // The typed formula is never applied, because none of these closers fills.
        user.act = [](TFillXDialog& f) { TypeInto(f.eFormula, "x*5"); };
        user.close = closer;
        form.Execute();
        EXPECT_EQ(user.shown, 1);
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(Xs(), before);
        EXPECT_EQ(state.Table().XFormulaText, "x+ 1");
        EXPECT_EQ(state.Table().XMode, gmManual);
        EXPECT_EQ(redraws, 0);
    }
}

} // namespace
} // namespace ornel::test
