/*
 * Tests the command-line table I/O from both sides. Reading reports each problem as the path, a
 * colon and, where there is one, the line number. Writing emits every double so that it reads back
 * bit for bit, and it marks cells that hold an aggregate. The number and JSON helpers round-trip
 * finite values and write non-finite ones as "inf" or null. File output goes through
 * TSafeFileWriter, so the target is either replaced whole or left as it was.
 */
#include "cli/ToolIo.h"
#include "table/SafeFile.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace ornel;
using namespace ornel::cli;

namespace {

// A scratch directory for the files a test reads and writes.
std::filesystem::path ScratchDir() {
    // mkdtemp replaces the trailing XXXXXX in place, so the edited pattern is the new directory's
    // name; on failure the empty path is returned, which each caller rejects with ASSERT_FALSE
    // before use.
    std::string pattern = (std::filesystem::temp_directory_path() / "ornel-cli-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        return {};
    return pattern;
}

// The reader's problems in the tool's words, naming the file and the line.
TEST(ToolIoRead, ErrorsNameFileAndLine) {
    const std::filesystem::path dir = ScratchDir();
    ASSERT_FALSE(dir.empty());
    const std::string path = (dir / "f.txt").string();
    // The expected error is path + message, so only a file with no data rows lacks a line number.
    // The cases show that inf, a huge exponent and hex are refused. When the first line is split
    // on ';', a comma stays inside the value.
    const struct {
        const char* text;
        const char* message; // after "PATH"
    } cases[] = {
        {"1,2\n2,abc\n", ":2: unreadable number 'abc' in column 2"},
        {"x,y\n# c\n1,2\n,5\n", ":4: missing x value"},
        {"1 2\n1.5.2 3\n", ":2: unreadable number '1.5.2' in column 1"},
        {"1,inf\n", ":1: unreadable number 'inf' in column 2"},
        {"1,1e999\n", ":1: unreadable number '1e999' in column 2"},
        {"1,0x10\n", ":1: unreadable number '0x10' in column 2"},
        {"1;2\n1,2,5;3\n", ":2: unreadable number '1,2,5' in column 1"},
        {"x,y\n1,2\n2,3,4\n", ":3: value '4' in column 3 beyond the header's 2 columns"},
        {"", ": no data rows"},
        {"# only a comment\nx,y\n", ": no data rows"},
        {"1,2\nx,y\n", ":2: unreadable number 'x' in column 1"}, // one header at most
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The temporary stream is flushed and closed at the end of this statement, before
        // ReadTableArgument opens the file; binary mode keeps each "\n" as written.
        std::ofstream(path, std::ios::binary) << c.text;
        try {
            ReadTableArgument(path);
            // Reached only if the read returned normally; an exception that is not a runtime_error
            // escapes the loop and fails the test.
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), path + c.message);
        }
    }
    std::filesystem::remove_all(dir);
}

TEST(ToolIoWrite, ReadsBackExactlyAndMarksAggregates) {
    // 0.1 and 1/3 need 17 significant digits, 5e-324 is the smallest subnormal, and -0.0 checks
    // that the sign survives; DBL_MAX and 1e-300 cover both ends of the range.
    const double values[] = {0.1, 1.0 / 3.0, 1e-300, -0.0, 5e-324, DBL_MAX, -123456.789e10};
    TQuorTable t;
    t.SetPointCount(7);
    t.SetSeriesCount(2);
    for (int i = 1; i <= 7; ++i) {
        // X runs through the values backwards and series 1 forwards. Row 3 therefore gets X =
        // values[4] = 5e-324 and Y1 = values[2] = 1e-300.
        t.SetX(i, values[7 - i]);
        t.SetLine(i, 1, {values[i - 1], values[i - 1]});
    }
    t.AddValue(3, 2, 1.5);
    // Cell (3, 2) gets 1.5 + 2.25 = 3.75, so row 3 is written as "5e-324,1e-300,3.75" and the
    // header comment about aggregates appears.
    t.AddValue(3, 2, 2.25); // two measured values: the text holds their sum

    const std::string text = WriteTextTable(t);
    EXPECT_NE(text.find("# cells with several measured values are written as their aggregate "
                        "(sum)\n"),
              std::string::npos);
    EXPECT_NE(text.find("\n5e-324,1e-300,3.75\n"), std::string::npos) << text;

    const TQuorTable back = ornel::ReadTextTable(text, "back.csv");
    ASSERT_EQ(back.PointCount, 7);
    ASSERT_EQ(back.SeriesCount, 2);
    for (int i = 1; i <= 7; ++i) {
        EXPECT_EQ(back.GetX(i), t.GetX(i));
        EXPECT_EQ(back.GetValue(i, 1), t.GetValue(i, 1));
        // EXPECT_EQ counts -0.0 and 0.0 as equal, so the sign bit is compared separately to catch
        // a lost minus sign.
        EXPECT_EQ(std::signbit(back.GetValue(i, 1)), std::signbit(t.GetValue(i, 1)));
        // Series 2 is set only in row 3; the other cells must come back undefined rather than as
        // zero.
        EXPECT_EQ(back.IsDefined(i, 2), i == 3);
    }
    EXPECT_EQ(back.GetValue(3, 2), 3.75);
}

