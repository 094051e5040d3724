/*
 * Two painters turn the plot's drawing calls into vector output: one forwards them to a QPainter,
 * and the other writes SVG markup into a string. When the QPainter painter is given a run
 * collector, it does not paint a stretch of consecutive markers. It writes that stretch as raw PDF
 * operators and paints a numbered placeholder rectangle in its place, and any other drawing call
 * ends the stretch. The SVG painter keeps at most one element open: a path of joined polylines of
 * one colour and width, or a group of markers of one fill. A call of another kind or style closes
 * it, while clip groups stay open until Finish. Both painters add half a pixel to every point so
 * that strokes run through pixel centres.
 */
#include "plot/VectorPainter.h"

#include "plot/Canvas.h"
#include "plot/Markers.h"
#include "plot/SystemColors.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPen>
#include <array>
#include <charconv>
#include <cmath>
#include <vector>

namespace ornel {

namespace {

// A one-pixel line at x = 3 is stroked at 3.5, so it covers exactly column 3 rather than blending
// over columns 2 and 3.
constexpr double kCentre = 0.5; // from a pixel's corner to its centre

// Text as SVG character data or an attribute value: escaped, and every character XML 1.0
// does not allow in a document (control characters but tab and line ends, lone surrogates,
// U+FFFE and U+FFFF) replaced by U+FFFD, so that a title typed with a stray control
// character still gives a well-formed file.
std::string XmlText(const QString& text) {
    // Control characters are replaced first and the escaping comes after, so a typed "<" still
    // ends up as "&lt;".
    QString allowed;
    allowed.reserve(text.size());
    // toUcs4 joins each surrogate pair into one code point; a lone surrogate stays in
    // 0xD800..0xDFFF, which the test below rejects.
    for (const char32_t c : text.toUcs4()) {
        const bool ok = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
                        (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
        allowed += ok ? QString::fromUcs4(&c, 1) : QString(QChar(0xFFFD));
    }
    return allowed.toHtmlEscaped().toStdString();
}

// The outline of each glyph as a closed shape through its outline pixels' centres.
struct TMarkerShapes {
    // Indexed by marker kind; every outline stays within ±4 of the origin, so the marker's centre
    // lands on the drawing point.
    std::array<QPainterPath, kMarkerCount> Paths;
    TMarkerShapes() {
        Paths[0].addEllipse(QPointF(0, 0), 4, 4);
        Paths[1].addRect(-4, -4, 8, 8);
        Paths[2].addPolygon(QPolygonF({{0, -4}, {4, 0}, {0, 4}, {-4, 0}, {0, -4}}));
        Paths[3].addPolygon(QPolygonF({{0, -4}, {4, 4}, {-4, 4}, {0, -4}}));
        Paths[4].addPolygon(QPolygonF({{-1, -4},
                                       {1, -4},
                                       {1, -1},
                                       {4, -1},
                                       {4, 1},
                                       {1, 1},
                                       {1, 4},
                                       {-1, 4},
                                       {-1, 1},
                                       {-4, 1},
                                       {-4, -1},
                                       {-1, -1},
                                       {-1, -4}}));
        // Each polygon already returns to its start; closing the subpath makes the stroke join
        // that corner instead of ending in two caps.
        for (QPainterPath& p : Paths)
            p.closeSubpath();
    }
};

// The same shapes as SVG path data.
constexpr const char* kMarkerData[kMarkerCount] = {
    "M-4 0a4 4 0 1 0 8 0a4 4 0 1 0-8 0z", "M-4-4h8v8h-8z", "M0-4L4 0L0 4L-4 0z", "M0-4L4 4H-4z",
    "M-1-4h2v3h3v2h-3v3h-2v-3h-3v-2h3z",
};

// Because this helper is named Qt, the Qt namespace has to be written as ::Qt below.
QColor Qt(TColor c) {
    return QColor::fromRgb(ResolveColor(c));
}

// A number of a PDF content stream: a thousandth of a pixel, trailing zeros left out.
void PdfNumber(std::string& out, double v) {
    // Rounding to thousandths and then mapping -0 to 0 means a value like -0.0004 is written as
    // "0", never "-0". The fixed format writes the shortest form, so 2.5 gives "2.5 ".
    char buffer[32];
    const double r = std::round(v * 1000) / 1000;
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, r == 0 ? 0.0 : r, std::chars_format::fixed);
    out.append(buffer, result.ptr);
    out += ' ';
}

// The operators that draw marker kind about the origin: its path, filled with the fill
// colour and outlined with the stroke colour (the even-odd rule, as the painter fills it).
const std::string& PdfMarkerOperators(int kind) {
    // Built once on first use from MarkerPath, so the PDF shapes are the same ones the painter
    // would draw.
    static const std::array<std::string, kMarkerCount> operators = [] {
        std::array<std::string, kMarkerCount> all;
        for (int k = 0; k < kMarkerCount; ++k) {
            const QPainterPath& path = MarkerPath(k);
            std::string& ops = all[static_cast<std::size_t>(k)];
            for (int i = 0; i < path.elementCount(); ++i) {
                const QPainterPath::Element e = path.elementAt(i);
                PdfNumber(ops, e.x);
                PdfNumber(ops, e.y);
                // A cubic curve arrives as a CurveTo element followed by two CurveToData elements;
                // their six numbers are written first, and "c" is emitted only after the last one.
                if (e.type == QPainterPath::MoveToElement)
                    ops += "m ";
                else if (e.type == QPainterPath::LineToElement)
                    ops += "l ";
                else if (i + 1 < path.elementCount() &&
                         path.elementAt(i + 1).type == QPainterPath::CurveToDataElement)
                    continue; // the curve's control points, then its end
                else
                    ops += "c ";
            }
            // "h" closes the path and "B*" fills it by the even-odd rule and strokes it, using the
            // colours set at the start of the run.
            ops += "h B*\n";
        }
        return all;
    }();
    // The kind is not range-checked here; Marker rejects kinds outside 0 .. kMarkerCount - 1
    // before calling this.
    return operators[static_cast<std::size_t>(kind)];
}

} // namespace

// Run k's placeholder is a one-pixel square at x = -7919 - k, y = -7919, which is off any page.
// Each run therefore gets its own four numbers, and PutRuns matches exactly these numbers.
QRectF PdfMarkerPlaceholder(std::size_t k) {
    return QRectF(-7919.0 - static_cast<double>(k), -7919.0, 1, 1);
}

// The shapes are built once on first use; kind must lie in 0 .. kMarkerCount - 1.
const QPainterPath& MarkerPath(int kind) {
    static const TMarkerShapes shapes;
    return shapes.Paths[static_cast<std::size_t>(kind)];
}

// ---- QPainter ----

TQPainterPainter::TQPainterPainter(QPainter& painter, TPdfMarkerRuns* markerRuns)
    : painter_(painter), runs_(markerRuns) {
    painter_.setRenderHint(QPainter::Antialiasing, true);
    painter_.setRenderHint(QPainter::TextAntialiasing, true);
}

TQPainterPainter::~TQPainterPainter() {
    // Destruction stores the last run and paints its placeholder; DrawPdf destroys this painter
    // before calling end() on the QPainter.
    Flush();
}

// The other calls change the pen and brush, so clearing gathered_ makes the next marker set them
// again.
void TQPainterPainter::Flush() {
    // The next marker sets its pen and brush again.
    gathered_ = 0;
    if (!run_.empty()) {
        // This closes the "q" that opened the run, so the run's graphics state does not leak into
        // the rest of the page.
        run_ += "Q\n";
        runs_->Runs.push_back(std::move(run_));
        // A moved-from string is only guaranteed to be valid, so clearing it ensures the next
        // Marker starts a fresh run.
        run_.clear();
        // The placeholder is painted at the point where the run's markers fall in drawing order,
        // so later drawing still covers them as it would have.
        painter_.fillRect(PdfMarkerPlaceholder(runs_->Runs.size() - 1), QColor(0, 0, 0));
    }
}

void TQPainterPainter::Clip(const TPlotRect& r) {
    Flush();
    painter_.setClipRect(QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top));
}

