/*
 * Tests ImportSeries and ExportSeries against a TMemoryApp sheet and a TFakeHost table, checking
 * the resulting table, the sheet's write log, the refits, redraws and busy cursor, and the
 * TTransferResult that comes back. Import is driven by a table of parameterized cases covering
 * layout, start point, table growth and overwrite rules. Separate tests cover X-value import,
 * refused cells, export into free cells, the export options, running past the last column, a
 * missing sheet, an active cell that throws, and a sheet lost partway through. Each call's last
 * argument is an output that receives the active sheet.
 */
#include "exchange/Transfer.h"

#include "formula/NumberText.h"
#include "tests/exchange/FakeSpreadsheet.h"

#include <gtest/gtest.h>
#include <optional>

namespace ornel::test {
namespace {

using V = TAutoValue;

// Cell values of series 1, points 1..n; nullopt for an undefined cell.
std::vector<std::optional<double>> SeriesValues(const TQuorTable& t, int s = 1) {
    // Gives one entry per point, from 1 to PointCount, so a table that grew shows up as a longer
    // vector.
    std::vector<std::optional<double>> out;
    for (int p = 1; p <= t.PointCount; ++p)
        out.push_back(t.IsDefined(p, s) ? std::optional<double>(t.GetValue(p, s)) : std::nullopt);
    return out;
}

// One import scenario: seed the sheet and table, import once from the given active cell and point
// p0, then compare the table against the cells listed in after.
struct TImportCase {
    const char* name;
    std::vector<std::tuple<int, int, V>> sheet; // row, column, value
    TCellPos active;
    TExchangeOptions options;
    int p0;
    std::vector<std::pair<int, double>> before; // defined table cells before the import
    int points;                                 // point count afterwards
    std::vector<std::pair<int, std::optional<double>>> after; // cells to check
};

class ImportCases : public ::testing::TestWithParam<TImportCase> {};

TEST_P(ImportCases, FillsTheSeries) {
    // A comma decimal separator makes text such as "2,5" or " -1,5E2 " parse as 2.5 and -150 in
    // the conversion case.
    SetDecimalSeparator(',');
    const TImportCase& c = GetParam();
    TMemoryApp app;
    for (const auto& [r, col, v] : c.sheet)
        app.sheet->Put(r, col, v);
    app.active = c.active;
    TFakeHost host;
    host.point = c.p0;
    for (const auto& [p, v] : c.before)
        host.table.AddValue(p, 1, v);
    // The expected series starts as the table before the import, padded with undefined points up
    // to the new count. Only the cells listed in after are expected to change.
    const auto untouched = SeriesValues(host.table);

    std::shared_ptr<TAutoWorksheet> sheet;
    ASSERT_EQ(ImportSeries(host, app, c.options, sheet), TTransferResult::Done);
    EXPECT_EQ(sheet, app.sheet);
    EXPECT_EQ(host.table.PointCount, c.points);
    auto expected = untouched;
    expected.resize(c.points);
    for (const auto& [p, v] : c.after)
        expected[p - 1] = v;
    EXPECT_EQ(SeriesValues(host.table), expected);
    // An import of values refits only the selected series, which is series 1 here.
    EXPECT_EQ(host.refits, std::vector<int>{1});
    EXPECT_EQ(host.redraws, 1);
    EXPECT_EQ(host.cursor, (std::vector<bool>{true, false}));
    // Import only reads, so the sheet's write log must stay empty.
    EXPECT_TRUE(app.sheet->writes.empty());
}

// Fields in order: Overwrite, ByRows, XValues.
const TExchangeOptions kRows{false, true, false};
const TExchangeOptions kRowsOverwrite{true, true, false};
const TExchangeOptions kColumnsOverwrite{true, false, false};

INSTANTIATE_TEST_SUITE_P(
    Transfer, ImportCases,
    ::testing::Values(
        TImportCase{"RowFromA1",
                    {{1, 1, V::Num(1)},
                     {1, 2, V::Num(2)},
                     {1, 3, V::Num(3)},
                     {1, 4, V::Num(4)},
                     {1, 5, V::Num(5)}},
                    {1, 1},
                    kRows,
                    1,
                    {},
                    10,
                    {{1, 1.0}, {2, 2.0}, {3, 3.0}, {4, 4.0}, {5, 5.0}}},
        // Five values from point 8 need points 8..12 and one spare.
        TImportCase{"RowGrowsTheTable",
                    {{1, 1, V::Num(1)},
                     {1, 2, V::Num(2)},
                     {1, 3, V::Num(3)},
                     {1, 4, V::Num(4)},
                     {1, 5, V::Num(5)}},
                    {1, 1},
                    kRows,
                    8,
                    {},
                    13,
                    {{8, 1.0}, {9, 2.0}, {10, 3.0}, {11, 4.0}, {12, 5.0}}},
        // The used range starts at column 3: all of columns 3..7 still come in.
        TImportCase{"UsedRangeNotAtColumnOne",
                    {{1, 3, V::Num(3)},
                     {1, 4, V::Num(4)},
                     {1, 5, V::Num(5)},
                     {1, 6, V::Num(6)},
                     {1, 7, V::Num(7)}},
                    {1, 3},
                    kRows,
                    1,
                    {},
                    10,
                    {{1, 3.0}, {2, 4.0}, {3, 5.0}, {4, 6.0}, {5, 7.0}}},
        TImportCase{"NothingRightOfTheActiveCell",
                    {{2, 1, V::Num(1)}, {2, 2, V::Num(2)}, {5, 9, V::Num(9)}},
                    {2, 4},
                    kRowsOverwrite,
                    1,
                    {{1, 7.0}},
                    10,
                    {}},
        TImportCase{"OverwriteOffKeepsDefinedCells",
                    {{1, 1, V::Num(1)}, {1, 2, V::Num(2)}, {1, 3, V::Num(3)}},
                    {1, 1},
                    kRows,
                    1,
                    {{1, 10.0}, {3, 30.0}},
                    10,
                    {{1, 10.0}, {2, 2.0}, {3, 30.0}}},
        // Empty, text, error and date cells with overwrite on; the last filled cell ends it.
        TImportCase{"OverwriteConvertsOrClears",
                    {{1, 1, V::Text("2,5")},
                     {1, 3, V::Text("abc")},
                     {1, 4, V::Err()},
                     {1, 5, V::Date(45000)},
                     {1, 6, V::Text(" -1,5E2 ")}},
                    {1, 1},
                    kRowsOverwrite,
                    1,
                    {{1, 1.0}, {2, 2.0}, {3, 3.0}, {4, 4.0}, {7, 7.0}},
                    10,
                    {{1, 2.5},
                     {2, std::nullopt},
                     {3, std::nullopt},
                     {4, std::nullopt},
                     {5, 45000.0},
                     {6, -150.0},
                     {7, 7.0}}},
        TImportCase{"ColumnFromRowFour",
                    {{4, 2, V::Num(4)}, {5, 2, V::Num(5)}, {7, 2, V::Num(7)}, {4, 3, V::Num(99)}},
                    {4, 2},
                    kColumnsOverwrite,
                    3,
                    {},
                    10,
                    {{3, 4.0}, {4, 5.0}, {5, std::nullopt}, {6, 7.0}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Transfer, ImportOfXValuesFreezesXAndRefitsEverySeries) {
    TMemoryApp app;
    app.sheet->Put(1, 1, V::Num(100));
    app.sheet->Put(1, 3, V::Text("abc"));
    app.sheet->Put(1, 4, V::Num(400));
    TFakeHost host(10, 3);
    host.series = 2;
    host.table.XStart = 1;
    host.table.XStep = 1;
    host.table.SetXMode(gmLinear);
    host.table.AddValue(1, 2, 5.0);
    std::shared_ptr<TAutoWorksheet> sheet;
    ASSERT_EQ(ImportSeries(host, app, {true, true, true}, sheet), TTransferResult::Done);
    EXPECT_EQ(host.table.XMode, gmManual);
    const std::vector<double> x{100, 2, 3, 400, 5};
    for (int p = 1; p <= 5; ++p)
        EXPECT_EQ(host.table.GetX(p), x[p - 1]) << p;
    EXPECT_EQ(host.table.GetValue(1, 2), 5.0); // the series itself is not touched
    EXPECT_EQ(host.refits, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(host.redraws, 1);
}

TEST(Transfer, RefusedCellsReadAsEmpty) {
    TMemoryApp app;
    for (int c = 1; c <= 4; ++c)
        app.sheet->Put(1, c, V::Num(c));
    // Refused reads behave as empty cells. The scan stops at column 3, so point 4 stays undefined.
    // Column 2 reads empty, and with overwrite on it clears point 2, which was 20.
    app.sheet->refused = {{1, 4}, {1, 2}}; // the scan passes column 4, the import column 2
    TFakeHost host;
    host.table.AddValue(2, 1, 20.0);
    std::shared_ptr<TAutoWorksheet> sheet;
    ASSERT_EQ(ImportSeries(host, app, {true, true, false}, sheet), TTransferResult::Done);
    EXPECT_EQ(SeriesValues(host.table)[0], 1.0);
    EXPECT_FALSE(host.table.IsDefined(2, 1));
    EXPECT_EQ(SeriesValues(host.table)[2], 3.0);
    EXPECT_FALSE(host.table.IsDefined(4, 1));
}

TEST(Transfer, ExportByColumnsWritesDefinedCellsIntoFreeCells) {
    TMemoryApp app;
    app.active = {4, 2};
    app.sheet->Put(6, 2, V::Text("keep"));
    TFakeHost host;
    host.point = 3;
    for (int p = 1; p <= 10; ++p)
        if (p != 7)
            host.table.AddValue(p, 1, p * 1.5);
    std::shared_ptr<TAutoWorksheet> sheet;
    // Overwrite off. (4,2) gets point 3's 4.5 and (11,2) gets point 10's 15.0. No refit or redraw
    // follows an export.
    ASSERT_EQ(ExportSeries(host, app, {false, false, false}, sheet), TTransferResult::Done);
    // Points 3..10 go to rows 4..11; row 6 is taken and point 7 (row 8) is undefined.
    std::vector<std::pair<int, int>> rows;
    for (int r : {4, 5, 7, 9, 10, 11})
        rows.emplace_back(r, 2);
    EXPECT_EQ(app.sheet->writes, rows);
    EXPECT_EQ(app.sheet->At(4, 2).number, 4.5);
    EXPECT_EQ(app.sheet->At(11, 2).number, 15.0);
    EXPECT_EQ(app.sheet->At(6, 2).text, "keep");
    EXPECT_TRUE(app.sheet->At(8, 2).IsEmpty());
    EXPECT_TRUE(host.refits.empty());
    EXPECT_EQ(host.redraws, 0);
}

// Three points with X values 11, 12 and 13, series values only at points 2 and 3, and (1,2)
// already holding 7. b1 is what (1,2) holds afterwards, and it is checked only when X values are
// off.
TEST(Transfer, ExportOptionsDecideWhatIsWritten) {
    struct Case {
        TExchangeOptions options;
        std::vector<std::pair<int, int>> writes;
        double b1;
    } cases[] = {
        {{false, true, false}, {{1, 3}}, 7.0},                // only the free cell
        {{true, true, false}, {{1, 2}, {1, 3}}, 2.0},         // every defined cell
        {{true, true, true}, {{1, 1}, {1, 2}, {1, 3}}, 11.0}, // X values, defined or not
        {{false, true, true}, {{1, 1}, {1, 3}}, 7.0},         // X values into free cells
    };
    for (const Case& c : cases) {
        TMemoryApp app;
        app.sheet->Put(1, 2, V::Num(7));
        TFakeHost host(3);
        for (int p = 1; p <= 3; ++p)
            host.table.SetX(p, 10.0 + p);
        host.table.AddValue(2, 1, 2.0);
        host.table.AddValue(3, 1, 3.0);
        std::shared_ptr<TAutoWorksheet> sheet;
        ASSERT_EQ(ExportSeries(host, app, c.options, sheet), TTransferResult::Done);
        EXPECT_EQ(app.sheet->writes, c.writes);
        EXPECT_EQ(app.sheet->At(1, c.options.XValues ? 1 : 2).number,
                  c.options.XValues ? 11.0 : c.b1);
    }
}

TEST(Transfer, ExportPastTheLastColumnSkipsTheRefusedCells) {
    TMemoryApp app;
    // Starting one column before the last leaves two valid columns. The sheet refuses the
    // remaining writes, yet the export still ends Done.
    app.active = {1, TMemorySheet::kColumns - 1};
    TFakeHost host(5);
    for (int p = 1; p <= 5; ++p)
        host.table.AddValue(p, 1, p);
    std::shared_ptr<TAutoWorksheet> sheet;
    ASSERT_EQ(ExportSeries(host, app, {}, sheet), TTransferResult::Done);
    EXPECT_EQ(app.sheet->writes.size(), 2u);
}

TEST(Transfer, WithoutASheetNothingHappens) {
    for (bool import : {true, false}) {
        TMemoryApp app;
        app.noSheet = true;
        TFakeHost host;
        std::shared_ptr<TAutoWorksheet> sheet;
        const auto result =
            import ? ImportSeries(host, app, {}, sheet) : ExportSeries(host, app, {}, sheet);
        EXPECT_EQ(result, TTransferResult::NoSheet);
        // A missing sheet is found before the busy cursor is set, so the host sees no cursor
        // change at all.
        EXPECT_TRUE(host.cursor.empty());
        EXPECT_TRUE(host.refits.empty());
        EXPECT_EQ(host.redraws, 0);
    }
}

TEST(Transfer, ActiveCellThatIsNotACellFails) {
    TMemoryApp app;
    app.refuseActiveCell = true;
    TFakeHost host;
    std::shared_ptr<TAutoWorksheet> sheet;
    EXPECT_EQ(ImportSeries(host, app, {}, sheet), TTransferResult::Failed);
    // The busy cursor is set before the active cell is asked for, and it is cleared again when
    // that request throws.
    EXPECT_EQ(host.cursor, (std::vector<bool>{true, false}));
    EXPECT_TRUE(host.refits.empty());
    EXPECT_EQ(host.redraws, 0);
}

// A spreadsheet that goes away mid-transfer stops it: what came over stays, the cell in
// hand keeps its value, nothing is refitted, and the cursor comes back.
TEST(Transfer, LostSpreadsheetStopsTheTransfer) {
    TMemoryApp app;
    for (int c = 1; c <= 6; ++c)
        app.sheet->Put(1, c, V::Num(c * 10));
    TFakeHost host;
    for (int p = 1; p <= 6; ++p)
        host.table.AddValue(p, 1, -p);
    // Calls: used range, scan of column 7 and 6, then the cells from column 1.
    app.sheet->beforeCall = [](int call) {
        // Calls 1 to 3 are the used range and the scan, and calls 4 to 6 read columns 1 to 3. The
        // seventh call, the read of column 4, throws.
        if (call == 3 + 4)
            throw TAutomationDisconnected("gone");
    };
    std::shared_ptr<TAutoWorksheet> sheet;
    EXPECT_EQ(ImportSeries(host, app, {true, true, false}, sheet), TTransferResult::Failed);
    // Points 1 to 3 already hold 10, 20 and 30. Point 4, the cell in hand, and points 5 and 6 keep
    // -4, -5 and -6.
    EXPECT_EQ(SeriesValues(host.table),
              (std::vector<std::optional<double>>{10, 20, 30, -4, -5, -6, {}, {}, {}, {}}));
    EXPECT_TRUE(host.refits.empty());
    EXPECT_EQ(host.redraws, 0);
    EXPECT_EQ(host.cursor, (std::vector<bool>{true, false}));

    app.sheet->beforeCall = [](int call) {
        if (call == 3)
            throw TAutomationDisconnected("gone");
    };
    // Resetting the counter and emptying the sheet makes the third export call throw, by which
    // point exactly one write has gone through.
    app.sheet->calls = 0;
    app.sheet->cells.clear();
    EXPECT_EQ(ExportSeries(host, app, {}, sheet), TTransferResult::Failed);
    EXPECT_EQ(app.sheet->writes.size(), 1u);
}

} // namespace
} // namespace ornel::test
