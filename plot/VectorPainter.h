#pragma once
// The vector back ends of the plot's drawing. Lines are paths, markers are shapes and labels
// are text in their font. Lines and markers are drawn through the centre of the pixel the
// pixel back end would set, half a pixel right of and below its corner, so that both
// pictures of one scene match; rectangles and text keep their corners.

#include "plot/Painter.h"

#include <QFont>
#include <QPainterPath>
#include <memory>
#include <string>

class QPainter;

namespace ornel {

// The face and size a label font is drawn with in vector output (the height in pixels of
// the drawing, the face through ResolveFontFamily).
QFont VectorFont(const TLabelFont& font);

// The marker shapes, centred on (0, 0), in pixels: outline centred on the 9 x 9 glyph's
// outline pixels.
const QPainterPath& MarkerPath(int kind);

// Any QPainter device: a PDF page, or a picture for a look at the output.
class TQPainterPainter final : public TPlotPainter {
public:
    // The painter's coordinates are the drawing's pixels.
    explicit TQPainterPainter(QPainter& painter);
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

    std::string& out_;
    TOpen open_ = TOpen::None;
    TColor openColor_ = 0;
    int openWidth_ = 0;
    int clips_ = 0;
    bool finished_ = false;
};

} // namespace ornel
