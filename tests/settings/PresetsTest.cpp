// The presets file: field offsets, exact size, short and long files, failures.

#include "settings/PlotSettings.h"
#include "table/FileError.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace ornel;

namespace {

std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that fails to open yields an empty vector.
    return {std::istreambuf_iterator<char>(in), {}};
}

void WriteBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Reads eight little-endian bytes into an integer, whatever the host order, then copies the bits
// into a double.
double F64At(const std::vector<std::uint8_t>& b, std::size_t off) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = v << 8 | b[off + static_cast<std::size_t>(i)];
    double d;
    std::memcpy(&d, &v, 8);
    return d;
}

std::uint32_t U32At(const std::vector<std::uint8_t>& b, std::size_t off) {
    // The top byte is widened to 32 bits first; shifting a byte of 0x80 or more as an int by 24
    // would overflow.
    return b[off] | b[off + 1] << 8 | b[off + 2] << 16 |
           static_cast<std::uint32_t>(b[off + 3]) << 24;
}

class PresetsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The random seed and test name keep concurrent runs and tests apart. remove_all clears
        // anything a crashed run left behind.
        dir =
            fs::temp_directory_path() /
            ("ornel-presets-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        file = (dir / "Presets.pr").string();
        PlotSettings = TPlotSettings{};
    }
    void TearDown() override { fs::remove_all(dir); }
    TPlotSettings PlotSettings;
    fs::path dir;
    std::string file;
};

TEST_F(PresetsTest, DefaultsAreWrittenAtTheirOffsetsAndReadBack) {
    PlotSettings = DefaultPlotSettings();
    SavePresets(PlotSettings, file);
    const auto b = ReadBytes(file);
    // Layout checked here: eight doubles (window and steps) at 0..63, then colours and switch
    // bytes up to 93, then the font fields from 94 to the end. Offset 88 holds ColorBG, read back
    // as clBtnFace.
    ASSERT_EQ(b.size(), 176u);
    const double doubles[] = {-11, 11, -11, 11, 1, 5, 1, 5};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(F64At(b, 8 * static_cast<std::size_t>(i)), doubles[i]) << "double " << i;
    EXPECT_EQ(U32At(b, 64), 0x00C0C0C0u);
    EXPECT_EQ(U32At(b, 68), 0x00808080u);
    EXPECT_EQ(U32At(b, 72), 0x00C0C0C0u);
    EXPECT_EQ(U32At(b, 76), 0x00808080u);
    EXPECT_EQ(b[80], 0);
    EXPECT_EQ(b[81], 0);
    EXPECT_EQ(U32At(b, 84), 0x00808080u);
    EXPECT_EQ(U32At(b, 88), 0x8000000Fu);
    EXPECT_EQ(b[92], 1);
    EXPECT_EQ(b[93], 0);
    for (std::size_t i = 94; i < 176; ++i)
        EXPECT_EQ(b[i], 0) << "byte " << i; // fonts untouched, padding zero
    EXPECT_EQ(b[82], 0);
    EXPECT_EQ(b[83], 0);

    PlotSettings = TPlotSettings{};
    ASSERT_TRUE(ReadPresets(PlotSettings, file));
    // Repacking what was read must reproduce the file byte for byte.
    std::uint8_t again[kPresetsSize];
    PackPlotSettings(PlotSettings, again);
    EXPECT_EQ(std::vector<std::uint8_t>(again, again + kPresetsSize), b);
    EXPECT_EQ(PlotSettings.ColorBG, clBtnFace);
    EXPECT_TRUE(PlotSettings.AutoRebuild);
}

