/*
 * Draws the plot's primitives onto a TCanvas, leaving the same pixels as the canvas calls made one
 * by one would. Rectangle fills and one-pixel lines along a row or column are queued in kept_ and
 * written by Flush in bands of 32 rows. Every other drawing call (sloped or wide lines, polylines,
 * markers, text) flushes first, so the queued pixels still land beneath it in call order. Markers
 * are stamped from glyphs cached in stamps_ for the last kind and colour, and are scaled to
 * ratio-sized squares when the pixel ratio is above 1. The destructor flushes, so queued fills
 * reach the canvas even if no caller flushes.
 */
#include "plot/CanvasPainter.h"

#include "plot/GraphField2D.h"
#include "plot/Markers.h"
#include "plot/SystemColors.h"

#include <algorithm>

namespace ornel {

namespace {

// Rows written together when the kept-back fills are flushed.
constexpr int kBand = 32;

// Both coordinates go through RoundPixel, so each is rounded ties-to-even and clamped to
// ±kPixelLimit before the canvas sees it.
TPixelPoint Round(TPlotPoint p) {
    return {RoundPixel(p.X), RoundPixel(p.Y)};
}

} // namespace

// The glyphs of the marker drawn last, prepared for stamping: its outline alone for a centre
// off the surface (no fill reaches it), and the outline flood-filled in the series colour.
struct TCanvasPainter::TStamps {
    // Built only when the marker kind or fill colour changes, so a run of equal markers reuses
    // both glyphs.
    TStamps(int kind, TColor fill)
        : Kind(kind), Fill(fill), Outline(MarkerGlyph(kind)),
          Filled(FilledMarkerGlyph(kind, ResolveColor(fill))) {}
    int Kind;
    TColor Fill;
    TGlyphStamp Outline;
    TGlyphStamp Filled;
};

TCanvasPainter::TCanvasPainter(TCanvas& canvas, int pixelRatio)
    : canvas_(canvas), ratio_(pixelRatio) {}

TCanvasPainter::~TCanvasPainter() {
    Flush();
}

// Within each band every kept fill is clipped to the band's rows and written in the order it was
// kept, so where fills overlap the later one still wins. For example, a fill over rows 10 to 70 is
// written as rows 10–32, then 32–64, then 64–70.
void TCanvasPainter::Flush() {
    if (kept_.empty())
        return;
    canvas_.Brush.Style = TBrushStyle::Solid;
    for (int top = 0; top < canvas_.Height(); top += kBand) {
        const int bottom = std::min(top + kBand, canvas_.Height());
        for (const TFill& f : kept_) {
            // Rectangles are half-open, so a fill whose Bottom equals the band's top lies wholly
            // above the band.
            if (f.Rect.Bottom <= top || f.Rect.Top >= bottom)
                continue;
            canvas_.Brush.Color = f.Color;
            canvas_.FillRect(f.Rect.Left, std::max(f.Rect.Top, top), f.Rect.Right,
                             std::min(f.Rect.Bottom, bottom));
        }
    }
    // Cleared so that a later flush does not write the same fills again.
    kept_.clear();
}

void TCanvasPainter::Clip(const TPlotRect&) {
    // The canvas clips to its own surface, which is all the field shows.
}

// Only queues the rectangle; it reaches the canvas at the next Flush, from another drawing call or
// from the destructor.
void TCanvasPainter::FillRect(const TPlotRect& r, TColor color) {
    canvas_.Brush.Style = TBrushStyle::Solid;
    kept_.push_back({r, color});
}

void TCanvasPainter::Line(TPlotPoint pa, TPlotPoint pb, TColor color, int width) {
    const TPixelPoint a = Round(pa);
    const TPixelPoint b = Round(pb);
    // A one-pixel line along a row or a column becomes a one-pixel-wide rectangle queued like a
    // fill. From a=(5,3) to b=(9,3) span gives columns 5–8; from (9,3) to (5,3) it gives columns
    // 6–9, leaving out b either way.
    if (width == 1 && (a.X == b.X || a.Y == b.Y)) {
        // The pixels LineTo sets: from a towards b, one short of b.
        const auto span = [](int from, int to, int& lo, int& hi) {
            lo = from <= to ? from : to + 1;
            hi = from <= to ? to : from + 1;
        };
        TPlotRect r{a.X, a.Y, a.X + 1, a.Y + 1};
        if (a.X == b.X)
            span(a.Y, b.Y, r.Top, r.Bottom);
        else
            span(a.X, b.X, r.Left, r.Right);
        // When a equals b the span is empty, so nothing is kept.
        if (r.Left < r.Right && r.Top < r.Bottom)
            kept_.push_back({r, color});
        return;
    }
    // Flushes first, so fills queued earlier lie under this line as they would if drawn at once.
    Flush();
    canvas_.Pen.Style = TPenStyle::Solid;
    canvas_.Pen.Width = width;
    canvas_.Pen.Color = color;
    canvas_.MoveTo(a.X, a.Y);
    canvas_.LineTo(b.X, b.Y);
}

// Fewer than two points draw nothing; each point is rounded on its own and joined to the previous
// one with LineTo.
void TCanvasPainter::Polyline(const TPlotPoint* p, int n, TColor color, int width) {
    if (n < 2)
        return;
    Flush();
    canvas_.Pen.Style = TPenStyle::Solid;
    canvas_.Pen.Width = width;
    canvas_.Pen.Color = color;
    const TPixelPoint first = Round(p[0]);
    canvas_.MoveTo(first.X, first.Y);
    for (int i = 1; i < n; ++i) {
        const TPixelPoint q = Round(p[i]);
        canvas_.LineTo(q.X, q.Y);
    }
}

// A marker kind outside the glyph table is ignored.
void TCanvasPainter::Marker(int kind, TPlotPoint p, TColor fill) {
    if (kind < 0 || kind >= kMarkerCount)
        return;
    Flush();
    if (!stamps_ || stamps_->Kind != kind || stamps_->Fill != fill)
        stamps_ = std::make_unique<TStamps>(kind, fill);
    canvas_.Brush.Color = fill;
    const TPixelPoint c = Round(p);
    // A centre off the surface gets the outline stamp alone, without the fill.
    const bool centreOn = c.X >= 0 && c.Y >= 0 && c.X < canvas_.Width() && c.Y < canvas_.Height();
    const TGlyphStamp& stamp = centreOn ? stamps_->Filled : stamps_->Outline;
    if (ratio_ <= 1) {
        canvas_.DrawGlyph(c.X - 4, c.Y - 4, stamp);
        return;
    }
    // With ratio 2, the glyph's centre column covers pixels c.X to c.X+1, and the column after it
    // covers c.X+2 to c.X+3.
    const int half = TGlyph::Size / 2;
    for (int row = 0; row < TGlyph::Size; ++row)
        for (int col = 0; col < TGlyph::Size; ++col) {
            if (!stamp.Glyph.Mask[row][col])
                continue;
            const QRgb px = stamp.Glyph.Pixel[row][col];
            // Repacks the glyph's QRgb as a TColor with red in the low byte and blue in bits
            // 16–23.
            canvas_.Brush.Color = static_cast<TColor>(qRed(px) | qGreen(px) << 8 | qBlue(px) << 16);
            const int x = c.X + (col - half) * ratio_;
            const int y = c.Y + (row - half) * ratio_;
            canvas_.FillRect(x, y, x + ratio_, y + ratio_);
        }
    // Leaves the brush in the fill colour, as the ratio-1 path does.
    canvas_.Brush.Color = fill;
}

void TCanvasPainter::Text(int x, int y, const QString& text, const TLabelFont& font,
                          const TColor* box, TTextTurn turn) {
    Flush();
    canvas_.Font = font;
    // Without a box the brush is cleared so the text has no background; with one, the background
    // is filled in *box.
    canvas_.Brush.Style = box ? TBrushStyle::Solid : TBrushStyle::Clear;
    if (box)
        canvas_.Brush.Color = *box;
    canvas_.TextOut(x, y, text, turn == TTextTurn::Up);
    // Restores the solid brush that the fills expect.
    canvas_.Brush.Style = TBrushStyle::Solid;
}

// Measures with the given font, which stays set on the canvas afterwards.
int TCanvasPainter::TextWidth(const QString& text, const TLabelFont& font) {
    canvas_.Font = font;
    return canvas_.TextWidth(text);
}

int TCanvasPainter::TextHeight(const TLabelFont& font) {
    canvas_.Font = font;
    return canvas_.TextHeight();
}

} // namespace ornel
