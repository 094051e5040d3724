#pragma once
// A read-only field that shows a number the program computed (a coefficient, an error
// measure, a statistic). Laid out at WidthFor its font it shows any number the program prints
// whole: 15 significant digits, a sign and a three-digit exponent. Should the text still not
// fit, its tooltip holds the whole text. Copying takes the whole number: Ctrl+C without a
// selection copies all of it, and a double click selects all of it, not a piece between signs.

#include <QLineEdit>

namespace ornel {

class TNumberField : public QLineEdit {
    Q_OBJECT
public:
    explicit TNumberField(const QString& text = QString(), QWidget* parent = nullptr);

    // The width at which a field in font shows the longest number text whole.
    static int WidthFor(const QFont& font);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The width the field takes beside its text: the frame and the text's margins.
    int Chrome() const;
    void FollowText();
};

} // namespace ornel
