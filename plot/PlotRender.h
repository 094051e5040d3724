#pragma once
// The one repaint routine of the plot: background, grid, labels and axes, then the curve of
// every shown approximation, then the markers of every shown series.

#include "plot/GraphField2D.h"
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

// Full repaint of the field from the scene. The world window is spread over the plot
// panel's size (panelWidth x panelHeight pixels), which may differ from the field's.
void RedrawPlot(TGraphField2D& fld, const TPlotScene& scene, int panelWidth, int panelHeight);
void DrawGrid(TGraphField2D& fld, const TPlotScene& scene, int panelWidth, int panelHeight);
void DrawCurves(TGraphField2D& fld, const TPlotScene& scene);
void DrawPoints(TGraphField2D& fld, const TPlotScene& scene);

} // namespace ornel
