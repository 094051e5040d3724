// The plot drawn anew for a file: SVG and PDF pages through the vector painters, and rasters
// of a chosen size through a field of that size.

#include "plot/GraphField2D.h"
#include "plot/ImageFile.h"
#include "plot/PlotRender.h"
#include "plot/VectorPainter.h"
#include "settings/PlotSettings.h"
#include "table/SafeFile.h"

#include <QBuffer>
#include <QFileInfo>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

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

void SaveSvgFile(const std::string& fileName, const TPlotScene& scene, double widthMm,
                 double heightMm, bool thin) {
    if (!scene.PlotSettings)
        throw std::invalid_argument("no plot settings");
    const int w = PagePixels(widthMm), h = PagePixels(heightMm);
    TSafeFileWriter file(fileName);
    std::string out;
    {
        TSvgPainter painter(out, w, h, widthMm, heightMm);
        painter.SetDrain(
            [&file](const std::string& bytes) { file.Write(bytes.data(), bytes.size()); });
        painter.SetThinning(thin);
        PaintPlot(painter, PlotFrame(*scene.PlotSettings, w, h), scene);
        painter.Finish();
    }
    file.Write(out.data(), out.size());
    file.Commit();
}

namespace {

// The page drawn by the PDF writer; with runs, its markers are left there as placeholders.
QByteArray DrawPdf(const TPlotScene& scene, double widthMm, double heightMm, TPdfMarkerRuns* runs) {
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
            TQPainterPainter vector(painter, runs);
            PaintPlot(vector, PlotFrame(*scene.PlotSettings, w, h), scene);
        }
        painter.end();
    }
    return bytes;
}

