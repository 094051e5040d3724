// The plot's picture files read back by independent decoders: Qt for BMP and PNG, giflib's
// own reader for GIF, and the BMP header taken apart by hand.

#include "plot/ImageFile.h"
#include "approx/Approximation.h"
#include "plot/PlotRender.h"
#include "plot/SystemColors.h"
#include "settings/PlotSettings.h"
#include "table/FileError.h"

#include <QGuiApplication>
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <vector>

using namespace ornel;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Creates a QGuiApplication only when no application object exists yet, and only on the first
// call, because the static pointer is initialised once. argc and argv are static because Qt keeps
// references to them for as long as the application lives.
void EnsureGui() {
    static int argc = 1;
    static char name[] = "plot_image_tests";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app =
        QCoreApplication::instance() ? nullptr : new QGuiApplication(argc, argv);
    (void)app;
}

// A plot with labels on both axes and a parabola, drawn over the panel's size.
std::unique_ptr<TGraphField2D> RenderedField(int panelWidth, int panelHeight) {
    // The GUI application has to exist before fonts are applied and the plot is painted.
    EnsureGui();
    TPlotSettings settings = DefaultPlotSettings();
    settings.WriteX = true;
    settings.WriteY = true;
    TLabelFont fontX, fontY;
    ApplyLabelFonts(settings, fontX, fontY);
    std::vector<TSeriesDisplay> display;
    // A single approximation: basis "x pwr 2" with coefficient 0.5, marked as not failed so that
    // RedrawPlot draws it.
    std::vector<TFunctionRecord> approximations(1);
    TFunctionRecord& curve = approximations.front();
    SetBasis(curve, {"x pwr 2"});
    curve.Coef[0] = 0.5;
    curve.Failed = false;
    curve.Color = 0x0000C000;
    // The scene points at these locals, so it is only valid until this function returns.
    // RedrawPlot is called while they still exist, and only the field is returned. The nullptr in
    // the last place gives the plot no data table, so no markers are drawn.
    TPlotScene scene{&settings, &fontX, &fontY, &display, &approximations, nullptr};
    auto field = std::make_unique<TGraphField2D>();
    RedrawPlot(*field, scene, panelWidth, panelHeight);
    return field;
}

// A decoding failure gives a null QImage. FirstDifference then reports it as "size 0x0" unless the
// wanted picture is null too.
QImage Decode(const Bytes& bytes, const char* format) {
    return QImage::fromData(bytes.data(), static_cast<int>(bytes.size()), format);
}

// giflib's reader over a byte vector.
struct TGifSource {
    // The vector is not owned and must outlive the decoder that reads from it; at is the next byte
    // to hand over.
    const Bytes* bytes;
    std::size_t at = 0;
};

// giflib's input callback copies at most length bytes from the current position and then advances.
// Near the end it hands over fewer bytes than asked: with 10 bytes left and length 256 it copies
// 10, and any later call copies 0.
int ReadGif(GifFileType* gif, GifByteType* buffer, int length) {
    auto* source = static_cast<TGifSource*>(gif->UserData);
    const std::size_t n =
        std::min(static_cast<std::size_t>(length), source->bytes->size() - source->at);
    std::memcpy(buffer, source->bytes->data() + source->at, n);
    source->at += n;
    return static_cast<int>(n);
}

// The one image of a GIF as opaque pixels, and the size of its palette; a null picture when
// giflib does not accept the file as a single-image GIF with a global palette.
QImage DecodeGif(const Bytes& bytes, int* paletteSize = nullptr) {
    // giflib keeps the address of source as UserData, so source must stay on the stack until
    // DGifCloseFile.
    TGifSource source{&bytes};
    int error = 0;
    GifFileType* gif = DGifOpen(&source, ReadGif, &error);
    if (!gif)
        return QImage();
    QImage picture;
    // The picture stays null unless all of these hold: the slurp succeeded, there is exactly one
    // image, there is a global palette, and the image's frame is the full logical screen. A null
    // picture makes the callers' size checks fail.
    if (DGifSlurp(gif) == GIF_OK && gif->ImageCount == 1 && gif->SColorMap &&
        gif->SavedImages[0].ImageDesc.Width == gif->SWidth &&
        gif->SavedImages[0].ImageDesc.Height == gif->SHeight) {
        const ColorMapObject* map = gif->SColorMap;
        // The palette size is written only for an accepted file; otherwise the caller's value is
        // left as it was.
        if (paletteSize)
            *paletteSize = map->ColorCount;
        picture = QImage(gif->SWidth, gif->SHeight, QImage::Format_RGB32);
        // RasterBits holds one palette index per pixel; index walks it in step with x inside y.
        const GifByteType* index = gif->SavedImages[0].RasterBits;
        for (int y = 0; y < gif->SHeight; ++y)
            for (int x = 0; x < gif->SWidth; ++x, ++index) {
                // An index past the end of the palette falls back to entry 0, so the colour table
                // is never read beyond its end.
                const GifColorType c = map->Colors[*index < map->ColorCount ? *index : 0];
                picture.setPixel(x, y, qRgb(c.Red, c.Green, c.Blue));
            }
    }
    // Runs on both the accepted and the rejected path; it releases everything DGifOpen and
    // DGifSlurp allocated.
    DGifCloseFile(gif, &error);
    return picture;
}

