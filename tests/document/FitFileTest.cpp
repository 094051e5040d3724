// The .fit beside a table: what it keeps comes back as it was, what it cannot read is said
// and changes nothing, and saving the pair never leaves a half-written pair behind.

#include "document/FitFile.h"

#include "table/FileError.h"
#include "table/QuorTable.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unistd.h>

namespace ornel {
namespace {

namespace fs = std::filesystem;

// Builds the document that most tests use. F0 is a fitted model bound to series 1, with a colour,
// a width and automatic recalculation. F1 is unbound and has a text beyond its function count and
// one unknown key. The document itself has a legend, titles with a tab and a newline, one series
// name, and an unknown key and block.
TFitDocument TwoModels() {
    TFitDocument d;
    TFitApproximation& line = d.Approximations.emplace_back();
    SetBasis(line.Record, {"1", "x"});
    line.Record.Series = 1;
    // The text form puts the low byte first: 0x00005ED5 is written as "#D55E00" (see the check on
    // the written text).
    line.Record.Color = 0x00005ED5;
    line.Record.LineWidth = 2;
    line.Record.AutoRecalc = true;
    line.Fitted = true;
    TFitApproximation& odd = d.Approximations.emplace_back();
    // Texts beyond the count are kept; a text with blanks at its ends, a backslash and a
    // Cyrillic word survives the escapes.
    SetBasis(odd.Record, {" 1/x ", "x\\2"});
    odd.Record.FuncCount = 1;
    // The reader refuses text that is not UTF-8, so this cp1251 text must be converted on writing
    // and restored byte for byte on reading for ExpectSameRecord to pass.
    odd.Record.Texts[7] = "\xF1\xE8\xED"; // "син" in cp1251
    odd.Record.ShowCurve = false;
    odd.Record.Series = -1;
    odd.Extra.push_back({"weights", "1/y"});
    d.Legend = true;
    d.TitleX = "t, мин";
    d.TitleY = "T, °C\tпосле\nнагрева";
    d.XName = "t, мин";
    // The key 2 is written as "name-2 = T, °C", which the check on the written text looks for.
    d.SeriesNames = {{2, "T, °C"}};
    d.Extra.push_back({"band", "0.95"});
    d.Blocks.push_back({"weights", {{"F0", "1/y pwr 2"}}});
    return d;
}

// Compares all kMaxBasisFunctions text slots, not just the first FuncCount, so texts kept beyond
// the count are checked too.
void ExpectSameRecord(const TFunctionRecord& a, const TFunctionRecord& b) {
    EXPECT_EQ(a.Series, b.Series);
    EXPECT_EQ(a.FuncCount, b.FuncCount);
    EXPECT_EQ(a.Color, b.Color);
    EXPECT_EQ(a.LineWidth, b.LineWidth);
    EXPECT_EQ(a.ShowCurve, b.ShowCurve);
    EXPECT_EQ(a.AutoRecalc, b.AutoRecalc);
    for (int i = 0; i < kMaxBasisFunctions; ++i)
        EXPECT_EQ(a.Texts[i], b.Texts[i]) << "f" << i;
}

TEST(FitFile, WhatIsWrittenReadsBackAndWritesTheSameText) {
    const TFitDocument d = TwoModels();
    const std::string text = WriteFitText(d, "cooling.quor");
    TFitDocument back;
    std::string problem;
    ASSERT_TRUE(ReadFitText(text, back, problem)) << problem;
    ASSERT_EQ(back.Approximations.size(), 2u);
    for (std::size_t k = 0; k < 2; ++k) {
        ExpectSameRecord(back.Approximations[k].Record, d.Approximations[k].Record);
        EXPECT_EQ(back.Approximations[k].Fitted, d.Approximations[k].Fitted);
        EXPECT_TRUE(back.Approximations[k].Record.Failed); // fitted again on open
    }
    EXPECT_EQ(back.Approximations[1].Extra.size(), 1u);
    EXPECT_TRUE(back.Legend);
    EXPECT_EQ(back.TitleX, d.TitleX);
    EXPECT_EQ(back.TitleY, d.TitleY);
    EXPECT_EQ(back.XName, d.XName);
    EXPECT_EQ(back.SeriesNames, d.SeriesNames);
    // The second write matches the first only if the unknown document key, the unknown block and
    // F1's Extra entry come back in their places.
    EXPECT_EQ(WriteFitText(back, "cooling.quor"), text); // unknown keys and blocks kept
    // Readable as it stands: one key a line, the names in plain UTF-8.
    EXPECT_NE(text.find("\n[F1]\n"), std::string::npos);
    EXPECT_NE(text.find("name-2 = T, °C\n"), std::string::npos);
    EXPECT_NE(text.find("color = #D55E00\n"), std::string::npos);
}

TEST(FitFile, ForeignOrDamagedTextIsRefusedWithWhereAndWhy) {
    // Written without a table name, so the second argument has a default.
    const std::string good = WriteFitText(TwoModels());
    struct TCase {
        std::string Text;
        std::string Said;
    };
    // Each Said is a fragment found anywhere in the problem text. The problem may also carry a
    // line number and more words.
    const TCase cases[] = {
        {"", "нет строки"},
        {"KVEL\x01\x02", "не файл аппроксимаций"},
        {"ornel-fit 2\n[F0]\nf0 = 1\n", "другой версии"},
        {"ornel-fit 1\n[F0]\nf0 = \xCF\xF0\xE8\n", "UTF-8"},   // cp1251 text
        {good.substr(0, good.find("[F1]") + 2), "незакрытое"}, // truncated in a name
        {"ornel-fit 1\n[F1]\n", "не по порядку"},
        {"ornel-fit 1\n[F0]\ncurve = maybe\n", "«maybe» у ключа «curve»"},
        {"ornel-fit 1\n[F0]\nfunctions = 11\n", "functions"},
        {"ornel-fit 1\n[F0]\nf0 = a\\q\n", "escape"},
        {"ornel-fit 1\n[document]\nname-0 = y\n", "номер ряда"},
    };
    for (const TCase& c : cases) {
        TFitDocument d = TwoModels();
        std::string problem;
        EXPECT_FALSE(ReadFitText(c.Text, d, problem)) << c.Text;
        EXPECT_NE(problem.find(c.Said), std::string::npos) << problem;
        // A refused read must leave the caller's document as it was. Keeping two models shows the
        // reader neither cleared nor appended before failing.
        EXPECT_EQ(d.Approximations.size(), 2u); // untouched
    }
}

TEST(FitFile, AMillionBlocksAreRefusedAtTheLimit) {
    std::string text = "ornel-fit 1\n";
    for (int k = 0; k < 1000000; ++k)
        text += "[F" + std::to_string(k) + "]\n";
    TFitDocument d;
    std::string problem;
    EXPECT_FALSE(ReadFitText(text, d, problem));
    EXPECT_NE(problem.find("строка " + std::to_string(kMaxFitApproximations + 2)),
              std::string::npos)
        << problem;
    // Nothing read before the limit is kept.
    EXPECT_TRUE(d.Approximations.empty());
}

TEST(FitFile, ABindingToASeriesTheTableLacksIsUndoneAndSaid) {
    TQuorTable table;
    table.SetPointCount(3);
    table.SetSeriesCount(1);
    TFitDocument d = TwoModels(); // F0 bound to Y2, names for two series
    const auto notes = FitToTable(d, table, 100);
    // The table has one series, so the binding is reset to -1 and Fitted is cleared. The series
    // names are dropped too, leaving a single note.
    EXPECT_EQ(d.Approximations[0].Record.Series, -1);
    EXPECT_FALSE(d.Approximations[0].Fitted);
    EXPECT_TRUE(d.SeriesNames.empty());
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("нет ряда Y2"), std::string::npos);
    d.TableBytes = 152;
    // The first call already settled the binding and the names. The recorded size 152 differs from
    // the current 160, which yields the one note.
    EXPECT_EQ(FitToTable(d, table, 160).size(), 1u); // saved without its .fit
}

// A scratch folder of this test's own.
class FitPairTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The pid and the test name keep folders of parallel runs and of different tests apart.
        // Removing the folder first drops leftovers from a run that was killed.
        folder_ = fs::temp_directory_path() /
                  ("ornel-fit-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        name_ = (folder_ / "t.quor").string();
        table_.SetPointCount(2);
        table_.SetSeriesCount(2);
        table_.SetX(1, 1.0);
        table_.SetX(2, 2.0);
        table_.AddValue(1, 2, 5.0);
    }
    void TearDown() override { fs::remove_all(folder_); }
    // Reads a file's whole content as bytes; a missing file yields an empty string.
    static std::string Bytes(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    fs::path folder_;
    std::string name_;
    TQuorTable table_;
};

TEST_F(FitPairTest, TheTableFileHasTheBytesOfASaveWithoutApproximations) {
    const std::string plain = (folder_ / "plain.quor").string();
    table_.SaveToFile(plain);
    const TFitDocument d = TwoModels();
    SaveTableWithFit(table_, name_, &d);
    // The table file written beside a .fit matches a plain save byte for byte, so the
    // approximations live only in the .fit.
    EXPECT_EQ(Bytes(name_), Bytes(plain));
    EXPECT_FALSE(fs::exists(plain + ".fit"));
    TFitDocument back;
    std::string problem;
    ASSERT_EQ(ReadFitFile(name_, back, problem), TFitRead::Read) << problem;
    // TableBytes records the size of the table file saved with the .fit; FitToTable compares it
    // with the size it is given.
    EXPECT_EQ(back.TableBytes, static_cast<std::int64_t>(Bytes(plain).size()));
    EXPECT_TRUE(FitToTable(back, table_, back.TableBytes).empty());
    // Nothing left to keep: the old .fit goes with the next save, so it cannot come back.
    SaveTableWithFit(table_, name_, nullptr);
    EXPECT_EQ(ReadFitFile(name_, back, problem), TFitRead::Missing);
}

// Every table of the fixtures: a save with a .fit writes the table file today's writer does.
TEST_F(FitPairTest, EveryFixtureTableKeepsItsBytesBesideAFit) {
    const TFitDocument d = TwoModels();
    int tables = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(ORNEL_TABLE_CORPUS)) {
        TQuorTable table;
        try {
            // Files that fail to load, whether by returning false or by throwing TFileError, are
            // skipped and not counted.
            if (!table.LoadFromFile(entry.path().string()))
                continue;
        } catch (const TFileError&) {
            continue;
        }
        const std::string plain = (folder_ / "plain.quor").string();
        table.SaveToFile(plain);
        SaveTableWithFit(table, name_, &d);
        EXPECT_EQ(Bytes(name_), Bytes(plain)) << entry.path();
        ++tables;
    }
    // At least six tables must have loaded, so the test cannot pass on an empty or unreadable
    // fixture folder.
    EXPECT_GT(tables, 5);
}

