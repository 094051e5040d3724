#include "plot/ViewRules.h"

#include "approx/Approximation.h"
#include "formula/NumberText.h"
#include "table/QuorTable.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace ornel {

namespace {

constexpr double kMaxDouble = std::numeric_limits<double>::max();
// The narrowest half-window: 1e-300 absolute, so that pixels per unit stay finite, and a
// relative 1e-12 of the values, so that a pixel's width is still many doubles apart.
constexpr double kMinHalfAbsolute = 1e-300;
constexpr double kMinHalfRelative = 1e-12;
// The widest half-window: the window's width must itself be a double.
constexpr double kMaxHalf = kMaxDouble / 2;

double MinHalf(double mid) {
    return std::max(std::fabs(mid) * kMinHalfRelative, kMinHalfAbsolute);
}

// m x 10^k, as the literal would read (exact for the powers a double holds exactly).
double Nice(int m, int k) {
    if (k >= 0)
        return m * std::pow(10.0, k);
    return m / std::pow(10.0, -k);
}

// How many multiples of step lie in [lo, hi].
double MultiplesIn(double lo, double hi, double step) {
    return std::floor(hi / step) - std::ceil(lo / step) + 1;
}

// A window usable for drawing around mid with half-width half: not narrower than doubles
// resolve, not wider than a double, and inside the double range.
void Window(double mid, double half, double& lo, double& hi) {
    half = std::clamp(half, MinHalf(mid), kMaxHalf);
    lo = std::max(mid - half, -kMaxDouble);
    hi = std::min(mid + half, kMaxDouble);
}

// Whether lo..hi (lo < hi) is a window the rules produce: finite, its width a double and
// not narrower than the values resolve.
bool Drawable(double lo, double hi) {
    if (!(std::isfinite(lo) && std::isfinite(hi)) || !(lo < hi))
        return false;
    const double half = hi * 0.5 - lo * 0.5;
    return half <= kMaxHalf && half >= MinHalf(lo * 0.5 + hi * 0.5) * (1 - 1e-9);
}

// An axis from a to b in the view's orientation (a is the left or bottom edge).
void Oriented(bool reversed, double lo, double hi, double& a, double& b) {
    a = reversed ? hi : lo;
    b = reversed ? lo : hi;
}

struct TExtent {
    double Lo = std::numeric_limits<double>::infinity();
    double Hi = -std::numeric_limits<double>::infinity();
    bool Empty() const { return Lo > Hi; }
    void Add(double v) {
        Lo = std::min(Lo, v);
        Hi = std::max(Hi, v);
    }
};

// The bounds of a run of points, min and max by the comparisons of std::min and std::max.
struct TBounds {
    double XLo, XHi, YLo, YHi;
};

// The first of the defined points with finite x and y whose x (or, with ofY, y) is a zero,
// that zero with its sign; 0 when there is none.
double FirstZero(const TQuorTable::TSeriesView& cells, bool ofY) {
    for (std::size_t i = 0; i < cells.Count; ++i) {
        const double x = cells.X[i];
        const double y = cells.Values[i];
        if (cells.Defined(i) && std::isfinite(x) && std::isfinite(y) && (ofY ? y : x) == 0)
            return ofY ? y : x;
    }
    return 0.0;
}

// Widens xs and ys to the defined points of cells whose x and y are both finite, with the
// result of TExtent::Add one point at a time. The points go alternately to two sets of
// bounds, so that the comparisons of neighbouring points do not wait for each other; both
// sets, the arrays and the counter stay in registers (the function is kept apart from its
// caller, where they went through memory). Bounds compare equal in any order but for the
// sign of a zero: one point at a time, the first zero met stays, so a bound that ends as a
// zero takes the sign of the first zero in point order.
[[gnu::noinline]] void AddFinitePoints(const TQuorTable::TSeriesView& cells, TExtent& xs,
                                       TExtent& ys) {
    const TQuorTable::TSeriesView v = cells; // a local copy: the loop reads no field twice
    constexpr double inf = std::numeric_limits<double>::infinity();
    TBounds a{inf, -inf, inf, -inf}, b = a;
    const auto add = [&v](TBounds& t, std::size_t i) {
        const double x = v.X[i], y = v.Values[i];
        if (!v.Defined(i) || !std::isfinite(x) || !std::isfinite(y))
            return;
        t.XLo = x < t.XLo ? x : t.XLo;
        t.XHi = t.XHi < x ? x : t.XHi;
        t.YLo = y < t.YLo ? y : t.YLo;
        t.YHi = t.YHi < y ? y : t.YHi;
    };
    std::size_t i = 0;
    for (; i + 1 < v.Count; i += 2) {
        add(a, i);
        add(b, i + 1);
    }
    if (i < v.Count)
        add(a, i);
    const auto bound = [&](double all, double before, bool ofY) {
        if (all != 0)
            return all;
        return before == 0 ? before : FirstZero(v, ofY);
    };
    xs = {bound(std::min({xs.Lo, a.XLo, b.XLo}), xs.Lo, false),
          bound(std::max({xs.Hi, a.XHi, b.XHi}), xs.Hi, false)};
    ys = {bound(std::min({ys.Lo, a.YLo, b.YLo}), ys.Lo, true),
          bound(std::max({ys.Hi, a.YHi, b.YHi}), ys.Hi, true)};
}

} // namespace

