/*
 * Checks copy and paste between the main window's data grid and the clipboard by sending real
 * clicks and key presses to the grid. It covers copying the selected rectangle as tab- and
 * newline-separated text, pasting a block from the current cell (as laid out, or transposed with
 * Shift), growing the table, rejecting a bad field, and refitting a bound approximation. The
 * fixture builds the state, the scripted prompts and the window, and waits for start-up to finish.
 * It then puts a recorder in front of the window's listener, so redraws are counted while the
 * window still hears every change. Cells are read back through the grid model, whose columns are
 * points and whose rows are series.
 */
#include "app/window/MainWindow.h"

#include "app/window/DataGridModel.h"
#include "formula/NumberText.h"
#include "tests/support/PresetsFolder.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/TestApplication.h"

#include "tests/support/StateRecorder.h"
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace ornel {
namespace {

namespace fs = std::filesystem;

// A shown main window after its start-up (10 points from X = -11, 1 series), with the grid
// focused and the redraws counted.
class GridClipboard : public ::testing::Test {
protected:
    void SetUp() override {
        // The application object must exist before any widget is made.
        ornel::test::TestApplication();
        // With ',' as the separator, 1.5 is written to the clipboard as "1,5" and parsed back the
        // same way.
        SetDecimalSeparator(',');
        // The folder's path is kept so TearDown can remove it.
        dir = test::PresetsFolder(state, "clipboard");
        form = std::make_unique<TMainWindow>(state, prompts);
        form->show();
        form->activateWindow();
        // Keys sent before the window is active could miss it, and start-up fills the table the
        // tests build on.
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        ASSERT_TRUE(QTest::qWaitFor([this] { return !state.StartupPending; }));
        QApplication::processEvents();
        // The window's own listener is read before it is replaced, so the recorder can forward to
        // it and the grid keeps updating.
        recorder.forward = state.Listener();
        state.SetListener(&recorder);
        // Ctrl+C and Ctrl+V then act as the grid's copy and paste, not as an entry field's own.
        form->DataGrid->setFocus();
        // Start-up may leave the state marked modified; clearing it lets tests see only their own
        // edits.
        state.Modified = false;
    }
    void TearDown() override {
        state.Modified = false; // no question on the way out
        // The state gets its listener back before the window is destroyed, so it no longer points
        // at the recorder.
        state.SetListener(recorder.forward);
        form.reset();
        fs::remove_all(dir);
        SetDecimalSeparator('.');
    }

    // Returns the cell's display text, which is empty for an undefined cell.
    QString Cell(int point, int series) {
        return form->GridModel().data(form->GridModel().CellIndex(point, series)).toString();
    }
    // Clicks the centre of the cell on the viewport, so the click goes through the view's own
    // selection handling; Shift extends the selection.
    void ClickCell(int point, int series, Qt::KeyboardModifiers modifiers = {}) {
        QTableView* grid = form->DataGrid;
        const QRect r = grid->visualRect(form->GridModel().CellIndex(point, series));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, modifiers, r.center());
    }
    void Keys(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers) {
        QTest::keyClick(widget, key, modifiers);
    }
    // Ctrl+Shift+V is the transposed paste, as the paste cases show.
    void Paste(const QString& text, Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
        QGuiApplication::clipboard()->setText(text);
        Keys(form->DataGrid, Qt::Key_V, modifiers);
    }
    // Writes straight to the table without going through the window, so no redraw is counted for
    // it.
    void Put(int point, int series, double value) { state.Table().AddValue(point, series, value); }

    fs::path dir;
    test::TScriptedPrompts prompts;
    TAppState state;
    std::unique_ptr<TMainWindow> form;
    test::TStateRecorder recorder;
    // A reference into the recorder, so tests can reset and read the count directly.
    int& redraws = recorder.redraws;
};

TEST_F(GridClipboard, CopyTakesTheSelectedRectangleInTheGridLayout) {
    // The start-up series plus these two make three series, with one value on each diagonal cell
    // from (2, 1) to (4, 3).
    state.AddSeries();
    state.AddSeries();
    Put(2, 1, 1.5);
    Put(3, 2, -4);
    Put(4, 3, 8);
    state.Modified = false;
    // A click and a shift-click span the rectangle; the selection step follows the current
    // cell all the while.
    ClickCell(2, 1);
    // Points 2 to 3 by series 1 to 2 make four cells, and the current cell moves to the
    // shift-clicked one.
    ClickCell(3, 2, Qt::ShiftModifier);
    EXPECT_EQ(state.CurrentPoint, 3);
    EXPECT_EQ(state.CurrentSeries, 2);
    EXPECT_EQ(form->editY->text(), "-4");
    EXPECT_EQ(form->DataGrid->selectionModel()->selectedIndexes().size(), 4);
    Keys(form->DataGrid, Qt::Key_C, Qt::ControlModifier);
    // The rows of the text are series and its columns are points. Series 1 gives "1,5" then an
    // empty cell, and series 2 gives an empty cell then "-4".
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "1,5\t\n\t-4\n");

    // Shift with the arrows grows it from the keyboard.
    Keys(form->DataGrid, Qt::Key_Right, Qt::ShiftModifier);
    Keys(form->DataGrid, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(state.CurrentPoint, 4);
    EXPECT_EQ(state.CurrentSeries, 3);
    Keys(form->DataGrid, Qt::Key_C, Qt::ControlModifier);
    // The rectangle is now points 2 to 4 by series 1 to 3, three lines of three fields each.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "1,5\t\t\n\t-4\t\n\t\t8\n");

    // A plain move leaves one cell.
    Keys(form->DataGrid, Qt::Key_Left, {});
    Keys(form->DataGrid, Qt::Key_C, Qt::ControlModifier);
    // Left moves to (3, 3), which is empty, so the copy is a single empty line.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "\n");
    EXPECT_FALSE(state.Modified);
}

TEST_F(GridClipboard, PasteFillsTheGridFromTheCurrentCell) {
    struct Case {
        const char* name;
        const char* text;
        Qt::KeyboardModifiers modifiers;
        const char* cells; // series 1 then series 2, points 2 to 4
    };
    // Unshifted, each line fills one series along the points. A text with one field per line is
    // laid along the series' points instead. With Shift, each line fills one point across the
    // series.
    const Case cases[] = {
        {"grid layout", "1\t2\n3\t4\n", Qt::ControlModifier, "1 2 - | 3 4 -"},
        {"one column along the series", "1\n2\n3\n", Qt::ControlModifier, "1 2 3 | - - -"},
        {"transposed", "1\t2\n3\t4\n", Qt::ControlModifier | Qt::ShiftModifier, "1 3 - | 2 4 -"},
    };
    state.AddSeries();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Points 1 to 5 are cleared in both series, so each case starts from an empty patch.
        for (int p = 1; p <= 5; ++p)
            for (int s = 1; s <= 2; ++s)
                state.Table().ClearCell(p, s);
        Put(2, 1, 9); // replaced
        ClickCell(2, 1);
        state.Modified = false;
        // The paste is expected to cause exactly one redraw for the whole block.
        redraws = 0;
        Paste(c.text, c.modifiers);
        QStringList shown;
        for (int s = 1; s <= 2; ++s) {
            if (s > 1)
                shown << "|";
            for (int p = 2; p <= 4; ++p)
                shown << (Cell(p, s).isEmpty() ? QString("-") : Cell(p, s));
        }
        EXPECT_EQ(shown.join(' '), c.cells);
        EXPECT_EQ(form->editY->text(), "1"); // the current cell shows its new value
        EXPECT_TRUE(state.Modified);
        EXPECT_EQ(redraws, 1);
        // None of the cases is rejected.
        EXPECT_TRUE(prompts.errors.empty());
    }
}

