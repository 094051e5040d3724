#pragma once
// A label that works as a link: drawn blue and underlined under a pointing hand, it asks the
// desktop to open its URL (or, without one, its caption) when clicked, and offers to copy
// its caption from its context menu.

#include <QColor>
#include <QLabel>
#include <QString>

class QMenu;

namespace ornel {

class TPrompts;

class TGrlink : public QLabel {
    Q_OBJECT
    Q_PROPERTY(QString URL READ URL WRITE SetURL)
    Q_PROPERTY(QColor ActiveColor READ ActiveColor WRITE SetActiveColor)
public:
    explicit TGrlink(TPrompts& prompts, QWidget* parent = nullptr);
    TGrlink(TPrompts& prompts, const QString& caption, QWidget* parent = nullptr);

    QString URL() const { return url_; }
    void SetURL(const QString& url) { url_ = url; }
    // The font colour while the left button is held down on the label.
    QColor ActiveColor() const { return activeColor_; }
    void SetActiveColor(const QColor& color) { activeColor_ = color; }

    // The font colour the label is drawn in now.
    QColor FontColor() const;
    void SetFontColor(const QColor& color);

    // What a click opens: the URL when it is not blank, otherwise the caption; empty when
    // both are blank.
    QString Target() const;

    // The context menu: its single item "Copy" puts the caption on the clipboard.
    QMenu* PopupMenu;

public slots:
    // A click: asks the desktop to open Target(). The desktop's answer is not looked at: a
    // missing document is the desktop's to report.
    void Click();
    void CopyCaption();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    TPrompts& prompts_;
    QString url_;
    QColor activeColor_{128, 0, 128};
    QColor pressedFrom_; // the colour to return to on release; invalid while not pressed
};

} // namespace ornel
