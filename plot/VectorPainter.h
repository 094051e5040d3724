#pragma once
// The vector back ends of the plot's drawing. Lines are paths, markers are shapes and labels
// are text in their font. Lines and markers are drawn through the centre of the pixel the
// pixel back end would set, half a pixel right of and below its corner, so that both
// pictures of one scene match; rectangles and text keep their corners.

#include "plot/Painter.h"

#include <QFont>
#include <QPainterPath>
#include <QRectF>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QPainter;

namespace ornel {

// The marker shapes, centred on (0, 0), in pixels: outline centred on the 9 x 9 glyph's
// outline pixels.
const QPainterPath& MarkerPath(int kind);

// Markers kept as PDF page operators instead of being drawn through a painter: the PDF
// writer spends a path of its own and a change of state on every marker, many times the
// cost of everything else on a page of 10^5 points. Each run of consecutive markers becomes
// one entry of Runs, and a placeholder rectangle (PdfMarkerPlaceholder) takes its place on
// the page until the page's content is rewritten (see EncodePdf).
struct TPdfMarkerRuns {
    std::vector<std::string> Runs;
};

// The placeholder rectangle of run k, in the drawing's pixels: off the page, never drawn.
QRectF PdfMarkerPlaceholder(std::size_t k);

// Any QPainter device: a PDF page, or a picture for a look at the output.
class TQPainterPainter final : public TPlotPainter {
public:
    // The painter's coordinates are the drawing's pixels. With markerRuns, markers go there
    // as PDF operators in those coordinates.
    explicit TQPainterPainter(QPainter& painter, TPdfMarkerRuns* markerRuns = nullptr);
    ~TQPainterPainter() override;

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
    void StrokeWith(TColor color, int width);

    QPainter& painter_;
    TColor strokeColor_ = 0;
    int strokeWidth_ = -1;
    void Flush();
    int gathered_ = 0; // the pen and brush are the markers' since the last marker
    TColor markerFill_ = 0;
    TPdfMarkerRuns* runs_ = nullptr;
    std::string run_; // the operators of the open run, empty when none is open
};

// SVG text appended to a string: the five marker shapes defined once and reused for every
// point, consecutive lines of one pen gathered into one path, consecutive markers of one
// colour into one group. Finish closes the document.
class TSvgPainter final : public TPlotPainter {
public:
    // A drawing of width x height pixels shown as widthMm x heightMm.
    TSvgPainter(std::string& out, int width, int height, double widthMm, double heightMm);
    ~TSvgPainter() override;
    void Finish();
    // Hands out what has been written whenever it reaches about a megabyte, and empties it:
    // a drawing of millions of points goes to its file as it is made.
    void SetDrain(std::function<void(const std::string&)> drain) { drain_ = std::move(drain); }
    // Draws a marker only where no marker of its shape and colour has been drawn on the same
    // pixel yet: for a figure seen at its own size, where those add nothing.
    void SetThinning(bool thin) { thin_ = thin; }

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
    enum class TOpen { None, Lines, Markers };
    void Close();
    void Number(double v);
    void Color(TColor c);
    void Spill();
    bool Covered(int kind, TPlotPoint p, TColor fill);

    std::string& out_;
    std::function<void(const std::string&)> drain_;
    bool thin_ = false;
    int width_ = 0;
    int height_ = 0;
    // For thinning: the pixels each shape and colour has covered, a bit a pixel.
    std::map<std::uint64_t, std::vector<bool>> covered_;
    TOpen open_ = TOpen::None;
    TColor openColor_ = 0;
    int openWidth_ = 0;
    int clips_ = 0;
    bool finished_ = false;
};

} // namespace ornel
