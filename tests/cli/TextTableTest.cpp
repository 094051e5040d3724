/*
 * Tests, in-process, how text tables are parsed into TQuorTable: separators, an optional header,
 * comments and empty fields, plus one-line errors that name file and line. They check that
 * WriteTextTable output reads back to the same doubles, and test the number formatting, parsing
 * and JSON helpers. They also check that WriteFileAtomically either replaces a file or leaves
 * nothing. Expected cells are a [point][series] grid where nullopt means undefined. Every read
 * table must have manual x, linear parameters 1 to n, sum aggregation and a title taken from the
 * file's stem.
 */
#include "cli/TextTable.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

using namespace ornel;
using namespace ornel::cli;

namespace {

using Cells = std::vector<std::vector<std::optional<double>>>; // [point][series]

// One input text with its expected x column and cell grid. The grid's first row width gives the
// expected series count.
struct ReadCase {
    const char* name;
    const char* text;
    std::vector<double> x;
    Cells cells;
};

const std::optional<double> U; // an undefined cell

TEST(TextTableRead, SeparatorsHeadersAndEmptyFields) {
    const ReadCase cases[] = {
        {"comma, header, comments, empty field, short row",
         "# comment\nx, y1, y2\n\n1, 2, 3\n  # indented comment\n2,,5\n3,4\n",
         {1, 2, 3},
         {{2, 3}, {U, 5}, {4, U}}},
        {"semicolon, byte order mark",
         "\xEF\xBB\xBF"
         "1;2\n2;-3.5e-1\n",
         {1, 2},
         {{2}, {-0.35}}},
        {"tab keeps empty fields", "1\t\t3\n2\t4\t5\n", {1, 2}, {{U, 3}, {4, 5}}},
        {"runs of blanks and tabs, CRLF", "  1   2  3\r\n2 4\t\t5\r\n", {1, 2}, {{2, 3}, {4, 5}}},
        {"first data row without separator", "1\n2,7\n", {1, 2}, {{U}, {7}}},
        {"only x: one series, all undefined", "x\n1\n2\n3\n", {1, 2, 3}, {{U}, {U}, {U}}},
        {"signs and exponents", "+1.5e2,.25,-0\n", {150}, {{0.25, -0.0}}},
        {"trailing comma is an empty last column", "1,2,\n", {1}, {{2, U}}},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TQuorTable t = ReadTextTable(c.text, "dir/data.csv");
        ASSERT_EQ(t.PointCount, static_cast<int>(c.x.size()));
        ASSERT_EQ(t.SeriesCount, static_cast<int>(c.cells[0].size()));
        EXPECT_EQ(t.Title, "data");
        EXPECT_EQ(t.XMode, gmManual);
        EXPECT_EQ(t.ParamMode, gmLinear);
        EXPECT_EQ(t.AggregateMode, amSum);
        for (int j = 1; j <= t.SeriesCount; ++j)
            EXPECT_EQ(t.GetParam(j), j);
        for (int i = 1; i <= t.PointCount; ++i) {
            EXPECT_EQ(t.GetX(i), c.x[i - 1]);
            for (int j = 1; j <= t.SeriesCount; ++j) {
                const std::optional<double>& want = c.cells[i - 1][j - 1];
                if (!want) {
                    EXPECT_FALSE(t.IsDefined(i, j)) << i << "," << j;
                    continue;
                }
                // A defined cell read from text holds one measured value, so its line is the value
                // as aggregate and as measurement.
                const TDataLine line = t.GetLine(i, j);
                ASSERT_EQ(line.size(), 2u) << i << "," << j;
                EXPECT_EQ(line[0], *want);
                EXPECT_EQ(line[1], *want);
                // EXPECT_EQ treats -0 and +0 as equal. The sign check keeps the "-0" case
                // meaningful.
                EXPECT_EQ(std::signbit(line[0]), std::signbit(*want));
            }
        }
    }
}

TEST(TextTableRead, ErrorsNameFileAndLine) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"1,2\n2,abc\n", "f.txt:2: unreadable number 'abc' in column 2"},
        {"x,y\n# c\n1,2\n,5\n", "f.txt:4: missing x value"},
        {"1 2\n1.5.2 3\n", "f.txt:2: unreadable number '1.5.2' in column 1"},
        {"1,inf\n", "f.txt:1: unreadable number 'inf' in column 2"},
        {"1,1e999\n", "f.txt:1: unreadable number '1e999' in column 2"},
        {"1,0x10\n", "f.txt:1: unreadable number '0x10' in column 2"},
        {"1,2;5\n", "f.txt:1: unreadable number '1,2' in column 1"},
        {"", "f.txt: no data rows"},
        {"# only a comment\nx,y\n", "f.txt: no data rows"},
        {"1,2\nx,y\n", "f.txt:2: unreadable number 'x' in column 1"}, // one header at most
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            ReadTextTable(c.text, "f.txt");
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(TextTableWrite, ReadsBackExactlyAndMarksAggregates) {
    // Extremes of double: a subnormal (5e-324), DBL_MAX, -0 and values without a short decimal
    // form.
    const double values[] = {0.1, 1.0 / 3.0, 1e-300, -0.0, 5e-324, DBL_MAX, -123456.789e10};
    TQuorTable t;
    t.SetPointCount(7);
    t.SetSeriesCount(2);
    for (int i = 1; i <= 7; ++i) {
        // x runs through the values in reverse while series 1 runs forward. Row 3 therefore reads
        // 5e-324, 1e-300, and 1.5 + 2.25 = 3.75 in series 2.
        t.SetX(i, values[7 - i]);
        t.SetLine(i, 1, {values[i - 1], values[i - 1]});
    }
    t.AddValue(3, 2, 1.5);
    t.AddValue(3, 2, 2.25); // two measured values: the text holds their sum

    const std::string text = WriteTextTable(t);
    EXPECT_NE(text.find("# cells with several measured values are written as their aggregate "
                        "(sum)\n"),
              std::string::npos);
    EXPECT_NE(text.find("\n5e-324,1e-300,3.75\n"), std::string::npos) << text;

    const TQuorTable back = ReadTextTable(text, "back.csv");
    ASSERT_EQ(back.PointCount, 7);
    ASSERT_EQ(back.SeriesCount, 2);
    for (int i = 1; i <= 7; ++i) {
        EXPECT_EQ(back.GetX(i), t.GetX(i));
        EXPECT_EQ(back.GetValue(i, 1), t.GetValue(i, 1));
        EXPECT_EQ(std::signbit(back.GetValue(i, 1)), std::signbit(t.GetValue(i, 1)));
        // Only point 3 has a series-2 value. The other rows leave that field empty, and it must
        // read back as undefined.
        EXPECT_EQ(back.IsDefined(i, 2), i == 3);
    }
    EXPECT_EQ(back.GetValue(3, 2), 3.75);
}

