// The grid and the entry panel against the table, over random sequences of what a user does:
// selections by every mouse button and by the keys, entries, the file, table and clipboard
// commands, fill X, the imports, the approximation commands, and undo and redo of all of them
// with the selection moved in between. Each sequence starts from a table that came in by one
// of the ways into the window. After every step the grid shows exactly the table, its current
// cell is the state's, the entry panel shows that cell, and the approximation dialog's list
// has a record chosen whenever there are any.

#include "app/dialogs/ApproximationDialog.h"
#include "app/dialogs/FillXDialog.h"
#include "app/state/Recovery.h"
#include "app/window/DataGridModel.h"
#include "app/window/MainWindow.h"
#include "exchange/SpreadsheetDialog.h"
#include "formula/NumberText.h"
#include "tests/exchange/FakeSpreadsheet.h"
#include "tests/support/PresetsFolder.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/ShownWindow.h"
#include "tests/support/TestApplication.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace ornel {
namespace {

namespace fs = std::filesystem;

// A connector whose GetActive always hands out the same in-memory app and whose CreateNew gives
// nothing, so the import command reads the sheet that SetUp fills instead of starting one.
class TRunningSpreadsheet : public TAutoConnector {
public:
    std::shared_ptr<test::TMemoryApp> app = std::make_shared<test::TMemoryApp>();
    std::shared_ptr<TAutoApplication> GetActive() override { return app; }
    std::shared_ptr<TAutoApplication> CreateNew() override { return nullptr; }
};

// Formats a number through FormatNumber, the form the comparisons below expect; with the '.'
// separator set in SetUp, 0.5 comes out as "0.5".
QString Shown(double v) {
    return QString::fromStdString(FormatNumber(v));
}

// The ways a table file comes into the window.
enum class TWayIn { None, StartupArgument, Open, RecentFiles, Recovery, Drop, Count };

// Indexed by TWayIn, so a suite name can say which way its seed brings the table in; there is one
// entry for each value before Count.
const char* const kWayNames[] = {"None", "Argument", "Open", "Recent", "Recovery", "Drop"};

class GridState : public ::testing::TestWithParam<unsigned> {
protected:
    // Builds the files, fills rows 1 to 3 of the fake sheet's first column, makes the window and
    // then brings the 25-point, 3-series table in by the way the seed selects.
    void SetUp() override {
        ornel::test::TestApplication();
        SetDecimalSeparator('.');
        dir = test::PresetsFolder(state, "grid");
        MakeFiles();
        spreadsheet.app->sheet->Put(1, 1, TAutoValue::Num(4.5));
        spreadsheet.app->sheet->Put(2, 1, TAutoValue::Num(-1));
        spreadsheet.app->sheet->Put(3, 1, TAutoValue::Num(7));
        form = std::make_unique<TMainWindow>(state, prompts, &spreadsheet);
        const QString wide = tables[2];
        // With six ways, seed 7 gives 7 % 6 = 1, StartupArgument, while seeds 6 and 12 give None
        // and keep the window's own new table.
        const auto way = static_cast<TWayIn>(GetParam() % static_cast<unsigned>(TWayIn::Count));
        // Handed over before the window is shown, unlike every other way, which works on a window
        // already up.
        if (way == TWayIn::StartupArgument)
            form->OpenAfterStartup(wide);
        ASSERT_TRUE(test::ShownMainWindow(*form, state));
        switch (way) {
        case TWayIn::Open:
            prompts.openNames.push_back(wide);
            Action("Open")->trigger();
            break;
        case TWayIn::RecentFiles:
            // Opening wide and then one.quor leaves wide second in the recent list, so clicking
            // entry 1 must bring back wide's three series for the check after the switch to pass.
            ASSERT_TRUE(form->OpenTableFile(wide, false));
            ASSERT_TRUE(form->OpenTableFile(tables[0], false));
            form->RecentFileClick(1);
            break;
        case TWayIn::Recovery: {
            TRecoveryCopy copy;
            // Only the table is read into the copy before it is restored into the state.
            ASSERT_TRUE(copy.Table.LoadFromFile(wide.toStdString()));
            RestoreRecoveryCopy(state, std::move(copy));
            break;
        }
        case TWayIn::Drop: {
            QMimeData data;
            data.setUrls({QUrl::fromLocalFile(wide)});
            QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, {});
            // An answer ready for a question the window may ask before it opens the drop; any left
            // over is cleared at the end of SetUp.
            prompts.answers.push_back(TAnswer::No);
            QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, {});
            QApplication::sendEvent(form.get(), &enter);
            QApplication::sendEvent(form.get(), &drop);
            // The drop is taken up later from the event loop, so the test waits for the three
            // series; qWaitFor gives up and returns false after its timeout.
            ASSERT_TRUE(QTest::qWaitFor([this] { return state.Table().SeriesCount == 3; }));
            break;
        }
        default:
            break;
        }
        if (way != TWayIn::None) {
            // Every way but None must have replaced the window's table with wide's, whichever path
            // the file took.
            ASSERT_EQ(state.Table().SeriesCount, 3);
        }
        prompts.answers.clear();
    }
    // Modified is cleared so destroying the window asks nothing, and the spreadsheet dialog, which
    // an import step leaves shown, is closed first.
    void TearDown() override {
        state.Modified = false;
        if (form)
            form->spreadsheetDialog->close();
        form.reset();
        fs::remove_all(dir);
    }

    // Writes tables of 1, 3 and 25 points and a comma-separated text file into the presets folder,
    // keeping the table paths in the order written.
    void MakeFiles() {
        const auto save = [this](const char* name, int points, int series) {
            TQuorTable t;
            ConfigureNewTable(t);
            t.SetPointCount(points);
            t.SetSeriesCount(series);
            // Point p gets X = 0.5·p, and cell (p, s) holds 10·p + s except where p + s is a
            // multiple of 3, which stays undefined: point 1 has 11 in series 1 and nothing in
            // series 2.
            for (int p = 1; p <= points; ++p) {
                t.SetX(p, p * 0.5);
                for (int s = 1; s <= series; ++s)
                    if ((p + s) % 3 != 0)
                        t.AddValue(p, s, p * 10 + s);
            }
            const std::string file = (dir / name).string();
            t.SaveToFile(file);
            tables.push_back(QString::fromStdString(file));
        };
        save("one.quor", 1, 1);
        save("three.quor", 3, 1);
        save("wide.quor", 25, 3);
        textFile = QString::fromStdString((dir / "columns.csv").string());
        // The second data row leaves column a empty, so the text import meets a missing value.
        std::ofstream((dir / "columns.csv").string()) << "x,a,b\n1,2,3\n2,,5\n4,6,7\n";
    }

    QAction* Action(const char* name) { return form->findChild<QAction*>(name); }
    // Uniform over both ends inclusive and drawn from the seeded engine, so a seed always replays
    // the same choices.
    int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }

    // Scrolls first because wide's 25 points need not all fit the viewport, and a cell's
    // visualRect lands inside it only once visible; a right click opens the grid menu, which is
    // hidden again so the next step gets the events.
    void Click(int point, int series) {
        static const Qt::MouseButton buttons[] = {Qt::LeftButton, Qt::RightButton,
                                                  Qt::MiddleButton};
        const Qt::MouseButton button = buttons[Pick(0, 2)];
        QTableView* grid = form->DataGrid;
        const QModelIndex cell = form->GridModel().CellIndex(point, series);
        grid->scrollTo(cell);
        QTest::mouseClick(grid->viewport(), button, {}, grid->visualRect(cell).center());
        form->gridMenu->hide();
        log += " click(" + std::to_string(point) + "," + std::to_string(series) + ")";
    }

    std::string RandomNumber() {
        static const char* const numbers[] = {"0", "1.5", "-2", "1e3", "42", "0.125"};
        return numbers[Pick(0, 5)];
    }

    // One step a user might take; returns false when the Y field keeps its text by design.
    bool Step() {
        // Taken before the step, so the clicking cases pick from the table's counts as they are
        // when drawn.
        const TData& t = state.Table();
        // Twenty outcomes: clicks take cases 0, 1, 12 and 13, undo comes twice as often as redo,
        // and cases 17 to 19 work on the state directly without the window, so they return false.
        switch (Pick(0, 19)) {
        case 14:
        case 15:
            Action("Undo")->trigger();
            log += " undo";
            return true;
        case 16:
            Action("Redo")->trigger();
            log += " redo";
            return true;
        case 17: {
            // The new record gets two formulas and one or two functions; one time in four its
            // second formula is "ln(x) pwr".
            const int k = state.NewApproximation();
            state.SetFormula(k, 0, "1");
            state.SetFormula(k, 1, Pick(0, 3) == 0 ? "ln(x) pwr" : "x");
            state.SetFunctionCount(k, Pick(1, 2));
            log += " newApproximation";
            return false;
        }
        case 18: {
            if (state.Approximations.empty())
                return false;
            TFitStatistics stats;
            state.ComputeApproximation(Pick(0, static_cast<int>(state.Approximations.size()) - 1),
                                       stats);
            log += " compute";
            return false;
        }
        case 19:
            // Logged even when there was no record to delete.
            if (!state.Approximations.empty())
                state.DeleteApproximation(
                    Pick(0, static_cast<int>(state.Approximations.size()) - 1));
            log += " deleteApproximation";
            return false;
        case 0:
        case 1:
            Click(Pick(1, t.PointCount), Pick(1, t.SeriesCount));
            return true;
        case 2: {
            static const Qt::Key keys[] = {Qt::Key_Right, Qt::Key_Left, Qt::Key_Down,
                                           Qt::Key_Up,    Qt::Key_End,  Qt::Key_Home};
            const Qt::Key key = keys[Pick(0, 5)];
            form->DataGrid->setFocus();
            QTest::keyClick(form->DataGrid, key);
            log += " key" + std::to_string(key);
            return true;
        }
        case 3:
        case 4: {
            // One time in three the X field is edited first and marked as left for Y, so Enter
            // also takes the typed X; the Y field is left empty one time in four.
            if (Pick(0, 2) == 0) {
                form->editX->setFocus();
                form->editX->setText(QString::fromStdString(RandomNumber()));
                state.XEdited = true; // the field was left for the Y field
            }
            form->editY->setText(Pick(0, 3) == 0 ? QString()
                                                 : QString::fromStdString(RandomNumber()));
            form->bEnter->click();
            log += " enter";
            return true;
        }
        case 5:
            // No answers the unsaved-work question; the file is one of the three tables, so the
            // table can shrink to one point or one series.
            prompts.answers.push_back(TAnswer::No);
            prompts.openNames.push_back(tables[static_cast<std::size_t>(Pick(0, 2))]);
            Action("Open")->trigger();
            log += " open";
            return true;
        case 6:
            prompts.answers.push_back(TAnswer::No);
            Action("ClearAll")->trigger();
            log += " clearAll";
            return true;
        case 7: {
            static const char* const commands[] = {"ClearCell", "ClearSeries",  "ClearPoint",
                                                   "AddSeries", "DeleteSeries", "DeletePoint"};
            // Six table commands on the current cell, series or point, one chosen at random.
            const char* command = commands[Pick(0, 5)];
            Action(command)->trigger();
            log += std::string(" ") + command;
            return std::string(command) != "ClearPoint"; // clearing a point leaves the Y field
        }
        case 8: {
            std::string text;
            // Now and then a long column of x, y pairs that grows the table.
            const bool tall = Pick(0, 3) == 0;
            // A tall paste is 40 lines of two fields; a short one is 1 to 3 lines of 1 to 3
            // fields; any field is left empty one time in five, and fields are joined by tabs.
            const int lines = tall ? 40 : Pick(1, 3);
            const int fields = tall ? 2 : Pick(1, 3);
            for (int l = 0; l < lines; ++l) {
                for (int f = 0; f < fields; ++f)
                    text += (f ? "\t" : "") + (Pick(0, 4) == 0 ? std::string() : RandomNumber());
                text += "\n";
            }
            QGuiApplication::clipboard()->setText(QString::fromStdString(text));
            // The flag is true only for short pastes, half of them.
            form->PasteClick(!tall && Pick(0, 1) == 1);
            log += tall ? " pasteTall" : " paste";
            return true;
        }
        case 9: {
            const QString formula = Pick(0, 1) ? "x+1" : "x*1.5";
            // Queued before the trigger, so it runs inside the fill dialog's own event loop,
            // typing the formula and pressing Fill.
            QTimer::singleShot(0, form->fillXDialog, [this, formula] {
                form->fillXDialog->eFormula->setText(formula);
                form->fillXDialog->bFill->click();
            });
            Action("FillX")->trigger();
            log += " fillX";
            return true;
        }
        case 10:
            // Answered No to the unsaved-work question; reads the CSV file written in MakeFiles.
            prompts.answers.push_back(TAnswer::No);
            prompts.openNames.push_back(textFile);
            Action("ImportText")->trigger();
            log += " importText";
            return true;
        case 11:
            // The import brings the sheet's 4.5, -1 and 7 in at the window's current cell.
            form->spreadsheetDialog->show();
            form->spreadsheetDialog->bImport->click();
            log += " importSheet";
            return true;
        case 12:
            // The current cell clicked again.
            Click(state.CurrentPoint, state.CurrentSeries);
            return true;
        default:
            // The last point: the selection extends the table.
            Click(t.PointCount, Pick(1, t.SeriesCount));
            return true;
        }
    }

    // Compares the whole grid with the table, then the selection and the entry panel; yShown false
    // means the step leaves the Y field's text alone, so it must still equal yBefore.
    void ExpectGridIsTheTable(bool yShown, const QString& yBefore) {
        const TData& t = state.Table();
        const TDataGridModel& grid = form->GridModel();
        // Points are the grid's columns and series its rows, so wide shows 25 columns and 3 rows.
        ASSERT_EQ(grid.columnCount(), t.PointCount);
        ASSERT_EQ(grid.rowCount(), t.SeriesCount);
        ASSERT_EQ(state.SeriesDisplay.size(), static_cast<std::size_t>(t.SeriesCount));
        // Every table here numbers its series from 1, as it was made or read.
        for (int s = 1; s <= t.SeriesCount; ++s)
            ASSERT_EQ(grid.headerData(s - 1, Qt::Vertical).toString(),
                      QStringLiteral("Y%1 =").arg(s));
        const QComboBox* functions = form->approximationDialog->cbFunctions;
        ASSERT_EQ(functions->count(), static_cast<int>(state.Approximations.size()));
        // A record must be chosen exactly when the list has any.
        ASSERT_EQ(functions->currentIndex() >= 0, !state.Approximations.empty());
        for (int p = 1; p <= t.PointCount; ++p) {
            ASSERT_EQ(grid.headerData(p - 1, Qt::Horizontal).toString(), Shown(t.GetX(p))) << p;
            for (int s = 1; s <= t.SeriesCount; ++s)
                ASSERT_EQ(grid.data(grid.CellIndex(p, s)).toString(),
                          t.IsDefined(p, s) ? Shown(t.GetValue(p, s)) : QString())
                    << p << "," << s;
        }
        const int point = state.CurrentPoint;
        const int series = state.CurrentSeries;
        // Checked before use, since the cell index and GetX below assume a current cell inside the
        // table.
        ASSERT_TRUE(point >= 1 && point <= t.PointCount) << point;
        ASSERT_TRUE(series >= 1 && series <= t.SeriesCount) << series;
        ASSERT_EQ(form->DataGrid->currentIndex(), grid.CellIndex(point, series));
        ASSERT_EQ(form->editX->text(), Shown(t.GetX(point)));
        const QString y = t.IsDefined(point, series) ? Shown(t.GetValue(point, series)) : QString();
        ASSERT_EQ(form->editY->text(), yShown ? y : yBefore);
        // The ampersand makes Y the label's mnemonic; the number is the current series.
        ASSERT_EQ(form->labelY->text(), QStringLiteral("&Y%1 =").arg(series));
    }

    fs::path dir;
    std::vector<QString> tables;
    QString textFile;
    // Answers and file names the window's questions and choosers take in turn; the errors the
    // window shows are kept here too.
    test::TScriptedPrompts prompts;
    TRunningSpreadsheet spreadsheet;
    TAppState state;
    // Declared after everything it is given, so it is destroyed before the state, prompts and
    // spreadsheet it refers to.
    std::unique_ptr<TMainWindow> form;
    // Seeded from the test parameter, so a failing seed repeats its steps exactly.
    std::mt19937 random{GetParam()};
    // The steps so far, printed through SCOPED_TRACE with any failure.
    std::string log;
};

