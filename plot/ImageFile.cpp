/*
 * Encodes a plot picture as BMP, GIF or PNG bytes, writes them to a file, and supplies the
 * file-dialog filter and suffix of each image type. Each encoder first takes the picture through
 * Opaque, which throws on an empty picture and otherwise yields 32-bit opaque pixels. BMP is
 * written by hand as 24-bit bottom-up rows. GIF goes through giflib, with an exact palette when
 * there are at most 256 colours and a median-cut palette otherwise; PNG goes through Qt.
 * SaveImageFile turns any encoding failure into a TFileError naming the file, and only then hands
 * the bytes to WriteFileSafely.
 */
#include "plot/ImageFile.h"

#include "plot/GraphField2D.h"
#include "table/FileError.h"
#include "table/SafeFile.h"

#include <QBuffer>
#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>

#include <gif_lib.h>

namespace ornel {

// BMP, and any value outside the enum, falls through to the BMP filter.
QString ImageTypeFilter(TImageType type) {
    switch (type) {
    case TImageType::Gif:
        return QStringLiteral("Изображение GIF (*.gif)");
    case TImageType::Png:
        return QStringLiteral("Изображение PNG (*.png)");
    case TImageType::Svg:
        return QStringLiteral("Рисунок SVG (*.svg)");
    case TImageType::Pdf:
        return QStringLiteral("Документ PDF (*.pdf)");
    case TImageType::Bmp:
        break;
    }
    return QStringLiteral("Изображение BMP (*.bmp)");
}

QString ImageTypeSuffix(TImageType type) {
    switch (type) {
    case TImageType::Gif:
        return QStringLiteral("gif");
    case TImageType::Png:
        return QStringLiteral("png");
    case TImageType::Svg:
        return QStringLiteral("svg");
    case TImageType::Pdf:
        return QStringLiteral("pdf");
    case TImageType::Bmp:
        break;
    }
    return QStringLiteral("bmp");
}

// The filters are joined with ";;" as Qt file dialogs take them, BMP first.
QString ImageFilter() {
    return ImageTypeFilter(TImageType::Bmp) + ";;" + ImageTypeFilter(TImageType::Gif) + ";;" +
           ImageTypeFilter(TImageType::Png) + ";;" + ImageTypeFilter(TImageType::Svg) + ";;" +
           ImageTypeFilter(TImageType::Pdf);
}

// The reverse of ImageTypeFilter: a selection that matches none of the four, including the BMP
// filter itself, gives Bmp.
TImageType ImageTypeOfFilter(const QString& selectedFilter) {
    for (const TImageType type :
         {TImageType::Gif, TImageType::Png, TImageType::Svg, TImageType::Pdf})
        if (selectedFilter == ImageTypeFilter(type))
            return type;
    return TImageType::Bmp;
}

namespace {

// The picture as opaque 0xFFRRGGBB pixels, without a copy when it already is one.
QImage Opaque(const QImage& image) {
    if (image.isNull())
        throw std::invalid_argument("the picture is empty");
    if (image.format() == QImage::Format_RGB32)
        return image;
    return image.convertToFormat(QImage::Format_RGB32);
}

// Reads a row as QRgb values, which holds for the 32-bit images that Opaque returns.
const QRgb* Line(const QImage& image, int y) {
    return reinterpret_cast<const QRgb*>(image.constScanLine(y));
}

// Little-endian: low byte first.
void Put16(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

// 0x12345678 is stored as the bytes 78 56 34 12.
void Put32(std::uint8_t* p, std::uint32_t v) {
    Put16(p, v);
    Put16(p + 2, v >> 16);
}

} // namespace

std::vector<std::uint8_t> EncodeBmp(const QImage& source) {
    const QImage image = Opaque(source);
    constexpr std::size_t kHeaders = 14 + 40;
    const auto width = static_cast<std::size_t>(image.width());
    const auto height = static_cast<std::size_t>(image.height());
    // Each row is padded to a multiple of 4 bytes: width 5 gives 15 bytes, rounded up to 16.
    const std::size_t rowBytes = (width * 3 + 3) / 4 * 4;
    const std::size_t pixelBytes = rowBytes * height;
    // The file size has to fit the header's 32-bit size field.
    if (pixelBytes > std::numeric_limits<std::uint32_t>::max() - kHeaders)
        throw std::invalid_argument("the picture is too large for a BMP file");

    // Zero-filled, so the row padding and the header fields left unset are 0.
    std::vector<std::uint8_t> out(kHeaders + pixelBytes, 0);
    std::uint8_t* h = out.data();
    // BITMAPFILEHEADER
    h[0] = 'B';
    h[1] = 'M';
    Put32(h + 2, static_cast<std::uint32_t>(out.size()));
    Put32(h + 10, kHeaders); // offset of the pixels; the two reserved words stay 0
    // BITMAPINFOHEADER: a positive height means the rows run bottom-up.
    Put32(h + 14, 40);
    Put32(h + 18, static_cast<std::uint32_t>(width));
    Put32(h + 22, static_cast<std::uint32_t>(height));
    Put16(h + 26, 1);  // planes
    Put16(h + 28, 24); // bits per pixel
    Put32(h + 30, 0);  // BI_RGB, no compression
    Put32(h + 34, static_cast<std::uint32_t>(pixelBytes));
    Put32(h + 38, 3780); // 96 dots per inch, as pixels per metre
    Put32(h + 42, 3780);
    // no palette: colours used and important stay 0

    for (std::size_t row = 0; row < height; ++row) {
        // Output row 0 is the picture's bottom row, as the positive height in the header requires.
        const QRgb* src = Line(image, static_cast<int>(height - 1 - row));
        std::uint8_t* dst = out.data() + kHeaders + row * rowBytes;
        for (std::size_t x = 0; x < width; ++x, dst += 3) {
            // Pixels are stored blue, green, red.
            dst[0] = static_cast<std::uint8_t>(qBlue(src[x]));
            dst[1] = static_cast<std::uint8_t>(qGreen(src[x]));
            dst[2] = static_cast<std::uint8_t>(qRed(src[x]));
        }
    }
    return out;
}

namespace {

struct TGifPicture {
    // Sized by EncodeGif before either palette function fills it.
    std::vector<GifPixelType> Indices; // one per pixel, row by row
    std::array<GifColorType, 256> Palette{};
    int Colors = 0;
};

// The exact palette when there are at most 256 colours; false as soon as a 257th turns up.
// The plot is a few colours in long runs, so the last colour is checked before the table.
bool ExactPalette(const QImage& image, TGifPicture& picture) {
    constexpr std::uint32_t kEmpty = 0xFFFFFFFF; // no 0x00RRGGBB key is ever this
    constexpr std::size_t kSlots = 1024;         // a power of two, at most a quarter full
    // Open addressing with linear probing. With 1024 slots and at most 256 of them used, a probe
    // always reaches the key or an empty slot.
    std::array<std::uint32_t, kSlots> keys;
    std::array<GifPixelType, kSlots> values{};
    keys.fill(kEmpty);
    std::uint32_t lastKey = kEmpty;
    GifPixelType lastIndex = 0;
    GifPixelType* out = picture.Indices.data();
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* row = Line(image, y);
        for (int x = 0; x < image.width(); ++x) {
            const std::uint32_t key = row[x] & 0xFFFFFF;
            if (key != lastKey) {
                // The product wraps modulo 2^32, and its top 10 bits pick a slot from 0 to 1023.
                std::size_t slot = (key * 2654435761u) >> 22; // 10 bits of a Fibonacci hash
                while (keys[slot] != key && keys[slot] != kEmpty)
                    slot = (slot + 1) & (kSlots - 1);
                if (keys[slot] == kEmpty) {
                    // The 257th distinct colour stops the pass with Indices and Palette partly
                    // written; the caller resets Colors before quantising.
                    if (picture.Colors == 256)
                        return false;
                    keys[slot] = key;
                    values[slot] = static_cast<GifPixelType>(picture.Colors);
                    picture.Palette[static_cast<std::size_t>(picture.Colors)] = {
                        static_cast<GifByteType>(qRed(key)), static_cast<GifByteType>(qGreen(key)),
                        static_cast<GifByteType>(qBlue(key))};
                    ++picture.Colors;
                }
                // Remembering the last key lets a run of equal pixels skip the table.
                lastKey = key;
                lastIndex = values[slot];
            }
            *out++ = lastIndex;
        }
    }
    return true;
}

// More than 256 colours: median cut over the colours cut to 5 bits a channel, each box
// standing for the mean of its pixels, and every 5-bit colour drawn with the palette entry
// nearest to its own mean. giflib's quantiser draws a colour with the entry of its box
// however far that is, which leaves smooth shading visibly off.
struct TBin {
    std::uint64_t Sum[3] = {}; // of the full 8-bit channels
    std::uint32_t Count = 0;
    std::uint8_t Cell[3] = {}; // the 5-bit channels
};

struct TBox {
    std::size_t Begin, End; // a range of the bins
    int Channel = 0;        // the widest
    int Range = 0;
};

// Finds the channel whose 5-bit values spread widest over the box's bins. Range starts at -1, so a
// box of one bin gets Range 0 on channel 0.
void Measure(TBox& box, const std::vector<TBin>& bins) {
    int lo[3] = {31, 31, 31}, hi[3] = {0, 0, 0};
    for (std::size_t k = box.Begin; k < box.End; ++k)
        for (int c = 0; c < 3; ++c) {
            lo[c] = std::min<int>(lo[c], bins[k].Cell[c]);
            hi[c] = std::max<int>(hi[c], bins[k].Cell[c]);
        }
    box.Range = -1;
    for (int c = 0; c < 3; ++c)
        if (hi[c] - lo[c] > box.Range) {
            box.Range = hi[c] - lo[c];
            box.Channel = c;
        }
}

void QuantizedPalette(const QImage& image, TGifPicture& picture) {
    const auto cellOf = [](QRgb p) {
        // r=255, g=128, b=0 keep the 5-bit values 31, 16 and 0, which give the cell 31·1024 +
        // 16·32 = 32256.
        return (p >> 9 & 0x7C00) | (p >> 6 & 0x3E0) | (p >> 3 & 0x1F); // rrrrrgggggbbbbb
    };
    // One bin for each of the 32768 5-bit colours.
    std::vector<TBin> histogram(1 << 15);
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* row = Line(image, y);
        for (int x = 0; x < image.width(); ++x) {
            TBin& bin = histogram[cellOf(row[x])];
            bin.Sum[0] += static_cast<std::uint64_t>(qRed(row[x]));
            bin.Sum[1] += static_cast<std::uint64_t>(qGreen(row[x]));
            bin.Sum[2] += static_cast<std::uint64_t>(qBlue(row[x]));
            ++bin.Count;
        }
    }
    // Only the occupied cells are kept, in cell order, each remembering its own 5-bit channels.
    std::vector<TBin> bins;
    for (std::uint32_t cell = 0; cell < histogram.size(); ++cell)
        if (histogram[cell].Count) {
            TBin bin = histogram[cell];
            bin.Cell[0] = static_cast<std::uint8_t>(cell >> 10);
            bin.Cell[1] = static_cast<std::uint8_t>(cell >> 5 & 31);
            bin.Cell[2] = static_cast<std::uint8_t>(cell & 31);
            bins.push_back(bin);
        }

