/*
 * Draws onto a fixed-size RGB32 image by writing pixels directly through a cached row pointer
 * (bits_, stride_), and uses QPainter only for text. Lines use a Bresenham walk that is first
 * clipped to the surface. Wide pens stamp a disc at each step, and thin pens follow a dash bit
 * pattern chosen by Pen.Style. Every pixel writer calls Prepare first, so bits_ is fetched again
 * before use. TextOut opens and closes the painter around its own drawing unless BeginPaint
 * already holds it open. Glyph stamps take a masked-select fast path when the whole 9 x 9 block
 * lies on the surface.
 */
#include "plot/Canvas.h"

#include "plot/SystemColors.h"
#include "table/TextEncoding.h"

#include <QFontMetrics>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ornel {

namespace {

// On/off runs of the styled one-pixel pens, in pixels, starting with a run that is on.
struct TDashPattern {
    // Only the first Count entries of Runs are used.
    int Count;
    int Runs[6];
};

// Ordered as TPenStyle from Solid to DashDotDot, because Line indexes kDashBits by the style's
// value. Clear returns early there, so no sixth entry is needed.
constexpr TDashPattern kPatterns[] = {
    {1, {1}},                // solid
    {2, {18, 6}},            // dash
    {2, {3, 3}},             // dot
    {4, {9, 6, 3, 6}},       // dash dot
    {6, {9, 3, 3, 3, 3, 3}}, // dash dot dot
};

// The pattern as one bit per pixel of its period, bit 0 first; no period exceeds 32 pixels.
struct TDashBits {
    std::uint32_t On;
    int Period;
};

// Sets one bit for each pixel of an even-indexed (on) run. For dash {18, 6}, Period is 24 and bits
// 0..17 are set. For solid {1}, Period is 1 and On is 1.
constexpr TDashBits DashBits(const TDashPattern& p) {
    TDashBits bits{0, 0};
    for (int i = 0; i < p.Count; ++i)
        for (int k = 0; k < p.Runs[i]; ++k, ++bits.Period)
            if (i % 2 == 0)
                bits.On |= 1u << bits.Period;
    return bits;
}

constexpr TDashBits kDashBits[] = {DashBits(kPatterns[0]), DashBits(kPatterns[1]),
                                   DashBits(kPatterns[2]), DashBits(kPatterns[3]),
                                   DashBits(kPatterns[4])};

// Clips the step range [lo, hi] of a walk start + dir * i to the coordinates [0, limit).
void ClipSteps(int start, int dir, int limit, std::int64_t& lo, std::int64_t& hi) {
    // Solves 0 <= start + i <= limit - 1 for i when walking forward, or 0 <= start - i <= limit -
    // 1 when walking back. For example, start -5 and limit 100 going forward narrow the range to
    // [5, 94]. The arithmetic is 64-bit so far coordinates cannot overflow.
    if (dir > 0) {
        lo = std::max<std::int64_t>(lo, -static_cast<std::int64_t>(start));
        hi = std::min<std::int64_t>(hi, static_cast<std::int64_t>(limit) - 1 - start);
    } else {
        lo = std::max<std::int64_t>(lo, static_cast<std::int64_t>(start) - (limit - 1));
        hi = std::min<std::int64_t>(hi, start);
    }
}

} // namespace

