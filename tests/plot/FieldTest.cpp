// The plot field's mapping and sampling, and the canvas's pixel operations.

#include "plot/GraphField2D.h"
#include "plot/Markers.h"
#include "plot/SystemColors.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace ornel;

namespace {

// The filled markers are defined by a flood fill: every pixel 4-connected to (x, y) whose
// colour is neither border nor the brush colour is painted in the brush colour, within the
// surface. The program stamps precomputed glyphs instead; this is the reference they match.
void FloodFill(TCanvas& canvas, int x, int y, TColor border) {
    const QRgb stop = ResolveColor(border) & 0xFFFFFF;
    const QRgb fill = ResolveColor(canvas.Brush.Color) & 0xFFFFFF;
    const auto open = [&](int px, int py) {
        if (px < 0 || py < 0 || px >= canvas.Width() || py >= canvas.Height())
            return false;
        const QRgb c = canvas.PixelAt(px, py) & 0xFFFFFF;
        return c != stop && c != fill;
    };
    std::vector<std::pair<int, int>> seeds{{x, y}};
    while (!seeds.empty()) {
        const auto [px, py] = seeds.back();
        seeds.pop_back();
        if (!open(px, py))
            continue;
        canvas.FillRect(px, py, px + 1, py + 1);
        seeds.insert(seeds.end(), {{px - 1, py}, {px + 1, py}, {px, py - 1}, {px, py + 1}});
    }
}

constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kBlack = 0xFF000000;

TEST(RoundPixelTest, TiesToEvenAndClamp) {
    const std::pair<double, int> cases[] = {
        {0.5, 0},       {1.5, 2},         {2.5, 2},           {3.5, 4},           {-2.5, -2},
        {-0.4, 0},      {0.6, 1},         {30000, 30000},     {29999.5, 30000},   {30000.4, 30000},
        {1e300, 30000}, {-30000, -30000}, {-30000.4, -30000}, {-30000.6, -30000}, {-1e300, -30000},
    };
    for (const auto& [v, expected] : cases)
        EXPECT_EQ(RoundPixel(v), expected) << v;
}

TEST(GraphFieldTest, CoefficientsFollowCornersAndWindowSize) {
    TGraphField2D fld;
    EXPECT_EQ(fld.WindowWidth, 0);
    fld.WindowWidth = -1;
    fld.WindowHeight = 450;
    fld.SetLeftTop({-11, 11, 0});
    fld.SetRightBottom({11, -11, 0});
    EXPECT_DOUBLE_EQ(fld.XCoef, 1200.0 / 22); // -1: the field's own width
    EXPECT_DOUBLE_EQ(fld.YCoef, -450.0 / 22); // world y grows upward
    fld.WindowWidth = 0;
    fld.UpdateCoefs();
    EXPECT_EQ(fld.XCoef, 0);
    EXPECT_EQ(fld.PixelX(123.0), 0);
    fld.WindowWidth = 100;
    fld.SetRightBottom({-11, 11, 0}); // both edges equal
    EXPECT_EQ(fld.XCoef, 0);
    EXPECT_EQ(fld.YCoef, 0);
    EXPECT_EQ(fld.PixelY(5.0), 0);
}

TEST(GraphFieldTest, WorldToPixelReportsVisibilityEdgesIncluded) {
    TGraphField2D fld;
    fld.WindowWidth = -1;
    fld.WindowHeight = -1;
    fld.SetLeftTop({0, 0, 0});
    fld.SetRightBottom({1200, 900, 0}); // one world unit per pixel
    struct Case {
        double x, y;
        int px, py;
        bool visible;
    };
    const Case cases[] = {
        {0, 0, 0, 0, true},
        {1200, 900, 1200, 900, true},
        {-1, 5, -1, 5, false},
        {1201, 5, 1201, 5, false},
        {5, 901, 5, 901, false},
        {2.5, 3.5, 2, 4, true},
        {1e9, -1e9, 30000, -30000, false},
    };
    for (const Case& c : cases) {
        TPixelPoint q;
        EXPECT_EQ(fld.WorldToPixel({c.x, c.y, 0}, q), c.visible) << c.x << "," << c.y;
        EXPECT_EQ(q.X, c.px);
        EXPECT_EQ(q.Y, c.py);
    }
}

std::vector<std::pair<double, double>> Calls;
bool Recorder(double& ya, double& yb, double xa, double xb) {
    Calls.emplace_back(xa, xb);
    ya = yb = 0;
    return true;
}

TEST(GraphFieldTest, PlotFunctionSamplesMultiplesOfTheStep) {
    TGraphField2D fld;
    struct Case {
        double from, to, step;
        std::vector<double> starts;
    };
    const Case cases[] = {
        {-1, 1, 0.5, {-1, -0.5, 0, 0.5, 1}},
        {0.3, 0.3, 0.25, {0.25}},
        {-1, 1, 0, {}},
        {-1, 1, -0.5, {}},                    // k runs from 2 down to -2: nothing
        {1, -1, -0.5, {1, 0.5, 0, -0.5, -1}}, // mirrored: walks from the left edge
        {0, 1e30, 1e-30, {}},                 // indices beyond 32 bits are not sampled
    };
    for (const Case& c : cases) {
        Calls.clear();
        fld.PlotFunction(Recorder, c.from, c.to, c.step);
        ASSERT_EQ(Calls.size(), c.starts.size()) << c.from << ".." << c.to << " by " << c.step;
        for (std::size_t i = 0; i < Calls.size(); ++i) {
            EXPECT_DOUBLE_EQ(Calls[i].first, c.starts[i]);
            EXPECT_DOUBLE_EQ(Calls[i].second, c.starts[i] + c.step);
        }
    }
}

std::set<std::pair<int, int>> PixelsOf(TCanvas& canvas, QRgb colour) {
    std::set<std::pair<int, int>> out;
    for (int y = 0; y < canvas.Height(); ++y)
        for (int x = 0; x < canvas.Width(); ++x)
            if (canvas.PixelAt(x, y) == colour)
                out.emplace(x, y);
    return out;
}

// The unclipped walk: every step of the line, kept when it lies on the surface and, for a
// styled pen, in an "on" run of its pattern (on/off run lengths from step 0).
std::set<std::pair<int, int>> ReferenceLine(int x0, int y0, int x1, int y1, int w, int h,
                                            const std::vector<int>& runs = {}) {
    int period = 0;
    for (const int r : runs)
        period += r;
    const auto on = [&](long i) {
        long pos = period == 0 ? 0 : i % period;
        for (std::size_t k = 0; k < runs.size(); ++k) {
            if (pos < runs[k])
                return k % 2 == 0;
            pos -= runs[k];
        }
        return true;
    };
    std::set<std::pair<int, int>> out;
    const long dx = std::labs(x1 - x0), dy = std::labs(y1 - y0);
    const int sx = x1 >= x0 ? 1 : -1, sy = y1 >= y0 ? 1 : -1;
    const long major = std::max(dx, dy), minor = std::min(dx, dy);
    for (long i = 0; i < major; ++i) {
        const long m = (2 * i * minor + major) / (2 * major);
        const long x = dx >= dy ? x0 + sx * i : x0 + sx * m;
        const long y = dx >= dy ? y0 + sy * m : y0 + sy * i;
        if (x >= 0 && x < w && y >= 0 && y < h && on(i))
            out.emplace(static_cast<int>(x), static_cast<int>(y));
    }
    return out;
}

TEST(CanvasTest, OnePixelLinesLeaveOutTheirEndPoint) {
    TCanvas canvas(20, 10);
    canvas.Pen.Color = clBlack;
    canvas.MoveTo(0, 0);
    canvas.LineTo(5, 2);
    const std::set<std::pair<int, int>> expected = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}};
    EXPECT_EQ(PixelsOf(canvas, kBlack), expected);
    canvas.LineTo(5, 2); // to its own point: nothing
    canvas.MoveTo(10, 9);
    canvas.LineTo(10, 6); // vertical, upward
    EXPECT_EQ(canvas.PixelAt(10, 9), kBlack);
    EXPECT_EQ(canvas.PixelAt(10, 7), kBlack);
    EXPECT_EQ(canvas.PixelAt(10, 6), kWhite);
    EXPECT_EQ(PixelsOf(canvas, kBlack).size(), 8u);
}