    std::vector<TBox> boxes{{0, bins.size()}};
    Measure(boxes.front(), bins);
    // Splits the widest box until there are 256 boxes or no box spans more than one colour.
    while (boxes.size() < 256) {
        const auto widest =
            std::max_element(boxes.begin(), boxes.end(),
                             [](const TBox& a, const TBox& b) { return a.Range < b.Range; });
        // The cells are distinct, so a box of Range 0 holds a single bin.
        if (widest->Range <= 0)
            break; // every box is one 5-bit colour
        TBox& box = *widest;
        const int c = box.Channel;
        const auto first = bins.begin() + static_cast<std::ptrdiff_t>(box.Begin);
        const auto last = bins.begin() + static_cast<std::ptrdiff_t>(box.End);
        // Sorting only within the box's own range leaves the ranges of the other boxes valid.
        std::sort(first, last, [c](const TBin& a, const TBin& b) { return a.Cell[c] < b.Cell[c]; });
        std::uint64_t total = 0, below = 0;
        for (auto it = first; it != last; ++it)
            total += it->Count;
        // Split at the median pixel, keeping at least one bin on either side.
        std::size_t split = box.Begin + 1;
        // Counts 5,1,1,1 (total 8) split after the first bin; counts 1,1,1,5 split before the
        // last. The loop stops one bin short of End, so the upper box is never empty.
        for (std::size_t k = box.Begin; k + 1 < box.End; ++k) {
            below += bins[k].Count;
            split = k + 1;
            if (2 * below >= total)
                break;
        }
        TBox upper{split, box.End};
        box.End = split;
        Measure(box, bins);
        Measure(upper, bins);
        boxes.push_back(upper);
    }

