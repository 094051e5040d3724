// Pixels of the rendered plot as a user sees them: grid, labels, curves and markers.

#include "approx/Approximation.h"
#include "formula/NumberText.h"
#include "plot/Markers.h"
#include "plot/PlotRender.h"
#include "plot/SystemColors.h"
#include "settings/PlotSettings.h"
#include "table/QuorTable.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

using namespace ornel;

namespace {

constexpr QRgb kBackground = 0xFFF0F0F0; // button face of the classic scheme
constexpr QRgb kSilver = 0xFFC0C0C0;
constexpr QRgb kGrey = 0xFF808080;
constexpr QRgb kBlack = 0xFF000000;
constexpr QRgb kPureRed = 0xFFFF0000;
// A TColor value, as the settings take it; kGreenPixel is how it appears on the canvas.
constexpr TColor kGreen = 0x0000FF00;
constexpr QRgb kGreenPixel = 0xFF00FF00;

void EnsureGui() {
    static int argc = 1;
    static char name[] = "plot_render_tests";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app =
        QCoreApplication::instance() ? nullptr : new QGuiApplication(argc, argv);
    (void)app;
}

// One 9x9 picture per marker. 'k' is black outline, 'f' is the series colour and '.' is background
// left untouched. Index 1 is the square.
const char* const kGlyphRows[kMarkerCount][9] = {
    {"...kkk...", "..kfffk..", ".kfffffk.", "kfffffffk", "kfffffffk", "kfffffffk", ".kfffffk.",
     "..kfffk..", "...kkk..."},
    {"kkkkkkkkk", "kfffffffk", "kfffffffk", "kfffffffk", "kfffffffk", "kfffffffk", "kfffffffk",
     "kfffffffk", "kkkkkkkkk"},
    {"....k....", "...kfk...", "..kfffk..", ".kfffffk.", "kfffffffk", ".kfffffk.", "..kfffk..",
     "...kfk...", "....k...."},
    {"....k....", "....k....", "...kfk...", "...kfk...", "..kfffk..", "..kfffk..", ".kfffffk.",
     ".kfffffk.", "kkkkkkkkk"},
    {"...kkk...", "...kfk...", "...kfk...", "kkkkfkkkk", "kfffffffk", "kkkkfkkkk", "...kfk...",
     "...kfk...", "...kkk..."},
};

class RenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureGui();
        // With ',' as separator, FormatNumber(-7.5) gives "-7,5". Each test gets fresh default
        // settings and a new field.
        SetDecimalSeparator(',');
        PlotSettings = DefaultPlotSettings();
        field = std::make_unique<TGraphField2D>();
    }

    // What the repaint draws from, as the application state would hand it over.
    TPlotSettings PlotSettings;
    TLabelFont LabelFontX;
    TLabelFont LabelFontY;
    std::vector<TSeriesDisplay> SeriesDisplay;
    std::vector<TFunctionRecord> Approximations;
    const TQuorTable* PlotTable = nullptr;
    int PlotPanelWidth = 1200;
    int PlotPanelHeight = 900;

    // The scene is built anew from the members on each call, so changes made between calls take
    // effect.
    void RedrawPlot() {
        ornel::RedrawPlot(*field,
                          MakeScene(PlotSettings, LabelFontX, LabelFontY, SeriesDisplay,
                                    Approximations, PlotTable),
                          PlotPanelWidth, PlotPanelHeight);
    }

    QRgb At(int x, int y) { return field->Canvas().PixelAt(x, y); }

    void AddCurve(const std::vector<std::string>& basis, const std::vector<double>& coef,
                  TColor color = kGreen) {
        // The curve belongs to series 0, and coef must have at least FuncCount entries.
        TFunctionRecord r;
        r.Series = 0;
        SetBasis(r, basis);
        for (int k = 0; k < r.FuncCount; ++k)
            r.Coef[k] = coef[static_cast<std::size_t>(k)];
        r.Failed = false;
        r.Color = color;
        Approximations.push_back(std::move(r));
    }

    // One series with the given points.
    void SetPoints(const std::vector<std::pair<double, double>>& points, int marker, TColor color) {
        // Rebuilds the member table with one series: point j+1 gets x and its value on series 1.
        // PlotTable points at the member, so it stays valid as long as the fixture.
        table = TQuorTable();
        table.SetSeriesCount(1);
        table.SetPointCount(static_cast<int>(points.size()));
        for (std::size_t j = 0; j < points.size(); ++j) {
            table.SetX(static_cast<int>(j) + 1, points[j].first);
            table.AddValue(static_cast<int>(j) + 1, 1, points[j].second);
        }
        PlotTable = &table;
        // The one series is shown with the given marker and colour.
        SeriesDisplay.assign(1, TSeriesDisplay{marker, color, true, -1});
    }

    // Colours met along a row (columns) or a column (rows), background left out.
    std::map<int, QRgb> Row(int y) {
        // Comparing with an expected map checks both the positions and the colours of everything
        // that is not background.
        std::map<int, QRgb> out;
        for (int x = 0; x < field->Width(); ++x)
            if (At(x, y) != kBackground)
                out[x] = At(x, y);
        return out;
    }
    std::map<int, QRgb> Column(int x) {
        std::map<int, QRgb> out;
        for (int y = 0; y < field->Height(); ++y)
            if (At(x, y) != kBackground)
                out[y] = At(x, y);
        return out;
    }
    int CountColumn(int x, QRgb colour) {
        int n = 0;
        for (int y = 0; y < field->Height(); ++y)
            n += At(x, y) == colour;
        return n;
    }

    // The field is replaced by a larger one in the pixel-ratio test.
    std::unique_ptr<TGraphField2D> field;
    TQuorTable table;
};

