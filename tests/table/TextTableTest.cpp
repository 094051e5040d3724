/*
 * Tests the text table reader, the writer and the checks that tell file kinds apart. Every TEST_P
 * case runs twice, once through ReadTextTable on a string in memory and once through
 * ReadTextTableFile on a descriptor of a scratch file, so both readers must agree on separators,
 * headers, errors and size limits. The writer tests build one Sample table, write it with several
 * separator pairs and read it back, comparing values and the sign of zero. ReadAnyTable is driven
 * through real files in a folder made for this process. SetDecimalSeparator changes shared state,
 * so the test that sets it puts '.' back at its end.
 */
#include "table/TextTable.h"

#include "formula/NumberText.h"
#include "table/FileError.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace ornel {
namespace {

using Cells = std::vector<std::vector<std::optional<double>>>; // [point][series]

// A default optional holds no value; inside Cells it marks a cell the reader must leave undefined.
const std::optional<double> U; // an undefined cell

// The text as a file, read by ReadTextTableFile.
TQuorTable ReadThroughFile(const std::string& text, const std::string& fileName) {
    // tmpfile gives an unnamed file that disappears on close; the text is written and flushed so
    // the descriptor sees every byte before reading starts.
    std::FILE* f = std::tmpfile();
    // Any failed step throws, so a case never runs against a partly written file.
    if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fflush(f) != 0)
        throw std::runtime_error("cannot write a scratch file");
    // Left at its end: the reader starts from the beginning by itself.
    struct TClose {
        // The guard closes the stream whether the reader returns or throws, which matters for the
        // error cases that catch TTextTableError.
        std::FILE* F;
        ~TClose() { std::fclose(F); }
    } close{f};
    // The table is built while the stream is still open; close's destructor runs only after the
    // return value exists.
    return ReadTextTableFile(::fileno(f), fileName);
}

// Both readers take every case: the text in memory and the file read in chunks.
using TReader = TQuorTable (*)(const std::string&, const std::string&);

// Each TEST_P of this suite runs once for every function pointer listed in the instantiation
// below.
class TextTableReaders : public ::testing::TestWithParam<TReader> {};

// Adapts ReadTextTable to the TReader signature; its address is what the name generator compares
// against.
TQuorTable ReadFromMemory(const std::string& text, const std::string& fileName) {
    return ReadTextTable(text, fileName);
}

INSTANTIATE_TEST_SUITE_P(, TextTableReaders, ::testing::Values(&ReadFromMemory, &ReadThroughFile),
                         [](const ::testing::TestParamInfo<TReader>& info) {
                             // Names the two instances "Memory" and "File", so a failing case
                             // shows which reader went wrong.
                             return std::string(info.param == &ReadFromMemory ? "Memory" : "File");
                         });

// Checks everything a read table holds against the expected x values and cells.
void ExpectTable(const TQuorTable& t, const std::vector<double>& x, const Cells& cells) {
    // cells[0] is read just below, so every case must expect at least one point.
    ASSERT_EQ(t.PointCount, static_cast<int>(x.size()));
    ASSERT_EQ(t.SeriesCount, static_cast<int>(cells[0].size()));
    // Whatever the text, a read table has manual X, linear parameters and sum aggregation.
    EXPECT_EQ(t.XMode, gmManual);
    EXPECT_EQ(t.ParamMode, gmLinear);
    EXPECT_EQ(t.AggregateMode, amSum);
    EXPECT_EQ(t.XStart, x[0]);
    // The parameters come out as 1, 2, …, SeriesCount, so the series are numbered from one.
    for (int j = 1; j <= t.SeriesCount; ++j)
        EXPECT_EQ(t.GetParam(j), j);
    for (int i = 1; i <= t.PointCount; ++i) {
        EXPECT_EQ(t.GetX(i), x[i - 1]);
        for (int j = 1; j <= t.SeriesCount; ++j) {
            const std::optional<double>& want = cells[i - 1][j - 1];
            // An undefined cell is checked only through IsDefined; GetLine would give an empty
            // line.
            if (!want) {
                EXPECT_FALSE(t.IsDefined(i, j)) << i << "," << j;
                continue;
            }
            const TDataLine line = t.GetLine(i, j);
            // A read cell holds one measured value, so its line is {aggregate, value} with both
            // equal to the number in the text.
            ASSERT_EQ(line.size(), 2u) << i << "," << j;
            EXPECT_EQ(line[0], *want);
            EXPECT_EQ(line[1], *want);
            // EXPECT_EQ counts -0 and +0 as equal; signbit makes the "-0" field of the signs case
            // show.
            EXPECT_EQ(std::signbit(line[0]), std::signbit(*want));
        }
    }
}

