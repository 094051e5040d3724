/*
 * A QLabel that behaves as a link. A left press saves the current font colour in pressedFrom_ and
 * switches to activeColor_. The matching release restores the saved colour, clears pressedFrom_
 * and calls Click only when the pointer is still inside the label. Click hands Target() to
 * TPrompts::OpenDocument. Copy in the context menu puts the caption on the clipboard.
 */
#include "app/about/Grlink.h"

#include "prompts/Prompts.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>

namespace ornel {

// Delegates with an empty caption; Target() then gives the URL, or nothing if the URL is blank.
TGrlink::TGrlink(TPrompts& prompts, QWidget* parent) : TGrlink(prompts, QString(), parent) {}

TGrlink::TGrlink(TPrompts& prompts, const QString& caption, QWidget* parent)
    : QLabel(parent), prompts_(prompts) {
    // The caption is shown as typed: a URL with "<" or "&" in it is not markup.
    setTextFormat(Qt::PlainText);
    setText(caption);
    // The colour lives in the palette's WindowText role, which FontColor reads back.
    SetFontColor(Qt::blue);
    QFont f = font();
    f.setUnderline(true);
    setFont(f);
    setCursor(Qt::PointingHandCursor);

    // The menu is the label's child, so Qt deletes it with the label.
    PopupMenu = new QMenu(this);
    QAction* copy = PopupMenu->addAction("Copy");
    connect(copy, &QAction::triggered, this, &TGrlink::CopyCaption);
}

QColor TGrlink::FontColor() const {
    return palette().color(QPalette::WindowText);
}

void TGrlink::SetFontColor(const QColor& color) {
    QPalette p = palette();
    p.setColor(QPalette::WindowText, color);
    setPalette(p);
}

QString TGrlink::Target() const {
    // Both values are trimmed: a URL of "  " with caption "help.htm" gives "help.htm".
    if (!url_.trimmed().isEmpty())
        return url_.trimmed();
    if (!text().trimmed().isEmpty())
        return text().trimmed();
    return {};
}

void TGrlink::Click() {
    const QString target = Target();
    if (!target.isEmpty())
        prompts_.OpenDocument(target);
}

void TGrlink::CopyCaption() {
    QGuiApplication::clipboard()->setText(text());
}

void TGrlink::mousePressEvent(QMouseEvent* event) {
    // A second left press while pressedFrom_ is still set would otherwise save activeColor_ as the
    // colour to return to.
    if (event->button() == Qt::LeftButton && !pressedFrom_.isValid()) {
        pressedFrom_ = FontColor();
        SetFontColor(activeColor_);
    }
    QLabel::mousePressEvent(event);
}

void TGrlink::mouseReleaseEvent(QMouseEvent* event) {
    // Only a release that follows a recorded press restores the colour; a stray release does
    // nothing here.
    if (event->button() == Qt::LeftButton && pressedFrom_.isValid()) {
        SetFontColor(pressedFrom_);
        pressedFrom_ = QColor();
        // A press that is dragged off the label and let go elsewhere is no click.
        if (rect().contains(event->position().toPoint()))
            Click();
    }
    QLabel::mouseReleaseEvent(event);
}

void TGrlink::contextMenuEvent(QContextMenuEvent* event) {
    PopupMenu->popup(event->globalPos());
    // Accepting stops the event from reaching the parent widget.
    event->accept();
}

} // namespace ornel
