// Formula fields marked as the user types: the tint, the wavy underline under the marked
// place as it is drawn, and the tooltip.

#include "app/dialogs/FormulaFeedback.h"

#include "app/dialogs/ApproximationDialog.h"
#include "app/dialogs/ApproximationList.h"
#include "app/dialogs/FillXDialog.h"
#include "app/state/AppState.h"
#include "formula/NumberText.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/ShownWindow.h"
#include "tests/support/StateRecorder.h"
#include "tests/support/TestApplication.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QPushButton>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace ornel::test {
namespace {

// Where the cursor stands before character i, as the field draws it.
int CharacterX(QLineEdit* field, int i) {
    const int cursor = field->cursorPosition();
    field->setCursorPosition(i);
    field->repaint();
    const int x = field->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
    field->setCursorPosition(cursor);
    return x;
}

// Red pixels drawn in the lower half of the field between characters first and last.
int RedBelow(QLineEdit* field, int first, int last) {
    const int left = CharacterX(field, first);
    const int right = CharacterX(field, last);
    const QImage image = field->grab().toImage();
    int red = 0;
    for (int y = field->height() / 2; y < field->height(); ++y)
        for (int x = left; x < right; ++x) {
            const QColor c = image.pixelColor(x, y);
            red += c.red() > 180 && c.green() < 110 && c.blue() < 110;
        }
    return red;
}

// Marks every "Sin" and every "2x".
std::vector<TFormulaMark> Check(const QString& text) {
    std::vector<TFormulaMark> marks;
    for (const QString& word : {QStringLiteral("Sin"), QStringLiteral("2x")})
        for (qsizetype at = text.indexOf(word); at >= 0; at = text.indexOf(word, at + 1))
            marks.push_back({static_cast<int>(at), static_cast<int>(word.size()), word + " плохо"});
    std::sort(marks.begin(), marks.end(),
              [](const TFormulaMark& a, const TFormulaMark& b) { return a.Begin < b.Begin; });
    return marks;
}

class FormulaFeedback : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ornel::test::TestApplication(); }
    void SetUp() override {
        field.setToolTip("своя подсказка");
        field.resize(220, 24);
        feedback = new TFormulaFeedback(&field, Check);
        ASSERT_TRUE(test::Shown(field));
    }

    QLineEdit field;
    TFormulaFeedback* feedback = nullptr; // goes with the field
};

TEST_F(FormulaFeedback, MarksTheTypedTextAndClearsWhenItIsMended) {
    field.setFocus();
    QTest::keyClicks(&field, "1 + Sin x");
    ASSERT_EQ(feedback->Marks().size(), 1u);
    EXPECT_EQ(field.palette().color(QPalette::Base), TFormulaFeedback::kTint);
    EXPECT_EQ(field.toolTip(), "знаки 5–7: Sin плохо");
    EXPECT_GT(RedBelow(&field, 4, 7), 4);
    EXPECT_EQ(RedBelow(&field, 0, 3), 0);
    EXPECT_EQ(RedBelow(&field, 8, 9), 0);

    // Typing on moves nothing: the underline stays under the word.
    QTest::keyClicks(&field, " + 2x");
    ASSERT_EQ(feedback->Marks().size(), 2u);
    EXPECT_EQ(field.toolTip(), "знаки 5–7: Sin плохо\nзнаки 13–14: 2x плохо");
    EXPECT_GT(RedBelow(&field, 4, 7), 4);
    EXPECT_GT(RedBelow(&field, 12, 14), 4);
    EXPECT_EQ(RedBelow(&field, 7, 12), 0);

    // Mended: the field looks and reads as any other.
    field.setText("1 + sin x");
    EXPECT_TRUE(feedback->Marks().empty());
    EXPECT_NE(field.palette().color(QPalette::Base), TFormulaFeedback::kTint);
    EXPECT_EQ(field.toolTip(), "своя подсказка");
    EXPECT_EQ(RedBelow(&field, 0, 9), 0);
}

TEST_F(FormulaFeedback, TextSetByTheProgramIsMarkedAndAOneCharacterPlaceNamedSo) {
    // As a dialog loads a record's texts into an unfocused field.
    field.setText("Sin x");
    EXPECT_EQ(field.palette().color(QPalette::Base), TFormulaFeedback::kTint);
    EXPECT_GT(RedBelow(&field, 0, 3), 4);
    EXPECT_EQ(field.text(), "Sin x"); // the underline adds nothing to the text
    EXPECT_EQ(TFormulaFeedback::ToolTipFor({{3, 1, "лишняя скобка"}}), "знак 4: лишняя скобка");
}