TEST_F(RenderTest, DefaultGridHasItsLinesAtTheRightColumnsAndRows) {
    RedrawPlot();
    EXPECT_EQ(At(20, 20), kBackground);
    // 23 fine lines at -11 .. 11 per direction; the one at 11 maps to column 1200 (row 900),
    // just beyond the surface. The coarse and axis lines are grey.
    std::map<int, QRgb> columns, rows;
    // One unit is 1200/22 ≈ 54.5 columns. For example, k = 5 gives 16·54.5 = 872.7, so column 873.
    // k = −11 gives column 0.
    for (int k = -11; k <= 11; ++k) {
        // Multiples of 5 belong to the coarse family, and 0 is the axis; all of them are grey.
        const QRgb c = k % 5 == 0 ? kGrey : kSilver;
        const int px = static_cast<int>(std::nearbyint((k + 11) * 1200.0 / 22));
        const int py = static_cast<int>(std::nearbyint((11 - k) * 900.0 / 22));
        if (px < 1200)
            columns[px] = c;
        if (py < 900)
            rows[py] = c;
    }
    EXPECT_EQ(columns.size(), 22u);
    EXPECT_EQ(Row(20), columns);         // between the horizontal lines 0 and 41
    EXPECT_EQ(Column(20), rows);         // between the vertical lines 0 and 55
    // Column 873 is x = 5, and every one of its 900 pixels is a line colour.
    EXPECT_EQ(Column(873).size(), 900u); // x = 5: over the whole height
}

// The grid as whole lines one after another: background, the four families, the axes.
void ReferenceGrid(TGraphField2D& fld, const TPlotSettings& s) {
    TCanvas& canvas = fld.Canvas();
    // Fills the background first. The families then follow in the order X1, Y1, X2, Y2, with the
    // axes last, so at a crossing the family drawn later wins.
    canvas.Brush.Color = s.ColorBG;
    canvas.FillRect(0, 0, fld.Width(), fld.Height());
    const auto family = [&](bool vertical, double step, TColor colour) {
        canvas.Pen.Color = colour;
        // The pen colour is set even for a zero step, which is then skipped.
        if (step == 0)
            return;
        // Lines closer than two pixels: the family's colour over the pixels its lines span.
        const double coef = vertical ? fld.XCoef : fld.YCoef;
        // A negative step counts through fabs, and NaN fails the comparison, so it fills. A
        // 1.9-pixel step fills; a 2.1-pixel step draws lines. A vertical family's fill reaches one
        // column beyond WindowWidth.
        if (coef != 0 && !(std::fabs(step * coef) >= 2)) {
            canvas.Brush.Color = colour;
            canvas.FillRect(0, 0, fld.WindowWidth + (vertical ? 1 : 0),
                            fld.WindowHeight + (vertical ? 0 : 1));
            canvas.Brush.Color = s.ColorBG;
            return;
        }
        const double a = vertical ? fld.LeftTop.X : fld.LeftTop.Y;
        const double b = vertical ? fld.RightBottom.X : fld.RightBottom.Y;
        // ka and kb are the indices of the lines nearest each window edge, so a line may fall just
        // outside the window. In a mirrored window kb < ka and n counts down from ka.
        const double ka = std::nearbyint(a / step), kb = std::nearbyint(b / step);
        // A family with this many lines or more is left out completely.
        if (std::fabs(kb - ka) >= kMaxGridLines)
            return;
        for (int n = 0; n <= static_cast<int>(std::fabs(kb - ka)); ++n) {
            const double v = (ka + (kb >= ka ? n : -n)) * step;
            if (vertical)
                fld.DrawLine({v, fld.LeftTop.Y, 0}, {v, fld.RightBottom.Y, 0});
            else
                fld.DrawLine({fld.LeftTop.X, v, 0}, {fld.RightBottom.X, v, 0});
        }
    };
    family(true, s.StepX1, s.ColorX1);
    family(false, s.StepY1, s.ColorY1);
    family(true, s.StepX2, s.ColorX2);
    family(false, s.StepY2, s.ColorY2);
    canvas.Pen.Color = s.ColorAxes;
    // The axes are always drawn along x = 0 and y = 0 across the window, even when the window does
    // not contain 0.
    fld.DrawLine({fld.LeftTop.X, 0, 0}, {fld.RightBottom.X, 0, 0});
    fld.DrawLine({0, fld.LeftTop.Y, 0}, {0, fld.RightBottom.Y, 0});
}

