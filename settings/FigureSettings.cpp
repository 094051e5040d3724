/*
 * Moves the figure's legend switch and axis titles between the user's QSettings and a
 * TFigureOptions record under three keys; the data names in Names are neither read nor written.
 */
#include "settings/FigureSettings.h"

#include <QSettings>
#include <QString>

namespace ornel {

namespace {

constexpr const char* kLegend = "figure/legend";
constexpr const char* kTitleX = "figure/titleX";
constexpr const char* kTitleY = "figure/titleY";

} // namespace

void LoadFigureOptions(const QSettings& settings, TFigureOptions& figure) {
    // A key never saved reads as false or an empty title, so loading always overwrites these three
    // fields.
    figure.Legend = settings.value(kLegend, false).toBool();
    figure.TitleX = settings.value(kTitleX).toString().toStdString();
    figure.TitleY = settings.value(kTitleY).toString().toStdString();
}

void SaveFigureOptions(QSettings& settings, const TFigureOptions& figure) {
    settings.setValue(kLegend, figure.Legend);
    settings.setValue(kTitleX, QString::fromStdString(figure.TitleX));
    settings.setValue(kTitleY, QString::fromStdString(figure.TitleY));
}

} // namespace ornel