// The dialogs with the language's own check, and what "Пос&читать" says when the fit fails.
class FormulaDialogs : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ornel::test::TestApplication(); }
    void SetUp() override {
        SetDecimalSeparator('.');
        // As the main window keeps every list of approximations in step.
        recorder.onApproximationsChanged = [this] { approximations.Refresh(); };
        state.SetListener(&recorder);
        for (int p = 1; p <= 5; ++p) {
            state.Table().SetX(p, p - 3); // -2 .. 2
            state.Table().AddValue(p, 1, p * p);
        }
        k = state.NewApproximation();
        form.cbFunctions->setCurrentIndex(k);
    }
    void TearDown() override { state.SetListener(nullptr); }

    // Fits the functions and gives what the user was told.
    QString Fit(std::vector<std::string> functions) {
        TFunctionRecord& r = state.Approximations[static_cast<std::size_t>(k)];
        SetBasis(r, functions);
        prompts.messages.clear();
        form.bCompute->click();
        return prompts.messages.empty() ? QString() : prompts.messages.front();
    }

    TStateRecorder recorder;
    TAppState state;
    TScriptedPrompts prompts;
    TApproximationListModel approximations{state.Approximations};
    TApproximationDialog form{state, prompts, approximations};
    int k = -1;
};

TEST_F(FormulaDialogs, TypedFormulasAreMarkedAndCompiledAsTheLanguageReadsThem) {
    form.show();
    QLineEdit* f0 = form.Formulas[0];
    f0->setFocus();
    f0->selectAll();
    QTest::keyClicks(f0, "Sin x");
    EXPECT_EQ(f0->palette().color(QPalette::Base), TFormulaFeedback::kTint);
    EXPECT_EQ(f0->toolTip(), "знаки 1–3: неизвестное слово «Sin» (функции пишутся строчными: sin)");
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(f0, &out);
    TFormulaCode expected{};
    CompileFormula(expected, "Sin x");
    const TFormulaCode& compiled = state.Approximations[static_cast<std::size_t>(k)].Funcs[0];
    ASSERT_EQ(compiled.Count, expected.Count);
    // Token by token: a token's padding bytes are not part of the program.
    for (int t = 0; t < expected.Count; ++t) {
        EXPECT_EQ(compiled.Tokens[t].Code, expected.Tokens[t].Code) << "token " << t;
        if (expected.Tokens[t].Code == 0) { // a number
            EXPECT_EQ(compiled.Tokens[t].Value, expected.Tokens[t].Value) << "token " << t;
        }
    }

    QTest::keyClick(f0, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(f0, "sin x");
    EXPECT_NE(f0->palette().color(QPalette::Base), TFormulaFeedback::kTint);
    EXPECT_TRUE(f0->toolTip().isEmpty());

    TFillXDialog fill(state);
    fill.eFormula->setText("2x");
    EXPECT_EQ(fill.eFormula->toolTip(), "знаки 1–2: \"2x\" читается как 2: умножение пишется 2*x");
}

TEST_F(FormulaDialogs, AFailedFitSaysWhichFunctionAndWhereOrWhichAreDependent) {
    EXPECT_EQ(Fit({"1", "x", "x pwr 2"}), QString()); // a good fit says nothing
    const QString undefined = Fit({"1", "ln x"});
    EXPECT_TRUE(undefined.startsWith("Функции неверны или не определены.\n"))
        << undefined.toStdString();
    EXPECT_TRUE(undefined.contains("f1 = ln x не определена при x = −2"))
        << undefined.toStdString();
    const QString dependent = Fit({"x", "1", "2*x"});
    EXPECT_TRUE(dependent.contains("Система уравнений вырождена")) << dependent.toStdString();
    EXPECT_TRUE(dependent.contains("f2 = 2·f0")) << dependent.toStdString();
    EXPECT_EQ(form.FailureText(k), dependent);
    EXPECT_EQ(form.eError->text(), "Функции неверны или не определены");
}

TEST_F(FormulaDialogs, AFormulaOfAnyLengthIsKeptWholeAndQuotedShort) {
    // 100,000 characters: more than a line edit keeps by default, and too long to compile.
    QString formula = "x";
    while (formula.size() < 100'000)
        formula += "+x";
    form.show();
    QLineEdit* f1 = form.Formulas[1];
    f1->setFocus();
    f1->setText(formula);
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(f1, &out);
    EXPECT_EQ(f1->text().size(), formula.size());
    EXPECT_EQ(state.Approximations[static_cast<std::size_t>(k)].Texts[1].size(),
              static_cast<std::size_t>(formula.size()));
    EXPECT_LT(f1->toolTip().size(), 300) << f1->toolTip().toStdString();

    const QString failure = Fit({"1", formula.toStdString()});
    EXPECT_TRUE(failure.contains("f1 = x+x+x")) << failure.left(500).toStdString();
    EXPECT_LT(failure.size(), 300) << failure.left(500).toStdString();

    TFillXDialog fill(state);
    fill.eFormula->setText(formula);
    EXPECT_EQ(fill.eFormula->text().size(), formula.size());
}

} // namespace
} // namespace ornel::test
