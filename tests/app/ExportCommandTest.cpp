// The image export as the plot menu runs it: the chooser and the type it remembers, the wait
// cursor, the file written, and the error box when the write fails.

#include "app/export/ExportCommand.h"
#include "plot/GraphField2D.h"
#include "plot/ImageFile.h"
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

const QString kFilter = "Изображение BMP (*.bmp);;Изображение GIF (*.gif);;Изображение PNG (*.png)";
const QString kGif = "Изображение GIF (*.gif)";
const QString kBmp = "Изображение BMP (*.bmp)";
const QString kPng = "Изображение PNG (*.png)";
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
        return ExportPlotImage(nullptr, prompts, chooser, *field, panel, kBackground);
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

TEST_F(ExportCommand, TypeDecidesTheFormatNotTheName) {
    ASSERT_TRUE(Export(Path("looks-like.gif"), kBmp));
    ASSERT_TRUE(Export(Path("looks-like.bmp"), kGif));
    const Bytes bmp = ReadAll(dir / "looks-like.gif");
    const Bytes gif = ReadAll(dir / "looks-like.bmp");
    ASSERT_GE(bmp.size(), 2u);
    ASSERT_GE(gif.size(), 6u);
    EXPECT_EQ(std::string(bmp.begin(), bmp.begin() + 2), "BM");
    EXPECT_EQ(std::string(gif.begin(), gif.begin() + 6), "GIF87a");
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
