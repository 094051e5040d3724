#include "plot/PlotRender.h"

#include "approx/Approximation.h"
#include "formula/NumberText.h"
#include "plot/Markers.h"
#include "plot/SystemColors.h"
#include "settings/PlotSettings.h"
#include "table/QuorTable.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace ornel {

namespace {

enum class TLabels { None, X, Y };

// Calls line(v) for every multiple v = k * step from the a edge to the b edge of the window,
// both rounded ends included; nothing when the step is 0 or the family too dense.
template <typename F>
void ForEachGridLine(const TGraphField2D& fld, bool vertical, double step, F&& line) {
    if (step == 0)
        return;
    const double a = vertical ? fld.LeftTop.X : fld.LeftTop.Y;
    const double b = vertical ? fld.RightBottom.X : fld.RightBottom.Y;
    const double ka = std::nearbyint(a / step);
    const double kb = std::nearbyint(b / step);
    if (!std::isfinite(ka) || !std::isfinite(kb) || std::fabs(kb - ka) >= kMaxGridLines)
        return;
    const int count = static_cast<int>(std::fabs(kb - ka)) + 1;
    const double dir = kb >= ka ? 1 : -1;
    for (int n = 0; n < count; ++n)
        line((ka + dir * n) * step);
}

// Whether the family's lines would stand closer than kDenseGridPixels: it is then drawn as
// its colour over the window. A degenerate window (all lines on one column) is not dense.
bool DenseFamily(const TGraphField2D& fld, bool vertical, double step) {
    const double coef = vertical ? fld.XCoef : fld.YCoef;
    if (step == 0 || coef == 0)
        return false;
    const double spacing = std::fabs(step * coef);
    return !(spacing >= kDenseGridPixels); // NaN counts as dense
}

// The pixels a dense family covers, rows [top, bottom) of them: the columns or rows of all
// its lines, which run from the window's first pixel row (column) up to its last.
void FillDenseFamily(TCanvas& canvas, const TGraphField2D& fld, bool vertical, int top,
                     int bottom) {
    const int w = fld.WindowWidth + (vertical ? 1 : 0);
    const int h = fld.WindowHeight + (vertical ? 0 : 1);
    canvas.FillRect(0, std::max(top, 0), w, std::min(bottom, h));
}

// The ends of the grid line at v across the whole window.
void GridLineEnds(const TGraphField2D& fld, bool vertical, double v, TWorldPoint& a,
                  TWorldPoint& b) {
    if (vertical) {
        a = {v, fld.LeftTop.Y, 0};
        b = {v, fld.RightBottom.Y, 0};
    } else {
        a = {fld.LeftTop.X, v, 0};
        b = {fld.RightBottom.X, v, 0};
    }
}

// Draws a line at every grid value with its label when asked.
void DrawFamily(TGraphField2D& fld, bool vertical, double step, TColor color, TLabels labels,
                const TPixelPoint& anchor) {
    TCanvas& canvas = fld.Canvas();
    canvas.Pen.Color = color;
    if (DenseFamily(fld, vertical, step)) {
        const TColor brush = canvas.Brush.Color;
        canvas.Brush.Color = color;
        FillDenseFamily(canvas, fld, vertical, 0, fld.Height());
        canvas.Brush.Color = brush;
        return;
    }
    ForEachGridLine(fld, vertical, step, [&](double v) {
        TWorldPoint a, b;
        GridLineEnds(fld, vertical, v, a, b);
        fld.DrawLine(a, b);
        const int gap = 2 * fld.PixelRatio;
        if (labels == TLabels::X)
            canvas.TextOut(fld.PixelX(v) + gap, anchor.Y + gap, FormatNumber(v));
        else if (labels == TLabels::Y)
            canvas.TextOut(anchor.X + gap, fld.PixelY(v) + gap, FormatNumber(v));
    });
}

// The pixels of a one-pixel solid line from a to b that is vertical or horizontal, as
// LineTo sets them (the end point left out), within the rows [top, bottom).
void FillGridLine(TCanvas& canvas, const TGraphField2D& fld, const TWorldPoint& wa,
                  const TWorldPoint& wb, int top, int bottom) {
    TPixelPoint a, b;
    fld.WorldToPixel(wa, a);
    fld.WorldToPixel(wb, b);
    // The steps run from a towards b and stop one short of b.
    const auto span = [](int from, int to, int& lo, int& hi) {
        lo = from <= to ? from : to + 1;
        hi = from <= to ? to : from + 1;
    };
    int left = a.X, right = a.X + 1, rowLo = a.Y, rowHi = a.Y + 1;
    if (a.X == b.X)
        span(a.Y, b.Y, rowLo, rowHi);
    else
        span(a.X, b.X, left, right);
    canvas.FillRect(left, std::max(rowLo, top), right, std::min(rowHi, bottom));
}

// Rows filled together with the grid lines that cross them, so that the background and
// the lines are written while the rows are in the cache.
constexpr int kGridBand = 32;

// The background and the unlabelled grid families up to the first labelled one (all of
// them, and the axes, when there are no labels), band by band. Their lines are vertical
// or horizontal and solid, so each band gets exactly the pixels the full lines give it, in
// the same order. Returns how many families it drew.
int FillGridBands(TGraphField2D& fld, const TPlotSettings& s) {
    TCanvas& canvas = fld.Canvas();
    struct TFamily {
        bool Vertical;
        double Step;
        TColor Color;
    };
    const TFamily families[] = {{true, s.StepX1, s.ColorX1},
                                {false, s.StepY1, s.ColorY1},
                                {true, s.StepX2, s.ColorX2},
                                {false, s.StepY2, s.ColorY2}};
    const int banded = s.WriteX ? 2 : s.WriteY ? 3 : 4;
    const bool axes = banded == 4;
    for (int top = 0; top < fld.Height(); top += kGridBand) {
        const int bottom = std::min(top + kGridBand, fld.Height());
        canvas.Brush.Color = s.ColorBG;
        canvas.FillRect(0, top, fld.Width(), bottom);
        for (int f = 0; f < banded; ++f) {
            const TFamily& family = families[f];
            canvas.Brush.Color = family.Color;
            if (DenseFamily(fld, family.Vertical, family.Step)) {
                FillDenseFamily(canvas, fld, family.Vertical, top, bottom);
                continue;
            }
            ForEachGridLine(fld, family.Vertical, family.Step, [&](double v) {
                TWorldPoint a, b;
                GridLineEnds(fld, family.Vertical, v, a, b);
                FillGridLine(canvas, fld, a, b, top, bottom);
            });
        }
        if (axes) {
            canvas.Brush.Color = s.ColorAxes;
            FillGridLine(canvas, fld, {fld.LeftTop.X, 0, 0}, {fld.RightBottom.X, 0, 0}, top,
                         bottom);
            FillGridLine(canvas, fld, {0, fld.LeftTop.Y, 0}, {0, fld.RightBottom.Y, 0}, top,
                         bottom);
        }
    }
    canvas.Brush.Color = s.ColorBG;
    return banded;
}

// The pixel columns of a curve are evaluated this many segments at a time.
constexpr int kCurveRow = 256;

// Draws the record's curve over the segments [k * step, (k + 1) * step] for k from
// round(from / step) to round(to / step), as the field's PlotFunction samples them, leaving
// out the segments RecordSegment refuses. Neighbouring segments share their abscissa, so the
// basis functions run once per pixel column, over a row of columns at a time; a segment
// therefore ends at (k + 1) * step where PlotFunction takes k * step + step, which differs
// from it by rounding alone.
void DrawCurve(TGraphField2D& fld, TFunctionRecord& record, double from, double to, double step) {
    std::int64_t kFirst = 0;
    std::int64_t kLast = 0;
    if (!TGraphField2D::SegmentRange(from, to, step, kFirst, kLast))
        return;
    TCanvas& canvas = fld.Canvas();
    double x[kCurveRow + 1];
    double y[kCurveRow + 1];
    bool joined[kCurveRow];
    TPixelPoint pixel[kCurveRow + 1];
    for (std::int64_t k0 = kFirst; k0 <= kLast; k0 += kCurveRow) {
        const int segments = static_cast<int>(std::min<std::int64_t>(kCurveRow, kLast - k0 + 1));
        for (int j = 0; j <= segments; ++j)
            x[j] = static_cast<double>(k0 + j) * step;
        if (!RecordRow(record, x, segments + 1, y, joined))
            return;
        // The pixel of each column a drawn segment touches, once.
        for (int j = 0; j <= segments; ++j)
            if ((j < segments && joined[j]) || (j > 0 && joined[j - 1]))
                fld.WorldToPixel({x[j], y[j], 0}, pixel[j]);
        for (int j = 0; j < segments; ++j) {
            if (!joined[j])
                continue;
            canvas.MoveTo(pixel[j].X, pixel[j].Y);
            canvas.LineTo(pixel[j + 1].X, pixel[j + 1].Y);
        }
    }
}

// The markers of series s with every glyph pixel a PixelRatio-sized square, the glyph's
// centre square at the point's pixel.
void DrawScaledMarkers(TGraphField2D& fld, const TQuorTable& table, int s, const TGlyph& outline,
                       const TGlyph& filled) {
    TCanvas& canvas = fld.Canvas();
    const int r = fld.PixelRatio;
    const int half = TGlyph::Size / 2;
    for (int j = 1; j <= table.PointCount; ++j) {
        if (!table.IsDefined(j, s))
            continue;
        const int px = fld.PixelX(table.GetX(j));
        const int py = fld.PixelY(table.GetValue(j, s));
        const bool centreOn = px >= 0 && py >= 0 && px < fld.Width() && py < fld.Height();
        const TGlyph& glyph = centreOn ? filled : outline;
        for (int row = 0; row < TGlyph::Size; ++row)
            for (int col = 0; col < TGlyph::Size; ++col) {
                if (!glyph.Mask[row][col])
                    continue;
                const QRgb c = glyph.Pixel[row][col];
                canvas.Brush.Color = static_cast<TColor>(qRed(c) | qGreen(c) << 8 | qBlue(c) << 16);
                const int x = px + (col - half) * r;
                const int y = py + (row - half) * r;
                canvas.FillRect(x, y, x + r, y + r);
            }
    }
}

} // namespace

