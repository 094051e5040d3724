#pragma once
// The figure's options in the user's settings (QSettings), beside and not inside the 176-byte
// presets file: the legend switch and the two axis titles.

#include "settings/PlotSettings.h"

namespace ornel {

// Reads what was saved last; what was never saved keeps its default (no legend, no titles).
void LoadFigureOptions(TFigureOptions& figure);
void SaveFigureOptions(const TFigureOptions& figure);

} // namespace ornel
