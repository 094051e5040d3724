#include "app/dialogs/NumberField.h"

#include "formula/NumberText.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QStyle>
#include <QStyleOptionFrame>
#include <algorithm>

namespace ornel {

namespace {

// The room a line edit keeps beside its text, besides the style's frame: the text is inset by
// two pixels on either side, and one more keeps the cursor clear of the frame.
constexpr int kTextInset = 2 * 2 + 1;

// The widest texts FormatNumber gives: 15 digits with a sign and a three-digit exponent, and
// 15 digits after "-0.000" (a fixed-notation value just above 0.0001).
int LongestNumberAdvance(const QFontMetrics& metrics) {
    const QChar separator = QLatin1Char(DecimalSeparator());
    int widest = 0;
    for (char d = '0'; d <= '9'; ++d) {
        const QString digits(14, QLatin1Char(d));
        const QString scientific = QStringLiteral("-%1%2%3E-3%4%4")
                                       .arg(QLatin1Char(d))
                                       .arg(separator)
                                       .arg(digits)
                                       .arg(QLatin1Char(d));
        const QString fixed =
            QStringLiteral("-0%1000%2%3").arg(separator).arg(digits).arg(QLatin1Char(d));
        widest = std::max(
            {widest, metrics.horizontalAdvance(scientific), metrics.horizontalAdvance(fixed)});
    }
    return widest;
}

} // namespace

TNumberField::TNumberField(const QString& text, QWidget* parent) : QLineEdit(text, parent) {
    setReadOnly(true);
    connect(this, &QLineEdit::textChanged, this, &TNumberField::FollowText);
}

int TNumberField::Chrome() const {
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    return width() - contents.width() + kTextInset;
}

int TNumberField::WidthFor(const QFont& font) {
    TNumberField probe;
    probe.setFont(font);
    probe.resize(200, 21);
    return LongestNumberAdvance(QFontMetrics(font)) + probe.Chrome();
}

void TNumberField::FollowText() {
    // The tooltip is there only when the field cannot show the whole text.
    const bool cut = fontMetrics().horizontalAdvance(text()) > width() - Chrome();
    setToolTip(cut ? text() : QString());
}

void TNumberField::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    FollowText();
}

void TNumberField::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy) && !hasSelectedText()) {
        QApplication::clipboard()->setText(text());
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TNumberField::mouseDoubleClickEvent(QMouseEvent* event) {
    QLineEdit::mouseDoubleClickEvent(event);
    selectAll();
}

} // namespace ornel
