#pragma once
// What the scales dialog and the scales command need of the program around them: the records
// the dialog edits in place, and the steps the command and the start-up take. The application
// state provides both; the settings never see the rest of it.

#include "settings/PlotSettings.h"

#include <vector>

namespace ornel {

struct TFunctionRecord;

// The records the scales dialog edits, held by whoever owns them.
struct TScalesRecords {
    TPlotSettings& PlotSettings;
    TLabelFont& LabelFontX;
    TLabelFont& LabelFontY;
    std::vector<TSeriesDisplay>& SeriesDisplay; // series s at index s - 1
    std::vector<TFunctionRecord>& Approximations;
    const int& CurrentSeries; // the series the main window has selected, from 1
};

class TSettingsHost {
public:
    virtual ~TSettingsHost() = default;

    // Reads the presets file into PlotSettings and the label fonts; false when it cannot be
    // read (settings unchanged).
    virtual bool ReadPresetsFile() = 0;
    // Writes PlotSettings to the presets file; raises TFileError.
    virtual void SavePresetsFile() const = 0;
    virtual void RedrawPlot() = 0;
    // The deferred start-up has begun: it will not run again.
    virtual void BeginStartup() = 0;
    // Its end: sets the X column up from the settings, redraws and clears the modified flag.
    virtual void FinishStartup() = 0;
};

} // namespace ornel