TView ViewOf(const TPlotSettings& s) {
    return {s.X1, s.X2, s.Y1, s.Y2, s.StepX1, s.StepX2, s.StepY1, s.StepY2};
}

void ApplyView(TPlotSettings& s, const TView& v) {
    s.X1 = v.X1;
    s.X2 = v.X2;
    s.Y1 = v.Y1;
    s.Y2 = v.Y2;
    s.StepX1 = v.StepX1;
    s.StepX2 = v.StepX2;
    s.StepY1 = v.StepY1;
    s.StepY2 = v.StepY2;
}

TAxisSteps RoundSteps(double lo, double hi) {
    if (!(std::isfinite(lo) && std::isfinite(hi)))
        return {1, 5};
    if (lo > hi)
        std::swap(lo, hi);
    if (!Drawable(lo, hi))
        Window(lo * 0.5 + hi * 0.5, hi * 0.5 - lo * 0.5, lo, hi);
    const double half = hi * 0.5 - lo * 0.5;
    // The largest candidate is a little above the whole width, so it leaves fewer than 4.
    int k = static_cast<int>(std::floor(std::log10(half))) + 1;
    for (; k > -330; --k) {
        for (const int m : {5, 2, 1}) {
            const double coarse = Nice(m, k);
            if (!std::isfinite(coarse) || coarse == 0 || MultiplesIn(lo, hi, coarse) < 4)
                continue;
            // A fifth of 1 and 5 (2 and 1 of the next decade down), a half of 2.
            const double fine = m == 1 ? Nice(2, k - 1) : Nice(1, k);
            return {fine, coarse};
        }
    }
    return {1, 5}; // not reached for a drawable window
}

TView WithRoundSteps(const TView& view) {
    TView v = view;
    const TAxisSteps x = RoundSteps(view.X1, view.X2);
    const TAxisSteps y = RoundSteps(view.Y1, view.Y2);
    v.StepX1 = x.Fine;
    v.StepX2 = x.Coarse;
    v.StepY1 = y.Fine;
    v.StepY2 = y.Coarse;
    return v;
}

void FitAxis(double lo, double hi, double& windowLo, double& windowHi) {
    if (lo > hi)
        std::swap(lo, hi);
    const double mid = lo * 0.5 + hi * 0.5;
    double half = hi * 0.5 - lo * 0.5;
    if (half == 0)
        half = mid == 0 ? 1 : std::fabs(mid) * 0.1;
    else
        half *= 1.1; // 5% of the whole span on each side
    Window(mid, half, windowLo, windowHi);
}

bool FitView(const TPlotScene& scene, TView& view, int samples) {
    if (!scene.Table || !scene.SeriesDisplay)
        return false;
    const TQuorTable& table = *scene.Table;
    const std::vector<TSeriesDisplay>& displays = *scene.SeriesDisplay;
    const int series = std::min<int>(static_cast<int>(displays.size()), table.SeriesCount);
    TExtent xs, ys;
    for (int s = 1; s <= series; ++s) {
        if (!displays[static_cast<std::size_t>(s - 1)].Visible)
            continue;
        AddFinitePoints(table.SeriesView(s), xs, ys);
    }
    if (xs.Empty())
        return false;

    // The shown curves over the points' x range, each allowed to widen the y range by at most
    // the points' own span (or their size, for a single level) on either side.
    if (scene.Approximations && samples >= 2) {
        const double span = ys.Hi == ys.Lo ? std::max(std::fabs(ys.Lo), 1.0) : ys.Hi - ys.Lo;
        const double floorY = ys.Lo - span;
        const double ceilY = ys.Hi + span;
        std::vector<double> x(static_cast<std::size_t>(samples));
        std::vector<double> y(x.size());
        const std::unique_ptr<bool[]> joined(new bool[x.size()]);
        for (int i = 0; i < samples; ++i)
            x[static_cast<std::size_t>(i)] =
                xs.Lo + (xs.Hi - xs.Lo) * (static_cast<double>(i) / (samples - 1));
        for (const TFunctionRecord& r : *scene.Approximations) {
            if (r.Failed || r.Series == -1 || !r.ShowCurve)
                continue;
            const bool* j = joined.get();
            if (!RecordRow(r, x.data(), samples, y.data(), joined.get()))
                continue;
            for (int i = 0; i < samples; ++i) {
                const bool defined = (i < samples - 1 && j[i]) || (i > 0 && j[i - 1]);
                const double v = y[static_cast<std::size_t>(i)];
                if (defined && std::isfinite(v))
                    ys.Add(std::clamp(v, floorY, ceilY));
            }
        }
    }

    double x1, x2, y1, y2;
    FitAxis(xs.Lo, xs.Hi, x1, x2);
    FitAxis(ys.Lo, ys.Hi, y1, y2);
    TView fitted;
    Oriented(view.X1 > view.X2, x1, x2, fitted.X1, fitted.X2);
    Oriented(view.Y1 > view.Y2, y1, y2, fitted.Y1, fitted.Y2);
    view = WithRoundSteps(fitted);
    return true;
}

