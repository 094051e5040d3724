#pragma once
// The one repaint routine of the plot: background, grid, labels and axes, then the curve of
// every shown approximation, then the markers of every shown series, then the axis titles
// and the legend when the figure asks for them. It draws through a TPlotPainter, so the same
// picture goes to the field's pixels and to a vector file.

#include "plot/GraphField2D.h"
#include "plot/Painter.h"
#include "settings/PlotSettings.h"

namespace ornel {

// A grid family that would need more lines than this is left out as if its step were 0.
// The surface is 1200 pixels wide: beyond a few thousand lines a family only paints the
// window solid in its colour, while the count, and the time, grow without bound as the step
// shrinks (a step of 1e-9 over the default window would be 2e10 lines).
constexpr int kMaxGridLines = 5000;
// A family whose lines would stand closer than this many pixels is drawn as its colour
// filled over the window, so that zooming out never loses the grid.
constexpr double kDenseGridPixels = 2;

// The world window spread over the panel's pixels, and the surface drawn on: the field's
// canvas (which the background fills whole) or a vector page of the panel's size.
struct TPlotFrame {
    TWorldPoint LeftTop;
    TWorldPoint RightBottom;
    double XCoef = 0; // pixels per world unit; 0 when the window is degenerate
    double YCoef = 0;
    int PanelWidth = 0;
    int PanelHeight = 0;
    int SurfaceWidth = 0;
    int SurfaceHeight = 0;
    // Device pixels per screen pixel: label text and offsets, curve widths, markers, the
    // titles and the legend are drawn that many times larger; grid lines stay one pixel.
    int PixelRatio = 1;

    // The unrounded pixel of a world coordinate, as the field's mapping computes it.
    double X(double x) const { return (x - LeftTop.X) * XCoef; }
    double Y(double y) const { return (y - LeftTop.Y) * YCoef; }
};

// The frame of the settings' window over a panel of width x height pixels, drawn on a
// surface of the same size.
TPlotFrame PlotFrame(const TPlotSettings& settings, int width, int height);

// Draws the whole plot of the scene through the painter.
void PaintPlot(TPlotPainter& painter, const TPlotFrame& frame, const TPlotScene& scene);

// Full repaint of the field from the scene. The world window is spread over the plot
// panel's size (panelWidth x panelHeight pixels), which may differ from the field's.
void RedrawPlot(TGraphField2D& fld, const TPlotScene& scene, int panelWidth, int panelHeight);

// The legend's text of a curve: "F<k>", then " = " and its fitted formula with the
// coefficients to 4 significant digits ("F0 = 1,5 + 2·x").
QString CurveLegendText(const TFunctionRecord& record, int index);

} // namespace ornel