TEST_F(PresetsTest, EveryFieldRoundTripsAndSwitchesAreWrittenAsOne) {
    // A file as another writer might leave it: switch bytes other than 1, a name whose
    // bytes after the length hold an older, longer name.
    std::vector<std::uint8_t> b(176);
    // Arbitrary patterns for the doubles and colours: they must come back bit for bit.
    for (std::size_t i = 0; i < 64; ++i)
        b[i] = static_cast<std::uint8_t>(i * 7 + 3);
    for (std::size_t i = 64; i < 80; ++i)
        b[i] = static_cast<std::uint8_t>(0xA0 + i);
    b[80] = 5;
    b[81] = 0;
    b[84] = 0x12, b[85] = 0x34, b[86] = 0x56;
    b[88] = 0x05, b[91] = 0x80;
    b[92] = 0;
    b[93] = 2;
    // A length of 5 with 25 bytes of older text after it. Text() stops at "Arial", but a rewrite
    // keeps the stale bytes.
    const char name[] = "Arial\0rial Narrow Long Fa";
    b[94] = 5;
    std::memcpy(&b[95], name, sizeof name - 1);
    // A full-length second string: 30 characters at 126..155.
    b[125] = 30;
    for (std::size_t i = 126; i < 156; ++i)
        b[i] = static_cast<std::uint8_t>('A' + (i % 26));
    b[156] = 10;
    // The little-endian two's complement of -10 at offset 160, read as FontSizeY.
    b[160] = 0xF6, b[161] = 0xFF, b[162] = 0xFF, b[163] = 0xFF; // -10
    b[164] = 0xFF;
    b[170] = 0xFF;
    b[172] = fsBold | fsItalic;
    b[173] = fsStrikeOut;
    WriteBytes(file, b);

    ASSERT_TRUE(ReadPresets(PlotSettings, file));
    EXPECT_TRUE(PlotSettings.WriteX);
    EXPECT_FALSE(PlotSettings.WriteY);
    EXPECT_TRUE(PlotSettings.AutoScales);
    EXPECT_EQ(PlotSettings.FontNameX.Text(), "Arial");
    EXPECT_EQ(PlotSettings.FontSizeY, -10);
    EXPECT_EQ(PlotSettings.ColorAxes, 0x00563412u);
    EXPECT_EQ(PlotSettings.ColorBG, 0x80000005u);

    SavePresets(PlotSettings, file);
    auto expected = b;
    // Booleans are normalised on save; every other byte must survive unchanged.
    expected[80] = 1; // any non-zero switch is written back as 1
    expected[93] = 1;
    EXPECT_EQ(ReadBytes(file), expected);
}

TEST_F(PresetsTest, ShortFileIsRejectedAndLeavesSettingsAlone) {
    PlotSettings = DefaultPlotSettings();
    std::uint8_t full[kPresetsSize];
    TPlotSettings other = DefaultPlotSettings();
    other.X1 = -100;
    PackPlotSettings(other, full);
    // One byte short of kPresetsSize. It is refused whole, so X1 keeps -11 rather than taking
    // -100.
    WriteBytes(file, std::vector<std::uint8_t>(full, full + 175));
    EXPECT_FALSE(ReadPresets(PlotSettings, file));
    EXPECT_EQ(PlotSettings.X1, -11);
    EXPECT_FALSE(ReadPresets(PlotSettings, (dir / "missing.pr").string()));
    EXPECT_FALSE(ReadPresets(PlotSettings, dir.string())); // a directory is no presets file
}

