#pragma once
// The colour and font values the plot draws with. Plain values without Qt, shared by the
// canvas, the settings record and the presets file.

#include <cstdint>
#include <string>

namespace ornel {

// A toolkit colour: red in the lowest byte, then green and blue. 0x80000000 + n stands for
// system colour n and is resolved when drawing.
using TColor = std::uint32_t;

constexpr TColor clBlack = 0x00000000;
constexpr TColor clRed = 0x000000FF;
constexpr TColor clSilver = 0x00C0C0C0;
constexpr TColor clGray = 0x00808080;
constexpr TColor clBtnFace = 0x8000000F;
constexpr TColor clWindowText = 0x80000008;

// Font style bits as the presets file stores them.
enum : std::uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

// A label font: face, character height in pixels, colour and style bits.
struct TLabelFont {
    std::string Name = "MS Sans Serif";
    std::int32_t Height = 16;
    TColor Color = clWindowText;
    std::uint8_t Style = 0;

    bool operator==(const TLabelFont&) const = default;
};

// The toolkit's default character height, used for a font size of 0 (12 points at 96 dpi).
constexpr std::int32_t kDefaultFontHeight = 16;

} // namespace ornel