    picture.Colors = static_cast<int>(boxes.size());
    for (std::size_t b = 0; b < boxes.size(); ++b) {
        std::uint64_t sum[3] = {}, count = 0;
        for (std::size_t k = boxes[b].Begin; k < boxes[b].End; ++k) {
            for (int c = 0; c < 3; ++c)
                sum[c] += bins[k].Sum[c];
            count += bins[k].Count;
        }
        GifColorType& entry = picture.Palette[b];
        // Every box holds bins with pixels, so count is above 0; adding count/2 rounds the mean to
        // the nearest value.
        entry.Red = static_cast<GifByteType>((sum[0] + count / 2) / count);
        entry.Green = static_cast<GifByteType>((sum[1] + count / 2) / count);
        entry.Blue = static_cast<GifByteType>((sum[2] + count / 2) / count);
    }

    // Each occupied cell gets the palette entry nearest, by squared RGB distance, to that cell's
    // own mean pixel; on a tie the lower entry wins.
    std::vector<GifPixelType> nearest(histogram.size());
    for (const TBin& bin : bins) {
        int mean[3];
        for (int c = 0; c < 3; ++c)
            mean[c] = static_cast<int>(bin.Sum[c] / bin.Count);
        int best = 0, bestDistance = std::numeric_limits<int>::max();
        for (int e = 0; e < picture.Colors; ++e) {
            const GifColorType& p = picture.Palette[static_cast<std::size_t>(e)];
            const int dr = mean[0] - p.Red, dg = mean[1] - p.Green, db = mean[2] - p.Blue;
            const int distance = dr * dr + dg * dg + db * db;
            if (distance < bestDistance) {
                bestDistance = distance;
                best = e;
            }
        }
        nearest[static_cast<std::size_t>(bin.Cell[0]) << 10 |
                static_cast<std::size_t>(bin.Cell[1]) << 5 | bin.Cell[2]] =
            static_cast<GifPixelType>(best);
    }
    // Every pixel takes the entry chosen for its 5-bit cell.
    GifPixelType* out = picture.Indices.data();
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* row = Line(image, y);
        for (int x = 0; x < image.width(); ++x)
            *out++ = nearest[cellOf(row[x])];
    }
}

