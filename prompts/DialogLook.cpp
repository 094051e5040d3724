/*
 * Gives the program's fixed dialogs their frame, font and captions, and supplies a spin box whose
 * arrows are bounded while typing is not. SetUpFixedDialog and DialogLabel configure widgets the
 * caller owns or parents, and IgnoreEscape is meant for a dialog's key handler. TSpinEdit keeps
 * its own limits in min_ and max_ and relies on the caller invoking Settle when the box is left.
 */
#include "prompts/DialogLook.h"

#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <algorithm>
#include <limits>

namespace ornel {

void SetUpFixedDialog(QDialog& dialog, const char* objectName, const QString& title,
                      QSize clientSize, bool minimiseBox) {
    dialog.setObjectName(objectName);
    dialog.setWindowTitle(title);
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                            Qt::MSWindowsFixedSizeDialogHint;
    if (minimiseBox)
        flags |= Qt::WindowMinimizeButtonHint;
    dialog.setWindowFlags(flags);
    dialog.setModal(true);
    dialog.setFixedSize(clientSize);
}

QFont ClassicDialogFont() {
    QFont font;
    font.setFamilies({"MS Sans Serif", "Liberation Sans", "Arial"});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(8);
    return font;
}

QLabel* DialogLabel(const QString& text, QWidget* buddy, QRect geometry, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setGeometry(geometry);
    if (buddy)
        label->setBuddy(buddy);
    return label;
}

bool IgnoreEscape(QKeyEvent& event) {
    if (event.key() != Qt::Key_Escape || event.modifiers() != Qt::NoModifier)
        return false;
    event.accept();
    return true;
}

TSpinEdit::TSpinEdit(int minimum, int maximum, QWidget* parent)
    : QSpinBox(parent), min_(minimum), max_(maximum) {
    // The box itself accepts every int so that any whole number can be typed; min_ and max_ bound
    // only the arrows and Settle.
    setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    setValue(minimum);
}

void TSpinEdit::stepBy(int steps) {
    // Widened to long long so that value() plus steps cannot overflow int: INT_MAX plus 1 clamps
    // to max_ instead of wrapping.
    const long long next = static_cast<long long>(value()) + steps;
    setValue(static_cast<int>(std::clamp<long long>(next, min_, max_)));
    selectAll();
}

int TSpinEdit::Settle() {
    bool whole = false;
    const long long typed = cleanText().toLongLong(&whole);
    // Text that is not a whole number settles at min_. With range 1..99, "150" gives 99 and "abc"
    // gives 1.
    const int settled = whole ? static_cast<int>(std::clamp<long long>(typed, min_, max_)) : min_;
    setValue(settled);
    return settled;
}

QAbstractSpinBox::StepEnabled TSpinEdit::stepEnabled() const {
    // Each arrow is enabled only while the value is strictly inside that side's limit, so a typed
    // value above max_ disables the up arrow and leaves the down arrow enabled.
    StepEnabled enabled = StepNone;
    if (value() < max_)
        enabled |= StepUpEnabled;
    if (value() > min_)
        enabled |= StepDownEnabled;
    return enabled;
}

} // namespace ornel