TEST_F(PresetsTest, AFifoIsNoPresetsFileAndIsNotWaitedOn) {
    // Opening a FIFO for reading waits for a writer. ReadPresets must refuse it without waiting.
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    // On a thread of its own, so that a read that waits for a writer fails the test instead
    // of hanging it.
    auto read = std::make_shared<std::promise<bool>>();
    std::future<bool> result = read->get_future();
    std::thread([read, name = file] {
        TPlotSettings settings;
        read->set_value(ReadPresets(settings, name));
    }).detach();
    ASSERT_EQ(result.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_FALSE(result.get());
}

TEST_F(PresetsTest, LongFileIsReadAndRewrittenAs176Bytes) {
    TPlotSettings other = DefaultPlotSettings();
    other.StepX2 = 2.5;
    other.WriteY = true;
    std::uint8_t full[kPresetsSize];
    PackPlotSettings(other, full);
    std::vector<std::uint8_t> b(full, full + kPresetsSize);
    // The 24 extra bytes of 0xEE are ignored on read and dropped on rewrite.
    b.resize(200, 0xEE);
    WriteBytes(file, b);
    ASSERT_TRUE(ReadPresets(PlotSettings, file));
    EXPECT_EQ(PlotSettings.StepX2, 2.5);
    EXPECT_TRUE(PlotSettings.WriteY);
    SavePresets(PlotSettings, file);
    EXPECT_EQ(ReadBytes(file), std::vector<std::uint8_t>(full, full + kPresetsSize));
}

TEST_F(PresetsTest, WriteFailureRaisesFileErrorAndKeepsTheOldFile) {
    PlotSettings = DefaultPlotSettings();
    const std::string nowhere = (dir / "no-such-dir" / "Presets.pr").string();
    try {
        // The parent directory does not exist, so the save cannot create the file.
        SavePresets(PlotSettings, nowhere);
        FAIL() << "no error raised";
    } catch (const TFileError& e) {
        EXPECT_EQ(e.FileName, nowhere);
        EXPECT_FALSE(e.Description.empty());
    }
    // A directory in the way of the rename: the error names the file, nothing is left over.
    fs::create_directories(dir / "blocked.pr" / "inner");
    EXPECT_THROW(SavePresets(PlotSettings, (dir / "blocked.pr").string()), TFileError);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir))
        ++entries;
    // The failed save must leave the directory as it was.
    EXPECT_EQ(entries, 1u); // only blocked.pr, no temporary file
}

TEST_F(PresetsTest, DefaultFileNameIsInTheCurrentDirectory) {
    const fs::path old = fs::current_path();
    // The directory is restored before any check, so later tests and TearDown run from the old
    // directory.
    fs::current_path(dir);
    PlotSettings = DefaultPlotSettings();
    SavePresets(PlotSettings);
    PlotSettings = TPlotSettings{};
    const bool read = ReadPresets(PlotSettings);
    fs::current_path(old);
    EXPECT_TRUE(read);
    EXPECT_EQ(fs::file_size(dir / "Presets.pr"), 176u);
    EXPECT_EQ(PlotSettings.X2, 11);
}

TEST(LabelFontTest, FontFieldsApplyWithDefaultsForEmptyNameAndSize) {
    // The fields are all zero: an empty name, size and colour, which fall back to defaults.
    TPlotSettings s; // a file written before any font was chosen
    TLabelFont font;
    font.Color = 0x00123456;
    font.Height = 30;
    ApplyFontFields(font, s.FontNameX, s.FontSizeX, s.FontColorX, s.FontStyleX);
    EXPECT_EQ(font.Name, "MS Sans Serif");
    EXPECT_EQ(font.Height, kDefaultFontHeight);
    EXPECT_EQ(font.Color, clBlack);
    EXPECT_EQ(font.Style, 0);

    TShortString name;
    // TShortString keeps at most 30 characters.
    name.Assign("Times New Roman Extra Condensed!"); // 32 characters: the first 30 are kept
    EXPECT_EQ(name.Length, 30);
    EXPECT_EQ(name.Text(), "Times New Roman Extra Condense");
    ApplyFontFields(font, name, 9, 0x000000FF, fsBold | fsUnderline);
    EXPECT_EQ(font.Name, "Times New Roman Extra Condense");
    // 9 points at 96 dpi: 9 × 96 / 72 = 12.
    EXPECT_EQ(font.Height, 12); // 9 points at 96 dpi
    EXPECT_EQ(font.Style, fsBold | fsUnderline);

    name.Length = 200; // a corrupt length byte reads no further than the 30 characters
    EXPECT_EQ(name.Text().size(), 30u);
}

TEST(SeriesDisplayTest, NewTableRecords) {
    std::vector<TSeriesDisplay> SeriesDisplay(1);
    // The vector is resized to the new series count. The first series is red and the second black.
    ResetSeriesDisplay(SeriesDisplay, 3);
    ASSERT_EQ(SeriesDisplay.size(), 3u);
    EXPECT_EQ(SeriesDisplay[0].Color, clRed);
    EXPECT_EQ(SeriesDisplay[1].Color, clBlack);
    for (const auto& d : SeriesDisplay) {
        EXPECT_EQ(d.Marker, 0);
        EXPECT_TRUE(d.Visible);
        EXPECT_EQ(d.Approximation, -1);
    }
}

} // namespace