// giflib writes through this; it must not throw into C code, so a failure is a short count.
struct TGifSink {
    std::vector<std::uint8_t> Bytes;
    bool Failed = false;
};

// A return below length tells giflib the write failed; Failed records that the cause was memory,
// so EncodeGif can rethrow bad_alloc.
int WriteGifBytes(GifFileType* gif, const GifByteType* data, int length) {
    auto* sink = static_cast<TGifSink*>(gif->UserData);
    try {
        sink->Bytes.insert(sink->Bytes.end(), data, data + length);
    } catch (const std::bad_alloc&) {
        sink->Failed = true;
        return 0;
    }
    return length;
}

// When giflib has no text for the code, the message carries the number instead.
[[noreturn]] void GifFailed(int error) {
    const char* text = GifErrorString(error);
    throw std::runtime_error(std::string("cannot encode the GIF picture: ") +
                             (text ? text : "unknown error " + std::to_string(error)));
}

struct TFreeColorMap {
    // Lets unique_ptr free the colour map through giflib.
    void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};

} // namespace

std::vector<std::uint8_t> EncodeGif(const QImage& source) {
    const QImage image = Opaque(source);
    // GIF stores the width and height in 16-bit fields.
    if (image.width() > 0xFFFF || image.height() > 0xFFFF)
        throw std::invalid_argument("the picture is too large for a GIF file");
    TGifPicture picture;
    picture.Indices.resize(static_cast<std::size_t>(image.width()) *
                           static_cast<std::size_t>(image.height()));
    // When the exact palette fails, Colors restarts at 0, and QuantizedPalette rewrites every
    // index.
    if (!ExactPalette(image, picture)) {
        picture.Colors = 0;
        QuantizedPalette(image, picture);
    }
    // The palette's length is a power of two from 2 up; the entries past the colours are black.
    const int bits = GifBitSize(picture.Colors);
    const std::unique_ptr<ColorMapObject, TFreeColorMap> map(
        GifMakeMapObject(1 << bits, picture.Palette.data()));
    if (!map)
        GifFailed(E_GIF_ERR_NOT_ENOUGH_MEM);

    TGifSink sink;
    int error = E_GIF_SUCCEEDED;
    // The sink travels as giflib's user data, and every byte giflib produces goes through
    // WriteGifBytes.
    GifFileType* gif = EGifOpen(&sink, WriteGifBytes, &error);
    if (!gif)
        GifFailed(error);
    // A screen the size of the picture with 8-bit colour resolution, background index 0 and the
    // global map, then one image covering all of it, not interlaced and without a local map.
    bool ok =
        EGifPutScreenDesc(gif, image.width(), image.height(), 8, 0, map.get()) != GIF_ERROR &&
        EGifPutImageDesc(gif, 0, 0, image.width(), image.height(), false, nullptr) != GIF_ERROR;
    // One row per call, from the picture's indices; the loop stops at the first failure.
    for (int y = 0; ok && y < image.height(); ++y)
        ok = EGifPutLine(gif,
                         picture.Indices.data() +
                             static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width()),
                         image.width()) != GIF_ERROR;
    if (!ok)
        error = gif->Error;
    // Closing writes the trailer and frees the encoder whether or not the rest went well.
    int closeError = E_GIF_SUCCEEDED;
    // A close error counts only when everything before it succeeded, so the first error is the one
    // reported.
    if (EGifCloseFile(gif, &closeError) == GIF_ERROR && ok) {
        ok = false;
        error = closeError;
    }
    // Checked before the giflib error, because a failed write shows up in giflib as a plain write
    // error.
    if (sink.Failed)
        throw std::bad_alloc();
    if (!ok)
        GifFailed(error);
    return std::move(sink.Bytes);
}