QString ResolveFontFamily(const std::string& name) {
    struct TAlias {
        const char* Name;
        const char* Face;
    };
    static const TAlias kAliases[] = {
        {"MS Sans Serif", "Liberation Sans"},
        {"Microsoft Sans Serif", "Liberation Sans"},
        {"Arial", "Liberation Sans"},
        {"Helvetica", "Liberation Sans"},
        {"Tahoma", "Liberation Sans"},
        {"Verdana", "Liberation Sans"},
        {"MS Shell Dlg", "Liberation Sans"},
        {"MS Shell Dlg 2", "Liberation Sans"},
        {"Times New Roman", "Liberation Serif"},
        {"MS Serif", "Liberation Serif"},
        {"Times", "Liberation Serif"},
        {"Courier New", "Liberation Mono"},
        {"Courier", "Liberation Mono"},
        {"Lucida Console", "Liberation Mono"},
        {"Fixedsys", "Liberation Mono"},
    };
    // The name is converted from CP1251 before matching. Matching ignores case, and the first
    // alias that matches wins.
    const QString family = QString::fromStdString(Cp1251ToUtf8(name));
    for (const TAlias& a : kAliases)
        if (family.compare(QLatin1String(a.Name), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(a.Face);
    return family;
}

QFont LabelQFont(const TLabelFont& font) {
    QFont f(ResolveFontFamily(font.Name));
    // A zero or negative height still gives a pixel size of at least 1.
    f.setPixelSize(std::max(1, font.Height));
    f.setBold(font.Style & fsBold);
    f.setItalic(font.Style & fsItalic);
    f.setUnderline(font.Style & fsUnderline);
    f.setStrikeOut(font.Style & fsStrikeOut);
    return f;
}

TCanvas::TCanvas(int width, int height)
    : width_(width), height_(height), image_(width, height, QImage::Format_RGB32),
      bits_(image_.bits()), stride_(image_.bytesPerLine()) {
    // bits_ and stride_ are declared after image_, so they read the image after it has been built.
    image_.fill(0xFFFFFFFFu);
}

TCanvas::~TCanvas() {
    EndPaint();
}

void TCanvas::Resize(int width, int height) {
    if (width == width_ && height == height_)
        return;
    // The painter targets the old image, so it must be closed before that image is replaced.
    EndPaint();
    image_ = QImage(width, height, QImage::Format_RGB32);
    if (image_.isNull())
        throw std::bad_alloc();
    image_.fill(0xFFFFFFFFu);
    width_ = width;
    height_ = height;
    // The new image has its own buffer, so the cached pointer and stride are taken again.
    bits_ = image_.bits();
    stride_ = image_.bytesPerLine();
}

void TCanvas::BeginPaint() {
    if (!painter_.isActive()) {
        painter_.begin(&image_);
        painter_.setRenderHint(QPainter::Antialiasing, false);
        painter_.setRenderHint(QPainter::TextAntialiasing, false);
        // Refreshes bits_ once the painter is open, so the direct pixel writes that follow use the
        // image's current buffer.
        Prepare();
    }
}

void TCanvas::EndPaint() {
    if (painter_.isActive())
        painter_.end();
}

const QImage& TCanvas::Image() {
    // Closing the painter makes sure drawn text is in the pixels the caller receives.
    EndPaint();
    return image_;
}

QRgb TCanvas::PixelAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return 0;
    return Row(y)[x];
}

void TCanvas::MoveTo(int x, int y) {
    penX_ = x;
    penY_ = y;
}

void TCanvas::LineTo(int x, int y) {
    Line(penX_, penY_, x, y);
    penX_ = x;
    penY_ = y;
}

void TCanvas::Stamp(int x, int y, QRgb c) {
    // A disc of the pen's width centred on (x, y); for even widths the centre lies half a
    // pixel down and to the right.
    const int w = Pen.Width;
    // For width 4, the offsets run -1..2 with centre 0.5 and r2 4, so the four corners (distance²
    // 4.5) are left out. For width 3, all nine pixels fall inside (corner distance² 2 <= 2.25).
    const int lo = -(w - 1) / 2;
    const int hi = lo + w - 1;
    const double centre = (lo + hi) / 2.0;
    const double r2 = w * w / 4.0;
    for (int dy = lo; dy <= hi; ++dy) {
        const int py = y + dy;
        if (py < 0 || py >= height_)
            continue;
        std::uint32_t* row = Row(py);
        for (int dx = lo; dx <= hi; ++dx) {
            const int px = x + dx;
            const double ex = dx - centre, ey = dy - centre;
            if (px >= 0 && px < width_ && ex * ex + ey * ey <= r2)
                row[px] = c;
        }
    }
}

void TCanvas::Line(int x0, int y0, int x1, int y1) {
    // Nothing is drawn for a clear pen or a width of zero or less.
    if (Pen.Style == TPenStyle::Clear || Pen.Width <= 0)
        return;
    Prepare();
    const QRgb c = ResolveColor(Pen.Color);
    const bool wide = Pen.Width > 1;
    // The differences are taken in 64 bits so that endpoints far apart cannot overflow int.
    const std::int64_t dx = std::llabs(static_cast<std::int64_t>(x1) - x0);
    const std::int64_t dy = std::llabs(static_cast<std::int64_t>(y1) - y0);
    const int sx = x1 >= x0 ? 1 : -1;
    const int sy = y1 >= y0 ? 1 : -1;
    const bool xMajor = dx >= dy;
    const std::int64_t major = xMajor ? dx : dy;
    const std::int64_t minor = xMajor ? dy : dx;
    if (major == 0) {
        // A line to its own start point sets no pixel with a thin pen; a wide pen leaves
        // its round dot.
        if (wide)
            Stamp(x0, y0, c);
        return;
    }
    // Only the steps whose major coordinate lies on the surface (widened by the pen) are
    // walked, so a line to a far clamped point costs no more than one across the surface.
    const int margin = wide ? Pen.Width : 0;
    // Wide pens include the end point (step major). Thin pens stop at major - 1, which leaves out
    // the last pixel.
    std::int64_t lo = 0, hi = wide ? major : major - 1;
    if (xMajor)
        ClipSteps(x0 + margin, sx, width_ + 2 * margin, lo, hi);
    else
        ClipSteps(y0 + margin, sy, height_ + 2 * margin, lo, hi);
    if (lo > hi)
        return;
    // The minor coordinate of step i is floor((2 * i * minor + major) / (2 * major)); it is
    // divided once for the first step and then carried as a quotient and remainder.
    // A line starting on the surface (lo == 0) needs no division at all.
    const std::int64_t den = 2 * major;
    // Trace with major 4 and minor 1: m follows floor((2i + 4) / 8), giving 0, 0, 1, 1. From lo 0,
    // rem starts at 4, becomes 6 and then 8, and reaching den bumps m at i = 2.
    const std::int64_t num = 2 * lo * minor + major;
    std::int64_t m = lo == 0 ? 0 : num / den;
    std::int64_t rem = lo == 0 ? major : num % den;
    const int a0 = xMajor ? x0 : y0, sa = xMajor ? sx : sy;
    const int b0 = xMajor ? y0 : x0, sb = xMajor ? sy : sx;
    const TDashBits dash = kDashBits[static_cast<int>(Pen.Style)];
    // The phase starts at lo mod Period, so a clipped line shows the same dashes as an unclipped
    // one. Each Line call begins its pattern on an on pixel.
    int phase = lo == 0 ? 0 : static_cast<int>(lo % dash.Period);
    for (std::int64_t i = lo; i <= hi; ++i) {
        const int a = static_cast<int>(a0 + sa * i);
        const int b = static_cast<int>(b0 + sb * m);
        const int px = xMajor ? a : b;
        const int py = xMajor ? b : a;
        // The dash pattern applies only to thin pens; stamped lines are always solid.
        if (wide)
            Stamp(px, py, c);
        else if (px >= 0 && px < width_ && py >= 0 && py < height_ && (dash.On >> phase & 1))
            Row(py)[px] = c;
        rem += 2 * minor;
        if (rem >= den) {
            rem -= den;
            ++m;
        }
        if (++phase == dash.Period)
            phase = 0;
    }
}

void TCanvas::FillRect(int left, int top, int right, int bottom) {
    if (Brush.Style == TBrushStyle::Clear)
        return;
    Prepare();
    const QRgb c = ResolveColor(Brush.Color);
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, width_);
    bottom = std::min(bottom, height_);
    // A label box beyond the right edge must not form row pointers past the image.
    if (left >= right)
        return;
    for (int y = top; y < bottom; ++y)
        std::fill(Row(y) + left, Row(y) + right, c);
}

