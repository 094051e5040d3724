/*
 * Moves plot settings between the settings record and the scales dialog's controls, and runs the
 * two commands built on that. The load functions write record values into the controls, with
 * numbers formatted by FormatNumber. TakeDialogIntoSettings reads them back, parsing each number
 * edit and throwing TConversionError at the first failure. RunScalesCommand shows the dialog,
 * takes its values, copies the axis titles into the figure options, saves the presets and redraws.
 * LoadPresets falls back to that command at start-up when the presets file cannot be read.
 */
#include "app/dialogs/ScalesCommand.h"

#include "app/dialogs/ScalesDialog.h"
#include "formula/NumberText.h"
#include "settings/SettingsHost.h"

#include <QCheckBox>
#include <QLineEdit>
#include <optional>

namespace ornel {

namespace {

QString NumberText(double value) {
    return QString::fromStdString(FormatNumber(value));
}

// A text ParseNumber rejects ends the whole take. The exception carries the text exactly as it
// stood in the edit.
double TakeNumber(const QLineEdit* edit) {
    const std::string text = edit->text().toStdString();
    const std::optional<double> value = ParseNumber(text);
    if (!value)
        throw TConversionError(text);
    return *value;
}

} // namespace

void LoadViewIntoDialog(TScalesDialog& form) {
    const TPlotSettings& s = form.Records().PlotSettings;
    form.eX1->setText(NumberText(s.X1));
    form.eX2->setText(NumberText(s.X2));
    form.eY1->setText(NumberText(s.Y1));
    form.eY2->setText(NumberText(s.Y2));
    form.eStepX1->setText(NumberText(s.StepX1));
    form.eStepX2->setText(NumberText(s.StepX2));
    form.eStepY1->setText(NumberText(s.StepY1));
    form.eStepY2->setText(NumberText(s.StepY2));
}

void LoadPresetsIntoDialog(TScalesDialog& form) {
    const TPlotSettings& s = form.Records().PlotSettings;
    // The eight number edits are filled by the same routine used after zoom or pan, so both paths
    // format numbers alike.
    LoadViewIntoDialog(form);
    form.pColorX1->SetColor(s.ColorX1);
    form.pColorX2->SetColor(s.ColorX2);
    form.pColorY1->SetColor(s.ColorY1);
    form.pColorY2->SetColor(s.ColorY2);
    // The fonts start from what the choosers hold now, and ApplyLabelFonts lays the settings' font
    // fields over them before they go back.
    TLabelFont fontX = form.FontX();
    TLabelFont fontY = form.FontY();
    ApplyLabelFonts(s, fontX, fontY);
    form.SetFontX(fontX);
    form.SetFontY(fontY);
    form.cbAutoRebuild->setChecked(s.AutoRebuild);
    form.cbAutoScales->setChecked(s.AutoScales);
    form.cbWriteX->setChecked(s.WriteX);
    form.cbWriteY->setChecked(s.WriteY);
    form.pColorAxes->SetColor(s.ColorAxes);
    form.pColorBG->SetColor(s.ColorBG);
}

void TakeDialogIntoSettings(TScalesDialog& form) {
    const TScalesRecords& records = form.Records();
    TPlotSettings& s = records.PlotSettings;
    // One field at a time, so that a bad text stops with the earlier fields already taken.
    s.X1 = TakeNumber(form.eX1);
    s.X2 = TakeNumber(form.eX2);
    s.Y1 = TakeNumber(form.eY1);
    s.Y2 = TakeNumber(form.eY2);
    s.StepX1 = TakeNumber(form.eStepX1);
    s.StepX2 = TakeNumber(form.eStepX2);
    s.StepY1 = TakeNumber(form.eStepY1);
    s.StepY2 = TakeNumber(form.eStepY2);
    s.ColorX1 = form.pColorX1->Color();
    s.ColorX2 = form.pColorX2->Color();
    s.ColorY1 = form.pColorY1->Color();
    s.ColorY2 = form.pColorY2->Color();
    s.AutoRebuild = form.cbAutoRebuild->isChecked();
    s.AutoScales = form.cbAutoScales->isChecked();
    // The label fonts come straight from the choosers. The record's font fields are left as the
    // font buttons wrote them.
    records.LabelFontX = form.FontX();
    records.LabelFontY = form.FontY();
    s.WriteX = form.cbWriteX->isChecked();
    s.WriteY = form.cbWriteY->isChecked();
    s.ColorAxes = form.pColorAxes->Color();
    s.ColorBG = form.pColorBG->Color();
}

void RunScalesCommand(TScalesDialog& form, TSettingsHost& host) {
    form.exec(); // however it was closed, the values are taken
    TakeDialogIntoSettings(form);
    // The axis titles are not in the presets file: they belong to the document, saved in the
    // .fit beside its table.
    TFigureOptions& figure = form.Records().Figure;
    figure.TitleX = form.eTitleX->text().toStdString();
    figure.TitleY = form.eTitleY->text().toStdString();
    // The save and the redraw come after every value is taken. A TConversionError thrown by
    // TakeDialogIntoSettings skips both, along with the titles.
    host.SavePresetsFile();
    host.RedrawPlot();
}

void LoadPresets(TScalesDialog& form, TSettingsHost& host) {
    host.BeginStartup();
    // When no presets file is read, the user's first pass through the dialog supplies the settings
    // and saves them. Otherwise the dialog is filled from what was read.
    if (!host.ReadPresetsFile())
        RunScalesCommand(form, host);
    else
        LoadPresetsIntoDialog(form);
    host.FinishStartup();
}

} // namespace ornel