void TQPainterPainter::FillRect(const TPlotRect& r, TColor color) {
    Flush();
    painter_.fillRect(QRectF(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top), Qt(color));
}

// The pen is kept while colour and width are unchanged; Marker and Text set strokeWidth_ to -1 so
// that the next stroke sets its pen again.
void TQPainterPainter::StrokeWith(TColor color, int width) {
    Flush();
    if (strokeWidth_ == width && strokeColor_ == color)
        return;
    painter_.setPen(QPen(Qt(color), width, ::Qt::SolidLine,
                         width > 1 ? ::Qt::RoundCap : ::Qt::FlatCap, ::Qt::RoundJoin));
    painter_.setBrush(::Qt::NoBrush);
    strokeColor_ = color;
    strokeWidth_ = width;
}

void TQPainterPainter::Line(TPlotPoint a, TPlotPoint b, TColor color, int width) {
    StrokeWith(color, width);
    painter_.drawLine(QPointF(a.X + kCentre, a.Y + kCentre), QPointF(b.X + kCentre, b.Y + kCentre));
}

// With fewer than two points nothing is drawn and the pen is left as it was.
void TQPainterPainter::Polyline(const TPlotPoint* p, int n, TColor color, int width) {
    if (n < 2)
        return;
    StrokeWith(color, width);
    std::vector<QPointF> points(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        points[static_cast<std::size_t>(i)] = QPointF(p[i].X + kCentre, p[i].Y + kCentre);
    painter_.drawPolyline(points.data(), n);
}

void TQPainterPainter::Marker(int kind, TPlotPoint p, TColor fill) {
    if (kind < 0 || kind >= kMarkerCount)
        return;
    // With a collector, the marker is appended as PDF operators instead of being painted; the
    // run's header gives a black stroke one unit wide with butt caps, mitre joins and no dash.
    if (runs_) {
        // A black outline one pixel wide with flat ends and mitred corners, as below.
        if (run_.empty() || markerFill_ != fill) {
            if (run_.empty())
                run_ = "q 0 G 1 w 0 J 0 j 2 M [] 0 d\n";
            const QRgb rgb = ResolveColor(fill);
            PdfNumber(run_, qRed(rgb) / 255.0);
            PdfNumber(run_, qGreen(rgb) / 255.0);
            PdfNumber(run_, qBlue(rgb) / 255.0);
            run_ += "rg\n";
            markerFill_ = fill;
        }
        // Each marker sits in its own q ... Q with a translation; a marker at (10, 20) gives "q 1
        // 0 0 1 10.5 20.5 cm", followed by its shape and Q.
        run_ += "q 1 0 0 1 ";
        PdfNumber(run_, p.X + kCentre);
        PdfNumber(run_, p.Y + kCentre);
        run_ += "cm ";
        run_ += PdfMarkerOperators(kind);
        run_ += "Q\n";
        return;
    }
    // The pen and brush are set only for the first marker after another call, or when the fill
    // changes.
    if (gathered_ == 0 || markerFill_ != fill) {
        painter_.setPen(QPen(QColor(0, 0, 0), 1, ::Qt::SolidLine, ::Qt::FlatCap, ::Qt::MiterJoin));
        painter_.setBrush(Qt(fill));
        markerFill_ = fill;
        gathered_ = 1;
        strokeWidth_ = -1;
    }
    // Translating there and back is cheaper than save/restore and leaves the transform as it was.
    painter_.translate(p.X + kCentre, p.Y + kCentre);
    painter_.drawPath(MarkerPath(kind));
    painter_.translate(-(p.X + kCentre), -(p.Y + kCentre));
}

void TQPainterPainter::Text(int x, int y, const QString& text, const TLabelFont& font,
                            const TColor* box, TTextTurn turn) {
    Flush();
    const QFont f = LabelQFont(font);
    const QFontMetricsF fm(f);
    const double w = fm.horizontalAdvance(text);
    if (box) {
        // Turned text is rotated -90° about (x, y), so it reads upwards; its box spans x .. x +
        // height across and y - w .. y along the text.
        if (turn == TTextTurn::Up)
            painter_.fillRect(QRectF(x, y - w, fm.height(), w), Qt(*box));
        else
            painter_.fillRect(QRectF(x, y, w, fm.height()), Qt(*box));
    }
    painter_.setFont(f);
    painter_.setPen(Qt(font.Color));
    // The text pen replaces the stroke pen, so the StrokeWith cache is invalidated.
    strokeWidth_ = -1;
    if (turn == TTextTurn::Up) {
        painter_.save();
        painter_.translate(x, y);
        painter_.rotate(-90);
        painter_.drawText(QPointF(0, fm.ascent()), text);
        painter_.restore();
    } else {
        painter_.drawText(QPointF(x, y + fm.ascent()), text);
    }
}

int TQPainterPainter::TextWidth(const QString& text, const TLabelFont& font) {
    // Rounded up, so that space laid out from this width is never narrower than the text.
    return static_cast<int>(std::ceil(QFontMetricsF(LabelQFont(font)).horizontalAdvance(text)));
}

int TQPainterPainter::TextHeight(const TLabelFont& font) {
    return static_cast<int>(std::ceil(QFontMetricsF(LabelQFont(font)).height()));
}

// ---- SVG ----

TSvgPainter::TSvgPainter(std::string& out, int width, int height, double widthMm, double heightMm)
    : out_(out), width_(width), height_(height) {
    // The width and height are in millimetres while the viewBox is in pixels, so one user unit is
    // one drawing pixel. The marker shapes are defined once as m0, m1, … and are placed later with
    // <use>.
    out_ += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<svg xmlns=\"http://www.w3.org/2000/svg\" "
            "xmlns:xlink=\"http://www.w3.org/1999/xlink\" version=\"1.1\" width=\"";
    Number(widthMm);
    out_ += "mm\" height=\"";
    Number(heightMm);
    out_ += "mm\" viewBox=\"0 0 " + std::to_string(width) + ' ' + std::to_string(height) +
            "\">\n<defs>\n";
    for (int k = 0; k < kMarkerCount; ++k)
        out_ += "<path id=\"m" + std::to_string(k) + "\" d=\"" + kMarkerData[k] + "\"/>\n";
    out_ += "</defs>\n";
}

TSvgPainter::~TSvgPainter() {
    Finish();
}

// Finish can be called more than once: it closes the open element, then every open clip group,
// then the document.
void TSvgPainter::Finish() {
    if (finished_)
        return;
    Close();
    for (; clips_ > 0; --clips_)
        out_ += "</g>\n";
    out_ += "</svg>\n";
    finished_ = true;
}

// Only when a drain is set and the buffer holds at least 1 MiB is the text handed to the drain and
// cleared. The caller must still write whatever remains after Finish.
void TSvgPainter::Spill() {
    constexpr std::size_t kSpill = std::size_t{1} << 20;
    if (drain_ && out_.size() >= kSpill) {
        drain_(out_);
        out_.clear();
    }
}

// Thinning keeps one bit per page pixel for each (kind, fill) pair. Markers at (10.2, 5.9) and
// (10.8, 5.1) both floor to pixel (10, 5), so the second is reported as covered and skipped. Each
// bitmap is allocated on first use.
bool TSvgPainter::Covered(int kind, TPlotPoint p, TColor fill) {
    const long x = std::lround(std::floor(p.X));
    const long y = std::lround(std::floor(p.Y));
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return false; // off the page: the clip decides
    std::vector<bool>& pixels =
        covered_[static_cast<std::uint64_t>(kind) << 32 | static_cast<std::uint32_t>(fill)];
    if (pixels.empty())
        pixels.resize(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_));
    const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                           static_cast<std::size_t>(x);
    if (pixels[at])
        return true;
    pixels[at] = true;
    return false;
}