namespace {

// One axis zoomed about c by factor; false when the result is not a drawable window.
bool ZoomAxis(double& a, double& b, double c, double factor) {
    if (factor == 1)
        return false;
    if (!(factor > 0) || !std::isfinite(factor) || !std::isfinite(c))
        return false;
    const double na = c + (a - c) / factor;
    const double nb = c + (b - c) / factor;
    if (!Drawable(std::min(na, nb), std::max(na, nb)))
        return false;
    a = na;
    b = nb;
    return true;
}

} // namespace

TView ZoomAbout(const TView& view, double x, double y, double factorX, double factorY) {
    TView v = view;
    const bool zx = ZoomAxis(v.X1, v.X2, x, factorX);
    const bool zy = ZoomAxis(v.Y1, v.Y2, y, factorY);
    const TView round = WithRoundSteps(v);
    if (zx) {
        v.StepX1 = round.StepX1;
        v.StepX2 = round.StepX2;
    }
    if (zy) {
        v.StepY1 = round.StepY1;
        v.StepY2 = round.StepY2;
    }
    return v;
}

TView PanBy(const TView& view, double dx, double dy) {
    TView v = view;
    const auto pan = [](double& a, double& b, double d) {
        const double na = a + d;
        const double nb = b + d;
        if (d != 0 && Drawable(std::min(na, nb), std::max(na, nb))) {
            a = na;
            b = nb;
        }
    };
    pan(v.X1, v.X2, dx);
    pan(v.Y1, v.Y2, dy);
    return v;
}

TView ZoomToRect(const TView& view, double xa, double ya, double xb, double yb) {
    TView v = view;
    const auto axis = [](double& a, double& b, double pa, double pb) {
        const double lo = std::min(pa, pb);
        const double hi = std::max(pa, pb);
        if (!Drawable(lo, hi))
            return;
        Oriented(a > b, lo, hi, a, b);
    };
    axis(v.X1, v.X2, xa, xb);
    axis(v.Y1, v.Y2, ya, yb);
    return v == view ? v : WithRoundSteps(v);
}

double WorldX(const TView& view, double px, double width) {
    return view.X1 + px * ((view.X2 - view.X1) / width);
}

double WorldY(const TView& view, double py, double height) {
    return view.Y2 + py * ((view.Y1 - view.Y2) / height);
}

bool EveryPointOutside(const TPlotScene& scene, const TView& view) {
    if (!scene.Table || !scene.SeriesDisplay)
        return false;
    const TQuorTable& table = *scene.Table;
    const std::vector<TSeriesDisplay>& displays = *scene.SeriesDisplay;
    const int series = std::min<int>(static_cast<int>(displays.size()), table.SeriesCount);
    const double xlo = std::min(view.X1, view.X2), xhi = std::max(view.X1, view.X2);
    const double ylo = std::min(view.Y1, view.Y2), yhi = std::max(view.Y1, view.Y2);
    bool any = false;
    for (int s = 1; s <= series; ++s) {
        if (!displays[static_cast<std::size_t>(s - 1)].Visible)
            continue;
        for (int j = 1; j <= table.PointCount; ++j) {
            if (!table.IsDefined(j, s))
                continue;
            any = true;
            const double x = table.GetX(j);
            const double y = table.GetValue(j, s);
            if (x >= xlo && x <= xhi && y >= ylo && y <= yhi)
                return false;
        }
    }
    return any;
}

void TViewHistory::Push(const TView& view) {
    if (size_ == Capacity) {
        views_[first_] = view;
        first_ = (first_ + 1) % Capacity;
        return;
    }
    views_[(first_ + size_) % Capacity] = view;
    ++size_;
}

bool TViewHistory::Pop(TView& view) {
    if (size_ == 0)
        return false;
    --size_;
    view = views_[(first_ + size_) % Capacity];
    return true;
}

std::string ReadoutText(double value, double resolution) {
    if (!std::isfinite(value) || value == 0)
        return FormatNumber(value);
    resolution = std::fabs(resolution);
    int digits = 15;
    if (std::isfinite(resolution) && resolution > 0) {
        const double lead = std::floor(std::log10(std::fabs(value)));
        const double last = std::floor(std::log10(resolution));
        // Less than half of the last shown digit is nothing at this scale.
        if (std::fabs(value) < 0.5 * std::pow(10.0, last))
            return "0";
        digits = static_cast<int>(std::clamp(lead - last + 1, 1.0, 15.0));
    }
    // Rounded to those digits in decimal and read back, so the general format shows them.
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value,
                                       std::chars_format::scientific, digits - 1);
    double rounded = value;
    std::from_chars(buffer, written.ptr, rounded);
    return FormatNumber(rounded);
}

} // namespace ornel
