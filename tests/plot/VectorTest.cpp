// One drawing, two back ends: the primitives a scene is drawn with, as the pixel canvas and
// the SVG page receive them, and the files that come out (SVG through an SVG renderer, PDF
// through poppler's tools), whose markers must sit where the PNG's do.

#include "approx/Approximation.h"
#include "formula/NumberText.h"
#include "plot/CanvasPainter.h"
#include "plot/ImageFile.h"
#include "plot/PlotRender.h"
#include "plot/SystemColors.h"
#include "plot/VectorPainter.h"
#include "settings/PlotSettings.h"
#include "table/QuorTable.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace ornel;
namespace fs = std::filesystem;

namespace {

void EnsureGui() {
    static int argc = 1;
    static char name[] = "plot_vector_tests";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app =
        QCoreApplication::instance() ? nullptr : new QGuiApplication(argc, argv);
    (void)app;
}

// One drawing call. Points are as the painter got them; a text box is recorded as the fill it
// stands for, followed by the text.
struct TPrimitive {
    enum TKind { Fill, Stroke, Marker, Text } Kind;
    std::vector<TPlotPoint> Points; // Fill: corners; Stroke: the path; Marker: the centre
    TColor Color = 0;
    int Width = 0; // Stroke: pen width; Marker: kind; Text: 1 when turned up
    QString Words;
};

std::ostream& operator<<(std::ostream& os, const TPrimitive& p) {
    static const char* kinds[] = {"fill", "stroke", "marker", "text"};
    os << kinds[p.Kind] << " #" << std::hex << p.Color << std::dec << " w" << p.Width;
    for (const TPlotPoint& q : p.Points)
        os << " (" << q.X << "," << q.Y << ")";
    return os << " '" << p.Words.toStdString() << "'";
}

// Records every call; text is measured by another painter, so that the layout is the one
// that back end gives.
class TRecordingPainter final : public TPlotPainter {
public:
    explicit TRecordingPainter(TPlotPainter& metrics) : metrics_(metrics) {}
    std::vector<TPrimitive> Calls;

    void Clip(const TPlotRect&) override {}
    void FillRect(const TPlotRect& r, TColor color) override {
        Calls.push_back({TPrimitive::Fill,
                         {{double(r.Left), double(r.Top)}, {double(r.Right), double(r.Bottom)}},
                         color,
                         0,
                         {}});
    }
    void Line(TPlotPoint a, TPlotPoint b, TColor color, int width) override {
        Calls.push_back({TPrimitive::Stroke, {a, b}, color, width, {}});
    }
    void Polyline(const TPlotPoint* p, int n, TColor color, int width) override {
        Calls.push_back({TPrimitive::Stroke, {p, p + n}, color, width, {}});
    }
    void Marker(int kind, TPlotPoint p, TColor fill) override {
        Calls.push_back({TPrimitive::Marker, {p}, fill, kind, {}});
    }
    void Text(int x, int y, const QString& text, const TLabelFont& font, const TColor* box,
              TTextTurn turn) override {
        const int w = metrics_.TextWidth(text, font), h = metrics_.TextHeight(font);
        if (box) {
            const bool up = turn == TTextTurn::Up;
            FillRect(up ? TPlotRect{x, y - w, x + h, y} : TPlotRect{x, y, x + w, y + h}, *box);
        }
        Calls.push_back(
            {TPrimitive::Text, {{double(x), double(y)}}, font.Color, turn == TTextTurn::Up, text});
    }
    int TextWidth(const QString& text, const TLabelFont& font) override {
        return metrics_.TextWidth(text, font);
    }
    int TextHeight(const TLabelFont& font) override { return metrics_.TextHeight(font); }