// Only the three raster types have a decoder here; SVG and PDF fall through to a null picture.
QImage DecodeAs(TImageType type, const Bytes& bytes) {
    switch (type) {
    case TImageType::Bmp:
        return Decode(bytes, "BMP");
    case TImageType::Gif:
        return DecodeGif(bytes);
    case TImageType::Png:
        return Decode(bytes, "PNG");
    case TImageType::Svg:
    case TImageType::Pdf:
        break;
    }
    return QImage();
}

// Mirrors DecodeAs: SVG and PDF give an empty byte vector, so kTypes leaves them out.
Bytes Encode(TImageType type, const QImage& image) {
    switch (type) {
    case TImageType::Bmp:
        return EncodeBmp(image);
    case TImageType::Gif:
        return EncodeGif(image);
    case TImageType::Png:
        return EncodePng(image);
    case TImageType::Svg:
    case TImageType::Pdf:
        break;
    }
    return {};
}

// The first pixel where two pictures differ, as text; empty when they are equal.
std::string FirstDifference(const QImage& got, const QImage& want) {
    // Sizes are compared first, and the message gives the size that came back. Pixels are compared
    // without their alpha byte, so 0xFF123456 and 0x00123456 count as equal.
    if (got.size() != want.size())
        return "size " + std::to_string(got.width()) + "x" + std::to_string(got.height());
    for (int y = 0; y < want.height(); ++y)
        for (int x = 0; x < want.width(); ++x)
            if ((got.pixel(x, y) & 0xFFFFFF) != (want.pixel(x, y) & 0xFFFFFF))
                return "pixel " + std::to_string(x) + "," + std::to_string(y);
    return "";
}

// w x h pixels of `colors` distinct colours, each at least once, scattered.
QImage Colours(int w, int h, int colors) {
    // The colour number c = k·7919 mod colors scatters the colours over the pixels. With 3
    // colours, pixels 0, 1 and 2 get 0, 2 and 1. For these sizes k·7919 stays below the int limit:
    // 42499·7919 is about 3.4·10⁸.
    QImage image(w, h, QImage::Format_RGB32);
    for (int k = 0; k < w * h; ++k) {
        const int c = (k * 7919) % colors;
        // Red takes c's low byte and green takes (c >> 8)·37. Because 37 is odd, the pair (red,
        // green) is different for each c below 65536, so distinct numbers give distinct colours.
        image.setPixel(k % w, k / w, qRgb(c & 0xFF, (c >> 8) * 37 & 0xFF, (c * 13) & 0xFF));
    }
    return image;
}

// Reads size bytes at offset at as a little-endian unsigned number, starting with the highest
// byte. For example, the bytes 36 00 00 00 give 54.
std::uint32_t Le(const Bytes& b, std::size_t at, int size) {
    std::uint32_t v = 0;
    for (int k = size - 1; k >= 0; --k)
        v = v << 8 | b[at + static_cast<std::size_t>(k)];
    return v;
}

// These are the types that both Encode and DecodeAs handle.
const TImageType kTypes[] = {TImageType::Bmp, TImageType::Gif, TImageType::Png};