TEST(TextTableNumbers, RoundTripAndJson) {
    for (const double v : {0.1, 2.0 / 3.0, -1e-310, 1e300, 123.0, -0.0}) {
        // The shortest text that reads back to the same double, through both strtod and
        // ParseTextNumber. For finite values the JSON form is the same text.
        const std::string s = RoundTripNumber(v);
        EXPECT_EQ(std::strtod(s.c_str(), nullptr), v) << s;
        EXPECT_EQ(ParseTextNumber(s), v) << s;
        EXPECT_EQ(JsonNumber(v), s);
    }
    EXPECT_EQ(RoundTripNumber(0.1), "0.1");
    EXPECT_EQ(RoundTripNumber(-INFINITY), "-inf");
    // JSON has no NaN or infinity, so these become null. "-inf" from RoundTripNumber is not
    // accepted back by ParseTextNumber.
    EXPECT_EQ(JsonNumber(NAN), "null");
    EXPECT_EQ(JsonNumber(INFINITY), "null");
    EXPECT_EQ(JsonString("a\"b\\c\n\x01\xD0\x90"), "\"a\\\"b\\\\c\\n\\u0001\xD0\x90\"");
    // Rejected: empty, sign only, two signs, exponent without digits, nan, trailing blank, hex,
    // and a non-ASCII digit.
    for (const char* bad : {"", "+", "+-1", "1e", "nan", "1 ", "0x1", "١"})
        EXPECT_FALSE(ParseTextNumber(bad)) << bad;
}

TEST(TextTableFiles, AtomicWriteReplacesOrLeavesNothing) {
    std::string pattern = (std::filesystem::temp_directory_path() / "ornel-cli-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path dir(pattern);
    const std::string path = (dir / "out.csv").string();
    WriteFileAtomically(path, "old\n");
    WriteFileAtomically(path, "new\n");
    std::ifstream in(path);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "new\n");
    // Exactly one entry means the second write replaced the file and left no temporary file
    // behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir),
                            std::filesystem::directory_iterator()),
              1);

    // The parent directory does not exist, so the write throws with the path first.
    const std::string missing = (dir / "no-such-dir" / "out.csv").string();
    try {
        WriteFileAtomically(missing, "x");
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()).rfind(missing + ": cannot write: ", 0), 0u) << e.what();
    }
    std::filesystem::remove_all(dir);
}

} // namespace