TEST_F(FitPairTest, ASaveKilledBetweenTheTwoFilesLeavesTheOldPair) {
    const TFitDocument old = TwoModels();
    SaveTableWithFit(table_, name_, &old);
    const std::string oldTable = Bytes(name_);
    const std::string oldFit = Bytes(FitFileName(name_));
    table_.AddValue(2, 1, 7.0);
    TFitDocument changed = old;
    changed.Approximations.pop_back();
    // The fourth argument runs between writing the two files. _exit ends the death-test child
    // without unwinding, as a killed process would, and the parent then checks what is on disk.
    EXPECT_EXIT(SaveTableWithFit(table_, name_, &changed, [] { ::_exit(9); }),
                ::testing::ExitedWithCode(9), "");
    // Both old files are intact, so neither file is replaced before both new ones are ready.
    EXPECT_EQ(Bytes(name_), oldTable);
    EXPECT_EQ(Bytes(FitFileName(name_)), oldFit);
    // A failure there (a full disk on the .fit) leaves them too.
    EXPECT_THROW(SaveTableWithFit(table_, name_, &changed,
                                  [] { throw TFileError("t.quor.fit", "No space left"); }),
                 TFileError);
    EXPECT_EQ(Bytes(name_), oldTable);
    EXPECT_EQ(Bytes(FitFileName(name_)), oldFit);
    // Only t.quor and t.quor.fit remain, so neither interrupted save left a temporary file.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 2);
}

TEST_F(FitPairTest, AnUnreadableFitIsBadNeverAnError) {
    std::ofstream(FitFileName(name_)) << "ornel-fit 1\n[F0]\nwidth = -1\n";
    TFitDocument d;
    std::string problem;
    EXPECT_EQ(ReadFitFile(name_, d, problem), TFitRead::Bad);
    EXPECT_NE(problem.find("строка 3"), std::string::npos) << problem;
    fs::remove(FitFileName(name_));
    // A directory where the .fit should be cannot be read as a file. It is still reported as Bad
    // with some problem text, not thrown.
    fs::create_directory(FitFileName(name_)); // a folder in its place
    EXPECT_EQ(ReadFitFile(name_, d, problem), TFitRead::Bad);
    EXPECT_FALSE(problem.empty());
}

} // namespace
} // namespace ornel