TEST(ImageFile, RenderedPanelComesBackPixelForPixel) {
    // A row of 701 pixels takes 2103 bytes, which is padded to 2104.
    const int w = 701, h = 433; // an odd width makes BMP rows need padding
    const auto field = RenderedField(w, h);
    // The panel is the same size as the field, so the background colour passed in should not show
    // anywhere.
    const QImage panel = PanelPicture(*field, w, h, 0xFF123456);
    ASSERT_EQ(panel.size(), QSize(w, h));
    // The canvas image is cut to the panel's size so that the two pictures can be compared.
    EXPECT_EQ(FirstDifference(panel, field->Canvas().Image().copy(0, 0, w, h)), "");
    // Counting distinct colours guards against a blank picture, which would make the round trips
    // below pass trivially.
    std::set<QRgb> colours;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            colours.insert(panel.pixel(x, y));
    ASSERT_GE(colours.size(), 4u) << "the plot drew next to nothing";

    for (const TImageType type : kTypes) {
        SCOPED_TRACE(ImageTypeSuffix(type).toStdString());
        // GIF is held to an exact match as well, so the rendered panel's colours must fit into the
        // GIF palette of at most 256 entries.
        EXPECT_EQ(FirstDifference(DecodeAs(type, Encode(type, panel)), panel), "");
    }
}

TEST(ImageFile, BmpIsA24BitBottomUpBitmap) {
    // rowBytes is three bytes per pixel rounded up to a multiple of four: widths 1, 2, 3, 4 and 5
    // give 3→4, 6→8, 9→12, 12 and 15→16.
    struct Case {
        int w, h;
        std::uint32_t rowBytes;
    };
    for (const Case c :
         {Case{1, 1, 4}, Case{2, 3, 8}, Case{3, 2, 12}, Case{4, 1, 12}, Case{5, 2, 16}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        QImage image(c.w, c.h, QImage::Format_RGB32);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                image.setPixel(x, y, qRgb(10 * x + 1, 20 * y + 2, 3));
        const Bytes b = EncodeBmp(image);
        // 54 bytes is the 14-byte file header plus the 40-byte info header.
        ASSERT_EQ(b.size(), 54 + c.rowBytes * static_cast<std::uint32_t>(c.h));
        EXPECT_EQ(b[0], 'B');
        EXPECT_EQ(b[1], 'M');
        // Offset 2 holds the total file size.
        EXPECT_EQ(Le(b, 2, 4), b.size());
        EXPECT_EQ(Le(b, 10, 4), 54u); // pixels right after the two headers
        EXPECT_EQ(Le(b, 14, 4), 40u); // BITMAPINFOHEADER
        EXPECT_EQ(Le(b, 18, 4), static_cast<std::uint32_t>(c.w));
        EXPECT_EQ(Le(b, 22, 4), static_cast<std::uint32_t>(c.h)); // positive: bottom-up
        // The number of planes, which is 1, followed by the bit count, which is 24.
        EXPECT_EQ(Le(b, 26, 2), 1u);
        EXPECT_EQ(Le(b, 28, 2), 24u);
        EXPECT_EQ(Le(b, 30, 4), 0u); // uncompressed
        EXPECT_EQ(Le(b, 46, 4), 0u); // no palette
        // The file's first row is the picture's last, blue first; the padding is zero.
        const std::size_t last = static_cast<std::size_t>(c.h - 1);
        // These are the first pixel's bytes in blue, green, red order. For the 2x3 case the green
        // value is 20·2 + 2 = 42.
        EXPECT_EQ(b[54], 3);
        EXPECT_EQ(b[55], 20 * last + 2);
        EXPECT_EQ(b[56], 1);
        // The padding runs from the end of the pixel data to rowBytes. For width 4 this range is
        // empty.
        for (std::size_t k = 54 + 3 * static_cast<std::size_t>(c.w); k < 54 + c.rowBytes; ++k)
            EXPECT_EQ(b[k], 0) << k;
        // An independent decoder must read the same picture back.
        EXPECT_EQ(FirstDifference(Decode(b, "BMP"), image), "");
    }
}

TEST(ImageFile, GifPaletteIsExactUpTo256ColoursAndCloseBeyond) {
    struct Case {
        const char* what;
        QImage image;
        // Limits are in channel steps: the largest red, green or blue difference of a pixel.
        int meanLimit; // -1: exact
        int worstLimit;
    };
    // Each pixel here gets its own colour, which is far more than 256, so the encoder has to
    // reduce the palette.
    QImage gradient(250, 170, QImage::Format_RGB32); // smooth, as shading or a photo would be
    for (int y = 0; y < gradient.height(); ++y)
        for (int x = 0; x < gradient.width(); ++x)
            gradient.setPixel(x, y, qRgb(x, y, (x + y) / 2));
    const Case cases[] = {
        {"1 colour", Colours(250, 170, 1), -1, 0},
        {"2 colours", Colours(250, 170, 2), -1, 0},
        {"3 colours", Colours(250, 170, 3), -1, 0},
        {"256 colours", Colours(250, 170, 256), -1, 0},
        {"257 colours", Colours(250, 170, 257), 2, 8}, // within a 5-bit cell of the original
        {"gradient", gradient, 6, 24},
        {"40000 scattered colours", Colours(250, 170, 40000), 20, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int paletteSize = 0;
        const QImage back = DecodeGif(EncodeGif(c.image), &paletteSize);
        // DecodeGif returns a null picture for anything that is not a single-image GIF with a
        // global palette, and this catches that case.
        ASSERT_EQ(back.size(), c.image.size()) << "not a valid single-image GIF";
        // A GIF palette holds at most 256 entries.
        EXPECT_LE(paletteSize, 256);
        if (c.meanLimit < 0) {
            EXPECT_EQ(FirstDifference(back, c.image), "");
            continue;
        }
        long total = 0;
        int worst = 0;
        for (int y = 0; y < back.height(); ++y)
            for (int x = 0; x < back.width(); ++x) {
                const QRgb a = c.image.pixel(x, y), b = back.pixel(x, y);
                // d is the pixel's largest single-channel difference; total feeds the mean and
                // worst tracks the maximum.
                const int d =
                    std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b))});
                total += d;
                worst = std::max(worst, d);
            }
        // The division is integer division, so the mean is truncated: a true mean of 2.9 passes a
        // limit of 2.
        const long mean = total / (back.width() * back.height());
        EXPECT_LE(mean, c.meanLimit);
        EXPECT_LE(worst, c.worstLimit);
    }
}