TEST_P(TextTableReaders, SeparatorsHeadersDecimalCommasAndEmptyFields) {
    // x holds the expected X of each point; cells holds one row per point, and the size of the
    // first row sets the series count. For "2,,5" the comma splits three fields and the empty
    // middle one gives U.
    const struct {
        const char* name;
        const char* text;
        std::vector<double> x;
        Cells cells;
    } cases[] = {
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
        {"no line end after the last row", "1,2\n2,3", {1, 2}, {{2}, {3}}},
        {"semicolons: either decimal separator",
         "x;y\n1;2,5\n-0,5;1.25e1\n2,;,5\n",
         {1, -0.5, 2},
         {{2.5}, {12.5}, {0.5}}},
        {"semicolon decides over a comma in the same row", "1,2;5\n", {1.2}, {{5}}},
        {"exponent after a decimal comma, as the grid shows numbers",
         "1;1,5E-20\n",
         {1},
         {{1.5e-20}}},
        {"tabs with decimal commas", "1\t2,5\n2\t,5\t-1,0\n", {1, 2}, {{2.5, U}, {0.5, -1}}},
        {"a later row tells tabs with decimal commas", "1\t2\n2\t3,5\n", {1, 2}, {{2}, {3.5}}},
        {"a comma before tab padding separates", "1,\t2\n", {1}, {{2}}},
        {"a tab before an empty last field: decimal commas",
         "1,5\t\n2,5\t3\n",
         {1.5, 2.5},
         {{U}, {3}}},
        {"a tab in a later row decides", "1,5\n2\t3,5\n", {1.5, 2}, {{U}, {3.5}}},
        {"a header wider than the rows adds no columns", "x,y1,y2\n1,2\n", {1}, {{2}}},
        {"empty fields beyond the header are trailing separators",
         "x,y\n1,2,,\n2,3,\n",
         {1, 2},
         {{2}, {3}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both readers get the same path, and the title must be its stem, "data".
        const TQuorTable t = GetParam()(c.text, "dir/data.csv");
        EXPECT_EQ(t.Title, "data");
        ExpectTable(t, c.x, c.cells);
    }
}

// A header names the columns, split as the data rows are: in UTF-8 or in Windows-1251, and
// only as many series as the data have; the writer puts the names back as the header.
TEST(TextTableRead, AHeaderNamesTheColumnsAndIsWrittenBack) {
    // X is the name of the first column and Series holds one name per series.
    struct TCase {
        std::string Text;
        TColumnNames Names;
    };
    // The third case shows that an empty name is kept and that "extra" is dropped because the data
    // have only two series; the last case, with no header, gives empty names.
    const TCase cases[] = {
        {"t, мин;T, °C\n0;80,5\n", {"t, мин", {"T, °C"}}},
        {"\xE2\xF0\xE5\xEC\xFF\t\xF2\xEE\xEA\n0\t1\n", {"время", {"ток"}}},
        {"x,,y3,extra\n1,2,3\n", {"x", {"", "y3"}}},
        {"1,2\n", {}},
    };
    for (const TCase& c : cases) {
        // Filled with "stale" first, so the test proves the reader overwrites the names even when
        // the text has no header.
        TColumnNames names{"stale", {"stale"}};
        ReadTextTable(c.Text, "t.csv", &names);
        EXPECT_EQ(names.X, c.Names.X) << c.Text;
        EXPECT_EQ(names.Series, c.Names.Series) << c.Text;
    }
    TColumnNames names;
    const TQuorTable table = ReadTextTable(cases[0].Text, "t.csv", &names);
    names.Series[0] = "T; °C"; // the separator inside a name becomes a blank
    // Written with ',' as decimal and ';' as field separator, so "80,5" keeps its comma; the ';'
    // inside the name turns into a blank next to the space already there, which gives two blanks.
    const std::string text = WriteTextTable(table, ',', ';', TTextNumbers::RoundTrip, &names);
    EXPECT_EQ(text, "t, мин;T  °C\n0;80,5\n");
    TColumnNames back;
    // Read back, the changed name survives as written, so the header splits into the same columns.
    ReadTextTable(text, "t.csv", &back);
    EXPECT_EQ(back.Series[0], "T  °C");
}

TEST(TextTableRead, TitleIsTheFileStemInTheTableEncoding) {
    // The expected bytes are the stem in the table's Windows-1251 encoding, not the UTF-8 bytes of
    // the path.
    EXPECT_EQ(ReadTextTable("1,2\n", "/tmp/Опыт 3.csv").Title, "\xCE\xEF\xFB\xF2 3");
}

TEST_P(TextTableReaders, ErrorsNameLineAndField) {
    // Thirty two-byte letters make 60 bytes, longer than the 40 bytes FieldText keeps; the "x"
    // case ends at 39 bytes so no letter is cut in half.
    const std::string thirtyZhe = [] {
        std::string s;
        for (int k = 0; k < 30; ++k)
            s += "Ж";
        return s;
    }();
    // line and field count from 1; NoData reports 0 for both because no line is at fault.
    const struct {
        std::string text;
        TTextTableError::TKind kind;
        int line;
        int field;
        std::string fieldText;
        const char* message; // what() when given
    } cases[] = {
        {"1,2\n2,abc\n", TTextTableError::NotANumber, 2, 2, "abc",
         "f.txt: строка 2, поле 2: «abc» — не число"},
        {"x,y\n# c\n1,2\n,5\n", TTextTableError::MissingX, 4, 1, "",
         "f.txt: строка 4, поле 1: нет значения x"},
        {"1 2\n1.5.2 3\n", TTextTableError::NotANumber, 2, 1, "1.5.2", nullptr},
        {"1,inf\n", TTextTableError::NotANumber, 1, 2, "inf", nullptr},
        {"1,1e999\n", TTextTableError::NotANumber, 1, 2, "1e999", nullptr},
        {"1,0x10\n", TTextTableError::NotANumber, 1, 2, "0x10", nullptr},
        {"1;2\n1,2,5;3\n", TTextTableError::NotANumber, 2, 1, "1,2,5", nullptr},
        {"1;2\n2;2,5,1\n", TTextTableError::NotANumber, 2, 2, "2,5,1", nullptr},
        {"1;2\n2;2.5,1\n", TTextTableError::NotANumber, 2, 2, "2.5,1", nullptr},
        {"x,y\n1,2\n2,3,4\n", TTextTableError::TooManyFields, 3, 3, "4",
         "f.txt: строка 3, поле 3: «4» — лишнее поле (в заголовке полей: 2)"},
        {"x y\n1 2\n2 3  4\n", TTextTableError::TooManyFields, 3, 3, "4", nullptr},
        {"", TTextTableError::NoData, 0, 0, "", "f.txt: нет ни одной строки с числами"},
        {"# only a comment\nx,y\n", TTextTableError::NoData, 0, 0, "", nullptr},
        {"1,2\nx,y\n", TTextTableError::NotANumber, 2, 1, "x", nullptr}, // one header at most
        {"1;a\x01\tb\n", TTextTableError::NotANumber, 1, 2, "a??b", nullptr},
        {"1\t2\n3 4\t5,5\n", TTextTableError::AmbiguousSeparator, 2, 1, "3 4",
         "f.txt: строка 2, поле 1: «3 4» — поля разделены то табуляцией, то пробелами, а "
         "запятая может быть и разделителем, и десятичной: разделитель не ясен"},
        {"1," + thirtyZhe + "\n", TTextTableError::NotANumber, 1, 2, thirtyZhe.substr(0, 40),
         nullptr},
        {"1,Ж" + thirtyZhe + "\n", TTextTableError::NotANumber, 1, 2,
         ("Ж" + thirtyZhe).substr(0, 40), nullptr},
        {"1,x" + thirtyZhe + "\n", TTextTableError::NotANumber, 1, 2,
         ("x" + thirtyZhe).substr(0, 39), nullptr}, // not cut inside a letter
    };
    // Each case must throw TTextTableError; a normal return is a failure, and any other exception
    // escapes and fails the test too.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            GetParam()(c.text, "f.txt");
            ADD_FAILURE() << "no error";
        } catch (const TTextTableError& e) {
            EXPECT_EQ(e.Kind, c.kind);
            EXPECT_EQ(e.Line, c.line);
            EXPECT_EQ(e.Field, c.field);
            EXPECT_EQ(e.FieldText, c.fieldText);
            // what() is compared only where a message is given; the other cases check only kind,
            // position and field text.
            if (c.message) {
                EXPECT_STREQ(e.what(), c.message);
            }
        }
    }
}

