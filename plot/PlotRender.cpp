#include "plot/PlotRender.h"

#include "approx/Approximation.h"
#include "formula/NumberText.h"
#include "plot/Markers.h"
#include "settings/PlotSettings.h"
#include "table/QuorTable.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace ornel {

namespace {

enum class TLabels { None, X, Y };

// Draws a line at every multiple k * step from the a edge to the b edge of the window, both
// rounded ends included, with its label when asked.
void DrawFamily(TGraphField2D& fld, bool vertical, double step, TColor color, TLabels labels,
                const TPixelPoint& anchor) {
    TCanvas& canvas = fld.Canvas();
    canvas.Pen.Color = color;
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
    for (int n = 0; n < count; ++n) {
        const double v = (ka + dir * n) * step;
        if (vertical)
            fld.DrawLine({v, fld.LeftTop.Y, 0}, {v, fld.RightBottom.Y, 0});
        else
            fld.DrawLine({fld.LeftTop.X, v, 0}, {fld.RightBottom.X, v, 0});
        if (labels == TLabels::X)
            canvas.TextOut(fld.PixelX(v) + 2, anchor.Y + 2, FormatNumber(v));
        else if (labels == TLabels::Y)
            canvas.TextOut(anchor.X + 2, fld.PixelY(v) + 2, FormatNumber(v));
    }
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
    canvas.Brush.Color = s.ColorBG;
    canvas.FillRect(0, 0, fld.Width(), fld.Height());

    // The labels stand next to the axes, or along the top and left edges when the origin
    // is off the panel.
    TPixelPoint anchor;
    fld.WorldToPixel({0, 0, 0}, anchor);
    if (anchor.X < 2 || anchor.X > panelWidth)
        anchor.X = 2;
    if (anchor.Y < 2 || anchor.Y > panelHeight)
        anchor.Y = 2;

    canvas.Pen.Style = TPenStyle::Solid;
    DrawFamily(fld, true, s.StepX1, s.ColorX1, TLabels::None, anchor);
    DrawFamily(fld, false, s.StepY1, s.ColorY1, TLabels::None, anchor);
    if (s.WriteX)
        canvas.Font = scene.LabelFontX ? *scene.LabelFontX : defaultFont;
    DrawFamily(fld, true, s.StepX2, s.ColorX2, s.WriteX ? TLabels::X : TLabels::None, anchor);
    if (s.WriteY)
        canvas.Font = scene.LabelFontY ? *scene.LabelFontY : defaultFont;
    DrawFamily(fld, false, s.StepY2, s.ColorY2, s.WriteY ? TLabels::Y : TLabels::None, anchor);

    canvas.Pen.Style = TPenStyle::Solid;
    canvas.Pen.Color = s.ColorAxes;
    fld.DrawLine({fld.LeftTop.X, 0, 0}, {fld.RightBottom.X, 0, 0});
    fld.DrawLine({0, fld.LeftTop.Y, 0}, {0, fld.RightBottom.Y, 0});
}

void DrawCurves(TGraphField2D& fld, const TPlotScene& scene) {
    if (!scene.PlotSettings || !scene.Approximations || fld.XCoef == 0)
        return;
    const TPlotSettings& s = *scene.PlotSettings;
    for (TFunctionRecord& r : *scene.Approximations) {
        if (r.Failed || r.Series == -1 || !r.ShowCurve)
            continue;
        fld.Canvas().Pen.Width = r.LineWidth;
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
        canvas.Brush.Color = d.Color;
        const TGlyph& glyph = MarkerGlyph(d.Marker);
        for (int j = 1; j <= table.PointCount; ++j) {
            if (!table.IsDefined(j, s))
                continue;
            const int px = fld.PixelX(table.GetX(j));
            const int py = fld.PixelY(table.GetValue(j, s));
            canvas.DrawGlyph(px - 4, py - 4, glyph);
            canvas.FloodFill(px, py, clBlack);
        }
    }
}

} // namespace ornel