void TCanvas::UpdateFont() {
    // Colour is not part of the cache key because it is applied through the painter's pen when
    // drawing.
    if (qfontReady_ && qfontKey_.Name == Font.Name && qfontKey_.Height == Font.Height &&
        qfontKey_.Style == Font.Style)
        return;
    qfont_ = LabelQFont(Font);
    // Turning off antialiasing and kerning keeps the text pixels and the measured widths
    // reproducible.
    qfont_.setStyleStrategy(QFont::NoAntialias);
    qfont_.setKerning(false);
    qfontKey_ = Font;
    qfontReady_ = true;
}

int TCanvas::TextWidth(std::string_view text) {
    // Latin-1 maps each byte to exactly one character.
    return TextWidth(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
}

int TCanvas::TextWidth(const QString& text) {
    UpdateFont();
    return QFontMetrics(qfont_).horizontalAdvance(text);
}

int TCanvas::TextHeight() {
    UpdateFont();
    return QFontMetrics(qfont_).height();
}

void TCanvas::TextOut(int x, int y, std::string_view text) {
    TextOut(x, y, QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
}

void TCanvas::TextOut(int x, int y, const QString& s, bool up) {
    UpdateFont();
    const QFontMetrics fm(qfont_);
    const int w = fm.horizontalAdvance(s);
    if (Brush.Style == TBrushStyle::Solid) {
        // Turned up, the cell spans from y - w to y and is fm.height() wide.
        if (up)
            FillRect(x, y - w, x + fm.height(), y);
        else
            FillRect(x, y, x + w, y + fm.height());
    }
    // If the caller did not open the painter, this call closes it again before returning.
    const bool opened = !painter_.isActive();
    BeginPaint();
    painter_.setFont(qfont_);
    painter_.setPen(QColor::fromRgb(ResolveColor(Font.Color)));
    if (up) {
        painter_.save();
        painter_.translate(x, y);
        // After the turn, the local x axis points up the screen. Drawing at the ascent keeps the
        // cell's top edge on x.
        painter_.rotate(-90);
        painter_.drawText(0, fm.ascent(), s);
        painter_.restore();
    } else {
        painter_.drawText(x, y + fm.ascent(), s);
    }
    if (opened)
        EndPaint();
}

// Take{} and Pixel{} zero the padding columns 9..11 as well.
TGlyphStamp::TGlyphStamp(const TGlyph& glyph) : Glyph(glyph), Take{}, Pixel{} {
    for (int r = 0; r < TGlyph::Size; ++r)
        for (int c = 0; c < TGlyph::Size; ++c) {
            Take[r][c] = glyph.Mask[r][c] ? ~0u : 0u;
            Pixel[r][c] = glyph.Mask[r][c] ? glyph.Pixel[r][c] : 0u;
        }
}

void TCanvas::DrawGlyph(int x, int y, const TGlyph& glyph) {
    Prepare();
    for (int r = 0; r < TGlyph::Size; ++r) {
        const int py = y + r;
        if (py < 0 || py >= height_)
            continue;
        for (int c = 0; c < TGlyph::Size; ++c) {
            const int px = x + c;
            if (px >= 0 && px < width_ && glyph.Mask[r][c])
                Row(py)[px] = glyph.Pixel[r][c];
        }
    }
}

void TCanvas::DrawGlyph(int x, int y, const TGlyphStamp& stamp) {
    constexpr int n = TGlyph::Size;
    // The fast path needs the whole 9 x 9 block on the surface. Any other position falls back to
    // the clipped per-pixel loop.
    if (x < 0 || y < 0 || x > width_ - n || y > height_ - n) {
        DrawGlyph(x, y, stamp.Glyph);
        return;
    }
    Prepare();
    for (int r = 0; r < n; ++r) {
        // Canvas rows have no alignment guarantee, so they use unaligned loads and stores. Stamp
        // rows are 48 bytes with alignas(16), so their aligned loads are valid.
        std::uint32_t* row = Row(y + r) + x;
        const std::uint32_t* take = stamp.Take[r];
        const std::uint32_t* pixel = stamp.Pixel[r];
#if defined(__SSE2__)
        for (int c = 0; c < 8; c += 4) {
            auto* d = reinterpret_cast<__m128i*>(row + c);
            const __m128i t = _mm_load_si128(reinterpret_cast<const __m128i*>(take + c));
            const __m128i p = _mm_load_si128(reinterpret_cast<const __m128i*>(pixel + c));
            // Computes pixel | (canvas & ~take): where take is ~0 the glyph pixel wins, and
            // elsewhere pixel is 0 and the canvas pixel stays.
            _mm_storeu_si128(d, _mm_or_si128(p, _mm_andnot_si128(t, _mm_loadu_si128(d))));
        }
        // Columns 0..7 are handled as two 4-pixel blocks, and column 8 is handled on its own.
        row[8] = pixel[8] | (row[8] & ~take[8]);
#else
        for (int c = 0; c < n; ++c)
            row[c] = pixel[c] | (row[c] & ~take[c]);
#endif
    }
}

} // namespace ornel
