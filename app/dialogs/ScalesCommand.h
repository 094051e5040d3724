#pragma once
// The settings between the presets file, the settings record and the scales dialog: the
// deferred start-up and the scales command. The dialog's controls are the working copy of
// the settings between the two.

#include <stdexcept>
#include <string>

namespace ornel {

class TScalesDialog;
class TSettingsHost;

// A text that should have been a number; what() is the message the application shows.
class TConversionError : public std::runtime_error {
public:
    explicit TConversionError(const std::string& text)
        : std::runtime_error("'" + text + "' is not a valid floating point value"), Text(text) {}

    std::string Text; // the text as it stood in the edit
};

// Fills the dialog from the PlotSettings it edits: the eight number texts, the colour panels,
// the fonts of both font choosers (from the font fields) and the switches. The label fonts
// came from the same fields when the presets file was read.
void LoadPresetsIntoDialog(TScalesDialog& form);

// Puts the window and the grid steps of PlotSettings into the dialog's eight number edits,
// for a window that changed outside the dialog (zoom, pan, fitting the view).
void LoadViewIntoDialog(TScalesDialog& form);

// Takes the grid, colour, coordinate and switch controls into PlotSettings and the
// choosers' fonts into the label fonts. The font fields of the record are not touched: the
// font buttons have written them. Throws TConversionError at the first text that is not a
// number; the fields taken before it keep their new values.
void TakeDialogIntoSettings(TScalesDialog& form);

// "&Шкалы и свойства...": shows the dialog modally, takes its values however it was closed,
// writes the presets file and redraws. TConversionError and TFileError propagate to the
// caller, which shows them; a failed write leaves the new settings in memory unsaved.
void RunScalesCommand(TScalesDialog& form, TSettingsHost& host);

// The deferred start-up, once, on the main window's first resize: reads the presets file
// or, failing that, runs the scales command; loads the dialog; sets the X column up from
// the settings, redraws and clears the modified flag.
void LoadPresets(TScalesDialog& form, TSettingsHost& host);

} // namespace ornel