// Sixty random steps from the loaded table, each followed by the full check.
TEST_P(GridState, GridAndEntryPanelFollowTheTableAfterEveryStep) {
    ExpectGridIsTheTable(true, {});
    for (int step = 0; step < 60; ++step) {
        const QString yBefore = form->editY->text();
        const bool yShown = Step();
        // Cleared after each step so an answer or file name a step did not use cannot feed a later
        // one.
        prompts.answers.clear();
        prompts.openNames.clear();
        SCOPED_TRACE("steps:" + log);
        ExpectGridIsTheTable(yShown, yBefore);
        // An ASSERT failing inside the helper only returns from it, so the loop stops here instead
        // of stepping on from a broken state.
        if (HasFatalFailure())
            return;
    }
    // The message is built only when the expectation fails, that is, when errors has an entry, so
    // front() is never reached on an empty list.
    EXPECT_TRUE(prompts.errors.empty()) << prompts.errors.front().toStdString();
}

// Seeds 1 to 12, two for each way in; seed 8 gives 8 % 6 = 2 and the name Seed8Open.
INSTANTIATE_TEST_SUITE_P(Seeds, GridState, ::testing::Range(1u, 13u), [](const auto& info) {
    return "Seed" + std::to_string(info.param) +
           kWayNames[info.param % static_cast<unsigned>(TWayIn::Count)];
});

} // namespace
} // namespace ornel