std::vector<std::uint8_t> EncodePng(const QImage& source) {
    const QImage image = Opaque(source);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Qt encodes into the in-memory buffer, and a failed save throws instead of returning empty
    // bytes.
    if (!image.save(&buffer, "PNG"))
        throw std::runtime_error("cannot encode the PNG picture");
    return std::vector<std::uint8_t>(bytes.cbegin(), bytes.cend());
}

// Copies the top-left of the canvas into a panel of the given size. A panel 1300×900 over a
// 1200×900 canvas gets columns 1200–1299 in the background colour, forced opaque. A size below 1
// gives a null image, which the encoders reject as empty.
QImage PanelPicture(const TGraphField2D& field, int panelWidth, int panelHeight, QRgb background) {
    if (panelWidth < 1 || panelHeight < 1)
        return QImage();
    QImage picture(panelWidth, panelHeight, QImage::Format_RGB32);
    if (picture.isNull())
        throw std::bad_alloc();
    const TCanvas& canvas = field.Canvas();
    const int w = std::min(panelWidth, canvas.Width());
    const int h = std::min(panelHeight, canvas.Height());
    if (w < panelWidth || h < panelHeight)
        picture.fill(background | 0xFF000000);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < w; ++x)
            row[x] = canvas.PixelAt(x, y);
    }
    return picture;
}

void SaveImageFile(const std::string& fileName, const QImage& image, TImageType type) {
    std::vector<std::uint8_t> bytes;
    try {
        switch (type) {
        case TImageType::Bmp:
            bytes = EncodeBmp(image);
            break;
        case TImageType::Gif:
            bytes = EncodeGif(image);
            break;
        case TImageType::Png:
            bytes = EncodePng(image);
            break;
        case TImageType::Svg:
        case TImageType::Pdf:
            // SVG and PDF pages are not encoded from a bitmap, so asking for them here fails with
            // the file's name.
            throw std::invalid_argument("a vector page is drawn from the scene, not a picture");
        }
    } catch (const std::exception& e) {
        // Any encoder failure, bad_alloc included, becomes a TFileError that carries the file name
        // and the encoder's message.
        throw TFileError(fileName, e.what());
    }
    // Outside the try block, so errors from writing the file pass through unchanged.
    WriteFileSafely(fileName, bytes.data(), bytes.size());
}

void SaveEncodedFile(const std::string& fileName, const void* data, std::size_t size) {
    // Bytes that are already encoded go straight to WriteFileSafely.
    WriteFileSafely(fileName, data, size);
}

} // namespace ornel