struct GridCase {
    const char* Name;
    double X1, X2, Y1, Y2;
    double StepX1, StepY1;
    int PanelWidth, PanelHeight;
};

// Gives gtest the case's name in its failure messages.
void PrintTo(const GridCase& c, std::ostream* os) {
    *os << c.Name;
}

class GridTest : public RenderTest, public ::testing::WithParamInterface<GridCase> {};

// The grid is written band by band; every pixel must be the one the whole lines give.
TEST_P(GridTest, GridIsItsLinesDrawnOneAfterAnother) {
    const GridCase& c = GetParam();
    PlotSettings.X1 = c.X1;
    PlotSettings.X2 = c.X2;
    PlotSettings.Y1 = c.Y1;
    PlotSettings.Y2 = c.Y2;
    PlotSettings.StepX1 = c.StepX1;
    PlotSettings.StepY1 = c.StepY1;
    // Axis colour and family colour differ, so a wrong drawing order shows up at the crossings.
    PlotSettings.ColorY1 = kGreen; // crossings show which family was drawn last
    PlotSettings.ColorAxes = clRed;
    PlotPanelWidth = c.PanelWidth;
    PlotPanelHeight = c.PanelHeight;
    RedrawPlot();
    TGraphField2D expected;
    expected.WindowWidth = c.PanelWidth;
    expected.WindowHeight = c.PanelHeight;
    // LeftTop takes (X1, Y2) and RightBottom takes (X2, Y1): the larger y is at the top.
    expected.SetLeftTop({c.X1, c.Y2, 0});
    expected.SetRightBottom({c.X2, c.Y1, 0});
    ReferenceGrid(expected, PlotSettings);
    // The whole pictures must be identical, pixel for pixel.
    ASSERT_EQ(field->Canvas().Image(), expected.Canvas().Image());
}

