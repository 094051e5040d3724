#include "app/dialogs/FormulaFeedback.h"

#include "formula/FormulaCheck.h"

#include <QCoreApplication>
#include <QEvent>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPalette>
#include <QTextCharFormat>
#include <algorithm>
#include <limits>
#include <span>

namespace ornel {

const QColor TFormulaFeedback::kTint(255, 226, 222);
const QColor TFormulaFeedback::kPlace(255, 184, 176);

std::vector<TFormulaMark> CheckFormula(const QString& text) {
    std::vector<TFormulaMark> marks;
    // Places count characters; the formula fields hold no characters beyond 16 bits.
    for (const TFormulaProblem& problem : CheckFormulaText(text.toStdString()))
        marks.push_back({problem.Begin, problem.Length, QString::fromStdString(problem.Message)});
    return marks;
}

TFormulaFeedback::TFormulaFeedback(QLineEdit* field, TFormulaCheck check)
    : QObject(field), field_(field), check_(std::move(check)), ownToolTip_(field->toolTip()) {
    // A formula has no length limit of its own; the line edit's default would cut what is typed
    // or pasted at 32,767 characters without a word.
    field_->setMaxLength(std::numeric_limits<int>::max());
    connect(field_, &QLineEdit::textChanged, this, &TFormulaFeedback::Check);
    field_->installEventFilter(this);
    Check();
}

QString TFormulaFeedback::ToolTipFor(const std::vector<TFormulaMark>& marks) {
    // A tooltip is read at a glance: the first few places, and how many more there are.
    constexpr std::size_t kShownMarks = 8;
    QStringList lines;
    for (const TFormulaMark& mark : std::span(marks).first(std::min(marks.size(), kShownMarks))) {
        const QString place =
            mark.Length > 1
                ? QStringLiteral("знаки %1–%2").arg(mark.Begin + 1).arg(mark.Begin + mark.Length)
                : QStringLiteral("знак %1").arg(mark.Begin + 1);
        lines << place + ": " + mark.Message;
    }
    if (marks.size() > kShownMarks)
        lines << QStringLiteral("… и ещё %1").arg(marks.size() - kShownMarks);
    return lines.join('\n');
}

void TFormulaFeedback::Check() {
    if (formatting_)
        return;
    marks_ = check_ ? check_(field_->text()) : std::vector<TFormulaMark>{};
    QPalette palette = field_->palette();
    if (marks_.empty()) {
        // Back to the face the field would have anyway.
        field_->setPalette(QPalette());
        field_->setToolTip(ownToolTip_);
    } else {
        palette.setColor(QPalette::Base, kTint);
        field_->setPalette(palette);
        field_->setToolTip(ToolTipFor(marks_));
    }
    Underline();
}

void TFormulaFeedback::Underline() {
    // A line edit draws text formats only as the input method's; an event that brings no text
    // sets them and changes nothing else. Its places count from the cursor.
    QList<QInputMethodEvent::Attribute> formats;
    const int cursor = field_->cursorPosition();
    const int size = static_cast<int>(field_->text().size());
    for (const TFormulaMark& mark : marks_) {
        const int begin = std::clamp(mark.Begin, 0, size);
        const int length = std::clamp(mark.Length, 0, size - begin);
        if (length == 0)
            continue;
        QTextCharFormat format;
        format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
        format.setUnderlineColor(Qt::red);
        format.setBackground(kPlace);
        formats.append(QInputMethodEvent::Attribute(QInputMethodEvent::TextFormat, begin - cursor,
                                                    length, format));
    }
    formatting_ = true;
    QInputMethodEvent event(QString(), formats);
    QCoreApplication::sendEvent(field_, &event);
    formatting_ = false;
}

bool TFormulaFeedback::eventFilter(QObject* watched, QEvent* event) {
    // A field that takes the focus may have had its formats reset by the input method.
    if (watched == field_ && event->type() == QEvent::FocusIn && !marks_.empty())
        Underline();
    return QObject::eventFilter(watched, event);
}

} // namespace ornel
