// The image export as the plot menu runs it: the chooser and the type it remembers, the wait
// cursor, the file written, and the error box when the write fails.

#include "app/export/ExportCommand.h"
#include "plot/GraphField2D.h"
#include "plot/ImageFile.h"
#include "settings/PlotSettings.h"
#include "tests/support/ScriptedPrompts.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace ornel;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

const QString kFilter =
    "Изображение BMP (*.bmp);;Изображение GIF (*.gif);;Изображение PNG (*.png);;"
    "Рисунок SVG (*.svg);;Документ PDF (*.pdf)";
const QString kGif = "Изображение GIF (*.gif)";
const QString kBmp = "Изображение BMP (*.bmp)";
const QString kPng = "Изображение PNG (*.png)";
const QString kSvg = "Рисунок SVG (*.svg)";
const QString kPdf = "Документ PDF (*.pdf)";
constexpr QRgb kBackground = 0xFFF0F0F0;

// Scripted prompts whose save chooser also takes the file type the user picks, as the real
// one stores it in the chooser on accepting.
class TChoosingPrompts : public test::TScriptedPrompts {
public:
    std::deque<QString> types; // the type picked in each save chooser; none: left as offered
    std::optional<QString> SaveFileName(QWidget* parent, TFileChooser& chooser) override {
        auto name = TScriptedPrompts::SaveFileName(parent, chooser);
        if (!types.empty()) {
            if (name)
                chooser.SelectedFilter = types.front();
            types.pop_front();
        }
        return name;
    }
};

class ExportCommand : public ::testing::Test {
protected:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "app_export_command_test";
        static char* argv[] = {name, nullptr};
        static QGuiApplication* app =
            QCoreApplication::instance() ? nullptr : new QGuiApplication(argc, argv);
        (void)app;
        dir = fs::temp_directory_path() /
              ("ornel-export-" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        // A few flat colours, one of them across the panel's right edge.
        field = std::make_unique<TGraphField2D>();
        TCanvas& canvas = field->Canvas();
        canvas.Brush.Color = 0x00F0F0F0;
        canvas.FillRect(0, 0, kFieldWidth, kFieldHeight);
        canvas.Brush.Color = 0x000000FF;
        canvas.FillRect(10, 10, 200, 120);
        canvas.Brush.Color = 0x00FF8000;
        canvas.FillRect(150, 90, 400, 300);
    }
    void TearDown() override {
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir);
    }

    // One export; a missing name is a cancelled chooser, a missing type one left as offered.
    bool Export(const std::optional<QString>& name,
                const std::optional<QString>& type = std::nullopt) {
        prompts.saveNames.push_back(name);
        if (type)
            prompts.types.push_back(*type);
        return ExportPlotImage(nullptr, prompts, chooser, sizes,
                               {*field, panel, kBackground, Scene()});
    }
    TPlotScene Scene() {
        TPlotScene scene;
        scene.PlotSettings = &settings;
        return scene;
    }
    QImage Picture() const {
        return PanelPicture(*field, panel.width(), panel.height(), kBackground);
    }
    QString Path(const char* name) const { return QString::fromStdString((dir / name).string()); }
    static Bytes ReadAll(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::size_t Entries() const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
    }

    fs::path dir;
    std::unique_ptr<TGraphField2D> field;
    QSize panel{300, 200};
    TChoosingPrompts prompts;
    TFileChooser chooser = ImageExportChooser();
    TExportSizes sizes;
    TPlotSettings settings = DefaultPlotSettings();
};

TEST_F(ExportCommand, FirstChooserOffersBmpAndAsksBeforeReplacing) {
    ASSERT_TRUE(Export(Path("plot.bmp")));
    ASSERT_EQ(prompts.saveChoosers.size(), 1u);
    const TFileChooser& seen = prompts.saveChoosers.front();
    EXPECT_EQ(seen.Filter, kFilter);
    EXPECT_EQ(seen.SelectedFilter, kBmp);
    EXPECT_EQ(seen.DefaultSuffix, "bmp");
    EXPECT_TRUE(seen.ConfirmOverwrite);
    EXPECT_EQ(ReadAll(dir / "plot.bmp"), EncodeBmp(Picture()));
    EXPECT_EQ(prompts.waitCount, 1);
    EXPECT_EQ(prompts.waitDepth, 0);
    EXPECT_TRUE(prompts.errors.empty());
}

TEST_F(ExportCommand, NextExportOffersTheTypeChosenLast) {
    ASSERT_TRUE(Export(Path("one.gif"), kGif));
    ASSERT_TRUE(Export(Path("two.gif")));
    ASSERT_TRUE(Export(Path("three.png"), kPng));
    ASSERT_FALSE(Export(std::nullopt, kBmp)); // picked, then cancelled
    ASSERT_EQ(prompts.saveChoosers.size(), 4u);
    EXPECT_EQ(prompts.saveChoosers[1].SelectedFilter, kGif);
    EXPECT_EQ(prompts.saveChoosers[1].DefaultSuffix, "gif");
    EXPECT_EQ(prompts.saveChoosers[3].SelectedFilter, kPng);
    EXPECT_EQ(prompts.saveChoosers[3].DefaultSuffix, "png");
    EXPECT_EQ(chooser.DefaultSuffix, "png");
    EXPECT_EQ(ReadAll(dir / "two.gif"), EncodeGif(Picture()));
    EXPECT_EQ(ReadAll(dir / "three.png"), EncodePng(Picture()));
}

