// The plot drawn anew for a file: SVG and PDF pages through the vector painters, and rasters
// of a chosen size through a field of that size.

#include "plot/GraphField2D.h"
#include "plot/ImageFile.h"
#include "plot/PlotRender.h"
#include "plot/VectorPainter.h"
#include "settings/PlotSettings.h"

#include <QBuffer>
#include <QFileInfo>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <cmath>

namespace ornel {

std::optional<TImageType> ImageTypeOfName(const QString& fileName) {
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    for (const TImageType type :
         {TImageType::Bmp, TImageType::Gif, TImageType::Png, TImageType::Svg, TImageType::Pdf})
        if (suffix == ImageTypeSuffix(type))
            return type;
    return std::nullopt;
}

bool IsVectorType(TImageType type) {
    return type == TImageType::Svg || type == TImageType::Pdf;
}

int PagePixels(double mm) {
    return std::max(1, static_cast<int>(std::lround(mm / kMmPerPixel)));
}

std::string EncodeSvg(const TPlotScene& scene, double widthMm, double heightMm) {
    std::string out;
    if (!scene.PlotSettings)
        throw std::invalid_argument("no plot settings");
    const int w = PagePixels(widthMm), h = PagePixels(heightMm);
    // About 45 bytes a marker and 16 a curve's pixel column.
    out.reserve(4096 + static_cast<std::size_t>(w) * 64);
    TSvgPainter painter(out, w, h, widthMm, heightMm);
    PaintPlot(painter, PlotFrame(*scene.PlotSettings, w, h), scene);
    painter.Finish();
    return out;
}

QByteArray EncodePdf(const TPlotScene& scene, double widthMm, double heightMm) {
    if (!scene.PlotSettings)
        throw std::invalid_argument("no plot settings");
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setCreator(QStringLiteral("ORNEL+"));
        writer.setPageSize(QPageSize(QSizeF(widthMm, heightMm), QPageSize::Millimeter));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setResolution(96);
        QPainter painter;
        if (!painter.begin(&writer))
            throw std::runtime_error("the PDF page could not be started");
        // The page's pixels at 96 per inch are the drawing's pixels up to rounding of the
        // page's size; the drawing is spread over them exactly.
        const int w = PagePixels(widthMm), h = PagePixels(heightMm);
        painter.scale(writer.width() / static_cast<double>(w),
                      writer.height() / static_cast<double>(h));
        {
            TQPainterPainter vector(painter);
            PaintPlot(vector, PlotFrame(*scene.PlotSettings, w, h), scene);
        }
        painter.end();
    }
    return bytes;
}

QImage RenderPicture(const TPlotScene& scene, int width, int height) {
    if (width < 1 || height < 1 || width > kMaxPictureSide || height > kMaxPictureSide)
        throw std::invalid_argument("the picture's size is out of range");
    TGraphField2D field(width, height);
    RedrawPlot(field, scene, width, height);
    return field.Canvas().Image();
}

} // namespace ornel