    // Draws the recorded calls again on another painter.
    void Replay(TPlotPainter& to, const TLabelFont& font) const {
        for (const TPrimitive& p : Calls) {
            switch (p.Kind) {
            case TPrimitive::Fill:
                to.FillRect({int(p.Points[0].X), int(p.Points[0].Y), int(p.Points[1].X),
                             int(p.Points[1].Y)},
                            p.Color);
                break;
            case TPrimitive::Stroke:
                if (p.Points.size() == 2)
                    to.Line(p.Points[0], p.Points[1], p.Color, p.Width);
                else
                    to.Polyline(p.Points.data(), int(p.Points.size()), p.Color, p.Width);
                break;
            case TPrimitive::Marker:
                to.Marker(p.Width, p.Points[0], p.Color);
                break;
            case TPrimitive::Text: {
                TLabelFont f = font;
                f.Color = p.Color;
                to.Text(int(p.Points[0].X), int(p.Points[0].Y), p.Words, f, nullptr,
                        p.Width ? TTextTurn::Up : TTextTurn::Across);
                break;
            }
            }
        }
    }

private:
    TPlotPainter& metrics_;
};

// The SVG's drawing read back as primitives: every subpath of a stroked path, every use of a
// marker, every rectangle and every text, half a pixel taken off the strokes and markers.
std::vector<TPrimitive> ReadSvg(const std::string& svg, int& uses) {
    std::vector<TPrimitive> out;
    QXmlStreamReader xml(QByteArray::fromStdString(svg));
    std::vector<TColor> groupFill;
    const auto colour = [](QStringView hex) {
        const QColor c(hex.toString());
        return TColor(c.red() | c.green() << 8 | c.blue() << 16);
    };
    bool inDefs = false;
    uses = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement() && xml.name() == u"defs")
            inDefs = false;
        if (xml.isEndElement() && xml.name() == u"g")
            groupFill.pop_back();
        if (!xml.isStartElement())
            continue;
        const auto a = xml.attributes();
        const QStringView name = xml.name();
        if (name == u"defs") {
            inDefs = true;
        } else if (name == u"g") {
            groupFill.push_back(a.hasAttribute("fill") ? colour(a.value("fill")) : 0);
        } else if (name == u"rect" && !inDefs && a.hasAttribute("fill")) {
            const double x = a.value("x").toDouble(), y = a.value("y").toDouble();
            out.push_back(
                {TPrimitive::Fill,
                 {{x, y}, {x + a.value("width").toDouble(), y + a.value("height").toDouble()}},
                 colour(a.value("fill")),
                 0,
                 {}});
        } else if (name == u"path" && !inDefs) {
            const TColor c = colour(a.value("stroke"));
            const int w = a.value("stroke-width").toInt();
            std::istringstream d(a.value("d").toString().toStdString());
            char op = 0;
            double x = 0, y = 0;
            while (d >> op >> x >> y) {
                if (op == 'M')
                    out.push_back({TPrimitive::Stroke, {}, c, w, {}});
                out.back().Points.push_back({x - 0.5, y - 0.5});
            }
        } else if (name == u"use") {
            ++uses;
            const int kind = a.value("xlink:href").mid(2).toInt();
            out.push_back({TPrimitive::Marker,
                           {{a.value("x").toDouble() - 0.5, a.value("y").toDouble() - 0.5}},
                           groupFill.back(),
                           kind,
                           {}});
        } else if (name == u"text") {
            const TColor c = colour(a.value("fill"));
            const QString transform = a.value("transform").toString();
            double x = a.value("x").toDouble(), y = a.value("y").toDouble();
            const bool up = !transform.isEmpty();
            if (up) {
                const QStringList t = transform.mid(10).split(QRegularExpression("[ )]"));
                x = t[0].toDouble();
                y = t[1].toDouble();
            }
            const QString words = xml.readElementText();
            out.push_back({TPrimitive::Text, {{x, y}}, c, up, words});
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return out;
}

bool Near(const TPrimitive& a, const TPrimitive& b) {
    if (a.Kind != b.Kind || ResolveColor(a.Color) != ResolveColor(b.Color) ||
        a.Points.size() != b.Points.size())
        return false;
    if (a.Kind != TPrimitive::Fill && a.Width != b.Width)
        return false;
    for (std::size_t i = 0; i < a.Points.size(); ++i) {
        // Text is placed by its baseline in SVG; its row is compared through the box.
        if (a.Kind == TPrimitive::Text) {
            if (std::fabs(a.Points[i].X - b.Points[i].X) > 0.01)
                return false;
        } else if (std::fabs(a.Points[i].X - b.Points[i].X) > 0.01 ||
                   std::fabs(a.Points[i].Y - b.Points[i].Y) > 0.01) {
            // Fills are whole pixels, text boxes may be a fraction wider in SVG.
            if (a.Kind != TPrimitive::Fill || std::fabs(a.Points[i].X - b.Points[i].X) > 1 ||
                std::fabs(a.Points[i].Y - b.Points[i].Y) > 1)
                return false;
        }
    }
    return a.Kind != TPrimitive::Text || a.Words == b.Words;
}

// A scene of the table below: the settings, fonts, series and curves it draws.
struct TSceneCase {
    const char* Name;
    std::function<void(struct TScene&)> Set;
};

void PrintTo(const TSceneCase& c, std::ostream* os) {
    *os << c.Name;
}

struct TScene {
    TPlotSettings Settings = DefaultPlotSettings();
    TLabelFont FontX, FontY;
    std::vector<TSeriesDisplay> Displays;
    std::vector<TFunctionRecord> Curves;
    TQuorTable Table;
    TFigureOptions Figure;
    int Width = 600, Height = 450;

