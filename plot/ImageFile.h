#pragma once
// The plot as a picture file: the plot panel's part of the field's surface, its BMP, GIF and
// PNG encodings, the plot drawn anew as an SVG or PDF page or a raster of any size, and a
// write that never leaves a half-written file behind.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ornel {

class TGraphField2D;
struct TPlotScene;

enum class TImageType { Bmp, Gif, Png, Svg, Pdf };

// The chooser's text of one file type ("Изображение GIF (*.gif)"), its extension without the
// dot ("gif"), and the whole filter of the export chooser: BMP, GIF, PNG, SVG, PDF.
QString ImageTypeFilter(TImageType type);
QString ImageTypeSuffix(TImageType type);
QString ImageFilter();
// The type a chooser's selected filter stands for; anything that is not one of the five
// (an empty selection, say) is BMP, the type the chooser starts with.
TImageType ImageTypeOfFilter(const QString& selectedFilter);
// The type a file name's extension names, in any letter case; nothing for another one.
std::optional<TImageType> ImageTypeOfName(const QString& fileName);
// SVG and PDF are pages measured in millimetres; the others are pixels.
bool IsVectorType(TImageType type);

// A vector page is laid out in pixels of 1/96 inch, the screen's: a label font keeps its size
// against the plot, and the whole drawing, fonts too, is scaled to the page.
constexpr double kMmPerPixel = 25.4 / 96;
int PagePixels(double mm);

// The plot of the scene drawn anew on a page of widthMm x heightMm (a drawing of
// PagePixels(widthMm) x PagePixels(heightMm) pixels), and on a raster of width x height.
std::string EncodeSvg(const TPlotScene& scene, double widthMm, double heightMm);
QByteArray EncodePdf(const TPlotScene& scene, double widthMm, double heightMm);
// The SVG page written to its file as it is drawn (as SaveEncodedFile writes), its memory
// independent of the number of points; thin: a marker only where its shape and colour have
// not covered the pixel yet.
void SaveSvgFile(const std::string& fileName, const TPlotScene& scene, double widthMm,
                 double heightMm, bool thin = false);
QImage RenderPicture(const TPlotScene& scene, int width, int height);
// The largest raster drawn anew, in pixels along either side, and the page sides, in mm.
constexpr int kMaxPictureSide = 8000;
constexpr double kMinPageMm = 10;
constexpr double kMaxPageMm = 2000;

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
// The same for bytes already encoded.
void SaveEncodedFile(const std::string& fileName, const void* data, std::size_t size);

} // namespace ornel
