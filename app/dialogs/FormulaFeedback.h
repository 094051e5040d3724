#pragma once
// Feedback on a formula field as the user types: places of the text that will not read as
// meant are underlined with a wavy red line on a deeper tint, the field is tinted, and its tooltip
// says what is wrong where. The formula itself is compiled as always; this only tells.

#include <QColor>
#include <QObject>
#include <QString>
#include <functional>
#include <vector>

class QLineEdit;

namespace ornel {

// A place in a formula text (in characters of the field's text, from 0) and what to say
// about it.
struct TFormulaMark {
    int Begin = 0;
    int Length = 1;
    QString Message;
};

using TFormulaCheck = std::function<std::vector<TFormulaMark>(const QString& text)>;

// The formula language's own check of a text (CheckFormulaText), as marks.
std::vector<TFormulaMark> CheckFormula(const QString& text);

class TFormulaFeedback : public QObject {
    Q_OBJECT
public:
    // The tint of a field whose text has marks.
    static const QColor kTint;
    // Behind the characters of a marked place, over the tint.
    static const QColor kPlace;

    // Follows field (and goes with it), checking its text by check after every change. The
    // field keeps text of any length from then on.
    TFormulaFeedback(QLineEdit* field, TFormulaCheck check);

    const std::vector<TFormulaMark>& Marks() const { return marks_; }

    // One line per mark: "знаки 1–3: неизвестное слово ..." (places counted from 1).
    static QString ToolTipFor(const std::vector<TFormulaMark>& marks);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Check();
    // Underlines the marks in the field's own text layout, where they move with its scrolling.
    void Underline();

    QLineEdit* field_;
    TFormulaCheck check_;
    std::vector<TFormulaMark> marks_;
    QString ownToolTip_; // the field's tooltip while its text is clean
    bool formatting_ = false;
};

} // namespace ornel