INSTANTIATE_TEST_SUITE_P(
    Windows, GridTest,
    ::testing::Values(GridCase{"Default", -11, 11, -11, 11, 1, 1, 1200, 900},
                      GridCase{"MirroredX", 11, -11, -11, 11, 1, 1, 1200, 900},
                      GridCase{"MirroredY", -11, 11, 11, -11, 1, 1, 1200, 900},
                      GridCase{"OriginOffThePanel", 3.3, 17.1, 2.2, 9.7, 0.3, 0.7, 1200, 900},
                      GridCase{"DenseFamily", -11, 11, -11, 11, 22.0 / 4990, 0.05, 1200, 900},
                      GridCase{"TooDenseFamily", -11, 11, -11, 11, 1e-9, 1, 1200, 900},
                      // 1.9 and 2.1 pixels apart: filled, then lines.
                      GridCase{"FamilyUnderTwoPixels", -11, 11, -11, 11, 1.9 * 22 / 1200,
                               2.1 * 22 / 900, 1200, 900},
                      GridCase{"DenseFamilyOnANarrowPanel", 11, -11, -11, 11, 0.01, 1, 440, 330},
                      GridCase{"NarrowPanel", -11, 11, -11, 11, 1, 1, 440, 330},
                      GridCase{"WidePanel", -11, 11, -11, 11, 1, 1, 5000, 4000},
                      GridCase{"FlatWindow", -11, 11, 2, 2, 1, 1, 1200, 900}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(RenderTest, ZeroStepLeavesOutOneFamilyAndTinyStepsFillTheWindow) {
    PlotSettings.StepX1 = 0;
    RedrawPlot();
    std::map<int, QRgb> coarse;
    // Only the coarse vertical lines at −10 … 10 remain, plus the axis at 0.
    for (const int k : {-10, -5, 0, 5, 10})
        coarse[static_cast<int>(std::nearbyint((k + 11) * 1200.0 / 22))] = kGrey;
    EXPECT_EQ(Row(20), coarse);
    EXPECT_EQ(Column(20).size(), 22u); // the horizontal families are all there
    // However dense, the family is there as its colour, under the coarse lines.
    for (const double step : {1e-9, -1e-12, 22.0 / 4990, 1e-300}) {
        PlotSettings.StepX1 = step;
        RedrawPlot();
        std::map<int, QRgb> filled;
        for (int x = 0; x < 1200; ++x)
            filled[x] = kSilver;
        for (const auto& [x, c] : coarse)
            filled[x] = c;
        EXPECT_EQ(Row(20), filled) << step;
    }
}

// Black pixels must all lie in the label boxes, and each box holds text: only background
// and black pixels, so the text is not antialiased and the box is opaque.
void CheckLabels(RenderTest& t, TGraphField2D& field, const std::vector<QRect>& boxes) {
    (void)t;
    for (const QRect& box : boxes) {
        int black = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x) {
                const QRgb p = field.Canvas().PixelAt(x, y);
                EXPECT_TRUE(p == kBackground || p == kBlack) << x << "," << y;
                black += p == kBlack;
            }
        EXPECT_GT(black, 3) << "label at " << box.x() << "," << box.y();
    }
    for (int y = 0; y < field.Height(); ++y)
        for (int x = 0; x < field.Width(); ++x)
            if (field.Canvas().PixelAt(x, y) == kBlack) {
                bool inBox = false;
                for (const QRect& box : boxes)
                    inBox = inBox || box.contains(x, y);
                ASSERT_TRUE(inBox) << "stray black pixel at " << x << "," << y;
            }
}

TEST_F(RenderTest, LabelsStandBesideTheAxes) {
    PlotSettings.WriteX = PlotSettings.WriteY = true;
    RedrawPlot();
    TCanvas& canvas = field->Canvas();
    // Both label sets are measured with the x font.
    canvas.Font = LabelFontX;
    std::vector<QRect> boxes;
    for (const int v : {-10, -5, 0, 5, 10}) {
        const std::string text = FormatNumber(v);
        const int w = canvas.TextWidth(text), h = canvas.TextHeight();
        // Row 450 is the x axis in a 900-row panel, and column 600 is the y axis. Each label
        // starts 2 pixels right of and below its line.
        boxes.emplace_back(field->PixelX(v) + 2, 450 + 2, w, h);
        boxes.emplace_back(600 + 2, field->PixelY(v) + 2, w, h);
    }
    CheckLabels(*this, *field, boxes);
}

TEST_F(RenderTest, LabelsMoveToTheEdgeWhenTheOriginIsOffThePanel) {
    PlotSettings.WriteX = true;
    PlotSettings.Y1 = 1; // the x axis lies below the panel
    PlotSettings.Y2 = 23;
    // Labels at multiples of 2.5 from −10 to 10; the boxes start 4 pixels from the top.
    PlotSettings.StepX2 = 2.5;
    RedrawPlot();
    TCanvas& canvas = field->Canvas();
    canvas.Font = LabelFontX;
    std::vector<QRect> boxes;
    for (int k = -4; k <= 4; ++k) {
        const std::string text = FormatNumber(k * 2.5);
        boxes.emplace_back(field->PixelX(k * 2.5) + 2, 4, canvas.TextWidth(text),
                           canvas.TextHeight());
    }
    EXPECT_EQ(FormatNumber(-7.5), "-7,5");
    CheckLabels(*this, *field, boxes);
}

TEST_F(RenderTest, CurveFollowsItsFunctionPixelByPixel) {
    AddCurve({"1", "x"}, {1, 0.5});
    RedrawPlot();
    for (int c = 1; c < 1199; ++c) {
        // For column c, x = c·22/1200 − 11, and the expected row is (11 − y)·900/22. Column 600
        // gives x = 0, y = 1 and row 409.1. Columns 0 and 1199 are skipped.
        const double x = c * 22.0 / 1200 - 11;
        const double row = (11 - (1 + 0.5 * x)) * 900.0 / 22;
        const auto column = Column(c);
        int green = 0;
        for (const auto& [y, colour] : column)
            if (colour == kGreenPixel) {
                ++green;
                EXPECT_LE(std::fabs(y - row), 1.0) << "column " << c;
            }
        EXPECT_GE(green, 1) << "column " << c;
    }
}

TEST_F(RenderTest, CurveBreaksAtAPole) {
    AddCurve({"1/x"}, {0.01});
    RedrawPlot();
    // Column 600 is x = 0, the pole of 0.01/x.
    EXPECT_EQ(CountColumn(600, kGreenPixel), 0); // x = 0: both segments there are refused
    for (const int c : {590, 599, 601, 610})
        EXPECT_GT(CountColumn(c, kGreenPixel), 0) << c;
}

// The curves, drawn a row of pixel columns at a time, are pixel for pixel those drawn one
// segment at a time through the field's PlotFunction: the same gaps at poles, at the edges
// of a domain and where a value overflows, the same wide pens, mirrored and narrow windows.
TEST_F(RenderTest, CurvesAreTheirSegmentBySegmentDrawing) {
    AddCurve({"1", "x"}, {1, 0.5});
    AddCurve({"1/x"}, {0.5}, 0x000000FF);
    AddCurve({"tan(x)"}, {1}, 0x00FF0000);
    Approximations.back().LineWidth = 3;
    AddCurve({"x pwr 3", "sin(5*x)"}, {0.01, 2}, 0x00808000);
    AddCurve({"x ^ 0.5", "1"}, {3, -2}, 0x00008080);
    AddCurve({"x pwr 2"}, {1e307}, 0x00800080); // beyond the range but near 0
    Approximations.back().LineWidth = 2;
    const struct {
        double x1, x2;
        int width, height;
    } windows[] = {{-11, 11, 1200, 900},
                   {11, -11, 1200, 900},
                   {-0.37, 2.9, 1200, 900},
                   {-11, 11, 440, 330},
                   {-1e-3, 7e-4, 1000, 700}};
    for (const auto& w : windows) {
        PlotSettings.X1 = w.x1;
        PlotSettings.X2 = w.x2;
        PlotPanelWidth = w.width;
        PlotPanelHeight = w.height;
        RedrawPlot();
        // The drawing made one row of pixel columns at a time is copied before the reference is
        // drawn.
        const QImage rows = field->Canvas().Image().copy();

        // The grid alone, then every curve a segment at a time.
        for (TFunctionRecord& r : Approximations)
            r.ShowCurve = false;
        RedrawPlot();
        const QImage grid = field->Canvas().Image().copy();
        for (TFunctionRecord& r : Approximations) {
            r.ShowCurve = true;
            // Each curve is drawn with its own pen width and colour. The step 1/XCoef is one pixel
            // in x, and RecordSegment may change ya and yb through their references.
            field->Canvas().Pen.Width = r.LineWidth;
            field->Canvas().Pen.Color = r.Color;
            auto segment = [&r](double& ya, double& yb, double xa, double xb) {
                return RecordSegment(r, ya, yb, xa, xb);
            };
            field->PlotFunction(segment, w.x1, w.x2, 1 / field->XCoef);
        }
        const QImage segments = field->Canvas().Image().copy();
        int differing = 0;
        for (int y = 0; y < rows.height(); ++y)
            for (int x = 0; x < rows.width(); ++x)
                differing += rows.pixel(x, y) != segments.pixel(x, y);
        EXPECT_EQ(differing, 0) << w.x1 << ".." << w.x2 << " over " << w.width;
        // The pictures must differ, which shows the curves really drew something.
        EXPECT_NE(rows, grid);
    }
}

TEST_F(RenderTest, SkippedApproximationsDrawNoCurve) {
    for (int which = 0; which < 3; ++which) {
        Approximations.clear();
        AddCurve({"x"}, {1});
        TFunctionRecord& r = Approximations.back();
        // Cases 0, 1 and 2 are a failed fit, no series and a hidden curve. Every 7th column is
        // checked.
        if (which == 0)
            r.Failed = true;
        else if (which == 1)
            r.Series = -1;
        else
            r.ShowCurve = false;
        RedrawPlot();
        for (int c = 0; c < 1200; c += 7)
            ASSERT_EQ(CountColumn(c, kGreenPixel), 0) << which;
    }
}

TEST_F(RenderTest, WideCurvesUseTheirLineWidth) {
    AddCurve({"1"}, {-3}); // a horizontal line at y = -3, row 573
    Approximations.back().LineWidth = 3;
    RedrawPlot();
    // Row 573 comes from (11 + 3)·900/22 = 572.7. A width of 3 covers rows 572 to 574.
    EXPECT_EQ(CountColumn(300, kGreenPixel), 3);
    EXPECT_EQ(At(300, 572), kGreenPixel);
    EXPECT_EQ(At(300, 574), kGreenPixel);
}

TEST_F(RenderTest, MarkersHaveTheirShapeAndSeriesColour) {
    for (int m = 0; m < kMarkerCount; ++m) {
        for (const TColor colour : {kGreen, clBlack}) {
            SetPoints({{0.5, 0.5}}, m, colour);
            RedrawPlot();
            // (0.5, 0.5) lies at column 627, between the grid lines at 600 and 655, so the 9x9
            // glyph touches no line.
            const int px = field->PixelX(0.5), py = field->PixelY(0.5);
            // A black series has a fill the same colour as its outline.
            const QRgb fill = colour == clBlack ? kBlack : kGreenPixel;
            for (int r = 0; r < 9; ++r) {
                for (int c = 0; c < 9; ++c) {
                    const char ch = kGlyphRows[m][r][c];
                    const QRgb expected = ch == 'k' ? kBlack : ch == 'f' ? fill : kBackground;
                    ASSERT_EQ(At(px - 4 + c, py - 4 + r), expected)
                        << "marker " << m << " colour " << colour << " row " << r << " col " << c;
                }
            }
        }
    }
}

// On a screen of two device pixels per pixel the field is twice the size and drawn at the
// device's pixels: each glyph pixel a 2 x 2 square, curves twice as wide, label text twice
// as high, grid lines still one device pixel.
TEST_F(RenderTest, AtPixelRatioTwoMarkersCurvesAndLabelsScaleAndLinesStayThin) {
    const auto blackPixels = [this] {
        int n = 0;
        for (int y = 0; y < field->Height(); ++y)
            for (int x = 0; x < field->Width(); ++x)
                n += At(x, y) == kBlack;
        return n;
    };
    PlotSettings.WriteX = true;
    RedrawPlot();
    const int labelInk = blackPixels();

    // The new field is 2400x1800 device pixels with a ratio of 2, and the panel matches it.
    field = std::make_unique<TGraphField2D>(2400, 1800);
    field->PixelRatio = 2;
    PlotPanelWidth = 2400;
    PlotPanelHeight = 1800;
    RedrawPlot();
    // Four times the area of label ink, minus what hinting takes away.
    EXPECT_GT(blackPixels(), 3 * labelInk); // four times the area, give or take the hinting
    const int line = field->PixelX(5);      // a coarse line, one device pixel wide
    EXPECT_EQ(At(line, 7) & 0xFFFFFF, 0x808080u);
    EXPECT_EQ(At(line + 1, 7), kBackground);
    EXPECT_EQ(At(line - 1, 7), kBackground);

    PlotSettings.WriteX = false;
    AddCurve({"1"}, {-3});
    SetPoints({{0.5, 0.5}}, 1, kGreen); // a square
    RedrawPlot();
    EXPECT_GE(CountColumn(300, kGreenPixel), 2);
    const int px = field->PixelX(0.5), py = field->PixelY(0.5);
    for (int r = 0; r < 18; ++r)
        for (int c = 0; c < 18; ++c) {
            // Each glyph pixel becomes a 2x2 square. The square glyph has no '.', so there are
            // only two colours to check.
            const char ch = kGlyphRows[1][r / 2][c / 2];
            ASSERT_EQ(At(px - 8 + c, py - 8 + r), ch == 'k' ? kBlack : kGreenPixel)
                << r << "," << c;
        }
}

TEST_F(RenderTest, HiddenSeriesAndUnknownMarkersDrawNothing) {
    RedrawPlot();
    const QImage empty = field->Canvas().Image().copy();
    SetPoints({{0.5, 0.5}, {-3, 2}}, 0, kGreen);
    // A hidden series draws nothing, and neither does marker 7, an index past the glyphs above.
    SeriesDisplay[0].Visible = false;
    RedrawPlot();
    EXPECT_EQ(field->Canvas().Image(), empty);
    SeriesDisplay[0] = TSeriesDisplay{7, kGreen, true, -1};
    RedrawPlot();
    EXPECT_EQ(field->Canvas().Image(), empty);
}

TEST_F(RenderTest, MarkerOffTheSurfaceDrawsOnlyItsVisiblePart) {
    RedrawPlot();
    const QImage empty = field->Canvas().Image().copy();
    // Centre at column 1202: columns 1198 and 1199 of the glyph show, unfilled; a centre
    // far away draws nothing at all.
    const double x = 1202 * 22.0 / 1200 - 11;
    // The first point's glyph spans columns 1198 to 1206; the other two points lie far off the
    // surface.
    SetPoints({{x, 0.5}, {1e9, 0.5}, {0.5, -1e9}}, 0, kGreen);
    RedrawPlot();
    const QImage& image = field->Canvas().Image();
    const int py = field->PixelY(0.5);
    ASSERT_EQ(field->PixelX(x), 1202);
    for (int y = 0; y < 900; ++y) {
        for (int c = 0; c < 1200; ++c) {
            // Everything except the glyph's two visible columns must equal the empty plot.
            if (c < 1198 || y < py - 4 || y > py + 4) {
                ASSERT_EQ(image.pixel(c, y), empty.pixel(c, y)) << c << "," << y;
            }
        }
    }
    // The glyph's column 0 at its middle row is outline, and its column 1 at row 2 is outline too.
    EXPECT_EQ(At(1198, py), kBlack);
    EXPECT_EQ(At(1199, py), kPureRed);
    EXPECT_EQ(At(1199, py - 2), kBlack);
}

TEST_F(RenderTest, MirroredAndDegenerateWindows) {
    PlotSettings.X1 = 11;
    PlotSettings.X2 = -11;
    AddCurve({"1", "x"}, {1, 0.5});
    SetPoints({{5, 0.5}}, 1, kGreen);
    // In the mirrored window, x = 5 maps to column (11 − 5)·1200/22 = 327.3, so 327; column 873 is
    // now x = −5.
    RedrawPlot();
    // x = 5 now lies at column 327, left of the centre.
    EXPECT_EQ(At(327, field->PixelY(0.5)), kGreenPixel);
    EXPECT_NE(At(873, field->PixelY(0.5)), kGreenPixel);
    for (const int c : {100, 600, 1100}) {
        // Column c maps to x = 11 − c·22/1200, because the mirrored window runs from 11 down to
        // −11.
        const double xw = 11 - c * 22.0 / 1200;
        const int row = static_cast<int>(std::nearbyint((11 - (1 + 0.5 * xw)) * 900.0 / 22));
        EXPECT_TRUE(At(c, row) == kGreenPixel || At(c, row - 1) == kGreenPixel ||
                    At(c, row + 1) == kGreenPixel)
            << c;
    }

    PlotSettings.X2 = 11; // X1 = X2: no curve, every vertical line on column 0
    // With the series display cleared, no markers are drawn.
    SeriesDisplay.clear();
    RedrawPlot();
    // A zero-width window gives XCoef 0, which puts every vertical line on column 0 and stops the
    // curve from being drawn.
    EXPECT_EQ(field->XCoef, 0);
    EXPECT_NE(At(0, 20), kBackground);
    std::map<int, QRgb> onlyColumn0 = Row(20);
    EXPECT_EQ(onlyColumn0.size(), 1u);
    for (int c = 0; c < 1200; c += 5)
        ASSERT_EQ(CountColumn(c, kGreenPixel), 0);
}

TEST_F(RenderTest, NarrowPanelSpreadsTheWindowOverItsWidth) {
    PlotPanelWidth = 440;
    PlotPanelHeight = 330;
    RedrawPlot();
    // The window −11 … 11 is spread over 440x330, which puts the origin at the panel's centre.
    EXPECT_EQ(field->PixelX(0), 220);
    EXPECT_EQ(field->PixelY(0), 165);
    EXPECT_EQ(At(220, 20), kGrey);
    // The surface is larger than the panel, and outside the panel it holds only background.
    EXPECT_EQ(At(800, 500), kBackground); // beyond the panel only the background
}

} // namespace