void TSvgPainter::Number(double v) {
    // Two decimals are a hundredth of a pixel; trailing zeros are left out.
    char buffer[32];
    // The shortest round-trip form is written, so 3.0 gives "3" and 12.345 gives "12.35"; -0
    // becomes "0".
    const double r = std::round(v * 100) / 100;
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, r == 0 ? 0.0 : r);
    out_.append(buffer, result.ptr);
}

void TSvgPainter::Color(TColor c) {
    const QRgb rgb = ResolveColor(c);
    // Eight bytes hold "#rrggbb" and its terminating null.
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x", qRed(rgb), qGreen(rgb), qBlue(rgb));
    out_ += buffer;
}

void TSvgPainter::Close() {
    if (open_ == TOpen::Lines)
        out_ += "\"/>\n";
    else if (open_ == TOpen::Markers)
        out_ += "</g>\n";
    open_ = TOpen::None;
}

// Each clip gets a new id and a group that stays open, so later drawing, and any later clip group,
// nests inside it until Finish.
void TSvgPainter::Clip(const TPlotRect& r) {
    Close();
    const std::string id = "c" + std::to_string(clips_);
    out_ += "<clipPath id=\"" + id + "\"><rect x=\"" + std::to_string(r.Left) + "\" y=\"" +
            std::to_string(r.Top) + "\" width=\"" + std::to_string(r.Right - r.Left) +
            "\" height=\"" + std::to_string(r.Bottom - r.Top) +
            "\"/></clipPath>\n<g clip-path=\"url(#" + id + ")\">\n";
    ++clips_;
}