    TPlotScene Plot() {
        return MakeScene(Settings, FontX, FontY, Displays, Curves, &Table, &Figure);
    }
    // Series of points y = f(x) at x = from, from + step, ... (n points), one per function.
    void Series(std::vector<std::function<double(double)>> fs, double from, double step, int n) {
        Table.SetSeriesCount(int(fs.size()));
        Table.SetPointCount(n);
        for (int j = 1; j <= n; ++j) {
            const double x = from + (j - 1) * step;
            Table.SetX(j, x);
            for (std::size_t s = 0; s < fs.size(); ++s)
                Table.AddValue(j, int(s) + 1, fs[s](x));
        }
        Displays.clear();
        for (std::size_t s = 0; s < fs.size(); ++s)
            Displays.push_back({int(s % 5), TColor(0x00203040 * (s + 1)), true, -1});
    }
    void Curve(const std::vector<std::string>& basis, const std::vector<double>& coef, TColor color,
               int width) {
        TFunctionRecord r;
        r.Series = 0;
        SetBasis(r, basis);
        for (int k = 0; k < r.FuncCount; ++k)
            r.Coef[k] = coef[std::size_t(k)];
        r.Failed = false;
        r.Color = color;
        r.LineWidth = width;
        Curves.push_back(std::move(r));
    }
};

const TSceneCase kScenes[] = {
    {"GridAndLabels",
     [](TScene& s) {
         s.Settings.WriteX = s.Settings.WriteY = true;
         s.Series({[](double x) { return x / 2; }}, -9, 3, 7);
     }},
    {"EveryMarker",
     [](TScene& s) {
         s.Series({[](double x) { return x; }, [](double x) { return -x; },
                   [](double x) { return 5 + x / 3; }, [](double x) { return -5 + x / 3; },
                   [](double x) { return 8 - x / 4; }},
                  -8, 2, 9);
     }},
    {"PoleAndGap",
     [](TScene& s) {
         s.Series({[](double x) { return x; }}, -4, 1, 9);
         s.Curve({"1/(x-0.5)"}, {2}, 0x000000FF, 1);
         s.Curve({"sqrt(x)"}, {3}, 0x00008000, 3);
     }},
    {"ClippedAndMirrored",
     [](TScene& s) {
         s.Settings.X1 = 3;
         s.Settings.X2 = -3;
         s.Settings.Y1 = -2;
         s.Settings.Y2 = 2;
         s.Settings.WriteX = true;
         s.Series({[](double x) { return x * x / 4 - 2; }}, -6, 0.5, 25);
         s.Curve({"x"}, {1.5}, 0x00FF0000, 2);
     }},
    {"LegendAndTitles",
     [](TScene& s) {
         s.Settings.WriteX = s.Settings.WriteY = true;
         s.Series({[](double x) { return x / 2; }, [](double x) { return 3 - x / 3; }}, -9, 1.5,
                  13);
         s.Curve({"1", "x"}, {0.25, 0.5}, 0x00FF0000, 2);
         s.Figure = {true, "Время, с", "Напряжение, В", {}};
     }},
    {"TitlesWithTheOriginOff",
     [](TScene& s) {
         s.Settings.X1 = 2;
         s.Settings.X2 = 12;
         s.Settings.Y1 = 3;
         s.Settings.Y2 = 9;
         s.Settings.WriteY = true;
         s.Series({[](double x) { return x / 2 + 2; }}, 2, 1, 11);
         s.Figure = {false, "x", "y", {}};
     }},
};

class VectorScenes : public ::testing::TestWithParam<TSceneCase> {
protected:
    void SetUp() override {
        EnsureGui();
        SetDecimalSeparator(',');
        GetParam().Set(scene);
    }
    TScene scene;
};

// The pixel back end draws exactly what it is handed: the recorded calls drawn again on a
// fresh canvas give the repaint's pixels.
TEST_P(VectorScenes, PixelPictureIsItsRecordedPrimitives) {
    TGraphField2D field(scene.Width, scene.Height);
    RedrawPlot(field, scene.Plot(), scene.Width, scene.Height);

    TCanvas metricsCanvas(1, 1);
    TCanvasPainter metrics(metricsCanvas);
    TRecordingPainter recorder(metrics);
    PaintPlot(recorder, PlotFrame(scene.Settings, scene.Width, scene.Height), scene.Plot());
    TCanvas again(scene.Width, scene.Height);
    {
        TCanvasPainter painter(again);
        recorder.Replay(painter, scene.FontX);
    }
    EXPECT_EQ(again.Image(), field.Canvas().Image());
}

// The SVG holds the same primitives in the same order, one marker use per point.
TEST_P(VectorScenes, SvgHoldsTheRecordedPrimitives) {
    const double wmm = scene.Width * kMmPerPixel, hmm = scene.Height * kMmPerPixel;
    const std::string svg = EncodeSvg(scene.Plot(), wmm, hmm);

    std::string scratch;
    TSvgPainter metrics(scratch, 1, 1, 1, 1);
    TRecordingPainter recorder(metrics);
    PaintPlot(recorder, PlotFrame(scene.Settings, scene.Width, scene.Height), scene.Plot());

    int uses = 0;
    const std::vector<TPrimitive> read = ReadSvg(svg, uses);
    int markers = 0;
    for (const TPrimitive& p : recorder.Calls)
        markers += p.Kind == TPrimitive::Marker;
    EXPECT_EQ(uses, markers);
    ASSERT_EQ(read.size(), recorder.Calls.size());
    for (std::size_t i = 0; i < read.size(); ++i)
        ASSERT_TRUE(Near(read[i], recorder.Calls[i]))
            << "call " << i << ": svg " << read[i] << " vs " << recorder.Calls[i];
}

INSTANTIATE_TEST_SUITE_P(Scenes, VectorScenes, ::testing::ValuesIn(kScenes),
                         [](const auto& info) { return std::string(info.param.Name); });

// ---- The files themselves ----

std::string Shell(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    return pclose(pipe) == 0 ? out : "exit failed: " + out;
}

// The centre of the pixels of one colour within 7 pixels of (x, y); false when there are none.
bool ColourCentre(const QImage& image, int x, int y, QRgb colour, double& cx, double& cy) {
    double sx = 0, sy = 0;
    int n = 0;
    for (int py = y - 7; py <= y + 7; ++py)
        for (int px = x - 7; px <= x + 7; ++px) {
            if (px < 0 || py < 0 || px >= image.width() || py >= image.height())
                continue;
            const QRgb p = image.pixel(px, py);
            if (std::abs(qRed(p) - qRed(colour)) + std::abs(qGreen(p) - qGreen(colour)) +
                    std::abs(qBlue(p) - qBlue(colour)) <
                24) {
                sx += px;
                sy += py;
                ++n;
            }
        }
    if (n == 0)
        return false;
    cx = sx / n;
    cy = sy / n;
    return true;
}

class VectorFiles : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureGui();
        SetDecimalSeparator(',');
        dir = fs::temp_directory_path() / ("ornel_vector_" + std::to_string(getpid()));
        fs::create_directories(dir);
        // Markers far enough apart that each one's fill is found alone.
        scene.Series({[](double x) { return x / 2; }, [](double x) { return 6 - x / 3; }}, -9, 3,
                     7);
        scene.Displays[0] = {0, 0x00B27200, true, -1};
        scene.Displays[1] = {3, 0x00005ED5, true, -1};
        scene.Curve({"1/(x-0.5)"}, {1}, 0x00739E00, 2);
        scene.Figure = {true, "Время", "Ток", {}};
        png = RenderPicture(scene.Plot(), scene.Width, scene.Height);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Every marker's fill in picture sits within a pixel of where the PNG has it.
    void ExpectMarkersAsInThePng(const QImage& picture) {
        ASSERT_EQ(picture.size(), png.size());
        const TPlotFrame frame = PlotFrame(scene.Settings, scene.Width, scene.Height);
        int checked = 0;
        for (int s = 1; s <= 2; ++s)
            for (int j = 1; j <= scene.Table.PointCount; ++j) {
                const int x = RoundPixel(frame.X(scene.Table.GetX(j)));
                const int y = RoundPixel(frame.Y(scene.Table.GetValue(j, s)));
                const QRgb colour = ResolveColor(scene.Displays[std::size_t(s - 1)].Color);
                double px = 0, py = 0, vx = 0, vy = 0;
                ASSERT_TRUE(ColourCentre(png, x, y, colour, px, py)) << x << "," << y;
                ASSERT_TRUE(ColourCentre(picture, x, y, colour, vx, vy)) << x << "," << y;
                EXPECT_NEAR(vx, px, 1.0) << "series " << s << " point " << j;
                EXPECT_NEAR(vy, py, 1.0) << "series " << s << " point " << j;
                ++checked;
            }
        EXPECT_EQ(checked, 14);
    }

