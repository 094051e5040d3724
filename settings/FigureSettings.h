#pragma once
// The figure's options in the user's settings (QSettings), beside and not inside the 176-byte
// presets file: the legend switch and the two axis titles.

#include "settings/PlotSettings.h"

class QSettings;

namespace ornel {

// Reads what was saved last; what was never saved keeps its default (no legend, no titles).
void LoadFigureOptions(const QSettings& settings, TFigureOptions& figure);
void SaveFigureOptions(QSettings& settings, const TFigureOptions& figure);

} // namespace ornel
