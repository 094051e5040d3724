#pragma once
// How the plot looks: the settings record kept in "Presets.pr", the label fonts and the
// display record of every series.

#include "settings/Colors.h"
#include "table/TextTable.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ornel {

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
    bool AutoScales = false; // the window follows the data after every change
    TShortString FontNameX, FontNameY;
    std::int32_t FontSizeX = 0, FontSizeY = 0; // points; 0 means the default size
    TColor FontColorX = 0, FontColorY = 0;
    std::uint8_t FontStyleX = 0, FontStyleY = 0;
};

// The values the scales dialog starts with; used when no presets file exists.
TPlotSettings DefaultPlotSettings();

// The file image of a settings record, field by field at its offset, little-endian.
void PackPlotSettings(const TPlotSettings& settings, std::uint8_t (&bytes)[kPresetsSize]);
TPlotSettings UnpackPlotSettings(const std::uint8_t (&bytes)[kPresetsSize]);

constexpr const char* kPresetsFileName = "Presets.pr";

// Reads the first 176 bytes of the file into settings. False when the file is missing,
// unreadable or shorter; settings are then left untouched. Later bytes are ignored.
bool ReadPresets(TPlotSettings& settings, const std::string& fileName = kPresetsFileName);
// Writes settings as exactly 176 bytes, through a temporary file renamed into place.
// Raises TFileError on any input/output failure; an existing file is then left as it was.
void SavePresets(const TPlotSettings& settings, const std::string& fileName = kPresetsFileName);

// Applies the font fields of a presets record to a font: an empty name leaves the face as it
// is, a size of 0 gives the default height, colour and style are taken as they are.
void ApplyFontFields(TLabelFont& font, const TShortString& name, std::int32_t size, TColor color,
                     std::uint8_t style);
// Both label fonts from the font fields of a settings record.
void ApplyLabelFonts(const TPlotSettings& settings, TLabelFont& labelFontX, TLabelFont& labelFontY);

// The display record of one series (never written to a file).
struct TSeriesDisplay {
    std::int32_t Marker = 0; // glyph 0..4: disc, square, diamond, triangle, plus
    TColor Color = clBlack;
    bool Visible = true;
    std::int32_t Approximation = -1; // index into Approximations, -1 for none
};

// The records as the program makes them for a new table of seriesCount series: series 1
// red, the others black, all shown with marker 0, none linked.
void ResetSeriesDisplay(std::vector<TSeriesDisplay>& seriesDisplay, int seriesCount);

// What a document adds to its plot, kept with the table (in its .fit) rather than in
// "Presets.pr": the legend, the titles of the axes (UTF-8; an empty title draws nothing) and
// the names of the data, from a text table's header.
struct TFigureOptions {
    bool Legend = false;
    std::string TitleX;
    std::string TitleY;
    TColumnNames Names;
};

// The name of series s (from 1); empty when it has none.
std::string SeriesName(const TFigureOptions* figure, int series);
// label, and the series' name after it when it has one ("Y2 · T, °C"). UTF-8.
std::string NamedLabel(std::string label, const TFigureOptions* figure, int series);
// How the plot names series s (from 1): "Y<param>", named (NamedLabel).
std::string SeriesLabel(const TQuorTable& table, const TFigureOptions* figure, int series);

struct TFunctionRecord;
class TQuorTable;

// Colours that stay apart for readers who confuse red and green (Okabe and Ito's set without
// the yellow, which vanishes on a light background): blue, vermillion, bluish green, reddish
// purple, orange, sky blue, black.
constexpr TColor kContrastPalette[] = {0x00B27200, 0x00005ED5, 0x00739E00, 0x00A779CC,
                                       0x00009FE6, 0x00E9B456, 0x00000000};
constexpr int kContrastCurveWidth = 2;

// Series k (from 0) takes palette colour k and marker k, both in turn; every curve the
// colour of its series unless an earlier curve has it, the next free one then, and 2-pixel
// lines. Visibility and links are left as they are.
void ApplyContrastColors(std::vector<TSeriesDisplay>& seriesDisplay,
                         std::vector<TFunctionRecord>& approximations);

// Everything a repaint draws from besides the field. Whoever owns the data fills it in; a
// missing table draws no points.
struct TPlotScene {
    const TPlotSettings* PlotSettings = nullptr;
    const TLabelFont* LabelFontX = nullptr;
    const TLabelFont* LabelFontY = nullptr;
    const std::vector<TSeriesDisplay>* SeriesDisplay = nullptr; // series s at index s - 1
    const std::vector<TFunctionRecord>* Approximations = nullptr;
    const TQuorTable* Table = nullptr;
    const TFigureOptions* Figure = nullptr; // none: no legend, no titles
};

// The scene of these records, for as long as they live.
TPlotScene MakeScene(const TPlotSettings& settings, const TLabelFont& labelFontX,
                     const TLabelFont& labelFontY, const std::vector<TSeriesDisplay>& seriesDisplay,
                     const std::vector<TFunctionRecord>& approximations, const TQuorTable* table,
                     const TFigureOptions* figure = nullptr);

} // namespace ornel