// The extension typed decides the format; a name without a known one gets the chosen type's.
TEST_F(ExportCommand, ExtensionDecidesTheFormatThenTheType) {
    const struct {
        const char* name;
        QString type;
        std::string magic;
    } cases[] = {{"looks-like.gif", kBmp, "GIF87a"}, {"looks-like.bmp", kGif, "BM"},
                 {"plot.png", kBmp, "\x89PNG"},      {"plot.svg", kBmp, "<?xml"},
                 {"plot.PDF", kPng, "%PDF"},         {"plain", kGif, "GIF87a"},
                 {"plot.txt", kSvg, "<?xml"},        {"page", kPdf, "%PDF"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Export(Path(c.name), c.type));
        const Bytes bytes = ReadAll(dir / c.name);
        ASSERT_GE(bytes.size(), c.magic.size());
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + long(c.magic.size())), c.magic);
        EXPECT_EQ(chooser.DefaultSuffix, ImageTypeSuffix(ImageTypeOfFilter(c.type)));
    }
}

// The size form offers the panel's size until another one is asked for, pixels and
// millimetres each remembered on their own; a cancelled form writes nothing.
TEST_F(ExportCommand, SizeIsAskedAndRemembered) {
    prompts.sizes.push_back(QSizeF(640, 480));
    ASSERT_TRUE(Export(Path("big.png"), kPng));
    EXPECT_EQ(QImage(Path("big.png"), "PNG").size(), QSize(640, 480));
    prompts.sizes.push_back(QSizeF(120, 90));
    ASSERT_TRUE(Export(Path("page.pdf")));
    prompts.sizes.push_back(QSizeF(300, 200)); // the panel's size again: the field as it is
    ASSERT_TRUE(Export(Path("again.png")));
    ASSERT_TRUE(Export(Path("later.png")));
    ASSERT_TRUE(Export(Path("page.svg")));
    prompts.sizes.push_back(std::nullopt);
    EXPECT_FALSE(Export(Path("cancelled.png")));

    const auto& q = prompts.sizeQuestions;
    ASSERT_EQ(q.size(), 6u);
    // Only an SVG is offered one marker a pixel.
    for (std::size_t k = 0; k < q.size(); ++k)
        EXPECT_EQ(q[k].Thin != nullptr, k == 4) << k;
    EXPECT_EQ(q[0].Initial, QSizeF(300, 200));
    EXPECT_FALSE(q[0].Millimetres);
    EXPECT_TRUE(q[1].Millimetres);
    EXPECT_EQ(q[1].Initial, QSizeF(79.4, 52.9)); // 300 x 200 pixels of 1/96 inch
    EXPECT_EQ(q[2].Initial, QSizeF(640, 480));
    EXPECT_EQ(q[3].Initial, QSizeF(300, 200));
    EXPECT_EQ(q[4].Initial, QSizeF(120, 90));
    EXPECT_EQ(ReadAll(dir / "again.png"), EncodePng(Picture()));
    EXPECT_FALSE(fs::exists(dir / "cancelled.png"));
    const Bytes svg = ReadAll(dir / "page.svg");
    EXPECT_NE(std::string(svg.begin(), svg.end()).find("width=\"120mm\" height=\"90mm\""),
              std::string::npos);
}

TEST_F(ExportCommand, PictureHasThePanelsSizeAfterAResize) {
    panel = QSize(1250, 40); // wider than the surface
    ASSERT_TRUE(Export(Path("wide.png"), kPng));
    const QImage png(Path("wide.png"), "PNG");
    ASSERT_EQ(png.size(), panel);
    EXPECT_EQ(png.pixel(20, 20), 0xFFFF0000u);
    EXPECT_EQ(png.pixel(1249, 0), kBackground);
}

TEST_F(ExportCommand, CancelledChooserWritesNothing) {
    EXPECT_FALSE(Export(std::nullopt, kGif));
    EXPECT_EQ(Entries(), 0u);
    EXPECT_EQ(prompts.waitCount, 0);
    EXPECT_TRUE(prompts.errors.empty());
    // The type picked in a cancelled chooser is not remembered.
    EXPECT_EQ(chooser.SelectedFilter, kBmp);
    EXPECT_EQ(chooser.DefaultSuffix, "bmp");
}

TEST_F(ExportCommand, FailedWriteKeepsTheOldFileAndShowsWhy) {
    struct Case {
        const char* what;
        bool readOnlyFile; // else a folder that does not exist
    };
    for (const Case c : {Case{"missing folder", false}, Case{"read-only file", true}}) {
        SCOPED_TRACE(c.what);
        const fs::path file = c.readOnlyFile ? dir / "old.bmp" : dir / "no such folder" / "p.bmp";
        Bytes old;
        if (c.readOnlyFile) {
            std::ofstream(file, std::ios::binary) << "old picture";
            old = ReadAll(file);
            ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
            if (::access(file.c_str(), W_OK) == 0) { // the last case, so the rest has run
                GTEST_SKIP() << "permissions do not bind this user";
            }
        }
        prompts.errors.clear();
        prompts.waitCount = 0;
        const std::size_t before = Entries();
        EXPECT_FALSE(Export(QString::fromStdString(file.string()), kGif));
        ASSERT_EQ(prompts.errors.size(), 1u);
        const QString text = prompts.errors.front();
        EXPECT_TRUE(text.startsWith("Ошибка при работе с файлом «" +
                                    QString::fromStdString(file.string()) + "»"))
            << text.toStdString();
        EXPECT_TRUE(
            text.contains(QString::fromLocal8Bit(std::strerror(c.readOnlyFile ? EACCES : ENOENT))))
            << text.toStdString();
        EXPECT_EQ(prompts.waitCount, 1);
        EXPECT_EQ(prompts.waitDepth, 0);
        EXPECT_EQ(Entries(), before); // no temporary left beside it
        if (c.readOnlyFile) {
            EXPECT_EQ(ReadAll(file), old);
        }
    }
}

} // namespace
