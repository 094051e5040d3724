#pragma once
// The plot as a picture file: the plot panel's part of the field's surface, its BMP, GIF and
// PNG encodings, and a write that never leaves a half-written file behind.

#include <QImage>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

namespace ornel {

class TGraphField2D;

enum class TImageType { Bmp, Gif, Png };

// The chooser's text of one file type ("Изображение GIF (*.gif)"), its extension without the
// dot ("gif"), and the whole filter of the export chooser, BMP first.
QString ImageTypeFilter(TImageType type);
QString ImageTypeSuffix(TImageType type);
QString ImageFilter();
// The type a chooser's selected filter stands for; anything that is not one of the three
// (an empty selection, say) is BMP, the type the chooser starts with.
TImageType ImageTypeOfFilter(const QString& selectedFilter);

// The encodings, byte for byte what the file holds. A null picture is refused with
// std::invalid_argument; an encoder's own failure is a std::runtime_error.
// BMP: 24 bits per pixel, rows bottom-up and padded to 4 bytes, a BITMAPINFOHEADER.
std::vector<std::uint8_t> EncodeBmp(const QImage& image);
// GIF: one image with a global palette. A picture of at most 256 colours keeps them exactly;
// one with more is reduced to 256 by median cut.
std::vector<std::uint8_t> EncodeGif(const QImage& image);
std::vector<std::uint8_t> EncodePng(const QImage& image);

// The panelWidth x panelHeight rectangle at the top left of the field's surface, pixel for
// pixel; where the panel reaches beyond the surface the picture is background (opaque).
// A panel without pixels gives a null picture.
QImage PanelPicture(const TGraphField2D& field, int panelWidth, int panelHeight, QRgb background);

// Encodes the picture as type and replaces fileName with it through WriteFileSafely. Every
// failure, of the encoding too, is a TFileError naming fileName; the previous file is then
// intact and no temporary is left.
void SaveImageFile(const std::string& fileName, const QImage& image, TImageType type);

} // namespace ornel
