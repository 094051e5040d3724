#pragma once
// How the plot looks: the settings record kept in "Presets.pr", the label fonts and the
// display record of every series.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// A face name as the presets file keeps it: a length byte (0..30) and 30 bytes of
// single-byte characters. Bytes past the length are kept as read so that a file round-trips
// unchanged.
struct TShortString {
    std::uint8_t Length = 0;
    char Chars[30] = {};

    std::string Text() const;
    // Stores at most the first 30 characters; the bytes past them are left as they were.
    void Assign(std::string_view text);
};

constexpr int kPresetsSize = 176;

struct TPlotSettings {
    double X1 = 0, X2 = 0, Y1 = 0, Y2 = 0;
    double StepX1 = 0, StepX2 = 0, StepY1 = 0, StepY2 = 0;
    TColor ColorX1 = 0, ColorX2 = 0, ColorY1 = 0, ColorY2 = 0;
    bool WriteX = false;
    bool WriteY = false;
    TColor ColorAxes = 0;
    TColor ColorBG = 0;
    bool AutoRebuild = false;
    bool AutoScales = false; // stored and shown, never acted upon
    TShortString FontNameX, FontNameY;
    std::int32_t FontSizeX = 0, FontSizeY = 0; // points; 0 means the default size
    TColor FontColorX = 0, FontColorY = 0;
    std::uint8_t FontStyleX = 0, FontStyleY = 0;
};

// The values the scales dialog starts with; used when no presets file exists.
TPlotSettings DefaultPlotSettings();

// The settings in effect; all zero until the start-up fills them.
extern TPlotSettings PlotSettings;

// The file image of a settings record, field by field at its offset, little-endian.
void PackPlotSettings(const TPlotSettings& settings, std::uint8_t (&bytes)[kPresetsSize]);
TPlotSettings UnpackPlotSettings(const std::uint8_t (&bytes)[kPresetsSize]);

constexpr const char* kPresetsFileName = "Presets.pr";

// Reads the first 176 bytes of the file into PlotSettings. False when the file is missing,
// unreadable or shorter; PlotSettings is then left untouched. Later bytes are ignored.
bool ReadPresets(const std::string& fileName = kPresetsFileName);
// Writes PlotSettings as exactly 176 bytes, through a temporary file renamed into place.
// Raises TFileError on any input/output failure; an existing file is then left as it was.
void SavePresets(const std::string& fileName = kPresetsFileName);

// A label font: face, character height in pixels, colour and style bits.
struct TLabelFont {
    std::string Name = "MS Sans Serif";
    std::int32_t Height = 16;
    TColor Color = clWindowText;
    std::uint8_t Style = 0;
};

// The toolkit's default character height, used for a font size of 0 (12 points at 96 dpi).
constexpr std::int32_t kDefaultFontHeight = 16;

extern TLabelFont LabelFontX;
extern TLabelFont LabelFontY;

// Applies the font fields of a presets record to a font: an empty name leaves the face as it
// is, a size of 0 gives the default height, colour and style are taken as they are.
void ApplyFontFields(TLabelFont& font, const TShortString& name, std::int32_t size, TColor color,
                     std::uint8_t style);
// Both label fonts from the font fields of PlotSettings.
void ApplyLabelFontsFromSettings();

// The display record of one series (never written to a file).
struct TSeriesDisplay {
    std::int32_t Marker = 0; // glyph 0..4: disc, square, diamond, triangle, plus
    TColor Color = clBlack;
    bool Visible = true;
    std::int32_t Approximation = -1; // index into Approximations, -1 for none
};

// One record per series of the table; series s has the record at index s - 1.
extern std::vector<TSeriesDisplay> SeriesDisplay;

// The records as the program makes them for a newly opened table of seriesCount series:
// series 1 red, the others black, all shown with marker 0, none linked.
void ResetSeriesDisplay(int seriesCount);

} // namespace ornel
