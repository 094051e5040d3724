#pragma once
// The rules of the plot's view, without Qt: fitting the world window to the data, round
// grid steps for a window, zooming about a point, panning, and the back-stack of views.
// The window and the mouse commands of the main window, ornel-cli render --fit-view and the
// automatic scales all go through these, so that they agree to the last bit.

#include "settings/PlotSettings.h"

#include <array>
#include <cstddef>
#include <string>

namespace ornel {

// The part of the settings a view command changes: the world window and the grid steps.
struct TView {
    double X1 = 0, X2 = 0, Y1 = 0, Y2 = 0;
    double StepX1 = 0, StepX2 = 0, StepY1 = 0, StepY2 = 0;

    bool operator==(const TView&) const = default;
};

TView ViewOf(const TPlotSettings& settings);
void ApplyView(TPlotSettings& settings, const TView& view);

struct TAxisSteps {
    double Fine = 0;
    double Coarse = 0;
};

// Round grid steps for an axis running from lo to hi (either order): the coarse step is the
// largest of 1, 2, 5 x 10^k that leaves at least 4 of its multiples inside the range, so
// there are 4 to 10 labelled lines; the fine step is a fifth of it (a half when the coarse
// step starts with 2). A range that is empty, not finite or too narrow to hold 4 steps in
// doubles gives the steps of the nearest range that does.
TAxisSteps RoundSteps(double lo, double hi);

// The same view with round steps on both axes for its window.
TView WithRoundSteps(const TView& view);

// The window that shows every defined point of the shown series, and the shown curves over
// the points' x range, with about 5% to spare on each side, and round steps for it. A
// point's x or y value that is not finite is left out. False, with view untouched, when no
// shown series has a defined point. Curves are sampled at samples abscissae; their values
// may widen the points' y range by at most its own span on each side, so a pole inside the
// range does not flatten the points to a line.
bool FitView(const TPlotScene& scene, TView& view, int samples = 256);

// The window lo..hi around the data extent lo..hi: 5% margin on each side; a single value
// gets a window of a tenth of itself on each side (1 for zero). Never infinite, never empty.
void FitAxis(double lo, double hi, double& windowLo, double& windowHi);

// Zooms about the world point (x, y): the window shrinks by factorX along x and factorY along
// y (a factor above 1 zooms in, 1 leaves that axis alone), keeping (x, y) where it is on the
// screen. The steps are made round for the new window. A zoom that would leave the double
// range or shrink the window below what doubles resolve leaves that axis unchanged.
TView ZoomAbout(const TView& view, double x, double y, double factorX, double factorY);

// Moves the window by (dx, dy) world units; steps unchanged. An axis that would leave the
// double range stays where it is.
TView PanBy(const TView& view, double dx, double dy);

// The window spanning the world corners (xa, ya) and (xb, yb), in the orientation of view
// (a mirrored window stays mirrored), with round steps. A corner pair that is degenerate on
// an axis keeps that axis of view.
TView ZoomToRect(const TView& view, double xa, double ya, double xb, double yb);

// The world coordinates of pixel column px and row py of the window spread over width x
// height pixels, as the plot field maps them (X1 at column 0, Y2 at row 0).
double WorldX(const TView& view, double px, double width);
double WorldY(const TView& view, double py, double height);

// Whether the shown series have defined points and every one of them lies outside the
// window (edges count as inside).
bool EveryPointOutside(const TPlotScene& scene, const TView& view);

// The last views before the current one, newest on top; it holds at most Capacity, the
// oldest falling off.
class TViewHistory {
public:
    static constexpr std::size_t Capacity = 20;

    void Push(const TView& view);
    // False when empty; otherwise the newest view, removed.
    bool Pop(TView& view);
    std::size_t Size() const { return size_; }
    bool Empty() const { return size_ == 0; }
    void Clear() { size_ = 0; }

private:
    std::array<TView, Capacity> views_{};
    std::size_t first_ = 0; // the oldest
    std::size_t size_ = 0;
};

// The number text of value with just the significant digits that tell apart two values
// resolution apart (a pixel's width in world units), at most 15: 0.3 rather than
// 0.30000000000000004, 1234.6 rather than 1234.5678 when a pixel is 0.1 wide.
std::string ReadoutText(double value, double resolution);

} // namespace ornel