void RedrawPlot(TGraphField2D& fld, const TPlotScene& scene, int panelWidth, int panelHeight) {
    if (!scene.PlotSettings)
        return;
    const TPlotSettings& s = *scene.PlotSettings;
    fld.SetLeftTop({s.X1, s.Y2, 0});
    fld.SetRightBottom({s.X2, s.Y1, 0});
    fld.Canvas().BeginPaint();
    DrawGrid(fld, scene, panelWidth, panelHeight);
    DrawCurves(fld, scene);
    DrawPoints(fld, scene);
    fld.Canvas().EndPaint();
    fld.Changed();
}

void DrawGrid(TGraphField2D& fld, const TPlotScene& scene, int panelWidth, int panelHeight) {
    if (!scene.PlotSettings)
        return;
    TCanvas& canvas = fld.Canvas();
    const TPlotSettings& s = *scene.PlotSettings;
    const TLabelFont defaultFont;

    canvas.Pen.Width = 1;
    fld.WindowWidth = panelWidth;
    fld.WindowHeight = panelHeight;
    fld.UpdateCoefs();

    canvas.Brush.Style = TBrushStyle::Solid;
    canvas.Pen.Style = TPenStyle::Solid;
    const int banded = FillGridBands(fld, s);

    // The labels stand next to the axes, or along the top and left edges when the origin
    // is off the panel.
    const int edge = 2 * fld.PixelRatio;
    TPixelPoint anchor;
    fld.WorldToPixel({0, 0, 0}, anchor);
    if (anchor.X < edge || anchor.X > panelWidth)
        anchor.X = edge;
    if (anchor.Y < edge || anchor.Y > panelHeight)
        anchor.Y = edge;
    // Label text in device pixels.
    const auto labelFont = [&](const TLabelFont* font) {
        TLabelFont f = font ? *font : defaultFont;
        f.Height *= fld.PixelRatio;
        return f;
    };

    if (banded < 3) {
        if (s.WriteX)
            canvas.Font = labelFont(scene.LabelFontX);
        DrawFamily(fld, true, s.StepX2, s.ColorX2, s.WriteX ? TLabels::X : TLabels::None, anchor);
    }
    if (banded < 4) {
        if (s.WriteY)
            canvas.Font = labelFont(scene.LabelFontY);
        DrawFamily(fld, false, s.StepY2, s.ColorY2, s.WriteY ? TLabels::Y : TLabels::None, anchor);
        canvas.Pen.Color = s.ColorAxes;
        fld.DrawLine({fld.LeftTop.X, 0, 0}, {fld.RightBottom.X, 0, 0});
        fld.DrawLine({0, fld.LeftTop.Y, 0}, {0, fld.RightBottom.Y, 0});
    }
    canvas.Pen.Color = s.ColorAxes;
}

