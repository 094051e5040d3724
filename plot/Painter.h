#pragma once
// The small drawing interface the plot is repainted through. Coordinates are pixels of the
// plot's surface as doubles, before rounding: the pixel back end rounds them the way the
// field's mapping does (ties to even, clamped to +-30000), the vector back ends draw them as
// they are. A point (x, y) stands for the pixel whose top-left corner round(x), round(y) is.

#include "settings/Colors.h"

#include <QString>

namespace ornel {

struct TPlotPoint {
    double X = 0;
    double Y = 0;
};

// [Left, Right) x [Top, Bottom) in whole pixels.
struct TPlotRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
};

// How a text stands: along the row, or turned a quarter to the left so that it reads upward.
enum class TTextTurn { Across, Up };

class TPlotPainter {
public:
    virtual ~TPlotPainter() = default;

    // Everything drawn from now on stays inside r.
    virtual void Clip(const TPlotRect& r) = 0;
    virtual void FillRect(const TPlotRect& r, TColor color) = 0;
    // A solid line of the given width from a to b; a one-pixel line leaves out its last pixel.
    virtual void Line(TPlotPoint a, TPlotPoint b, TColor color, int width) = 0;
    // Joined segments p[0]-p[1]-...-p[n-1], drawn as the n - 1 lines above in turn.
    virtual void Polyline(const TPlotPoint* p, int n, TColor color, int width) = 0;
    // Point marker kind 0 .. 4 (disc, square, diamond, triangle, plus) centred on the pixel
    // of p, its interior in fill, its outline black.
    virtual void Marker(int kind, TPlotPoint p, TColor fill) = 0;
    // Text whose box has its top-left corner at (x, y) before turning; with box set, the
    // box is first filled with *box. Turned text turns about that corner, so it then stands
    // in the box (x, y - width) .. (x + height, y).
    virtual void Text(int x, int y, const QString& text, const TLabelFont& font, const TColor* box,
                      TTextTurn turn = TTextTurn::Across) = 0;
    virtual int TextWidth(const QString& text, const TLabelFont& font) = 0;
    virtual int TextHeight(const TLabelFont& font) = 0;
};

} // namespace ornel