TEST_F(GridClipboard, PasteGrowsTheGridByPointsAndSeries) {
    ClickCell(10, 1); // the selection step makes it 12 points
    Paste("1\t2\t3\t4\n5\n\t6\n");
    EXPECT_EQ(form->GridModel().columnCount(), 13);
    EXPECT_EQ(form->GridModel().rowCount(), 3);
    EXPECT_EQ(Cell(13, 1), "4");
    EXPECT_EQ(Cell(11, 3), "6");
    EXPECT_EQ(form->GridModel().headerData(2, Qt::Vertical).toString(), "Y3 =");
    // Point 13 is at X = -11 + 12 = 1, continuing the start-up's step of 1.
    EXPECT_EQ(form->GridModel().headerData(12, Qt::Horizontal).toString(), "1");
    EXPECT_EQ(state.SeriesDisplay.size(), 3u);
    // Growing the table does not move the current cell.
    EXPECT_EQ(state.CurrentPoint, 10);
}

TEST_F(GridClipboard, ABadFieldLeavesTheTableAndShowsWhereItIs) {
    Put(1, 1, 5);
    state.Modified = false;
    ClickCell(1, 1);
    // The first field would replace the 5 at (1, 1). Since the 5 is still there afterwards,
    // nothing is written when any field fails.
    Paste("1\t2\n3\tabc\n");
    ASSERT_EQ(prompts.errors.size(), 1u);
    EXPECT_TRUE(prompts.errors[0].contains("Строка 2, поле 2")) << prompts.errors[0].toStdString();
    EXPECT_TRUE(prompts.errors[0].contains("«abc»"));
    EXPECT_EQ(Cell(1, 1), "5");
    // The second series that the paste would have needed is not added.
    EXPECT_EQ(form->GridModel().rowCount(), 1);
    EXPECT_FALSE(state.Modified);
    EXPECT_EQ(redraws, 0);
}