struct StyleCase {
    const char* Name;
    TPenStyle Style;
    std::vector<int> Runs;
};

void PrintTo(const StyleCase& c, std::ostream* os) {
    *os << c.Name;
}

class ClippedLineTest : public ::testing::TestWithParam<StyleCase> {};

// Lines are clipped before they are walked; they must hit the pixels of the full walk, and a
// styled pattern runs along the whole line from its start, so a line clipped at its start
// resumes it where the full walk would be.
TEST_P(ClippedLineTest, ClippedLinesHitTheSamePixelsAsTheFullWalk) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> near(-60, 160), far(-30000, 30000);
    TCanvas canvas(100, 80);
    canvas.Pen.Color = clBlack;
    canvas.Pen.Style = GetParam().Style;
    for (int n = 0; n < 300; ++n) {
        canvas.Brush.Color = 0x00FFFFFF;
        canvas.FillRect(0, 0, 100, 80);
        const bool wild = n % 3 == 0;
        const int x0 = near(rng), y0 = near(rng);
        const int x1 = wild ? far(rng) : near(rng), y1 = wild ? far(rng) : near(rng);
        canvas.MoveTo(x0, y0);
        canvas.LineTo(x1, y1);
        ASSERT_EQ(PixelsOf(canvas, kBlack), ReferenceLine(x0, y0, x1, y1, 100, 80, GetParam().Runs))
            << x0 << "," << y0 << " -> " << x1 << "," << y1;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pens, ClippedLineTest,
    ::testing::Values(StyleCase{"Solid", TPenStyle::Solid, {}},
                      StyleCase{"Dash", TPenStyle::Dash, {18, 6}},
                      StyleCase{"Dot", TPenStyle::Dot, {3, 3}},
                      StyleCase{"DashDot", TPenStyle::DashDot, {9, 6, 3, 6}},
                      StyleCase{"DashDotDot", TPenStyle::DashDotDot, {9, 3, 3, 3, 3, 3}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(CanvasTest, WidePensAreRoundAndIncludeTheEndPoint) {
    TCanvas canvas(30, 30);
    canvas.Pen.Color = clBlack;
    canvas.Pen.Width = 3;
    canvas.MoveTo(5, 10);
    canvas.LineTo(20, 10);
    for (int x = 4; x <= 21; ++x)
        for (int y = 9; y <= 11; ++y)
            EXPECT_EQ(canvas.PixelAt(x, y), kBlack) << x << "," << y;
    EXPECT_EQ(canvas.PixelAt(22, 10), kWhite);
    EXPECT_EQ(canvas.PixelAt(10, 8), kWhite);
    EXPECT_EQ(canvas.PixelAt(10, 12), kWhite);
}

TEST(CanvasTest, TheReferenceFloodFillStopsAtTheBorderColourAndTheEdge) {
    TCanvas canvas(12, 12);
    canvas.Pen.Color = clBlack;
    // A closed box from (2,2) to (8,8) with a gap in the right side at row 5.
    canvas.MoveTo(2, 2);
    canvas.LineTo(8, 2);
    canvas.LineTo(8, 5);
    canvas.MoveTo(8, 6);
    canvas.LineTo(8, 8);
    canvas.LineTo(2, 8);
    canvas.LineTo(2, 2);
    canvas.Brush.Color = 0x0000FF00; // green
    FloodFill(canvas, 5, 5, clBlack);
    // The fill leaks through the gap and covers everything outside too, stopping only at
    // black pixels and the edge.
    EXPECT_EQ(canvas.PixelAt(0, 0), 0xFF00FF00u);
    EXPECT_EQ(canvas.PixelAt(11, 11), 0xFF00FF00u);
    EXPECT_EQ(canvas.PixelAt(2, 2), kBlack);
    EXPECT_EQ(PixelsOf(canvas, kWhite).size(), 0u);

    canvas.Brush.Color = 0x00FF0000; // blue, from a black seed: nothing
    FloodFill(canvas, 2, 2, clBlack);
    FloodFill(canvas, -1, 5, clBlack);
    FloodFill(canvas, 5, 12, clBlack);
    EXPECT_EQ(PixelsOf(canvas, 0xFF0000FFu).size(), 0u);
}

TEST(CanvasTest, GlyphsAreMaskedAndClipped) {
    TCanvas canvas(12, 12);
    canvas.DrawGlyph(-4, 7, MarkerGlyph(4));       // plus, centre at (0, 11)
    EXPECT_EQ(canvas.PixelAt(0, 11), 0xFFFF0000u); // interior pure red
    EXPECT_EQ(canvas.PixelAt(0, 10), 0xFFFF0000u);
    EXPECT_EQ(canvas.PixelAt(1, 10), kBlack);
    EXPECT_EQ(canvas.PixelAt(2, 8), kWhite); // transparent corner keeps the canvas
}

// The filled marker, stamped, is the glyph flood-filled from its centre in that colour, over
// any background and wherever the centre lies on the surface, edges included.
TEST(CanvasTest, FilledMarkersAreTheGlyphFloodFilledFromItsCentre) {
    std::mt19937 rng(5);
    const int w = 20, h = 16;
    TCanvas filled(w, h), stamped(w, h);
    for (int marker = 0; marker < kMarkerCount; ++marker)
        for (const TColor colour : {TColor{0x0000FF00}, clRed, clBlack, clBtnFace})
            for (int cy = 0; cy < h; ++cy)
                for (int cx = 0; cx < w; ++cx) {
                    // Random pixels, black and the fill colour among them.
                    for (int y = 0; y < h; ++y)
                        for (int x = 0; x < w; ++x) {
                            const std::uint32_t r = rng();
                            filled.Brush.Color = r % 5 == 0   ? clBlack
                                                 : r % 5 == 1 ? colour
                                                              : r & 0xFFFFFF;
                            filled.FillRect(x, y, x + 1, y + 1);
                            stamped.Brush.Color = filled.Brush.Color;
                            stamped.FillRect(x, y, x + 1, y + 1);
                        }
                    filled.DrawGlyph(cx - 4, cy - 4, MarkerGlyph(marker));
                    filled.Brush.Color = colour;
                    FloodFill(filled, cx, cy, clBlack);
                    stamped.DrawGlyph(cx - 4, cy - 4,
                                      TGlyphStamp(FilledMarkerGlyph(marker, ResolveColor(colour))));
                    for (int y = 0; y < h; ++y)
                        for (int x = 0; x < w; ++x)
                            ASSERT_EQ(stamped.PixelAt(x, y), filled.PixelAt(x, y))
                                << "marker " << marker << " centre " << cx << "," << cy << " pixel "
                                << x << "," << y;
                }
}

// A stamp draws what the glyph draws, on the surface or cut by its edge.
TEST(CanvasTest, GlyphStampsDrawTheGlyph) {
    TCanvas direct(14, 12), stamped(14, 12);
    for (int marker = 0; marker < kMarkerCount; ++marker) {
        const TGlyphStamp stamp(MarkerGlyph(marker));
        for (int y = -9; y <= 12; ++y)
            for (int x = -9; x <= 14; ++x) {
                direct.FillRect(0, 0, 14, 12);
                stamped.FillRect(0, 0, 14, 12);
                direct.DrawGlyph(x, y, MarkerGlyph(marker));
                stamped.DrawGlyph(x, y, stamp);
                ASSERT_EQ(stamped.Image(), direct.Image()) << marker << " at " << x << "," << y;
            }
    }
}

TEST(SystemColorsTest, ExplicitAndSystemColours) {
    EXPECT_EQ(ResolveColor(0x000000FF), 0xFFFF0000u); // red in the low byte
    EXPECT_EQ(ResolveColor(0x00C08040), 0xFF4080C0u);
    EXPECT_EQ(ResolveColor(clBtnFace), 0xFFF0F0F0u);
    EXPECT_EQ(ResolveColor(clWindowText), 0xFF000000u);
    EXPECT_EQ(ResolveColor(0x80000005), 0xFFFFFFFFu);
    EXPECT_EQ(ResolveColor(0x800000FF), 0xFF000000u); // no such system colour
}

} // namespace
