#pragma once
// The plot field: a fixed-size canvas that knows a rectangular window of the world plane and
// maps world coordinates to its pixels. It knows nothing of tables or settings; the
// rendering sets its window and draws through it. TGraphFieldView shows it on screen.

#include "plot/Canvas.h"

#include <cstdint>
#include <functional>
#include <type_traits>

namespace ornel {

struct TWorldPoint {
    double X = 0;
    double Y = 0;
    double Z = 0; // copied with the corners, never read
};

struct TPixelPoint {
    std::int32_t X = 0; // column, growing to the right
    std::int32_t Y = 0; // row, growing downward
};

// Yields the curve's values at both ends of one segment; true when both are defined. It
// refers to a plain function or to a callable object that outlives the call it is passed to.
class TSegmentFunction {
public:
    using TPlain = bool (*)(double& ya, double& yb, double xa, double xb);

    TSegmentFunction(TPlain f) : call_(&CallPlain) { target_.plain = f; }
    template <typename F>
    requires(!std::is_convertible_v<F&, TPlain>) TSegmentFunction(F& f) : call_(&CallObject<F>) {
        target_.object = &f;
    }

    bool operator()(double& ya, double& yb, double xa, double xb) const {
        return call_(target_, ya, yb, xa, xb);
    }

private:
    union TTarget {
        void* object;
        TPlain plain;
    };
    static bool CallPlain(TTarget t, double& ya, double& yb, double xa, double xb) {
        return t.plain(ya, yb, xa, xb);
    }
    template <typename F>
    static bool CallObject(TTarget t, double& ya, double& yb, double xa, double xb) {
        return (*static_cast<F*>(t.object))(ya, yb, xa, xb);
    }

    TTarget target_;
    bool (*call_)(TTarget, double&, double&, double, double);
};

constexpr int kFieldWidth = 1200;
constexpr int kFieldHeight = 900;
constexpr std::int32_t kPixelLimit = 30000;

// Nearest integer with ties to even, clamped to +-30000 (NaN gives -30000).
std::int32_t RoundPixel(double v);

class TGraphField2D {
public:
    explicit TGraphField2D(int width = kFieldWidth, int height = kFieldHeight);

    std::int32_t Width() const { return canvas_.Width(); }
    std::int32_t Height() const { return canvas_.Height(); }
    // A surface of a new size (white until the next drawing); the window and coefficients
    // stay as they are.
    void Resize(int width, int height) { canvas_.Resize(width, height); }
    TCanvas& Canvas() { return canvas_; }
    const TCanvas& Canvas() const { return canvas_; }

    TWorldPoint LeftTop;     // shown at pixel (0, 0)
    TWorldPoint RightBottom; // shown at pixel (WindowWidth, WindowHeight)
    // Pixels per world unit; 0 when undefined. Recomputed only by UpdateCoefs.
    double XCoef = 0;
    double YCoef = 0;
    // The pixel size the window is spread over; -1 stands for the field's own size.
    // Whoever changes them calls UpdateCoefs.
    std::int32_t WindowWidth = 0;
    std::int32_t WindowHeight = 0;
    // Device pixels per pixel of the screen the field is shown on (2 on a high-density
    // screen): the rendering draws label text, label offsets, curve widths and markers that
    // many times larger, and grid lines one device pixel wide. 1 draws as the classic field.
    std::int32_t PixelRatio = 1;

    void UpdateCoefs();
    void SetLeftTop(const TWorldPoint& p);
    void SetRightBottom(const TWorldPoint& p);
    // Writes the clamped pixel of p; true when it lies on the field, edges included.
    bool WorldToPixel(const TWorldPoint& p, TPixelPoint& q) const;
    std::int32_t PixelX(double x) const;
    std::int32_t PixelY(double y) const;
    // A line between the pixels of a and b with the canvas's current pen.
    void DrawLine(const TWorldPoint& a, const TWorldPoint& b);
    // Samples f on the segments [k * step, (k + 1) * step] for k from round(from / step) to
    // round(to / step); a segment whose values are undefined is left out.
    void PlotFunction(TSegmentFunction f, double from, double to, double step);
    // The k of those segments, first to last; false when there are none to sample.
    static bool SegmentRange(double from, double to, double step, std::int64_t& first,
                             std::int64_t& last);

    // Tells whoever shows the field that the picture has changed.
    void Changed() {
        if (OnChanged)
            OnChanged();
    }
    std::function<void()> OnChanged;

private:
    TCanvas canvas_;
};

} // namespace ornel