std::string_view View(const QByteArray& bytes) {
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

// The whole number at the start of text, or -1.
long long LeadingNumber(std::string_view text) {
    long long n = -1;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    return ec == std::errc() && end != text.data() ? n : -1;
}

// The content of a page with the placeholders of runs replaced by the runs, in order; empty
// when the placeholders are not all there, each once, in order. A placeholder is drawn as
// "x y w h re" and "f" on lines of their own.
std::string PutRuns(std::string_view content, const TPdfMarkerRuns& runs) {
    std::size_t size = content.size();
    for (const std::string& run : runs.Runs)
        size += run.size();
    std::string out;
    out.reserve(size);
    std::size_t done = 0; // content copied so far
    std::size_t next = 0; // the run whose placeholder comes next
    for (std::size_t at = content.find(" re\nf\n"); at != std::string_view::npos;
         at = content.find(" re\nf\n", at + 1)) {
        const std::size_t lineStart = content.rfind('\n', at) + 1; // 0 when there is none
        // The four numbers of the rectangle.
        double v[4];
        const char* p = content.data() + lineStart;
        const char* const end = content.data() + at;
        bool ok = true;
        for (double& x : v) {
            while (p < end && *p == ' ')
                ++p;
            const auto [q, ec] = std::from_chars(p, end, x);
            ok = ok && ec == std::errc();
            p = q;
        }
        if (!ok || p != end || next >= runs.Runs.size())
            continue;
        const QRectF r = PdfMarkerPlaceholder(next);
        if (v[0] != r.x() || v[1] != r.y() || v[2] != r.width() || v[3] != r.height())
            continue;
        out.append(content.substr(done, lineStart - done));
        out += runs.Runs[next++];
        done = at + 6;
    }
    if (next != runs.Runs.size())
        return {};
    out.append(content.substr(done));
    return out;
}

// The PDF writer's one-page file with the placeholders in its page content replaced by the
// marker runs: the content stream is inflated, rewritten and deflated again, its length
// object and the cross-reference offsets after it moved to match. Nothing when the file is
// not laid out as the writer lays it out (one page, one deflated content stream whose length
// is an object of its own, a classic cross-reference table).
std::optional<QByteArray> WithMarkerRuns(const QByteArray& pdf, const TPdfMarkerRuns& runs) {
    const std::string_view file = View(pdf);
    const std::size_t page = file.find("/Type /Page\n");
    if (page == std::string_view::npos || file.find("/Type /Page\n", page + 1) != file.npos)
        return std::nullopt;
    const std::size_t contents = file.find("/Contents ", page);
    if (contents == file.npos)
        return std::nullopt;
    const long long object = LeadingNumber(file.substr(contents + 10));
    if (object < 0)
        return std::nullopt;
    const std::string objectHead = "\n" + std::to_string(object) + " 0 obj\n";
    const std::size_t head = file.find(objectHead);
    if (head == file.npos)
        return std::nullopt;
    const std::size_t streamWord = file.find(">>\nstream\n", head);
    if (streamWord == file.npos)
        return std::nullopt;
    const std::string_view dictionary = file.substr(head, streamWord - head);
    const std::size_t lengthKey = dictionary.find("/Length ");
    if (dictionary.find("/Filter /FlateDecode") == dictionary.npos || lengthKey == dictionary.npos)
        return std::nullopt;
    const long long lengthObject = LeadingNumber(dictionary.substr(lengthKey + 8));
    if (lengthObject < 0 ||
        dictionary.substr(lengthKey + 8 + std::to_string(lengthObject).size(), 5) != " 0 R\n")
        return std::nullopt;
    const std::size_t dataStart = streamWord + 10;
    const std::string lengthHead = "\n" + std::to_string(lengthObject) + " 0 obj\n";
    const std::size_t lengthAt = file.find(lengthHead);
    if (lengthAt == file.npos || lengthAt < dataStart)
        return std::nullopt;
    const std::size_t digitsStart = lengthAt + lengthHead.size();
    const long long length = LeadingNumber(file.substr(digitsStart));
    const std::size_t digitsEnd = digitsStart + std::to_string(length).size();
    if (length < 0 || file.substr(digitsEnd, 8) != "\nendobj\n" ||
        dataStart + static_cast<std::size_t>(length) > lengthAt ||
        file.substr(dataStart + static_cast<std::size_t>(length), 10) != "\nendstream")
        return std::nullopt;
    const std::size_t dataEnd = dataStart + static_cast<std::size_t>(length);
    const std::size_t xref = file.rfind("\nxref\n");
    const std::size_t startxref = file.rfind("\nstartxref\n");
    if (xref == file.npos || startxref == file.npos || xref < digitsEnd || startxref < xref)
        return std::nullopt;

    // The content, inflated: qUncompress takes zlib data after its expected size.
    QByteArray packed(4, '\0');
    const std::uint32_t guess =
        static_cast<std::uint32_t>(std::min<long long>(length * 16, 1 << 30));
    for (int k = 0; k < 4; ++k)
        packed[k] = static_cast<char>(guess >> (24 - 8 * k));
    packed.append(pdf.constData() + dataStart, static_cast<qsizetype>(length));
    const QByteArray content = qUncompress(packed);
    if (content.isEmpty())
        return std::nullopt;
    const std::string rewritten = PutRuns(View(content), runs);
    if (rewritten.empty())
        return std::nullopt;
    // The fastest level: the runs repeat their shapes, which deflate finds at any level.
    const QByteArray deflated = qCompress(reinterpret_cast<const uchar*>(rewritten.data()),
                                          static_cast<qsizetype>(rewritten.size()), 1);
    if (deflated.size() < 4)
        return std::nullopt;
    const std::string_view data = View(deflated).substr(4);
    const std::string newLength = std::to_string(data.size());

    // Offsets after the stream move by its change of size, after the length's digits by
    // theirs too.
    const long long streamShift = static_cast<long long>(data.size()) - length;
    const long long digitsShift =
        static_cast<long long>(newLength.size()) - static_cast<long long>(digitsEnd - digitsStart);
    const auto moved = [&](long long offset) {
        return offset + (offset >= static_cast<long long>(dataEnd) ? streamShift : 0) +
               (offset >= static_cast<long long>(digitsEnd) ? digitsShift : 0);
    };
    std::string table(file.substr(xref + 1, startxref + 1 - (xref + 1))); // "xref" .. trailer
    // "xref", then "0 N", then N entries of 20 bytes: a 10-digit offset first.
    const std::size_t first = table.find('\n', table.find('\n') + 1) + 1;
    const long long entries = LeadingNumber(std::string_view(table).substr(table.find('\n') + 3));
    if (first == 0 || entries < 1 || first + static_cast<std::size_t>(entries) * 20 > table.size())
        return std::nullopt;
    for (long long e = 0; e < entries; ++e) {
        char* entry = table.data() + first + static_cast<std::size_t>(e) * 20;
        if (entry[17] != 'n')
            continue;
        const long long offset = LeadingNumber(std::string_view(entry, 10));
        char digits[16];
        if (offset < 0 || std::snprintf(digits, sizeof digits, "%010lld", moved(offset)) != 10)
            return std::nullopt;
        std::memcpy(entry, digits, 10);
    }

    QByteArray out;
    out.reserve(static_cast<qsizetype>(file.size() + data.size() + 64));
    const auto put = [&out](std::string_view part) {
        out.append(part.data(), static_cast<qsizetype>(part.size()));
    };
    put(file.substr(0, dataStart));
    put(data);
    put(file.substr(dataEnd, digitsStart - dataEnd));
    put(newLength);
    put(file.substr(digitsEnd, xref + 1 - digitsEnd));
    put(table);
    put("startxref\n" + std::to_string(moved(static_cast<long long>(xref + 1))) + "\n%%EOF\n");
    return out;
}

} // namespace

QByteArray EncodePdf(const TPlotScene& scene, double widthMm, double heightMm) {
    if (!scene.PlotSettings)
        throw std::invalid_argument("no plot settings");
    TPdfMarkerRuns runs;
    const QByteArray page = DrawPdf(scene, widthMm, heightMm, &runs);
    if (runs.Runs.empty())
        return page;
    if (std::optional<QByteArray> fast = WithMarkerRuns(page, runs))
        return *fast;
    // A page the rewrite does not know: drawn again with the writer's own markers.
    return DrawPdf(scene, widthMm, heightMm, nullptr);
}

QImage RenderPicture(const TPlotScene& scene, int width, int height) {
    if (width < 1 || height < 1 || width > kMaxPictureSide || height > kMaxPictureSide)
        throw std::invalid_argument("the picture's size is out of range");
    TGraphField2D field(width, height);
    RedrawPlot(field, scene, width, height);
    return field.Canvas().Image();
}

} // namespace ornel