    fs::path dir;
    TScene scene;
    QImage png;
};

TEST_F(VectorFiles, SvgDrawsItsMarkersWhereThePngHasThem) {
    const std::string svg =
        EncodeSvg(scene.Plot(), scene.Width * kMmPerPixel, scene.Height * kMmPerPixel);
    QSvgRenderer renderer(QByteArray::fromStdString(svg));
    ASSERT_TRUE(renderer.isValid());
    QImage picture(scene.Width, scene.Height, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    renderer.render(&painter);
    painter.end();
    ExpectMarkersAsInThePng(picture);
}

TEST_F(VectorFiles, PdfOpensAndDrawsItsMarkersWhereThePngHasThem) {
    if (Shell("command -v pdftoppm pdfinfo >/dev/null && echo yes") != "yes\n")
        GTEST_SKIP() << "poppler-utils are not installed";
    const QByteArray pdf =
        EncodePdf(scene.Plot(), scene.Width * kMmPerPixel, scene.Height * kMmPerPixel);
    const fs::path file = dir / "plot.pdf";
    SaveEncodedFile(file.string(), pdf.constData(), std::size_t(pdf.size()));
    const std::string info = Shell("pdfinfo " + file.string());
    EXPECT_NE(info.find("Pages:           1"), std::string::npos) << info;
    // 600 x 450 pixels of 1/96 inch are 450 x 337.5 points (whole points in the file).
    EXPECT_NE(info.find("Page size:       450 x 33"), std::string::npos) << info;
    ASSERT_EQ(
        Shell("pdftoppm -r 96 -png -singlefile " + file.string() + " " + (dir / "page").string()),
        "");
    ExpectMarkersAsInThePng(QImage(QString::fromStdString((dir / "page.png").string())));
}

// The page's markers are the painter's own operators, one set per marker (the 14 points and
// the legend's 2), put in the place of their placeholders in the writer's content stream.
TEST_F(VectorFiles, PdfMarkersAreOperatorsInThePagesContent) {
    const QByteArray pdf =
        EncodePdf(scene.Plot(), scene.Width * kMmPerPixel, scene.Height * kMmPerPixel);
    const qsizetype from = pdf.indexOf("stream\n") + 7;
    const qsizetype to = pdf.indexOf("\nendstream", from);
    ASSERT_GT(from, 6);
    ASSERT_GT(to, from);
    QByteArray packed("\x00\x10\x00\x00", 4); // qUncompress takes the size first
    packed += pdf.mid(from, to - from);
    const QByteArray content = qUncompress(packed);
    ASSERT_FALSE(content.isEmpty());
    EXPECT_EQ(content.count("h B*\n"), 16);
    EXPECT_FALSE(content.contains(" 1 1 re\nf\n")) << "a placeholder is left";
}

// The SVG file written as it is drawn holds the same page as the one built whole; thinned,
// the markers that fall on a pixel already covered by their shape and colour are left out.
TEST_F(VectorFiles, TheStreamedSvgIsThePageAndThinningKeepsOneMarkerAPixel) {
    // Far more markers than pixels: 200,000 points, two series, on a page of 160 x 120 mm.
    TScene dense;
    dense.Series({[](double x) { return std::sin(x); }, [](double x) { return std::cos(x); }}, -10,
                 20.0 / 200000, 200000);
    const std::string whole = EncodeSvg(dense.Plot(), 160, 120);
    const std::string file = (dir / "dense.svg").string();
    SaveSvgFile(file, dense.Plot(), 160, 120);
    const auto read = [](const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_TRUE(read(file) == whole) << "the streamed file differs from the page";
    const auto count = [](const std::string& text, const std::string& what) {
        std::size_t n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos;
             at = text.find(what, at + 1))
            ++n;
        return n;
    };
    SaveSvgFile(file, dense.Plot(), 160, 120, true);
    const std::string thin = read(file);
    const std::size_t all = count(whole, "<use ");
    const std::size_t kept = count(thin, "<use ");
    EXPECT_EQ(all, 400000u);
    // At most a marker per pixel of the 605 x 454 drawing, per series.
    EXPECT_LT(kept, 2u * 605 * 454 / 10);
    EXPECT_GT(kept, 1000u);
    QXmlStreamReader xml(QByteArray::fromStdString(thin));
    while (!xml.atEnd())
        xml.readNext();
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
}

// A larger page scales the drawing and its fonts alike; a raster of another size is drawn
// anew at that size.
TEST_F(VectorFiles, SizesFollowTheRequest) {
    const std::string svg = EncodeSvg(scene.Plot(), 160, 120);
    EXPECT_NE(svg.find("width=\"160mm\" height=\"120mm\" viewBox=\"0 0 605 454\""),
              std::string::npos);
    EXPECT_EQ(RenderPicture(scene.Plot(), 2000, 1500).size(), QSize(2000, 1500));
    EXPECT_THROW(RenderPicture(scene.Plot(), kMaxPictureSide + 1, 10), std::invalid_argument);
}

} // namespace
