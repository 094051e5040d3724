#pragma once
// The one repaint routine of the plot: background, grid, labels and axes, then the curve of
// every shown approximation, then the markers of every shown series.

#include "plot/GraphField2D.h"

namespace ornel {

class TQuorTable;

// What the rendering draws on and from; set by the application (or ornel-cli).
extern TGraphField2D* PlotField; // the main window's plot field
extern TQuorTable* PlotTable;    // the table whose points are drawn; none: no markers
// The plot panel's size: the world window is spread over it.
extern int PlotPanelWidth;
extern int PlotPanelHeight;

// A grid family that would need more lines than this is left out as if its step were 0.
// The surface is 1200 pixels wide: beyond a few thousand lines a family only paints the
// window solid in its colour, while the count, and the time, grow without bound as the step
// shrinks (a step of 1e-9 over the default window would be 2e10 lines).
constexpr int kMaxGridLines = 5000;

// Full repaint from PlotSettings, LabelFontX/Y, SeriesDisplay, Approximations and PlotTable.
void RedrawPlot();
void DrawGrid();
void DrawCurves();
void DrawPoints();

} // namespace ornel
