#include "plot/PlotRender.h"

#include "approx/Approximation.h"
#include "formula/NumberText.h"
#include "plot/CanvasPainter.h"
#include "plot/Markers.h"
#include "settings/PlotSettings.h"
#include "table/QuorTable.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace ornel {

namespace {

enum class TLabels { None, X, Y };

// Calls line(v) for every multiple v = k * step from the a edge to the b edge of the window,
// both rounded ends included; nothing when the step is 0 or the family too dense.
template <typename F>
void ForEachGridLine(const TPlotFrame& frame, bool vertical, double step, F&& line) {
    if (step == 0)
        return;
    const double a = vertical ? frame.LeftTop.X : frame.LeftTop.Y;
    const double b = vertical ? frame.RightBottom.X : frame.RightBottom.Y;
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
bool DenseFamily(const TPlotFrame& frame, bool vertical, double step) {
    const double coef = vertical ? frame.XCoef : frame.YCoef;
    if (step == 0 || coef == 0)
        return false;
    const double spacing = std::fabs(step * coef);
    return !(spacing >= kDenseGridPixels); // NaN counts as dense
}

TPlotPoint At(const TPlotFrame& frame, double x, double y) {
    return {frame.X(x), frame.Y(y)};
}

QString Latin1(const std::string& text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// The pixel position of the coordinate labels: next to the axes, or along the top and left
// edges when the origin is off the panel.
TPixelPoint LabelAnchor(const TPlotFrame& frame) {
    const int edge = 2 * frame.PixelRatio;
    TPixelPoint anchor{RoundPixel(frame.X(0)), RoundPixel(frame.Y(0))};
    if (anchor.X < edge || anchor.X > frame.PanelWidth)
        anchor.X = edge;
    if (anchor.Y < edge || anchor.Y > frame.PanelHeight)
        anchor.Y = edge;
    return anchor;
}

// A label font in device pixels.
TLabelFont FontOr(const TLabelFont* font, const TPlotFrame& frame) {
    TLabelFont f = font ? *font : TLabelFont();
    f.Height *= frame.PixelRatio;
    return f;
}

// A line at every grid value, each followed by its label when asked.
void PaintFamily(TPlotPainter& painter, const TPlotFrame& frame, const TPlotScene& scene,
                 bool vertical, double step, TColor color, TLabels labels,
                 const TPixelPoint& anchor) {
    const TPlotSettings& s = *scene.PlotSettings;
    if (DenseFamily(frame, vertical, step)) {
        // The columns or rows of all its lines, from the window's first pixel to its last.
        painter.FillRect(
            {0, 0, frame.PanelWidth + (vertical ? 1 : 0), frame.PanelHeight + (vertical ? 0 : 1)},
            color);
        return;
    }
    const int gap = 2 * frame.PixelRatio;
    const TLabelFont fontX = FontOr(scene.LabelFontX, frame);
    const TLabelFont fontY = FontOr(scene.LabelFontY, frame);
    ForEachGridLine(frame, vertical, step, [&](double v) {
        if (vertical)
            painter.Line(At(frame, v, frame.LeftTop.Y), At(frame, v, frame.RightBottom.Y), color,
                         1);
        else
            painter.Line(At(frame, frame.LeftTop.X, v), At(frame, frame.RightBottom.X, v), color,
                         1);
        if (labels == TLabels::X)
            painter.Text(RoundPixel(frame.X(v)) + gap, anchor.Y + gap, Latin1(FormatNumber(v)),
                         fontX, &s.ColorBG);
        else if (labels == TLabels::Y)
            painter.Text(anchor.X + gap, RoundPixel(frame.Y(v)) + gap, Latin1(FormatNumber(v)),
                         fontY, &s.ColorBG);
    });
}

void PaintGrid(TPlotPainter& painter, const TPlotFrame& frame, const TPlotScene& scene) {
    const TPlotSettings& s = *scene.PlotSettings;
    painter.FillRect({0, 0, frame.SurfaceWidth, frame.SurfaceHeight}, s.ColorBG);
    const TPixelPoint anchor = LabelAnchor(frame);
    PaintFamily(painter, frame, scene, true, s.StepX1, s.ColorX1, TLabels::None, anchor);
    PaintFamily(painter, frame, scene, false, s.StepY1, s.ColorY1, TLabels::None, anchor);
    PaintFamily(painter, frame, scene, true, s.StepX2, s.ColorX2,
                s.WriteX ? TLabels::X : TLabels::None, anchor);
    PaintFamily(painter, frame, scene, false, s.StepY2, s.ColorY2,
                s.WriteY ? TLabels::Y : TLabels::None, anchor);
    painter.Line(At(frame, frame.LeftTop.X, 0), At(frame, frame.RightBottom.X, 0), s.ColorAxes, 1);
    painter.Line(At(frame, 0, frame.LeftTop.Y), At(frame, 0, frame.RightBottom.Y), s.ColorAxes, 1);
}

// The pixel columns of a curve are evaluated this many segments at a time.
constexpr int kCurveRow = 256;

// Draws the record's curve over the segments [k * step, (k + 1) * step] for k from
// round(from / step) to round(to / step), as the field's PlotFunction samples them, leaving
// out the segments RecordSegment refuses: every run of joined segments is one polyline, and
// the curve breaks where a segment is left out. Neighbouring segments share their abscissa,
// so the basis functions run once per pixel column, over a row of columns at a time; a
// segment therefore ends at (k + 1) * step where PlotFunction takes k * step + step, which
// differs from it by rounding alone.
void PaintCurve(TPlotPainter& painter, const TPlotFrame& frame, const TFunctionRecord& record,
                double from, double to, double step) {
    std::int64_t kFirst = 0;
    std::int64_t kLast = 0;
    if (!TGraphField2D::SegmentRange(from, to, step, kFirst, kLast))
        return;
    double x[kCurveRow + 1];
    double y[kCurveRow + 1];
    bool joined[kCurveRow];
    std::vector<TPlotPoint> run;
    const auto point = [&](int j) {
        // Clamped as the pixel mapping clamps, so that a pole gives a finite path.
        const double lim = kPixelLimit;
        return TPlotPoint{std::clamp(frame.X(x[j]), -lim, lim),
                          std::clamp(frame.Y(y[j]), -lim, lim)};
    };
    const auto flush = [&] {
        if (run.size() >= 2)
            painter.Polyline(run.data(), static_cast<int>(run.size()), record.Color,
                             record.LineWidth * frame.PixelRatio);
        run.clear();
    };
    for (std::int64_t k0 = kFirst; k0 <= kLast; k0 += kCurveRow) {
        const int segments = static_cast<int>(std::min<std::int64_t>(kCurveRow, kLast - k0 + 1));
        for (int j = 0; j <= segments; ++j)
            x[j] = static_cast<double>(k0 + j) * step;
        if (!RecordRow(record, x, segments + 1, y, joined))
            break;
        for (int j = 0; j < segments; ++j) {
            if (!joined[j]) {
                flush();
                continue;
            }
            if (run.empty())
                run.push_back(point(j));
            run.push_back(point(j + 1));
        }
    }
    flush();
}

bool CurveDrawn(const TFunctionRecord& r) {
    return !r.Failed && r.Series != -1 && r.ShowCurve;
}

void PaintCurves(TPlotPainter& painter, const TPlotFrame& frame, const TPlotScene& scene) {
    if (!scene.Approximations || frame.XCoef == 0)
        return;
    const TPlotSettings& s = *scene.PlotSettings;
    for (const TFunctionRecord& r : *scene.Approximations)
        if (CurveDrawn(r))
            PaintCurve(painter, frame, r, s.X1, s.X2, 1 / frame.XCoef);
}

// The series whose markers are drawn, 1-based: shown, with a known marker (an unknown one
// draws no glyph) and a display record.
template <typename F> void ForEachShownSeries(const TPlotScene& scene, F&& f) {
    if (!scene.Table || !scene.SeriesDisplay)
        return;
    const std::vector<TSeriesDisplay>& displays = *scene.SeriesDisplay;
    const int series = std::min<int>(static_cast<int>(displays.size()), scene.Table->SeriesCount);
    for (int s = 1; s <= series; ++s) {
        const TSeriesDisplay& d = displays[static_cast<std::size_t>(s - 1)];
        if (d.Visible && d.Marker >= 0 && d.Marker < kMarkerCount)
            f(s, d);
    }
}

void PaintPoints(TPlotPainter& painter, const TPlotFrame& frame, const TPlotScene& scene) {
    const TQuorTable* table = scene.Table;
    ForEachShownSeries(scene, [&](int s, const TSeriesDisplay& d) {
        for (int j = 1; j <= table->PointCount; ++j)
            if (table->IsDefined(j, s))
                painter.Marker(d.Marker, At(frame, table->GetX(j), table->GetValue(j, s)), d.Color);
    });
}

// The axis titles: the x title at the right end of the x axis under its labels (above the
// axis when there is no room below), the y title reading upward at the top of the y axis,
// left of it (right of its labels when the axis is at the left edge).
void PaintTitles(TPlotPainter& painter, const TPlotFrame& frame, const TPlotScene& scene) {
    const TFigureOptions& figure = *scene.Figure;
    const TPlotSettings& s = *scene.PlotSettings;
    const TPixelPoint anchor = LabelAnchor(frame);
    if (!figure.TitleX.empty()) {
        const TLabelFont font = FontOr(scene.LabelFontX, frame);
        const QString text = QString::fromStdString(figure.TitleX);
        const int w = painter.TextWidth(text, font);
        const int h = painter.TextHeight(font);
        const int below = anchor.Y + 2 + (s.WriteX ? h + 2 : 0);
        const int y = below + h <= frame.PanelHeight - 2 ? below : anchor.Y - 2 - h;
        painter.Text(std::max(2, frame.PanelWidth - 6 - w), y, text, font, &s.ColorBG);
    }
    if (!figure.TitleY.empty()) {
        const TLabelFont font = FontOr(scene.LabelFontY, frame);
        const QString text = QString::fromStdString(figure.TitleY);
        const int w = painter.TextWidth(text, font);
        const int h = painter.TextHeight(font);
        int x = anchor.X - 2 - h;
        if (x < 2) {
            int labels = 0;
            if (s.WriteY)
                ForEachGridLine(frame, false, s.StepY2, [&](double v) {
                    labels = std::max(labels, painter.TextWidth(Latin1(FormatNumber(v)), font));
                });
            x = anchor.X + 4 + (labels > 0 ? labels + 2 : 0);
        }
        painter.Text(x, 6 + w, text, font, &s.ColorBG, TTextTurn::Up);
    }
}

// Four significant digits, in the number text of the labels.
std::string Short(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.3e", v);
    return FormatNumber(std::strtod(buffer, nullptr));
}

struct TLegendEntry {
    bool Curve = false;
    int Marker = 0;
    TColor Color = 0;
    int Width = 1;
    QString Text;
};

// The legend: a box in the corner of the panel that covers the fewest points, with one entry
// per series whose points are shown (its marker, "Y<param>") and one per drawn curve (a
// stroke of its colour and width, "F<k>" and its formula when that fits on one line).
void PaintLegend(TPlotPainter& painter, const TPlotFrame& frame, const TPlotScene& scene) {
    const TPlotSettings& s = *scene.PlotSettings;
    const TLabelFont font = FontOr(scene.LabelFontX, frame);
    std::vector<TLegendEntry> entries;
    ForEachShownSeries(scene, [&](int series, const TSeriesDisplay& d) {
        entries.push_back(
            {false, d.Marker, d.Color, 1,
             QString::fromStdString(SeriesLabel(*scene.Table, scene.Figure, series))});
    });
    const int lineLimit = std::max(80, frame.PanelWidth / 2);
    if (scene.Approximations && frame.XCoef != 0) {
        int k = 0;
        for (const TFunctionRecord& r : *scene.Approximations) {
            if (CurveDrawn(r)) {
                QString text = CurveLegendText(r, k);
                if (painter.TextWidth(text, font) > lineLimit)
                    text = QStringLiteral("F%1").arg(k);
                entries.push_back({true, 0, r.Color, r.LineWidth, text});
            }
            ++k;
        }
    }
    if (entries.empty())
        return;

    const int r = frame.PixelRatio;
    const int pad = 4 * r, sample = 24 * r, gap = 6 * r, margin = 8 * r;
    const int textHeight = painter.TextHeight(font);
    const int row = std::max(textHeight, 11 * r) + 2 * r;
    int textWidth = 0;
    for (const TLegendEntry& e : entries)
        textWidth = std::max(textWidth, painter.TextWidth(e.Text, font));
    const int w = pad + sample + gap + textWidth + pad;
    const int h = pad + row * static_cast<int>(entries.size()) + pad;

    // Candidate corners in the order preferred on a tie.
    const int right = frame.PanelWidth - margin - w, bottom = frame.PanelHeight - margin - h;
    const TPixelPoint corners[] = {
        {right, margin}, {margin, margin}, {right, bottom}, {margin, bottom}};
    int covered[4] = {};
    if (scene.Table)
        ForEachShownSeries(scene, [&](int series, const TSeriesDisplay&) {
            for (int j = 1; j <= scene.Table->PointCount; ++j) {
                if (!scene.Table->IsDefined(j, series))
                    continue;
                const double px = frame.X(scene.Table->GetX(j));
                const double py = frame.Y(scene.Table->GetValue(j, series));
                for (int c = 0; c < 4; ++c)
                    covered[c] += px >= corners[c].X - 4 && px <= corners[c].X + w + 4 &&
                                  py >= corners[c].Y - 4 && py <= corners[c].Y + h + 4;
            }
        });
    const int best = static_cast<int>(std::min_element(covered, covered + 4) - covered);
    const int left = corners[best].X, top = corners[best].Y;

    painter.FillRect({left, top, left + w, top + h}, s.ColorBG);
    const TPlotPoint tl{static_cast<double>(left), static_cast<double>(top)};
    const TPlotPoint tr{static_cast<double>(left + w - 1), static_cast<double>(top)};
    const TPlotPoint br{static_cast<double>(left + w - 1), static_cast<double>(top + h - 1)};
    const TPlotPoint bl{static_cast<double>(left), static_cast<double>(top + h - 1)};
    const TPlotPoint box[] = {tl, tr, br, bl, tl};
    painter.Polyline(box, 5, s.ColorAxes, 1);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const TLegendEntry& e = entries[i];
        const int rowTop = top + pad + row * static_cast<int>(i);
        const double middle = rowTop + row / 2;
        if (e.Curve)
            painter.Line({static_cast<double>(left + pad), middle},
                         {static_cast<double>(left + pad + sample), middle}, e.Color, e.Width * r);
        else
            painter.Marker(e.Marker, {static_cast<double>(left + pad + sample / 2), middle},
                           e.Color);
        painter.Text(left + pad + sample + gap, rowTop + (row - textHeight) / 2, e.Text, font,
                     nullptr);
    }
}

} // namespace

TPlotFrame PlotFrame(const TPlotSettings& s, int width, int height) {
    TPlotFrame frame;
    frame.LeftTop = {s.X1, s.Y2, 0};
    frame.RightBottom = {s.X2, s.Y1, 0};
    frame.XCoef = s.X1 == s.X2 ? 0 : width / (s.X2 - s.X1);
    frame.YCoef = s.Y2 - s.Y1 == 0 ? 0 : height / (s.Y1 - s.Y2);
    frame.PanelWidth = frame.SurfaceWidth = width;
    frame.PanelHeight = frame.SurfaceHeight = height;
    return frame;
}

QString CurveLegendText(const TFunctionRecord& r, int index) {
    QString text = QStringLiteral("F%1 =").arg(index);
    for (int k = 0; k < r.FuncCount && k < kMaxBasisFunctions; ++k) {
        const double c = r.Coef[k];
        QString term = Latin1(Short(std::fabs(c)));
        const QString basis = QString::fromStdString(r.Texts[k]).trimmed();
        if (basis != "1") {
            const bool plain = !basis.contains(QRegularExpression("[-+*/ ]"));
            term += QStringLiteral("·") + (plain ? basis : "(" + basis + ")");
        }
        if (k == 0)
            text += c < 0 ? " −" + term : " " + term;
        else
            text += (c < 0 ? " − " : " + ") + term;
    }
    return text;
}

void PaintPlot(TPlotPainter& painter, const TPlotFrame& frame, const TPlotScene& scene) {
    if (!scene.PlotSettings)
        return;
    painter.Clip({0, 0, frame.SurfaceWidth, frame.SurfaceHeight});
    PaintGrid(painter, frame, scene);
    PaintCurves(painter, frame, scene);
    PaintPoints(painter, frame, scene);
    if (scene.Figure) {
        PaintTitles(painter, frame, scene);
        if (scene.Figure->Legend)
            PaintLegend(painter, frame, scene);
    }
}

void RedrawPlot(TGraphField2D& fld, const TPlotScene& scene, int panelWidth, int panelHeight) {
    if (!scene.PlotSettings)
        return;
    const TPlotSettings& s = *scene.PlotSettings;
    fld.SetLeftTop({s.X1, s.Y2, 0});
    fld.SetRightBottom({s.X2, s.Y1, 0});
    fld.WindowWidth = panelWidth;
    fld.WindowHeight = panelHeight;
    fld.UpdateCoefs();

    TPlotFrame frame;
    frame.LeftTop = fld.LeftTop;
    frame.RightBottom = fld.RightBottom;
    frame.XCoef = fld.XCoef;
    frame.YCoef = fld.YCoef;
    frame.PanelWidth = panelWidth;
    frame.PanelHeight = panelHeight;
    frame.SurfaceWidth = fld.Width();
    frame.SurfaceHeight = fld.Height();
    frame.PixelRatio = std::max(1, fld.PixelRatio);

    TCanvas& canvas = fld.Canvas();
    canvas.BeginPaint();
    {
        TCanvasPainter painter(canvas, frame.PixelRatio);
        PaintPlot(painter, frame, scene);
    }
    canvas.EndPaint();
    fld.Changed();
}

} // namespace ornel
