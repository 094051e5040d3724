#pragma once
// Saving the plot into a picture or a page, as the plot menu's "Сохранить &изображение..."
// does: BMP, GIF and PNG pictures, SVG and PDF pages.

#include "prompts/Prompts.h"

#include <QRgb>
#include <QSize>
#include <QSizeF>

class QWidget;

namespace ornel {

class TGraphField2D;
struct TPlotScene;

// The chooser the first export opens with: the five types, BMP selected and "bmp" as the
// extension of a name typed without one, a question before an existing file is replaced.
// The caller keeps it and hands the same object to every export, so the type picked last is
// offered again.
TFileChooser ImageExportChooser();

// The sizes the user asked for last, which the next export offers; empty: the plot panel's
// size (in millimetres at 96 pixels per inch for a page). The window keeps them in the user's
// settings.
struct TExportSizes {
    QSize Pixels;
    QSizeF Millimetres;
    bool Thin = false; // an SVG keeps one marker a pixel, shape and colour
};

// What is exported: the field as the last repaint left it, the panel's size, its background,
// and the scene that repaint drew, for pictures of another size and for pages.
struct TExportSource {
    const TGraphField2D& Field;
    QSize Panel;
    QRgb Background;
    const TPlotScene& Scene;
};

// Asks for the file, then for the size; false when either is cancelled. The format is the
// one the name's extension names (".png", ".svg", ...) whatever type is chosen, else the
// chosen type's; the chosen type's extension becomes the chooser's default. A picture of the
// panel's size is the field as it stands, pixel for pixel, without a redraw; a picture of
// another size and a page are drawn anew from the scene. Everything is written under the wait
// cursor through a temporary file renamed into place. A failed write is shown with
// prompts.Error, naming the file and the reason, after the cursor is back, and gives false;
// the file that was there before is then unchanged.
bool ExportPlotImage(QWidget* parent, TPrompts& prompts, TFileChooser& chooser, TExportSizes& sizes,
                     const TExportSource& source);

} // namespace ornel
