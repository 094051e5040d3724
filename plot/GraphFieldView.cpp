/*
 * Shows a TGraphField2D's canvas in a fixed-size widget and turns wheel, mouse and key input into
 * request signals in widget pixels. The constructor hooks the field's OnChanged to update() and
 * the destructor unhooks it, so the field must outlive the view. The press, move and release
 * handlers share the drag state. The press picks a pan or a rectangle and records its button;
 * moves past kDragThreshold start the pan or the rubber band; the release emits the rectangle or
 * the context-menu request. paintEvent copies the dirty area of the canvas image, scaled down by
 * the pixel ratio.
 */
#include "plot/GraphFieldView.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRubberBand>
#include <QToolTip>
#include <QWheelEvent>
#include <cmath>

namespace ornel {

// The opaque-paint attribute holds because paintEvent covers every pixel it is given. Mouse
// tracking lets Hovered fire with no button held.
TGraphFieldView::TGraphFieldView(TGraphField2D& field, QWidget* parent)
    : QWidget(parent), field_(field) {
    setFixedSize(field.Width(), field.Height());
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    field_.OnChanged = [this] { update(); };
}

TGraphFieldView::~TGraphFieldView() {
    field_.OnChanged = nullptr;
}

// Ratios below 1 become 1; the widget size changes only at the next FollowField.
void TGraphFieldView::SetPixelRatio(int ratio) {
    ratio_ = ratio < 1 ? 1 : ratio;
}

void TGraphFieldView::FollowField() {
    // Integer division: a surface 1201 pixels wide at ratio 2 gives a widget 600 wide.
    const QSize size(field_.Width() / ratio_, field_.Height() / ratio_);
    if (size != this->size())
        setFixedSize(size);
}

void TGraphFieldView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QImage& image = field_.Canvas().Image();
    if (ratio_ == 1) {
        painter.drawImage(event->rect(), image, event->rect());
        return;
    }
    // The surface holds ratio x ratio device pixels per pixel of the widget.
    const QRect r = event->rect();
    // With ratio 2, a dirty rectangle (10, 20, 30×40) reads the source (20, 40, 60×80), which Qt
    // scales down into the widget rectangle.
    const QRect source(r.x() * ratio_, r.y() * ratio_, r.width() * ratio_, r.height() * ratio_);
    painter.drawImage(QRectF(r), image, QRectF(source));
}

void TGraphFieldView::wheelEvent(QWheelEvent* event) {
    // Whoever turns the wheel over the plot works with the plot: Backspace steps back now.
    setFocus(Qt::MouseFocusReason);
    // Shift+wheel arrives turned into a horizontal turn on some desktops.
    const QPoint angle = event->angleDelta();
    // Deltas add up in eighths of a degree, 120 to a notch. Two deltas of 60 make one notch on the
    // second; -130 gives trunc(-1.08) = -1 notch, a factor of 0.8 (zoom out), and a rest of -10.
    wheelRest_ += angle.y() != 0 ? angle.y() : angle.x();
    const double notches = std::trunc(wheelRest_ / 120.0);
    if (notches == 0) {
        event->accept();
        return;
    }
    wheelRest_ -= notches * 120.0;
    const double factor = std::pow(kNotchFactor, notches);
    const Qt::KeyboardModifiers mods = event->modifiers();
    // Shift keeps x at 1, so the zoom is vertical only; Control keeps y at 1, so the zoom is
    // horizontal only.
    const double fx = mods & Qt::ShiftModifier ? 1 : factor;
    const double fy = mods & Qt::ControlModifier ? 1 : factor;
    if (fx == 1 && fy == 1) { // both modifiers: along no axis
        event->accept();
        return;
    }
    emit ZoomRequested(event->position().toPoint(), fx, fy);
    event->accept();
}

void TGraphFieldView::mousePressEvent(QMouseEvent* event) {
    // A press while a drag runs is ignored, so a second button cannot restart it.
    if (drag_ != TDrag::None)
        return;
    setFocus(Qt::MouseFocusReason);
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    if (event->button() == Qt::LeftButton)
        drag_ = shift ? TDrag::Rect : TDrag::Pan;
    else if (event->button() == Qt::RightButton)
        drag_ = TDrag::Rect;
    else
        return;
    dragButton_ = event->button();
    // pressAt_ anchors the threshold and the rectangle; lastAt_ is the reference for each pan
    // delta.
    pressAt_ = lastAt_ = event->position().toPoint();
    moved_ = false;
    event->accept();
}

void TGraphFieldView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    emit Hovered(at);
    if (drag_ == TDrag::None)
        return;
    // Press at (10,10) and move to (12,11): the Manhattan length is 3, below the threshold of 4,
    // so nothing happens yet.
    if (!moved_ && (at - pressAt_).manhattanLength() < kDragThreshold)
        return;
    if (!moved_) {
        moved_ = true;
        if (drag_ == TDrag::Pan)
            emit PanStarted();
    }
    if (drag_ == TDrag::Pan) {
        // The first delta past the threshold is measured from the press point, so the movement
        // made under the threshold is not lost.
        const QPoint d = at - lastAt_;
        lastAt_ = at;
        if (!d.isNull())
            emit PanRequested(d.x(), d.y());
    } else {
        if (!band_)
            band_ = new QRubberBand(QRubberBand::Rectangle, this);
        band_->setGeometry(QRect(pressAt_, at).normalized());
        band_->show();
    }
    event->accept();
}

void TGraphFieldView::mouseReleaseEvent(QMouseEvent* event) {
    // Only the release of the button that began the drag ends it.
    if (drag_ == TDrag::None || event->button() != dragButton_)
        return;
    const TDrag drag = drag_;
    drag_ = TDrag::None;
    dragButton_ = Qt::NoButton;
    if (band_)
        band_->hide();
    const QPoint at = event->position().toPoint();
    // A rectangle drag past the threshold asks for the zoom, and a right click without a drag asks
    // for the menu. A Shift+left click without a drag and the end of a pan emit nothing here.
    if (drag == TDrag::Rect && moved_)
        emit RectRequested(pressAt_, at);
    else if (drag == TDrag::Rect && event->button() == Qt::RightButton)
        emit ContextMenuRequested(at);
    event->accept();
}

void TGraphFieldView::keyPressEvent(QKeyEvent* event) {
    // Only a bare Backspace is taken; everything else goes to QWidget.
    if (event->key() == Qt::Key_Backspace && event->modifiers() == Qt::NoModifier) {
        emit BackRequested();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TGraphFieldView::leaveEvent(QEvent* event) {
    emit Left();
    QWidget::leaveEvent(event);
}

bool TGraphFieldView::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        // With no ToolTipAt, or an empty text, any shown tip is hidden. Returning true keeps
        // QWidget from handling the tool-tip event itself.
        const QString text = ToolTipAt ? ToolTipAt(help->pos()) : QString();
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, this);
        return true;
    }
    return QWidget::event(event);
}

} // namespace ornel