void TSvgPainter::FillRect(const TPlotRect& r, TColor color) {
    Close();
    out_ += "<rect x=\"" + std::to_string(r.Left) + "\" y=\"" + std::to_string(r.Top) +
            "\" width=\"" + std::to_string(r.Right - r.Left) + "\" height=\"" +
            std::to_string(r.Bottom - r.Top) + "\" fill=\"";
    Color(color);
    out_ += "\"/>\n";
}

void TSvgPainter::Polyline(const TPlotPoint* p, int n, TColor color, int width) {
    if (n < 2)
        return;
    // Consecutive polylines of the same colour and width are appended to one path as further "M"
    // subpaths; any change of style starts a new path.
    if (open_ != TOpen::Lines || openColor_ != color || openWidth_ != width) {
        Close();
        out_ += "<path fill=\"none\" stroke=\"";
        Color(color);
        out_ += "\" stroke-width=\"" + std::to_string(width) + '"';
        if (width > 1)
            out_ += " stroke-linecap=\"round\" stroke-linejoin=\"round\"";
        out_ += " d=\"";
        open_ = TOpen::Lines;
        openColor_ = color;
        openWidth_ = width;
    } else {
        out_ += ' ';
    }
    for (int i = 0; i < n; ++i) {
        out_ += i == 0 ? 'M' : 'L';
        Number(p[i].X + kCentre);
        out_ += ' ';
        Number(p[i].Y + kCentre);
    }
    Spill();
}