void DrawCurves(TGraphField2D& fld, const TPlotScene& scene) {
    if (!scene.PlotSettings || !scene.Approximations || fld.XCoef == 0)
        return;
    const TPlotSettings& s = *scene.PlotSettings;
    for (TFunctionRecord& r : *scene.Approximations) {
        if (r.Failed || r.Series == -1 || !r.ShowCurve)
            continue;
        fld.Canvas().Pen.Width = r.LineWidth * fld.PixelRatio;
        fld.Canvas().Pen.Color = r.Color;
        DrawCurve(fld, r, s.X1, s.X2, 1 / fld.XCoef);
    }
}

void DrawPoints(TGraphField2D& fld, const TPlotScene& scene) {
    if (!scene.Table || !scene.SeriesDisplay)
        return;
    TCanvas& canvas = fld.Canvas();
    const TQuorTable& table = *scene.Table;
    const std::vector<TSeriesDisplay>& displays = *scene.SeriesDisplay;
    // Display records beyond the table's series have nothing to show.
    const int series = std::min<int>(static_cast<int>(displays.size()), table.SeriesCount);
    for (int s = 1; s <= series; ++s) {
        const TSeriesDisplay& d = displays[static_cast<std::size_t>(s - 1)];
        // An unknown marker draws no glyph; filling from its centre would then flood the
        // whole plot, so such a series is left out.
        if (!d.Visible || d.Marker < 0 || d.Marker >= kMarkerCount)
            continue;
        // The glyph flood-filled in the series colour, prepared once: the fill from the
        // centre reaches the whole interior and nothing else. A marker whose centre lies
        // off the surface is not filled and keeps the glyph's own interior.
        const TGlyphStamp outline(MarkerGlyph(d.Marker));
        const TGlyphStamp filled(FilledMarkerGlyph(d.Marker, ResolveColor(d.Color)));
        canvas.Brush.Color = d.Color;
        if (fld.PixelRatio > 1) {
            DrawScaledMarkers(fld, table, s, outline.Glyph, filled.Glyph);
            canvas.Brush.Color = d.Color;
            continue;
        }
        for (int j = 1; j <= table.PointCount; ++j) {
            if (!table.IsDefined(j, s))
                continue;
            const int px = fld.PixelX(table.GetX(j));
            const int py = fld.PixelY(table.GetValue(j, s));
            const bool centreOn = px >= 0 && py >= 0 && px < fld.Width() && py < fld.Height();
            canvas.DrawGlyph(px - 4, py - 4, centreOn ? filled : outline);
        }
    }
}

} // namespace ornel
