// ornel-cli render end to end: the built tool run on files in a scratch directory.

#include "settings/PlotSettings.h"

#include <QFile>
#include <QImage>
#include <QXmlStreamReader>
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

class RenderCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("ornel-render-" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        // Noisy quadratic data, one series, and a second series with a gap.
        std::ofstream(dir / "data.csv") << "x,y1,y2\n-4,8.3,1\n-3,4.4,\n-2,2.1,2\n-1,0.8,3\n"
                                           "0,0.1,2\n1,1.2,1\n2,3.9,0\n3,9.2,-1\n";
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs the tool; returns its exit status and keeps stderr.
    int Run(const std::string& args) {
        // A run that waits for good is cut off after a minute.
        const std::string command = "cd '" + dir.string() +
                                    "' && timeout 60 '" ORNEL_CLI_PATH "' render " + args +
                                    " 2> err.txt > out.txt";
        // The shell changes into the scratch directory, so relative names and err.txt/out.txt are
        // written there, and those two files count among its entries. args is pasted unquoted, so
        // the shell splits it and expands the $(printf …) used in the SVG test. timeout ends a run
        // that hangs after 60 seconds.
        const int status = std::system(command.c_str());
        std::ifstream in(dir / "err.txt");
        std::stringstream text;
        text << in.rdbuf();
        err = text.str();
        // -1 means the shell did not exit normally.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    fs::path dir;
    std::string err;
};

TEST_F(RenderCommandTest, DrawsAFittedTableToPngAndBmp) {
    ornel::TPlotSettings settings = ornel::DefaultPlotSettings();
    settings.WriteX = true;
    settings.ColorBG = 0x00FFFFFF;
    // The presets give a white background and labels on the x axis, and are handed to the tool
    // with --presets.
    ornel::SavePresets(settings, (dir / "white.pr").string());

    ASSERT_EQ(Run("data.csv --out plot.png --size 600x450 --presets white.pr "
                  "--fit 1 1 x \"x pwr 2\""),
              0)
        << err;
    EXPECT_EQ(err, "");
    QImage png(QString::fromStdString((dir / "plot.png").string()));
    ASSERT_EQ(png.size(), QSize(600, 450));
    // Every byte is 0xFF, so the pixel is white and fully opaque.
    EXPECT_EQ(png.pixel(10, 10), 0xFFFFFFFFu);            // white from the presets
    // Column 300 is half of 600. The window is symmetric about 0, so the y axis lies there.
    EXPECT_EQ(png.pixel(300, 100) & 0xFFFFFF, 0x808080u); // the y axis at the centre
    // 225 is the centre row, and 450/22 is pixels per unit for a span of 22. For y = 0.1 this
    // gives 225 − 2.045 + 0.5 = 223.45, so row 223.
    const int px = 300, py = static_cast<int>(225 - 0.1 * 450 / 22.0 + 0.5); // point (0, 0.1)
    EXPECT_EQ(png.pixel(px, py) & 0xFFFFFF, 0xFF0000u);                      // series 1 in red

    // With no --size the tool draws 1200x900. The upper-case suffix still selects BMP, and with no
    // presets the default background is used.
    ASSERT_EQ(Run("data.csv --out plot.BMP"), 0) << err;
    QImage bmp(QString::fromStdString((dir / "plot.BMP").string()), "BMP");
    ASSERT_EQ(bmp.size(), QSize(1200, 900));
    EXPECT_EQ(bmp.pixel(10, 10) & 0xFFFFFF, 0xF0F0F0u); // default button-face background
}

// The one image of a GIF file through giflib's reader; null when it is not one.
QImage ReadGif(const fs::path& file) {
    int error = 0;
    // Accepts a single-image GIF with a global palette and sizes the picture by its logical
    // screen.
    GifFileType* gif = DGifOpenFileName(file.c_str(), &error);
    if (!gif)
        return QImage();
    QImage picture;
    if (DGifSlurp(gif) == GIF_OK && gif->ImageCount == 1 && gif->SColorMap) {
        picture = QImage(gif->SWidth, gif->SHeight, QImage::Format_RGB32);
        const GifByteType* index = gif->SavedImages[0].RasterBits;
        for (int y = 0; y < gif->SHeight; ++y)
            for (int x = 0; x < gif->SWidth; ++x, ++index) {
                const GifColorType c = gif->SColorMap->Colors[*index];
                picture.setPixel(x, y, qRgb(c.Red, c.Green, c.Blue));
            }
    }
    DGifCloseFile(gif, &error);
    return picture;
}

TEST_F(RenderCommandTest, GifHoldsThePixelsOfThePng) {
    const std::string fit = " --size 500x300 --fit 1 1 x \"x pwr 2\"";
    ASSERT_EQ(Run("data.csv --out plot.png" + fit), 0) << err;
    ASSERT_EQ(Run("data.csv --out plot.Gif" + fit), 0) << err;
    const QImage png(QString::fromStdString((dir / "plot.png").string()));
    const QImage gif = ReadGif(dir / "plot.Gif");
    ASSERT_EQ(gif.size(), QSize(500, 300));
    // The GIF must hold every pixel of the PNG of the same plot.
    EXPECT_TRUE(gif == png.convertToFormat(QImage::Format_RGB32));

    // A name taken by a folder cannot be written: the folder stays, and no temporary.
    fs::create_directory(dir / "taken.gif");
    // The tool must exit with status 1 and explain why.
    EXPECT_EQ(Run("data.csv --out taken.gif"), 1);
    EXPECT_NE(err.find("cannot write the image"), std::string::npos) << err;
    EXPECT_TRUE(fs::is_directory(dir / "taken.gif"));
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir))
        ++entries;
    EXPECT_EQ(entries, 6u); // data.csv, plot.png, plot.Gif, taken.gif, err.txt, out.txt
}