void TSvgPainter::Line(TPlotPoint a, TPlotPoint b, TColor color, int width) {
    const TPlotPoint p[] = {a, b};
    Polyline(p, 2, color, width);
}

void TSvgPainter::Marker(int kind, TPlotPoint p, TColor fill) {
    if (kind < 0 || kind >= kMarkerCount || (thin_ && Covered(kind, p, fill)))
        return;
    // Markers of one fill share a group that sets the fill and the black stroke, so each marker is
    // a bare <use> element.
    if (open_ != TOpen::Markers || openColor_ != fill) {
        Close();
        out_ += "<g fill=\"";
        Color(fill);
        out_ += "\" stroke=\"#000000\">\n";
        open_ = TOpen::Markers;
        openColor_ = fill;
    }
    out_ += "<use xlink:href=\"#m";
    out_ += static_cast<char>('0' + kind);
    out_ += "\" x=\"";
    Number(p.X + kCentre);
    out_ += "\" y=\"";
    Number(p.Y + kCentre);
    out_ += "\"/>\n";
    Spill();
}

void TSvgPainter::Text(int x, int y, const QString& text, const TLabelFont& font, const TColor* box,
                       TTextTurn turn) {
    Close();
    const QFont f = LabelQFont(font);
    const QFontMetricsF fm(f);
    const double w = fm.horizontalAdvance(text);
    if (box) {
        out_ += "<rect x=\"";
        Number(x);
        out_ += "\" y=\"";
        // The box is laid out as in TQPainterPainter::Text, so the two outputs place it alike.
        Number(turn == TTextTurn::Up ? y - w : y);
        out_ += "\" width=\"";
        Number(turn == TTextTurn::Up ? fm.height() : w);
        out_ += "\" height=\"";
        Number(turn == TTextTurn::Up ? w : fm.height());
        out_ += "\" fill=\"";
        Color(*box);
        out_ += "\"/>\n";
    }
    const std::string escaped = XmlText(text);
    out_ += "<text";
    // SVG places text by its baseline, so the ascent is added to put the top of the text at y, as
    // QPainter::drawText is used above.
    if (turn == TTextTurn::Up) {
        out_ += " transform=\"translate(" + std::to_string(x) + ' ' + std::to_string(y) +
                ") rotate(-90)\" x=\"0\" y=\"";
        Number(fm.ascent());
    } else {
        out_ += " x=\"" + std::to_string(x) + "\" y=\"";
        Number(y + fm.ascent());
    }
    out_ += "\" font-family=\"" + XmlText(f.family()) + ", sans-serif\" font-size=\"" +
            std::to_string(f.pixelSize()) + "\"";
    if (font.Style & fsBold)
        out_ += " font-weight=\"bold\"";
    if (font.Style & fsItalic)
        out_ += " font-style=\"italic\"";
    if (font.Style & (fsUnderline | fsStrikeOut))
        out_ += std::string(" text-decoration=\"") +
                ((font.Style & fsUnderline) ? "underline" : "") +
                ((font.Style & fsUnderline) && (font.Style & fsStrikeOut) ? " " : "") +
                ((font.Style & fsStrikeOut) ? "line-through" : "") + "\"";
    out_ += " fill=\"";
    Color(font.Color);
    // xml:space="preserve" keeps runs of spaces in the label instead of collapsing them.
    out_ += "\" xml:space=\"preserve\">" + escaped + "</text>\n";
}

int TSvgPainter::TextWidth(const QString& text, const TLabelFont& font) {
    return static_cast<int>(std::ceil(QFontMetricsF(LabelQFont(font)).horizontalAdvance(text)));
}

int TSvgPainter::TextHeight(const TLabelFont& font) {
    return static_cast<int>(std::ceil(QFontMetricsF(LabelQFont(font)).height()));
}

} // namespace ornel