TEST(ToolIoNumbers, RoundTripAndJson) {
    for (const double v : {0.1, 2.0 / 3.0, -1e-310, 1e300, 123.0, -0.0}) {
        const std::string s = RoundTripNumber(v);
        // Each string must give the same value through strtod and through ParseTextNumber, and for
        // finite values JsonNumber must produce exactly that text.
        EXPECT_EQ(std::strtod(s.c_str(), nullptr), v) << s;
        EXPECT_EQ(ParseTextNumber(s), v) << s;
        EXPECT_EQ(JsonNumber(v), s);
    }
    EXPECT_EQ(RoundTripNumber(0.1), "0.1");
    EXPECT_EQ(RoundTripNumber(-INFINITY), "-inf");
    // JSON has no NaN or infinity, so JsonNumber gives null where RoundTripNumber gives "-inf".
    EXPECT_EQ(JsonNumber(NAN), "null");
    EXPECT_EQ(JsonNumber(INFINITY), "null");
    EXPECT_EQ(JsonString("a\"b\\c\n\x01\xD0\x90"), "\"a\\\"b\\\\c\\n\\u0001\xD0\x90\"");
    // Empty text, a lone sign, a double sign, an exponent without digits, nan, a trailing blank,
    // hex and a non-ASCII digit all give an empty result.
    for (const char* bad : {"", "+", "+-1", "1e", "nan", "1 ", "0x1", "١"})
        EXPECT_FALSE(ParseTextNumber(bad)) << bad;
}

// The text goes through the safe writer a block at a time: a table larger than the buffer
// arrives whole, and a failure keeps the previous file and leaves no temporary one.
TEST(ToolIoFiles, AtomicWriteReplacesOrLeavesNothing) {
    const std::filesystem::path dir = ScratchDir();
    ASSERT_FALSE(dir.empty());
    const std::string path = (dir / "out.csv").string();
    auto content = [&] {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    TQuorTable small;
    small.SetPointCount(1);
    small.SetSeriesCount(1);
    TQuorTable large; // several times the writer's buffer
    large.SetPointCount(20000);
    large.SetSeriesCount(2);
    for (int i = 1; i <= large.PointCount; ++i) {
        large.SetX(i, i / 7.0);
        // Only series 2 is filled, so series 1 stays empty in every row of the large table.
        large.SetLine(i, 2, {i * 1e-3, i * 1e-3});
    }
    // Writing the small table first means the second write must replace an existing file rather
    // than create one.
    WriteTextTableFile(path, small);
    WriteTextTableFile(path, large);
    EXPECT_EQ(content(), WriteTextTable(large));

    {
        // The writer is used directly here and never committed. The file must still hold the large
        // table afterwards.
        TSafeFileWriter unfinished(path);
        unfinished.Write("partial", 7);
    } // destroyed without Commit, as when the writing throws
    EXPECT_EQ(content(), WriteTextTable(large));
    // Exactly one entry may remain in the directory, out.csv, so the uncommitted writer left no
    // temporary file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir),
                            std::filesystem::directory_iterator()),
              1);

    const std::string missing = (dir / "no-such-dir" / "out.csv").string();
    try {
        WriteTextTableFile(missing, small);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        // rfind(prefix, 0) == 0 checks that the message starts with the path and ": cannot write:
        // ", whatever system reason follows.
        EXPECT_EQ(std::string(e.what()).rfind(missing + ": cannot write: ", 0), 0u) << e.what();
    }
    std::filesystem::remove_all(dir);
}

} // namespace
