#pragma once
// How the program's fixed dialogs look: one place for their window frame and their face.

#include <QFont>
#include <QRect>
#include <QSize>
#include <QSpinBox>
#include <QString>

class QDialog;
class QKeyEvent;
class QLabel;
class QWidget;

namespace ornel {

// A modal dialog of a fixed client size with a title bar, the system menu and a close box
// (and a minimise box when asked), named for tests to find.
void SetUpFixedDialog(QDialog& dialog, const char* objectName, const QString& title,
                      QSize clientSize, bool minimiseBox = false);

// The face the dialogs' geometry was laid out for. Where the classic face is missing, its
// metric twin keeps the captions within the fixed geometry.
QFont ClassicDialogFont();

// A caption at its place in the dialog; its mnemonic moves the focus to buddy when there is
// one.
QLabel* DialogLabel(const QString& text, QWidget* buddy, QRect geometry, QWidget* parent);

// The dialogs without a cancel: Escape alone does nothing there. True when the key is that
// Escape, now taken; the dialog passes any other key on.
bool IgnoreEscape(QKeyEvent& event);

// A spin box whose arrows stay within Minimum..Maximum while any whole number can be typed;
// whoever reads it brings the typed value into range when the box is left (Settle).
class TSpinEdit : public QSpinBox {
public:
    TSpinEdit(int minimum, int maximum, QWidget* parent = nullptr);

    int Minimum() const { return min_; }
    int Maximum() const { return max_; }
    void stepBy(int steps) override;
    // On leaving the box: a whole number typed is brought within Minimum..Maximum, anything
    // else gives Minimum; the box shows the value, which is returned.
    int Settle();

protected:
    StepEnabled stepEnabled() const override;

private:
    int min_;
    int max_;
};

} // namespace ornel
