/*
 * Maps world coordinates to the field's pixels and draws through its canvas. UpdateCoefs derives
 * the pixels-per-unit scales from the two window corners and the window size. WorldToPixel,
 * PixelX, PixelY and DrawLine apply those scales, and RoundPixel clamps every result. PlotFunction
 * walks the segments chosen by SegmentRange and draws one line for each segment whose ends the
 * function defines.
 */
#include "plot/GraphField2D.h"

#include <cmath>
#include <limits>

namespace ornel {

// NaN fails both comparisons and so yields -kPixelLimit. 2.5 gives 2, 3.5 gives 4, and 40000 gives
// 30000.
std::int32_t RoundPixel(double v) {
    if (v > kPixelLimit)
        return kPixelLimit;
    if (v >= -kPixelLimit)
        return static_cast<std::int32_t>(std::nearbyint(v)); // ties to even in the default mode
    return -kPixelLimit;
}

TGraphField2D::TGraphField2D(int width, int height) : canvas_(width, height) {}

// LeftTop.X 0, RightBottom.X 10 and width 1200 give XCoef 120. LeftTop.Y 5, RightBottom.Y -5 and
// height 900 give YCoef -90, so world y grows upward on screen. Equal corners give 0 instead of a
// division by zero.
void TGraphField2D::UpdateCoefs() {
    if (LeftTop.X == RightBottom.X) {
        XCoef = 0;
    } else {
        const double w = WindowWidth == -1 ? Width() : WindowWidth;
        XCoef = w / (RightBottom.X - LeftTop.X);
    }
    if (LeftTop.Y - RightBottom.Y == 0) {
        YCoef = 0;
    } else {
        const double h = WindowHeight == -1 ? Height() : WindowHeight;
        YCoef = h / (RightBottom.Y - LeftTop.Y);
    }
}

void TGraphField2D::SetLeftTop(const TWorldPoint& p) {
    LeftTop = p;
    UpdateCoefs();
}

void TGraphField2D::SetRightBottom(const TWorldPoint& p) {
    RightBottom = p;
    UpdateCoefs();
}

// Pixel Width() and Height() still count as on the field, so the check is inclusive at both ends.
bool TGraphField2D::WorldToPixel(const TWorldPoint& p, TPixelPoint& q) const {
    const double fx = (p.X - LeftTop.X) * XCoef;
    const double fy = (p.Y - LeftTop.Y) * YCoef;
    q.X = RoundPixel(fx);
    q.Y = RoundPixel(fy);
    return q.X >= 0 && q.X <= Width() && q.Y >= 0 && q.Y <= Height();
}

// Ignores whether the point lies on the field and keeps only the clamped column.
std::int32_t TGraphField2D::PixelX(double x) const {
    TPixelPoint q;
    WorldToPixel({x, 0, 0}, q);
    return q.X;
}

std::int32_t TGraphField2D::PixelY(double y) const {
    TPixelPoint q;
    WorldToPixel({0, y, 0}, q);
    return q.Y;
}

// Draws even when either end is off the field, using the clamped pixels.
void TGraphField2D::DrawLine(const TWorldPoint& a, const TWorldPoint& b) {
    TPixelPoint pa, pb;
    WorldToPixel(a, pa);
    WorldToPixel(b, pb);
    canvas_.MoveTo(pa.X, pa.Y);
    canvas_.LineTo(pb.X, pb.Y);
}

// From 0.25 to 1.0 with step 0.5, the quotients 0.5 and 2 round to 0 and 2, giving three segments:
// [0, 0.5], [0.5, 1] and [1, 1.5]. A negative step usually reverses the order and gives false.
bool TGraphField2D::SegmentRange(double from, double to, double step, std::int64_t& first,
                                 std::int64_t& last) {
    if (step == 0)
        return false;
    // The segment indices are 32-bit; quotients beyond that range (or not numbers) are out
    // of the design and draw nothing rather than overflow the conversion.
    constexpr double lim = std::numeric_limits<std::int32_t>::max();
    const double qa = std::nearbyint(from / step);
    const double qb = std::nearbyint(to / step);
    // A NaN quotient fails the comparison, so it is refused too.
    if (!(std::fabs(qa) <= lim && std::fabs(qb) <= lim))
        return false;
    first = static_cast<std::int64_t>(qa);
    last = static_cast<std::int64_t>(qb);
    return first <= last;
}

void TGraphField2D::PlotFunction(TSegmentFunction f, double from, double to, double step) {
    std::int64_t kFirst = 0;
    std::int64_t kLast = 0;
    if (!SegmentRange(from, to, step, kFirst, kLast))
        return;
    for (std::int64_t k = kFirst; k <= kLast; ++k) {
        // Each end is computed from k rather than by adding step over and over, so rounding error
        // does not build up along the curve.
        const double xa = static_cast<double>(k) * step;
        const double xb = static_cast<double>(k) * step + step;
        double ya = 0, yb = 0;
        if (f(ya, yb, xa, xb))
            DrawLine({xa, ya, 0}, {xb, yb, 0});
    }
}

} // namespace ornel