TEST_F(RenderCommandTest, BadArgumentsGiveOneLineAndNoFile) {
    // A presets file with too little content.
    std::ofstream(dir / "short.pr") << "too short";
    const char* const cases[] = {
        "data.csv --out bad.png --colour red",
        "data.csv --out bad.png --size 0x10",
        "data.csv --out bad.png --size 9000x900",
        "data.csv --out bad.png --size wide",
        "data.csv --out bad.png --presets missing.pr",
        "data.csv --out bad.png --presets short.pr",
        "data.csv --out bad.jpg",
        "data.csv",
        "--out bad.png",
        "missing.csv --out bad.png",
        "data.csv --out bad.png --fit 3 x",
        "data.csv --out bad.png --fit 1",
        "data.csv --out bad.png --fit one x",
        "data.csv --out bad.png --fit 1 1 2 3 4 5 6 7 8 9 10 11",
        "data.csv --out no-such-dir/bad.png",
        "data.csv --out no-such-dir/bad.gif",
    };
    for (const char* args : cases) {
        EXPECT_NE(Run(args), 0) << args;
        // Exactly one newline means exactly one line of message.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << args << ": " << err;
        // rfind with position 0 tests for the prefix.
        EXPECT_EQ(err.rfind("ornel-cli: ", 0), 0u) << err;
        EXPECT_FALSE(fs::exists(dir / "bad.png")) << args;
        EXPECT_FALSE(fs::exists(dir / "bad.jpg")) << args;
    }
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir))
        ++entries;
    EXPECT_EQ(entries, 4u); // data.csv, short.pr, err.txt, out.txt: no temporary left
}

// Titles and series names with characters XML forbids still give a well-formed SVG, their
// other characters kept.
TEST_F(RenderCommandTest, ControlCharactersInTextsGiveAWellFormedSvg) {
    // The series name holds the control byte 0x02 as well as the XML-special characters <, & and
    // >.
    std::ofstream(dir / "named.csv") << "x,p\x02q <&>\n1,1\n2,3\n";
    // printf's octal escapes put control bytes into the titles. As the checks below show, \001,
    // \037 and the three-byte sequence each become U+FFFD, while \177 is kept.
    ASSERT_EQ(Run("named.csv --out plot.svg --legend --title-x \"$(printf 'a\\001b')\" "
                  "--title-y \"$(printf 'c\\037\\177\\357\\277\\276d')\""),
              0)
        << err;
    QFile file(QString::fromStdString((dir / "plot.svg").string()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QStringList texts;
    // Gathers the text of each text element. A malformed file ends the loop early, and hasError
    // reports it.
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"text")
            texts << xml.readElementText();
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString() << " at line "
                                 << xml.lineNumber();
    // U+FFFD, the Unicode replacement character.
    const QString kept = QStringLiteral("\uFFFD");
    EXPECT_TRUE(texts.contains("a" + kept + "b")) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains("c" + kept + "\u007F" + kept + "d"))
        << texts.join('|').toStdString();
    // The series name is looked for inside the joined texts rather than as a whole element.
    EXPECT_TRUE(texts.join('|').contains("p" + kept + "q <&>")) << texts.join('|').toStdString();
}

// A FIFO nobody reads, as the output or as the presets file, is said, never waited on.
TEST_F(RenderCommandTest, AFifoWithoutAReaderIsRefused) {
    for (const char* fifo : {"out.png", "out.svg", "fifo.pr"})
        ASSERT_EQ(::mkfifo((dir / fifo).c_str(), 0600), 0);
    const struct {
        const char* args;
        const char* said;
    } cases[] = {
        {"data.csv --out out.png", "No program reads from this FIFO"},
        {"data.csv --out out.svg", "No program reads from this FIFO"},
        {"data.csv --out plot.png --presets fifo.pr", "not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        // Each run must end with status 1 and its own message, not be cut off by the timeout.
        EXPECT_EQ(Run(c.args), 1);
        EXPECT_NE(err.find(c.said), std::string::npos) << err;
    }
}

TEST_F(RenderCommandTest, FailedFitStillDrawsThePlot) {
    // The failed fit is reported on stderr, but the exit status stays 0 and the image is still
    // written.
    EXPECT_EQ(Run("data.csv --out plot.png --fit 1 x x"), 0);
    EXPECT_NE(err.find("fit of series 1 failed"), std::string::npos) << err;
    EXPECT_TRUE(fs::exists(dir / "plot.png"));
}

} // namespace
