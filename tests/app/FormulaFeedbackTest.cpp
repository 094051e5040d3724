// Formula fields marked as the user types: the tint, the wavy underline under the marked
// place as it is drawn, and the tooltip.

#include "app/dialogs/FormulaFeedback.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace ornel::test {
namespace {

void EnsureApplication() {
    static int argc = 1;
    static char name[] = "app_formula_feedback_test";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance())
        new QApplication(argc, argv);
}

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
    static void SetUpTestSuite() { EnsureApplication(); }
    void SetUp() override {
        field.setToolTip("своя подсказка");
        field.resize(220, 24);
        feedback = new TFormulaFeedback(&field, Check);
        field.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&field));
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

} // namespace
} // namespace ornel::test