TEST(ImageFile, OtherPixelFormatsAreTakenAsOpaqueColours) {
    // All pixels are fully opaque, and the one blue pixel tells the positions apart.
    QImage argb(3, 2, QImage::Format_ARGB32);
    argb.fill(qRgba(200, 100, 50, 255));
    argb.setPixel(1, 1, qRgba(0, 0, 255, 255));
    for (const QImage& source :
         {argb, argb.convertToFormat(QImage::Format_Indexed8),
          argb.convertToFormat(QImage::Format_RGB888), argb.convertToFormat(QImage::Format_RGB16)})
        for (const TImageType type : kTypes) {
            SCOPED_TRACE(ImageTypeSuffix(type).toStdString() + " from format " +
                         std::to_string(source.format()));
            // The expected picture is the source converted to RGB32, so RGB16's own loss of
            // precision is part of what is wanted and is not counted against the encoder.
            EXPECT_EQ(FirstDifference(DecodeAs(type, Encode(type, source)),
                                      source.convertToFormat(QImage::Format_RGB32)),
                      "");
        }
}

TEST(ImageFile, NullPictureIsRefused) {
    // Each encoder must reject a null picture with std::invalid_argument.
    for (const TImageType type : kTypes)
        EXPECT_THROW(Encode(type, QImage()), std::invalid_argument);
}

TEST(ImageFile, PanelBeyondTheSurfaceIsBackground) {
    // The panel asked for below is 30 pixels wider and 20 pixels taller than the drawing surface.
    const auto field = RenderedField(kFieldWidth, kFieldHeight);
    const QRgb background = 0xFF2040A0;
    const QImage panel = PanelPicture(*field, kFieldWidth + 30, kFieldHeight + 20, background);
    ASSERT_EQ(panel.size(), QSize(kFieldWidth + 30, kFieldHeight + 20));
    // Over the surface, the panel is the canvas unchanged.
    EXPECT_EQ(FirstDifference(panel.copy(0, 0, kFieldWidth, kFieldHeight), field->Canvas().Image()),
              "");
    // These points are just right of the surface, at the panel's far corner, just below the
    // surface, and below the surface's last column.
    for (const QPoint p : {QPoint(kFieldWidth, 0), QPoint(kFieldWidth + 29, kFieldHeight + 19),
                           QPoint(0, kFieldHeight), QPoint(kFieldWidth - 1, kFieldHeight + 5)})
        EXPECT_EQ(panel.pixel(p), background) << p.x() << "," << p.y();
    // Wider only: the rows below the surface do not exist, the columns right of it do.
    const QImage wide = PanelPicture(*field, kFieldWidth + 1, 10, 0xFF000000 | 0x00FF00);
    EXPECT_EQ(wide.pixel(kFieldWidth, 9), 0xFF00FF00u);
    EXPECT_EQ(wide.pixel(kFieldWidth - 1, 9), field->Canvas().PixelAt(kFieldWidth - 1, 9));

    // A zero width or a negative height gives a null picture.
    EXPECT_TRUE(PanelPicture(*field, 0, 10, background).isNull());
    EXPECT_TRUE(PanelPicture(*field, 10, -1, background).isNull());
}

