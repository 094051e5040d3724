#pragma once
// The pixel back end of the plot's drawing: the field's canvas, pixel for pixel as the canvas
// draws. One-pixel lines along a row or a column and rectangle fills are kept back and written
// band by band, a band of rows at a time, when something else is drawn or the painter is
// flushed: the background and a grid are then written while their rows are in the cache. The
// pixels come out as the same calls made one by one would leave them.

#include "plot/Canvas.h"
#include "plot/Painter.h"

#include <memory>
#include <vector>

namespace ornel {

class TCanvasPainter final : public TPlotPainter {
public:
    // With a pixel ratio above 1 every glyph pixel of a marker is a ratio-sized square, the
    // glyph's centre square on the point's pixel.
    explicit TCanvasPainter(TCanvas& canvas, int pixelRatio = 1);
    ~TCanvasPainter() override;
    TCanvasPainter(const TCanvasPainter&) = delete;
    TCanvasPainter& operator=(const TCanvasPainter&) = delete;

    // Writes what is kept back.
    void Flush();

    void Clip(const TPlotRect& r) override;
    void FillRect(const TPlotRect& r, TColor color) override;
    void Line(TPlotPoint a, TPlotPoint b, TColor color, int width) override;
    void Polyline(const TPlotPoint* p, int n, TColor color, int width) override;
    void Marker(int kind, TPlotPoint p, TColor fill) override;
    void Text(int x, int y, const QString& text, const TLabelFont& font, const TColor* box,
              TTextTurn turn) override;
    int TextWidth(const QString& text, const TLabelFont& font) override;
    int TextHeight(const TLabelFont& font) override;

private:
    struct TFill {
        TPlotRect Rect;
        TColor Color;
    };
    struct TStamps;

    TCanvas& canvas_;
    int ratio_;
    std::vector<TFill> kept_;
    std::unique_ptr<TStamps> stamps_;
};

} // namespace ornel
