#pragma once
// Saving the plot as it stands on the field into a BMP, GIF or PNG file of the plot panel's
// size, as the plot menu's "Сохранить &изображение..." does. Nothing is redrawn.

#include "prompts/Prompts.h"

#include <QRgb>
#include <QSize>

class QWidget;

namespace ornel {

class TGraphField2D;

// The chooser the first export opens with: the three image types, BMP selected and "bmp" as
// the extension of a name typed without one, a question before an existing file is
// replaced. The caller keeps it and hands the same object to every export, so the type
// picked last is offered again.
TFileChooser ImageExportChooser();

// Asks for the file; false when the chooser is cancelled. Otherwise, under the wait cursor,
// writes the panel.width() x panel.height() picture of the field (background where the
// panel reaches beyond the surface) in the type chosen, whatever the name's extension, and
// makes that type's extension the chooser's default. A failed write is shown with
// prompts.Error, naming the file and the reason, after the cursor is back, and gives false;
// the file that was there before is then unchanged.
bool ExportPlotImage(QWidget* parent, TPrompts& prompts, TFileChooser& chooser,
                     const TGraphField2D& field, QSize panel, QRgb background);

} // namespace ornel
