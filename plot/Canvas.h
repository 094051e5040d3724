#pragma once
// The drawing surface of the plot field: a fixed-size RGB32 image with a pen, a brush and a
// font, and the handful of operations the plot needs. Lines, fills and glyphs are written
// straight into the pixels, so they are deterministic and allocate nothing; text goes
// through one QPainter kept open between BeginPaint and EndPaint, without antialiasing.

#include "settings/Colors.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QString>
#include <cstdint>
#include <string_view>
#include <vector>

namespace ornel {

enum class TPenStyle : std::uint8_t { Solid, Dash, Dot, DashDot, DashDotDot, Clear };
enum class TBrushStyle : std::uint8_t { Solid, Clear };

struct TPen {
    TColor Color = clBlack;
    std::int32_t Width = 1;
    TPenStyle Style = TPenStyle::Solid;
};

struct TBrush {
    TColor Color = 0x00FFFFFF;
    TBrushStyle Style = TBrushStyle::Solid;
};

// A 9 x 9 glyph with a mask: pixels whose mask is off leave the canvas unchanged.
struct TGlyph {
    static constexpr int Size = 9;
    bool Mask[Size][Size];  // [row][column]
    QRgb Pixel[Size][Size]; // 0xFFRRGGBB
};

// A glyph prepared for stamping many times: its mask as whole words, so that a glyph wholly
// on the surface is drawn as a select between it and the canvas, four pixels at a time.
struct TGlyphStamp {
    explicit TGlyphStamp(const TGlyph& glyph);

    TGlyph Glyph;
    // ~0 where the mask is on, and the masked pixels (0 elsewhere); rows are padded to 12
    // words so that every row starts on a 16-byte boundary.
    alignas(16) std::uint32_t Take[TGlyph::Size][12];
    alignas(16) std::uint32_t Pixel[TGlyph::Size][12];
};

class TCanvas {
public:
    TCanvas(int width, int height);
    ~TCanvas();
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    int Width() const { return width_; }
    int Height() const { return height_; }
    // A new surface of that size, white; nothing when the size is the same. Pen, brush and
    // font stay. Raises std::bad_alloc when the image cannot be had.
    void Resize(int width, int height);

    TPen Pen;
    TBrush Brush;
    TLabelFont Font; // face, character height in pixels, colour, style bits

    // One-pixel lines follow Bresenham's rule and leave out their last pixel, as the
    // classic cosmetic pen does, so a chain of LineTo calls sets every joint once. The
    // pixel at step i of a line along its longer axis lies i pixels along that axis and
    // round(i * minor / major) along the other, halves rounded away from the start.
    // Wider pens stamp a disc of the pen's width at every pixel, end point included (round
    // caps), and are always solid. Coordinates may lie anywhere within +-30000; lines are
    // clipped to the surface before they are walked.
    void MoveTo(int x, int y);
    void LineTo(int x, int y);
    // Fills [left, right) x [top, bottom) with the brush colour (nothing for a clear brush).
    void FillRect(int left, int top, int right, int bottom);
    // Text with its cell's top-left corner at (x, y) in the font colour; with a solid brush
    // the cell is first filled with the brush colour. Characters are single-byte (Latin-1).
    void TextOut(int x, int y, std::string_view text);
    int TextWidth(std::string_view text);
    int TextHeight();
    // The same for any text; turned up, the text reads upward and turns about (x, y), so its
    // cell is (x, y - width) .. (x + height, y).
    void TextOut(int x, int y, const QString& text, bool up = false);
    int TextWidth(const QString& text);
    // Draws the glyph's masked pixels with its top-left pixel at (x, y), clipped.
    void DrawGlyph(int x, int y, const TGlyph& glyph);
    void DrawGlyph(int x, int y, const TGlyphStamp& stamp);

    QRgb PixelAt(int x, int y) const; // 0xFFRRGGBB; 0 off the surface

    // Keeps one painter open for the text of a redraw; TextOut opens it itself otherwise.
    void BeginPaint();
    void EndPaint();
    // The picture, with any painter closed first.
    const QImage& Image();

private:
    void Stamp(int x, int y, QRgb c);
    void Line(int x0, int y0, int x1, int y1);
    void UpdateFont();
    // Fetches the pixel pointer again; this detaches the image from any copy taken by
    // Image() since, so that such copies keep the picture they were given.
    void Prepare() { bits_ = image_.bits(); }
    std::uint32_t* Row(int y) {
        return reinterpret_cast<std::uint32_t*>(bits_ + static_cast<std::ptrdiff_t>(y) * stride_);
    }
    const std::uint32_t* Row(int y) const {
        return reinterpret_cast<const std::uint32_t*>(bits_ +
                                                      static_cast<std::ptrdiff_t>(y) * stride_);
    }

    int width_;
    int height_;
    QImage image_;
    std::uint8_t* bits_;
    std::ptrdiff_t stride_;
    int penX_ = 0;
    int penY_ = 0;
    QPainter painter_;
    QFont qfont_;
    TLabelFont qfontKey_;
    bool qfontReady_ = false;
};

// The installed face that stands in for a face name (CP1251, as the records keep it) the
// program uses ("MS Sans Serif" and "Arial" are drawn with Liberation Sans, and so on); other
// names are passed on as they are. The one choice of a face: the canvas, the vector painters
// and the font chooser of the scales dialog all take it from here.
QString ResolveFontFamily(const std::string& name);

// A label font as the toolkit draws it: the face through ResolveFontFamily, the height in
// pixels (at least 1) and the style bits.
QFont LabelQFont(const TLabelFont& font);

} // namespace ornel
