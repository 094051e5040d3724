// Computed numbers in the approximation dialog are shown and copied whole.

#include "app/dialogs/NumberField.h"
#include "app/dialogs/ApproximationDialog.h"

#include "app/dialogs/ApproximationList.h"
#include "app/state/AppState.h"
#include "formula/NumberText.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/ShownWindow.h"
#include "tests/support/TestApplication.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <vector>

namespace ornel::test {
namespace {

// Where the cursor is drawn; the field scrolls its text as it paints.
int CursorX(QLineEdit* field) {
    field->repaint();
    return field->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
}

// True when the field shows every character of its text: from the first character to the
// last, the cursor travels the text's whole advance, so nothing was scrolled out of sight.
bool ShowsWhole(QLineEdit* field) {
    field->setCursorPosition(0);
    const int first = CursorX(field);
    field->setCursorPosition(static_cast<int>(field->text().size()));
    const int last = CursorX(field);
    field->setCursorPosition(0);
    return last - first == field->fontMetrics().horizontalAdvance(field->text()) &&
           CursorX(field) == first;
}

// The longest texts the program prints, with either separator.
std::vector<std::string> LongNumbers() {
    std::vector<std::string> texts;
    for (char separator : {'.', ','}) {
        SetDecimalSeparator(separator);
        for (double v : {-1.57817399981672e-15, -8.88888888888888e-308, -0.000888888888888888,
                         -888888888888888.0, 0.999999999999998})
            texts.push_back(FormatNumber(v));
    }
    SetDecimalSeparator('.');
    return texts;
}

class NumberFields : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ornel::test::TestApplication(); }

    std::vector<QLineEdit*> Fields() {
        std::vector<QLineEdit*> fields(form.Coefficients.begin(), form.Coefficients.end());
        fields.insert(fields.end(), form.StandardErrors.begin(), form.StandardErrors.end());
        fields.insert(fields.end(), {form.eError, form.EditResidualStd, form.EditRSquared});
        return fields;
    }

    TAppState state;
    TScriptedPrompts prompts;
    TApproximationListModel approximations{state.Approximations};
    TApproximationDialog form{state, prompts, approximations};
};

TEST_F(NumberFields, TheDialogShowsTheLongestNumbersWhole) {
    ASSERT_TRUE(test::Shown(form));
    const std::vector<std::string> texts = LongNumbers();
    EXPECT_EQ(texts[1], "-8.88888888888888E-308");
    for (QLineEdit* field : Fields()) {
        EXPECT_TRUE(field->isReadOnly()) << field->objectName().toStdString();
        for (const std::string& text : texts) {
            field->setText(QString::fromStdString(text));
            EXPECT_TRUE(ShowsWhole(field)) << field->objectName().toStdString() << " " << text;
            EXPECT_TRUE(field->toolTip().isEmpty()) << field->objectName().toStdString();
        }
    }
}

TEST_F(NumberFields, ACutNumberHasItsWholeTextOnHoverAndCopiesWhole) {
    TNumberField field("-1.57817399981672E-15");
    field.resize(60, 21);
    ASSERT_TRUE(test::Shown(field));
    EXPECT_FALSE(ShowsWhole(&field));
    EXPECT_EQ(field.toolTip(), "-1.57817399981672E-15");
    field.setText("2");
    EXPECT_TRUE(field.toolTip().isEmpty());
    field.resize(TNumberField::WidthFor(field.font()), 21);
    field.setText("-1.57817399981672E-15");
    EXPECT_TRUE(ShowsWhole(&field));
    EXPECT_TRUE(field.toolTip().isEmpty());

    // A double click on the exponent selects the whole number, not the piece after "-".
    field.setFocus();
    field.setCursorPosition(0);
    QTest::mouseDClick(&field, Qt::LeftButton, {}, QPoint(CursorX(&field) + 110, 10));
    EXPECT_EQ(field.selectedText(), field.text());

    // Ctrl+C with nothing selected copies the whole number; a selection copies itself.
    QApplication::clipboard()->clear();
    field.deselect();
    QTest::keyClick(&field, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "-1.57817399981672E-15");
    field.setSelection(0, 4);
    QTest::keyClick(&field, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "-1.5");
}

} // namespace
} // namespace ornel::test