// One wide row below many narrow ones asks for far more cells than the text holds: refused
// before the table is made, with its size.
TEST_P(TextTableReaders, RefusesTablesFarLargerThanTheText) {
    // 100 000 one-field rows followed by one row of 201 fields ask for 100 001 points × 200
    // series, about twenty million cells from roughly 200 KB of text.
    std::string text;
    for (int i = 0; i < 100000; ++i)
        text += "1\n";
    for (int k = 0; k < 200; ++k)
        text += "1,";
    text += "1\n";
    try {
        GetParam()(text, "f.txt");
        ADD_FAILURE() << "no error";
    } catch (const TTextTableError& e) {
        EXPECT_EQ(e.Kind, TTextTableError::TooLarge);
        EXPECT_STREQ(e.what(), "f.txt: таблица 100 001 × 200 ячеек слишком велика");
    }
    // The same wide row above a few narrow ones is an ordinary table.
    const TQuorTable t = GetParam()(text.substr(text.size() - 800), "f.txt");
    EXPECT_EQ(t.SeriesCount, 200);
}

// The file reader's buffer holds a megabyte: rows cross its edges, a line may be longer than
// all of it, and a NUL byte anywhere makes the file binary before any problem in its text.
TEST(TextTableFileRead, ChunkEdgesLongLinesAndBinaryData) {
    // Header plus 150 000 CRLF rows, then a row whose 3 MiB of blanks sit between its two fields,
    // then a last row with no line end: 150 002 points.
    std::string text = "x,y\n";
    for (int i = 1; i <= 150000; ++i)
        text += std::to_string(i) + "," + std::to_string(i % 97) + ".25\r\n";
    text += "0," + std::string(3 << 20, ' ') + "7\n"; // a row three buffers long
    text += "1,2";
    const TQuorTable fromFile = ReadThroughFile(text, "big.csv");
    const TQuorTable fromMemory = ReadTextTable(text, "big.csv");
    ASSERT_EQ(fromFile.PointCount, 150002);
    ASSERT_EQ(fromFile.SeriesCount, 1);
    // The chunked file reader must give the same X and line at every point as the reader that
    // holds the whole text.
    for (int i = 1; i <= fromFile.PointCount; ++i) {
        ASSERT_EQ(fromFile.GetX(i), fromMemory.GetX(i)) << i;
        ASSERT_EQ(fromFile.GetLine(i, 1), fromMemory.GetLine(i, 1)) << i;
    }
    // Point 150 001 is the padded row: blanks after a comma are padding, so its value is 7.
    EXPECT_EQ(fromFile.GetValue(150001, 1), 7.0);

    const struct {
        std::string tail;
        TTextTableError::TKind kind;
        int line;
    } cases[] = {
        {"2,oops\n", TTextTableError::NotANumber, 150004},
        {std::string("2,oops\n3,4\n\0\n", 13), TTextTableError::Binary, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        try {
            ReadThroughFile(text + "\n" + c.tail, "big.csv");
            ADD_FAILURE() << "no error";
        } catch (const TTextTableError& e) {
            EXPECT_EQ(e.Kind, c.kind);
            EXPECT_EQ(e.Line, c.line);
        }
    }
}

// More lines than a 32-bit count holds: a data row after 2^31 blank lines is still read, and
// not as a table of no points.
TEST(TextTableFileRead, MoreLinesThanA32BitCountHolds) {
#if defined(__SANITIZE_ADDRESS__) || !defined(__OPTIMIZE__)
    // Skipped in sanitizer or unoptimised builds, where writing and reading 2 GiB takes too long.
    GTEST_SKIP() << "reading 2 GiB of lines takes too long in this build";
#endif
    const auto folder = std::filesystem::temp_directory_path();
    std::error_code ec;
    // The scratch file is a little over 2 GiB; the test asks for 6 GiB free before it writes
    // anything.
    if (std::filesystem::space(folder, ec).available < (std::uintmax_t{6} << 30))
        GTEST_SKIP() << "no room for a 2 GiB scratch file";
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    struct TClose {
        std::FILE* F;
        ~TClose() { std::fclose(F); }
    } close{f};
    // One MiB of newlines written 2048 times gives 2^31 blank lines between the two data rows.
    const std::string blank(1 << 20, '\n');
    bool written = std::fputs("1,2\n", f) >= 0;
    for (int k = 0; k < 2048 && written; ++k) // 2^31 blank lines
        written = std::fwrite(blank.data(), 1, blank.size(), f) == blank.size();
    written = written && std::fputs("3,4\n", f) >= 0 && std::fflush(f) == 0;
    if (!written)
        GTEST_SKIP() << "cannot write the scratch file";
    const TQuorTable t = ReadTextTableFile(::fileno(f), "long.csv");
    ASSERT_EQ(t.PointCount, 2);
    EXPECT_EQ(t.GetX(2), 3.0);
    EXPECT_EQ(t.GetValue(2, 1), 4.0);
}

// ParseTextNumber gives nullopt for any text that is not a whole number; a decimal comma is
// accepted only when the flag allows it.
TEST(TextTableNumbers, DecimalCommaOnlyWhenAllowed) {
    const struct {
        const char* text;
        bool decimalComma;
        std::optional<double> value;
    } cases[] = {
        {"2,5", true, 2.5},    {"2,5", false, std::nullopt},
        {"2.5", true, 2.5},    {",5", true, 0.5},
        {"-,5", true, -0.5},   {"+2,5e1", true, 25.0},
        {"1,5,2", true, {}},   {"1.5,2", true, {}},
        {",", true, {}},       {"1,", true, 1.0},
        {"+", true, {}},       {"nan", true, {}},
        {"1e-5", false, 1e-5}, {"- 1", false, {}},
        {"1,5", false, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseTextNumber(c.text, c.decimalComma), c.value)
            << c.text << " " << c.decimalComma;
    // However long, the number keeps its every digit.
    const std::string digits =
        "00000000000000011102230246251565404236316680908203125" + std::string(600, '0') + "1";
    // After the separator come the digits of 2^-53, half the gap above 1.0, and then a 1 after 600
    // zeros; only a parser that keeps every digit sees the value above halfway and rounds up to
    // nextafter(1.0, 2.0).
    EXPECT_EQ(ParseTextNumber("1," + digits, true), std::nextafter(1.0, 2.0));
    EXPECT_EQ(ParseTextNumber("1." + digits, false), std::nextafter(1.0, 2.0));
}

// A small table with values a shorter text would change, and an undefined cell.
TQuorTable Sample() {
    // With parameter start 1 and step 0.5 the header shows Y1 and Y1,5.
    TQuorTable t;
    t.SetPointCount(4);
    t.SetSeriesCount(2);
    t.SetParamStart(1.0);
    t.SetParamStep(0.5);
    t.SetParamMode(gmLinear);
    // These values have long or edge-case decimal forms: thirds, a negative zero and the smallest
    // subnormal; X is each value times -1e10, for example -3333333333.333333 at point 2.
    const double values[] = {0.1, 1.0 / 3.0, -0.0, 5e-324};
    for (int i = 1; i <= 4; ++i) {
        t.SetX(i, -values[i - 1] * 1e10);
        t.SetLine(i, 1, {values[i - 1], values[i - 1]});
    }
    // Series 2 has one defined cell, DBL_MAX at point 2; all its other cells stay undefined.
    t.SetLine(2, 2, {DBL_MAX, DBL_MAX});
    return t;
}

TEST(TextTableWrite, EverySeparatorPairReadsBackExactly) {
    const TQuorTable t = Sample();
    const struct {
        char decimal;
        char field;
        const char* row2; // the second data row as written
    } cases[] = {
        {'.', ',', "-3333333333.333333,0.3333333333333333,1.7976931348623157e+308"},
        {'.', ';', "-3333333333.333333;0.3333333333333333;1.7976931348623157e+308"},
        {'.', '\t', "-3333333333.333333\t0.3333333333333333\t1.7976931348623157e+308"},
        {',', ';', "-3333333333,333333;0,3333333333333333;1,7976931348623157e+308"},
        {',', '\t', "-3333333333,333333\t0,3333333333333333\t1,7976931348623157e+308"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(1, c.decimal) + " " + std::string(1, c.field));
        const std::string text = WriteTextTable(t, c.decimal, c.field);
        // The row is searched for between two line ends, so a match inside a longer row does not
        // count.
        EXPECT_NE(text.find(std::string("\n") + c.row2 + "\n"), std::string::npos) << text;
        const TQuorTable back = ReadTextTable(text, "back.csv");
        ASSERT_EQ(back.PointCount, 4);
        ASSERT_EQ(back.SeriesCount, 2);
        for (int i = 1; i <= 4; ++i) {
            EXPECT_EQ(back.GetX(i), t.GetX(i));
            EXPECT_EQ(back.GetValue(i, 1), t.GetValue(i, 1));
            EXPECT_EQ(std::signbit(back.GetValue(i, 1)), std::signbit(t.GetValue(i, 1)));
            EXPECT_EQ(back.IsDefined(i, 2), i == 2);
        }
        EXPECT_EQ(back.GetValue(2, 2), DBL_MAX);
    }
}

// Shown numbers are those of the grid, but never rounded out of the double range.
TEST(TextTableWrite, ShownNumbersTakeTheAskedSeparatorWhateverTheUsers) {
    const TQuorTable t = Sample();
    for (const char user : {'.', ','}) {
        SetDecimalSeparator(user);
        // Shown numbers have 15 significant digits, as "0,333333333333333" shows, but DBL_MAX is
        // written in full because rounding it to 15 digits would give a value beyond the double
        // range.
        const std::string comma = WriteTextTable(t, ',', ';', TTextNumbers::Shown);
        // The header starts with "#", so a reader takes it as a comment.
        EXPECT_NE(comma.find("# x;Y1;Y1,5\n"), std::string::npos) << comma;
        EXPECT_NE(comma.find("\n-3333333333,33333;0,333333333333333;1,7976931348623157e+308\n"),
                  std::string::npos)
            << comma;
        const std::string point = WriteTextTable(t, '.', ',', TTextNumbers::Shown);
        EXPECT_NE(point.find("\n-3333333333.33333,0.333333333333333,1.7976931348623157e+308\n"),
                  std::string::npos)
            << point;
        // Read back, the shown value is the 15-digit one, not the exact third.
        const TQuorTable back = ReadTextTable(comma, "c.csv");
        EXPECT_EQ(back.GetValue(2, 1), 0.333333333333333);
        EXPECT_EQ(back.GetValue(2, 2), DBL_MAX);
    }
    // The decimal separator is shared state; it is put back so later tests see '.'.
    SetDecimalSeparator('.');
}

TEST(TextTableWrite, RefusesSeparatorsThatCannotBeReadBack) {
    const TQuorTable t = Sample();
    // A field separator equal to the decimal one, ';' as the decimal mark, or a blank as the field
    // separator each make WriteTextTable throw invalid_argument.
    EXPECT_THROW(WriteTextTable(t, ',', ','), std::invalid_argument);
    EXPECT_THROW(WriteTextTable(t, ';', ','), std::invalid_argument);
    EXPECT_THROW(WriteTextTable(t, '.', ' '), std::invalid_argument);
}

TEST(TextTableFiles, TheMagicTellsATableFile) {
    const TDataSet saved = Sample().SaveToData();
    // The saved data are eight bytes per element and are viewed here as raw file bytes.
    const std::string bytes(reinterpret_cast<const char*>(saved.data()), saved.size() * 8);
    EXPECT_TRUE(LooksLikeTableFile(bytes));
    EXPECT_TRUE(LooksLikeTableFile("KVEL"));
    // The magic must stand at byte 0 and match exactly: lower case, a byte order mark, a comment
    // prefix, a shorter prefix or plain text all fail.
    for (const char* other : {"", "KVE", "kvel", "\xEF\xBB\xBFKVEL", "# KVEL\n", "1,2\n"})
        EXPECT_FALSE(LooksLikeTableFile(other)) << other;
}

TEST(TextTableFiles, ReadAnyTableTellsTheKindAndTypesWhatGoesWrong) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("ornel-any-table-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // Writes the bytes to a file in the folder and returns its full path for ReadAnyTable.
    const auto write = [&](const char* name, const std::string& bytes) {
        const std::string path = (dir / name).string();
        std::FILE* f = std::fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return path;
    };
    const TDataSet saved = Sample().SaveToData();
    // A table file by its content, whatever its name: left to the caller's loader.
    const TAnyTable table = ReadAnyTable(write(
        "table.csv", std::string(reinterpret_cast<const char*>(saved.data()), saved.size() * 8)));
    EXPECT_FALSE(table.Text.has_value());
    EXPECT_EQ(table.Size, static_cast<std::int64_t>(saved.size() * 8));

    // A text file with a .quor name is still parsed as text, with the header skipped: two points.
    const TAnyTable text = ReadAnyTable(write("points.quor", "x,y\n1,2\n3,4\n"));
    ASSERT_TRUE(text.Text.has_value());
    EXPECT_EQ(text.Text->PointCount, 2);
    EXPECT_EQ(text.Text->GetValue(2, 1), 4.0);

    try {
        // A NUL byte makes the file binary, which is reported as a TTextTableError.
        ReadAnyTable(write("binary.dat", std::string("1,2\0\x01", 5)));
        ADD_FAILURE() << "binary data read as a table";
    } catch (const TTextTableError& e) {
        EXPECT_EQ(e.Kind, TTextTableError::Binary);
    }
    try {
        // A folder fails at the regular-file check and a missing path fails at open, each as a
        // TFileError with its stage.
        ReadAnyTable(dir.string());
        ADD_FAILURE() << "a folder read as a table";
    } catch (const TFileError& e) {
        EXPECT_EQ(e.Stage, TFileError::TStage::NotRegular);
    }
    try {
        ReadAnyTable((dir / "missing.csv").string());
        ADD_FAILURE() << "a missing file read as a table";
    } catch (const TFileError& e) {
        EXPECT_EQ(e.Stage, TFileError::TStage::Open);
    }
    // Removes the scratch folder and every file written into it.
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace ornel
