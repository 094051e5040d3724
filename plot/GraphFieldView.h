#pragma once
// The widget that shows a plot field: a control repainting from the field's canvas whenever
// the field reports a change. It also takes the system colours from its palette, so that
// colours such as the button face follow the desktop.
//
// It turns the mouse into view requests in its own pixels: the wheel zooms about the
// pointer, a left drag pans, a right drag (or a Shift+left drag) draws a rectangle to zoom
// into, Backspace steps back. A right click without a drag asks for the context menu.
// Whoever owns the settings acts on the requests.

#include "plot/GraphField2D.h"

#include <QPoint>
#include <QWidget>
#include <functional>

class QRubberBand;

namespace ornel {

class TGraphFieldView : public QWidget {
    Q_OBJECT
public:
    explicit TGraphFieldView(TGraphField2D& field, QWidget* parent = nullptr);
    ~TGraphFieldView() override;
    TGraphField2D& Field() { return field_; }

    // Device pixels per pixel of the widget: the field's surface is that many times the
    // widget's size, and its picture is shown at that ratio.
    void SetPixelRatio(int ratio);
    int PixelRatio() const { return ratio_; }
    // Sizes the widget to the field's surface at the pixel ratio.
    void FollowField();

    // The tool tip for a point of the widget; empty for none.
    std::function<QString(QPoint)> ToolTipAt;

    // A drag shorter than this many pixels is a click.
    static constexpr int kDragThreshold = 4;
    // Zoom per wheel notch.
    static constexpr double kNotchFactor = 1.25;

signals:
    // factorX, factorY > 1 zoom in about at; 1 leaves that axis alone.
    void ZoomRequested(QPoint at, double factorX, double factorY);
    // The first move of a pan, then every move by (dx, dy) pixels, then its end.
    void PanStarted();
    void PanRequested(int dx, int dy);
    void RectRequested(QPoint a, QPoint b);
    void BackRequested();
    void ContextMenuRequested(QPoint at);
    void Hovered(QPoint at);
    void Left();

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    enum class TDrag { None, Pan, Rect };

    TGraphField2D& field_;
    int ratio_ = 1;
    TDrag drag_ = TDrag::None;
    Qt::MouseButton dragButton_ = Qt::NoButton;
    QPoint pressAt_;
    QPoint lastAt_;
    bool moved_ = false;   // the drag has gone past the threshold
    double wheelRest_ = 0; // eighths of a degree not yet turned into a notch
    QRubberBand* band_ = nullptr;
};

} // namespace ornel