TEST_F(GridClipboard, PasteRefitsTheApproximationOfAChangedSeries) {
    state.AddSeries();
    const int k = state.AddApproximation();
    TFunctionRecord& r = state.Approximations[static_cast<std::size_t>(k)];
    SetBasis(r, {"1"});
    r.AutoRecalc = true;
    // Marked as failed, so clearing the flag shows that the paste refitted it.
    r.Failed = true;
    // Binds to series 2, which the paste fills with 2 and 4; their mean is 3, the expected
    // coefficient.
    state.BindApproximation(k, 2);
    ClickCell(1, 1);
    redraws = 0;
    Paste("1\t1\n2\t4\n"); // series 2 gets 2 and 4
    EXPECT_FALSE(state.Approximations[static_cast<std::size_t>(k)].Failed);
    EXPECT_EQ(state.Approximations[static_cast<std::size_t>(k)].Coef[0], 3.0);
    // The paste and the refit share one redraw.
    EXPECT_EQ(redraws, 1);
}

TEST_F(GridClipboard, TheEntryFieldsKeepTheirOwnCopyAndPaste) {
    Put(1, 1, 5);
    ClickCell(1, 1);
    form->editY->setFocus();
    form->editY->setText("12,5");
    form->editY->selectAll();
    // The field copies its own selected text, not the grid's tab-separated layout.
    Keys(form->editY, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "12,5");

    QGuiApplication::clipboard()->setText("7");
    form->editY->clear();
    Keys(form->editY, Qt::Key_V, Qt::ControlModifier);
    // The paste lands in the field only. Cell (1, 1) keeps its 5 and point 2 stays undefined, so
    // the grid's paste did not run.
    EXPECT_EQ(form->editY->text(), "7");
    EXPECT_EQ(Cell(1, 1), "5");
    EXPECT_FALSE(state.Table().IsDefined(2, 1));
    EXPECT_TRUE(prompts.errors.empty());
}

} // namespace
} // namespace ornel