TEST(ImageFile, FilterNamesTheType) {
    EXPECT_EQ(ImageFilter(),
              "Изображение BMP (*.bmp);;Изображение GIF (*.gif);;Изображение PNG (*.png);;"
              "Рисунок SVG (*.svg);;Документ PDF (*.pdf)");
    for (const TImageType type :
         {TImageType::Bmp, TImageType::Gif, TImageType::Png, TImageType::Svg, TImageType::Pdf}) {
        // Each type's filter maps back to that type, and its suffix is matched without regard to
        // case. The dot in the directory name "a.b" does not count.
        EXPECT_EQ(ImageTypeOfFilter(ImageTypeFilter(type)), type);
        EXPECT_EQ(ImageTypeOfName("a.b/plot." + ImageTypeSuffix(type).toUpper()), type);
    }
    // An empty or unknown filter falls back to BMP.
    EXPECT_EQ(ImageTypeOfFilter(""), TImageType::Bmp);
    EXPECT_EQ(ImageTypeOfFilter("Все файлы (*)"), TImageType::Bmp);
    // Only the file name's last suffix counts: a bare name, an unknown suffix, a known suffix that
    // is not last, or a suffix on a directory all give no type.
    for (const QString name : {"plot", "plot.jpeg", "gif", "plot.gif.txt", "dir.png/plot"})
        EXPECT_FALSE(ImageTypeOfName(name)) << name.toStdString();
}

class ImageFileOnDisk : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test gets its own directory, named after the test. The directory is removed first
        // so that files left by an earlier run do not change Entries.
        dir = fs::temp_directory_path() /
              ("ornel-image-" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        // Owner permissions are added back so that remove_all can enter the directory and delete
        // its contents.
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir);
    }
    static Bytes ReadAll(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        // Reads the whole file as bytes. A file that cannot be opened gives an empty vector.
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Counts the entries in the directory, which shows whether a temporary file was left behind.
    std::size_t Entries() const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
    }
    fs::path dir;
};

TEST_F(ImageFileOnDisk, SavesTheEncodingOfTheChosenType) {
    const QImage image = Colours(9, 5, 6);
    for (const TImageType type : kTypes) {
        SCOPED_TRACE(ImageTypeSuffix(type).toStdString());
        // Each save replaces the same file. The bytes must equal the in-memory encoding, so the
        // format comes from the type argument and not from the name.
        const fs::path file = dir / "picture.img"; // the name says nothing of the type
        SaveImageFile(file.string(), image, type);
        EXPECT_EQ(ReadAll(file), Encode(type, image));
    }
    EXPECT_EQ(Entries(), 1u);
}

TEST_F(ImageFileOnDisk, FailedSaveKeepsTheOldFileAndNamesTheNewOne) {
    const QImage image = Colours(9, 5, 6);
    // The parent directory does not exist.
    const fs::path nowhere = dir / "no such folder" / "p.gif";
    try {
        SaveImageFile(nowhere.string(), image, TImageType::Gif);
        ADD_FAILURE() << "no error for a missing folder";
    } catch (const TFileError& e) {
        // The error carries the name that was asked for and the system's text for ENOENT.
        EXPECT_EQ(e.FileName, nowhere.string());
        EXPECT_EQ(e.Description, std::strerror(ENOENT));
    }
    const fs::path file = dir / "p.bmp";
    SaveImageFile(file.string(), image, TImageType::Bmp);
    const Bytes old = ReadAll(file);
    // Saving a null picture fails as TFileError. The file already on disk must keep its bytes, and
    // no second entry may appear.
    EXPECT_THROW(SaveImageFile(file.string(), QImage(), TImageType::Bmp), TFileError);
    EXPECT_EQ(ReadAll(file), old);
    EXPECT_EQ(Entries(), 1u);
}

} // namespace
