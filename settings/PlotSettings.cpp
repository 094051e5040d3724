/*
 * Builds and adjusts the records that set how the plot looks: the default settings, label fonts
 * from the presets' font fields, per-series display records, the contrast colouring, and the
 * labels that name series. MakeScene only collects pointers to the records it is given. The scene
 * is valid only while those records live, and it shows any later change to them. Series are
 * numbered from 1 here, and display record s sits at index s - 1.
 */
#include "settings/PlotSettings.h"

#include "approx/Approximation.h"
#include "formula/NumberText.h"
#include "table/QuorTable.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace ornel {

std::string TShortString::Text() const {
    // A corrupt length byte beyond 30 is read as 30: the name has no more room.
    return std::string(Chars, std::min<std::size_t>(Length, sizeof Chars));
}

// Only n bytes are copied and the rest of Chars stays as it was. Text() stops at Length, so those
// bytes are kept for the file but never shown.
void TShortString::Assign(std::string_view text) {
    const std::size_t n = std::min(text.size(), sizeof Chars);
    Length = static_cast<std::uint8_t>(n);
    std::memcpy(Chars, text.data(), n);
}

TPlotSettings DefaultPlotSettings() {
    TPlotSettings s;
    s.X1 = -11;
    s.X2 = 11;
    s.Y1 = -11;
    s.Y2 = 11;
    s.StepX1 = 1;
    s.StepX2 = 5;
    s.StepY1 = 1;
    s.StepY2 = 5;
    s.ColorX1 = clSilver;
    s.ColorX2 = clGray;
    s.ColorY1 = clSilver;
    s.ColorY2 = clGray;
    s.WriteX = false;
    s.WriteY = false;
    s.ColorAxes = clGray;
    s.ColorBG = clBtnFace;
    s.AutoRebuild = true;
    s.AutoScales = false;
    return s;
}

void ApplyFontFields(TLabelFont& font, const TShortString& name, std::int32_t size, TColor color,
                     std::uint8_t style) {
    font.Color = color;
    if (size == 0) {
        font.Height = kDefaultFontHeight;
    } else {
        // Points to pixels at 96 dpi, rounded as the toolkit does; a negative size names
        // the cell height, which we take as the character height.
        const std::int64_t points = size < 0 ? -static_cast<std::int64_t>(size) : size;
        // Example: 10 points gives (960 + 36) / 72 = 13 pixels, and -12 gives (1152 + 36) / 72 =
        // 16. The 64-bit arithmetic keeps a huge or most-negative size from overflowing before the
        // 30000 cap.
        font.Height =
            static_cast<std::int32_t>(std::min<std::int64_t>((points * 96 + 36) / 72, 30000));
    }
    font.Style = style;
    // An empty name keeps whatever face the font already had, the default one or an earlier one.
    if (name.Length != 0)
        font.Name = name.Text();
}

void ApplyLabelFonts(const TPlotSettings& s, TLabelFont& labelFontX, TLabelFont& labelFontY) {
    ApplyFontFields(labelFontX, s.FontNameX, s.FontSizeX, s.FontColorX, s.FontStyleX);
    ApplyFontFields(labelFontY, s.FontNameY, s.FontSizeY, s.FontColorY, s.FontStyleY);
}

void ResetSeriesDisplay(std::vector<TSeriesDisplay>& seriesDisplay, int seriesCount) {
    // A negative count gives no records. Every record is reset, so earlier markers, visibility and
    // links are lost.
    seriesDisplay.assign(static_cast<std::size_t>(std::max(seriesCount, 0)), TSeriesDisplay{});
    if (!seriesDisplay.empty())
        seriesDisplay[0].Color = clRed;
}

void ApplyContrastColors(std::vector<TSeriesDisplay>& seriesDisplay,
                         std::vector<TFunctionRecord>& approximations) {
    constexpr std::size_t colours = std::size(kContrastPalette);
    constexpr std::size_t markers = 5;
    // Colours and markers cycle independently. With 7 colours and 5 markers, k = 7 gets palette
    // colour 0 and marker 2.
    for (std::size_t k = 0; k < seriesDisplay.size(); ++k) {
        seriesDisplay[k].Color = kContrastPalette[k % colours];
        seriesDisplay[k].Marker = static_cast<std::int32_t>(k % markers);
    }
    std::vector<TColor> taken;
    const auto free = [&](TColor c) {
        return std::find(taken.begin(), taken.end(), c) == taken.end();
    };
    std::size_t next = 0;
    // Each curve starts from its series' colour, or palette colour 0 when Series is out of range.
    // If an earlier curve took that colour, next walks the palette from where the previous search
    // stopped, for at most seven tries. Once all seven colours are taken, the last one tried is
    // used and repeats.
    for (TFunctionRecord& r : approximations) {
        r.LineWidth = kContrastCurveWidth;
        TColor c = r.Series >= 0 && static_cast<std::size_t>(r.Series) < seriesDisplay.size()
                       ? seriesDisplay[static_cast<std::size_t>(r.Series)].Color
                       : kContrastPalette[0];
        for (std::size_t tries = 0; !free(c) && tries < colours; ++tries)
            c = kContrastPalette[next++ % colours];
        r.Color = c;
        taken.push_back(c);
    }
}

TPlotScene MakeScene(const TPlotSettings& settings, const TLabelFont& labelFontX,
                     const TLabelFont& labelFontY, const std::vector<TSeriesDisplay>& seriesDisplay,
                     const std::vector<TFunctionRecord>& approximations, const TQuorTable* table,
                     const TFigureOptions* figure) {
    TPlotScene scene;
    scene.PlotSettings = &settings;
    scene.LabelFontX = &labelFontX;
    scene.LabelFontY = &labelFontY;
    scene.SeriesDisplay = &seriesDisplay;
    scene.Approximations = &approximations;
    scene.Table = table;
    scene.Figure = figure;
    return scene;
}

std::string SeriesName(const TFigureOptions* figure, int series) {
    // There is no name when there is no figure, when the series is below 1, or when it is past the
    // last name given.
    if (!figure || series < 1 || static_cast<std::size_t>(series) > figure->Names.Series.size())
        return {};
    return figure->Names.Series[static_cast<std::size_t>(series - 1)];
}

std::string NamedLabel(std::string label, const TFigureOptions* figure, int series) {
    const std::string name = SeriesName(figure, series);
    // The separator is a middle dot encoded in UTF-8, so the label stays UTF-8.
    if (!name.empty())
        label += " · " + name;
    return label;
}

std::string SeriesLabel(const TQuorTable& table, const TFigureOptions* figure, int series) {
    return NamedLabel("Y" + FormatNumber(table.GetParam(series)), figure, series);
}

} // namespace ornel
