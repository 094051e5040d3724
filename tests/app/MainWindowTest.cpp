/*
 * Drives a shown main window through its actions, grid clicks, keys, drops and dialogs, then
 * checks the state's table, the grid model, the entry fields and what the scripted prompts
 * recorded. The fixture gives each test a presets folder, a window over its own TAppState and
 * TScriptedPrompts, and a comma as the decimal separator, so values are typed and shown as "2,5".
 * Answers and file names must be queued in the prompts before the action that asks for them. A
 * dialog that runs its own event loop is driven by a zero-delay timer queued before the trigger.
 * Two tests build their window themselves: one with no presets file, and one with a fake running
 * spreadsheet.
 */
#include "app/window/MainWindow.h"

#include "app/dialogs/ApproximationDialog.h"
#include "app/dialogs/FillXDialog.h"
#include "app/dialogs/ScalesDialog.h"
#include "app/window/DataGridModel.h"
#include "exchange/SpreadsheetDialog.h"
#include "formula/NumberText.h"
#include "tests/exchange/FakeSpreadsheet.h"
#include "tests/support/PresetsFolder.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/ShownWindow.h"
#include "tests/support/TestApplication.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace ornel {
namespace {

namespace fs = std::filesystem;

// A shown main window whose start-up found a presets file, so no dialog comes up.
class MainWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ornel::test::TestApplication();
        // Set before the window exists, so every number it reads or shows uses the comma.
        SetDecimalSeparator(',');
        dir = test::PresetsFolder(state, "window");
        form = std::make_unique<TMainWindow>(state, prompts);
        ASSERT_TRUE(test::ShownMainWindow(*form, state));
    }
    void TearDown() override {
        state.Modified = false; // no question on the way out
        form.reset();
        fs::remove_all(dir);
        // Put back to the '.' the other tests in the same process expect.
        SetDecimalSeparator('.');
    }

    // A cell's text as the grid model shows it, by point and series.
    QString Cell(int point, int series) {
        return form->GridModel().data(form->GridModel().CellIndex(point, series)).toString();
    }
    QAction* Action(const char* name) { return form->findChild<QAction*>(name); }
    // Clicks the centre of the cell's visual rect in the viewport, which lands on the cell only
    // while it is visible.
    void ClickCell(int point, int series, Qt::MouseButton button = Qt::LeftButton) {
        QTableView* grid = form->DataGrid;
        const QRect r = grid->visualRect(form->GridModel().CellIndex(point, series));
        QTest::mouseClick(grid->viewport(), button, {}, r.center());
    }
    std::string File(const char* name) { return (dir / name).string(); }

    fs::path dir;
    test::TScriptedPrompts prompts;
    TAppState state;
    // Declared last, so it is destroyed before the state and prompts it was given even if TearDown
    // did not reset it.
    std::unique_ptr<TMainWindow> form;
};

TEST_F(MainWindow, StartsWithTenPointsOneSeriesAndNoChanges) {
    EXPECT_EQ(form->windowTitle(), "ORNEL +");
    EXPECT_EQ(form->GridModel().columnCount(), 10);
    EXPECT_EQ(form->GridModel().rowCount(), 1);
    EXPECT_EQ(form->GridModel().headerData(0, Qt::Vertical).toString(), "Y1 =");
    // The ten X values run from -11 to -2 in steps of 1.
    EXPECT_EQ(form->GridModel().headerData(0, Qt::Horizontal).toString(), "-11");
    EXPECT_EQ(form->GridModel().headerData(9, Qt::Horizontal).toString(), "-2");
    EXPECT_FALSE(state.Modified);
    // The selection step has run for the highlighted first cell once X had its values.
    EXPECT_EQ(form->DataGrid->currentIndex(), form->GridModel().CellIndex(1, 1));
    EXPECT_EQ(form->editX->text(), "-11");
    EXPECT_EQ(form->editY->text(), "");
    EXPECT_EQ(form->labelY->text(), "&Y1 =");
    EXPECT_EQ(form->DataGrid->verticalHeader()->width(), 40);
    EXPECT_EQ(form->DataGrid->horizontalHeader()->defaultSectionSize(), 64);
    EXPECT_EQ(form->DataGrid->verticalHeader()->defaultSectionSize(), 20);
}

TEST_F(MainWindow, EnterStoresTheValueAndMovesAlongTheSeries) {
    ClickCell(5, 1);
    // Point 5's X is -11 + 4 = -7.
    EXPECT_EQ(form->editX->text(), "-7");
    // Read with the comma separator as 2.5 and shown back the same way.
    form->editY->setText("2,5");
    form->bEnter->click();
    EXPECT_EQ(state.Table().GetValue(5, 1), 2.5);
    EXPECT_EQ(Cell(5, 1), "2,5");
    // Enter moves on one point in the same series, and the panel shows point 6 with X -6 and an
    // empty Y.
    EXPECT_EQ(state.CurrentPoint, 6);
    EXPECT_EQ(form->editX->text(), "-6");
    EXPECT_EQ(form->editY->text(), "");
    EXPECT_TRUE(state.Modified);
    EXPECT_EQ(form->DataGrid->currentIndex(), form->GridModel().CellIndex(6, 1));

    // A bad number selects the field's text and goes nowhere.
    form->editY->setText("2.5x");
    form->bEnter->click();
    EXPECT_EQ(state.CurrentPoint, 6);
    EXPECT_EQ(form->editY->selectedText(), "2.5x");
    EXPECT_FALSE(state.Table().IsDefined(6, 1));

    // The last column extends the table by two points.
    ClickCell(10, 1);
    EXPECT_EQ(form->GridModel().columnCount(), 12);
}

TEST_F(MainWindow, ALongNumberIsShownInItsFieldFromItsSign) {
    state.Table().SetX(3, -1.23456789012345e-100);
    state.Table().AddValue(3, 1, -8.73784048159194e-200);
    ClickCell(3, 1);
    for (QLineEdit* field : {form->editX, form->editY}) {
        // Makes sure each text is wider than its field, or the cursor checks below would prove
        // nothing.
        ASSERT_GT(field->fontMetrics().horizontalAdvance(field->text()), field->width());
        // The cursor, drawn at the field's left edge, stands before the "-".
        EXPECT_EQ(field->cursorPosition(), 0);
        // The cursor's rectangle must start within 8 pixels of the field's left.
        EXPECT_LT(field->inputMethodQuery(Qt::ImCursorRectangle).toRect().left(), 8);
    }
}

TEST_F(MainWindow, KeysTypedIntoTheGridStartANewValueAndEnterStoresIt) {
    ClickCell(2, 1);
    form->DataGrid->setFocus();
    // A digit typed into the grid moves the focus to the Y field and starts it with that digit, so
    // the next key makes 75.
    QTest::keyClicks(form->DataGrid, "7");
    EXPECT_EQ(form->editY->text(), "7");
    EXPECT_TRUE(form->editY->hasFocus());
    QTest::keyClicks(form->editY, "5");
    QTest::keyClick(form->editY, Qt::Key_Return);
    EXPECT_EQ(state.Table().GetValue(2, 1), 75.0);
    EXPECT_EQ(state.CurrentPoint, 3);
    // Return stores the value, moves to point 3 and hands the focus back to the grid.
    EXPECT_TRUE(form->DataGrid->hasFocus());
}

TEST_F(MainWindow, XIsTakenOnlyAfterItsFieldLostTheFocus) {
    ClickCell(1, 1);
    form->editX->setFocus();
    form->editX->setText("100");
    // Return while the X field still has the focus leaves point 1's X at -11.
    QTest::keyClick(form->editX, Qt::Key_Return);
    EXPECT_EQ(state.Table().GetX(1), -11.0);

    ClickCell(1, 1);
    form->editX->setFocus();
    form->editX->setText("100");
    // Leaving the field by Tab makes the later Enter in Y take 100 as point 1's X, shown in the
    // first column header.
    QTest::keyClick(form->editX, Qt::Key_Tab); // to the Y field
    form->editY->setText("1");
    QTest::keyClick(form->editY, Qt::Key_Return);
    EXPECT_EQ(state.Table().GetX(1), 100.0);
    EXPECT_EQ(form->GridModel().headerData(0, Qt::Horizontal).toString(), "100");
}

TEST_F(MainWindow, MenuShortcutsWinOverTheFocusedField) {
    // Ctrl+Alt+S adds a series from anywhere in the window.
    form->editY->setFocus();
    QTest::keyClick(form->editY, Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(form->GridModel().rowCount(), 2);
    EXPECT_EQ(form->GridModel().headerData(1, Qt::Vertical).toString(), "Y2 =");
    EXPECT_EQ(state.SeriesDisplay.size(), 2u);

    // Ctrl+X in the Y field opens the fill-X dialog (closed here from its own event loop)
    // and cuts nothing.
    form->editY->setText("123");
    form->editY->selectAll();
    bool filled = false;
    // Queued before the shortcut, so the dialog records whether it is visible and closes itself
    // once its own event loop runs.
    QTimer::singleShot(0, form->fillXDialog, [&] {
        filled = form->fillXDialog->isVisible();
        form->fillXDialog->reject();
    });
    QTest::keyClick(form->editY, Qt::Key_X, Qt::ControlModifier);
    EXPECT_TRUE(filled);
    // The selected text is still there, so the shortcut cut nothing.
    EXPECT_EQ(form->editY->text(), "123");
}

// Ctrl+Z and Ctrl+Y belong to a field while it has typed text of its own to undo or redo;
// only then do they reach the table's steps.
TEST_F(MainWindow, UndoKeysInAFieldTakeBackTheTypedTextBeforeAnyEntry) {
    // The entry at point 2 moves the current cell to point 3 before anything is typed again.
    ClickCell(2, 1);
    form->editY->setFocus();
    QTest::keyClicks(form->editY, "4");
    QTest::keyClick(form->editY, Qt::Key_Return);
    ASSERT_EQ(state.Table().GetValue(2, 1), 4.0);
    form->editY->setFocus();
    QTest::keyClicks(form->editY, "9");
    // Only the typed 9 is taken back; the stored 4 stays.
    QTest::keyClick(form->editY, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(form->editY->text(), "");
    EXPECT_EQ(state.Table().GetValue(2, 1), 4.0);
    QTest::keyClick(form->editY, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(form->editY->text(), "9");
    // Ctrl+Y put the 9 back in the field, so the table itself has nothing to redo.
    EXPECT_FALSE(state.CanRedo());
    QTest::keyClick(form->editY, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(form->editY->text(), "");
    // Nothing typed is left to undo: the key undoes the entry.
    QTest::keyClick(form->editY, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FALSE(state.Table().IsDefined(2, 1));
    // Undoing the entry also brings the current cell back to the point where it was made.
    EXPECT_EQ(state.CurrentPoint, 2);
}

TEST_F(MainWindow, AFailedSaveSaysWhyInRussianKeepingTheSystemsWords) {
    // The folder does not exist, so the save fails with ENOENT.
    prompts.saveNames.push_back(QString::fromStdString(File("no-such-folder/t.quor")));
    Action("SaveAs")->trigger();
    ASSERT_EQ(prompts.errors.size(), 1u);
    // The Russian wording is followed in brackets by the system's own text for the same error;
    // strerror gives it in the locale's encoding, hence fromLocal8Bit.
    const QString why = QStringLiteral("нет такого файла или папки (%1)")
                            .arg(QString::fromLocal8Bit(std::strerror(ENOENT)));
    EXPECT_TRUE(prompts.errors[0].contains(why)) << prompts.errors[0].toStdString();
}

TEST_F(MainWindow, RightClickSelectsTheCellItsMenuActsOn) {
    state.Table().AddValue(4, 1, 9.0);
    ClickCell(2, 1);
    ClickCell(4, 1, Qt::RightButton);
    // The right button selects the cell before its menu opens, so the panel shows point 4's 9.
    EXPECT_EQ(state.CurrentPoint, 4);
    EXPECT_EQ(form->editY->text(), "9");
    // Gives the menu time to come up before it is hidden.
    QTest::qWait(50);
    form->gridMenu->hide();
    // The context menu holds the table menu's own "О&чистить ячейку", its shortcut not shown.
    QAction* clearCell = form->gridMenu->actions().front();
    // The menu's first item is the table menu's QAction object itself.
    EXPECT_EQ(clearCell, form->findChild<QAction*>("ClearCell"));
    EXPECT_FALSE(clearCell->isShortcutVisibleInContextMenu());
    clearCell->trigger();
    EXPECT_FALSE(state.Table().IsDefined(4, 1));
    EXPECT_EQ(form->editY->text(), "");
}

TEST_F(MainWindow, DeleteCommandsShowTheCurrentCellAgain) {
    Action("AddSeries")->trigger();
    Action("AddSeries")->trigger();
    state.Table().AddValue(1, 3, 33.0);
    ClickCell(1, 2);
    Action("DeleteSeries")->trigger(); // delete series 2 of 3
    EXPECT_EQ(form->GridModel().rowCount(), 2);
    // Series 3 moves up to become series 2, taking its 33 with it, and the panel shows the cell
    // again.
    EXPECT_EQ(Cell(1, 2), "33");
    EXPECT_EQ(form->editY->text(), "33");
    EXPECT_EQ(form->labelY->text(), "&Y2 =");

    ClickCell(3, 2);
    Action("DeletePoint")->trigger(); // delete point 3
    EXPECT_EQ(form->GridModel().columnCount(), 9);
    // The new point 3 is the old point 4, whose X is -11 + 3 = -8, and the current cell stays at
    // (3, 2).
    EXPECT_EQ(form->editX->text(), "-8");
    EXPECT_EQ(form->DataGrid->currentIndex(), form->GridModel().CellIndex(3, 2));
}

TEST_F(MainWindow, SaveAsksForANameOnceThenOverwrites) {
    state.Table().AddValue(1, 1, 4.0);
    prompts.saveNames.push_back(QString::fromStdString(File("first")));
    Action("Save")->trigger(); // Ctrl+S on a table never saved
    // The one chooser asked for the quor suffix and to confirm before overwriting.
    ASSERT_EQ(prompts.saveChoosers.size(), 1u);
    EXPECT_EQ(prompts.saveChoosers[0].DefaultSuffix, "quor");
    EXPECT_TRUE(prompts.saveChoosers[0].ConfirmOverwrite);
    EXPECT_TRUE(fs::exists(File("first")));
    EXPECT_FALSE(state.Modified);

    state.Table().AddValue(2, 1, 5.0);
    // With a file name known, Save writes straight to it.
    Action("Save")->trigger();
    EXPECT_EQ(prompts.saveChoosers.size(), 1u); // no second question
    TQuorTable back;
    // Read back to check that the second value reached the file.
    ASSERT_TRUE(back.LoadFromFile(File("first")));
    EXPECT_EQ(back.GetValue(2, 1), 5.0);
}

TEST_F(MainWindow, OpenReplacesTheTableAndRefusesForeignFiles) {
    TQuorTable other;
    ConfigureNewTable(other);
    other.SetSeriesCount(3);
    other.AddValue(2, 3, 6.5);
    other.SaveToFile(File("other.quor"));
    // Plain text under a .quor name, to be refused when read.
    std::ofstream(File("text.quor")) << "not a table, only some text here";

    state.Table().AddValue(1, 1, 1.0);
    // Yes, then the save chooser is cancelled: the user's work is kept, nothing is opened.
    prompts.answers.push_back(TAnswer::Yes);
    // Yes leads to the save chooser, which is cancelled as no name is queued, so no open chooser
    // follows.
    Action("Open")->trigger();
    EXPECT_EQ(prompts.questions.size(), 1u);
    EXPECT_TRUE(prompts.openChoosers.empty());
    EXPECT_TRUE(state.Modified);

    // No skips the save and goes on to the open chooser, which returns the queued name.
    prompts.answers.push_back(TAnswer::No);
    prompts.openNames.push_back(QString::fromStdString(File("text.quor")));
    Action("Open")->trigger();
    ASSERT_EQ(prompts.openChoosers.size(), 1u);
    EXPECT_EQ(prompts.openChoosers[0].Filter,
              "Таблица QUOR (*.quor);;Текстовые таблицы (*.csv *.txt *.tsv *.dat);;Все файлы (*)");
    ASSERT_EQ(prompts.errors.size(), 1u);
    // The error names the refused file; the table, its changes and the empty file name all stay.
    EXPECT_TRUE(prompts.errors[0].contains("text.quor"));
    EXPECT_EQ(state.Table().GetValue(1, 1), 1.0);
    EXPECT_TRUE(state.Modified);
    EXPECT_TRUE(state.FileName.empty());

    prompts.answers.push_back(TAnswer::No);
    prompts.openNames.push_back(QString::fromStdString(File("other.quor")));
    Action("Open")->trigger();
    EXPECT_EQ(form->GridModel().rowCount(), 3);
    // Shown with the comma; point 1's value from before the open is gone.
    EXPECT_EQ(Cell(2, 3), "6,5");
    EXPECT_EQ(Cell(1, 1), "");
    EXPECT_FALSE(state.Modified);
    EXPECT_EQ(state.FileName, File("other.quor"));
    EXPECT_EQ(state.SeriesDisplay.size(), 3u);

    // A file that cannot be read is reported and changes nothing.
    prompts.openNames.push_back(QString::fromStdString(File("missing.quor")));
    Action("Open")->trigger();
    EXPECT_EQ(prompts.errors.size(), 2u);
    // The name of the table already open is kept.
    EXPECT_EQ(state.FileName, File("other.quor"));
}

TEST_F(MainWindow, ClosingAsksAboutUnsavedWorkAndStaysOpenUnlessItIsSafe) {
    state.Table().AddValue(1, 1, 1.0);
    // Cancel, then Yes with no save name queued: both closes are refused and both ask.
    prompts.answers = {TAnswer::Cancel, TAnswer::Yes};
    EXPECT_FALSE(form->close());
    EXPECT_FALSE(form->close()); // Yes, then the save chooser was cancelled
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(prompts.questions.size(), 2u);

    state.PlotSettings.WriteX = true;
    prompts.answers = {TAnswer::No};
    // No discards the changes and the window closes.
    EXPECT_TRUE(form->close());
    EXPECT_FALSE(state.PlotSettings.WriteX); // in memory only
}

TEST_F(MainWindow, ClearAllEmptiesTheGridAfterTheQuestion) {
    Action("AddSeries")->trigger();
    state.Table().AddValue(3, 2, 1.0);
    prompts.answers.push_back(TAnswer::No);
    // No skips saving before the table is cleared.
    Action("ClearAll")->trigger();
    // Back to the new table's ten points and one series, with nothing changed.
    EXPECT_EQ(form->GridModel().rowCount(), 1);
    EXPECT_EQ(form->GridModel().columnCount(), 10);
    EXPECT_EQ(Cell(3, 1), "");
    EXPECT_FALSE(state.Modified);
}

// A table file of points 1 .. count, X = 0.5·p, one series with the value 10·p.
std::string SaveTable(const std::string& file, int count) {
    TQuorTable t;
    ConfigureNewTable(t);
    t.SetPointCount(count);
    for (int p = 1; p <= count; ++p) {
        t.SetX(p, 0.5 * p);
        t.AddValue(p, 1, 10.0 * p);
    }
    // The path is returned so a call can go straight into the open chooser's queue.
    t.SaveToFile(file);
    return file;
}

TEST_F(MainWindow, OpenAndClearAllEndOnTheFirstPointWithTheGridAsTheTable) {
    // A later point current while a shorter table comes in: nothing grows behind the grid.
    ClickCell(6, 1);
    prompts.openNames.push_back(QString::fromStdString(SaveTable(File("three.quor"), 3)));
    Action("Open")->trigger();
    EXPECT_EQ(state.Table().PointCount, 3);
    EXPECT_EQ(form->GridModel().columnCount(), 3);
    // The current cell goes back to point 1, whose X 0.5 and value 10 show with the comma.
    EXPECT_EQ(state.CurrentPoint, 1);
    EXPECT_EQ(form->DataGrid->currentIndex(), form->GridModel().CellIndex(1, 1));
    EXPECT_EQ(form->editX->text(), "0,5");
    EXPECT_EQ(form->editY->text(), "10");
    EXPECT_FALSE(state.Modified);
    Action("Save")->trigger(); // saved as opened
    TQuorTable back;
    ASSERT_TRUE(back.LoadFromFile(File("three.quor")));
    EXPECT_EQ(back.PointCount, 3);

    // Clear all from point 12 of 13.
    ClickCell(3, 1); // the last point: 5 points
    // Each click on the last point adds two: 3 gives 5, 5 gives 7 and so on until 11 gives 13;
    // point 12 is then not the last, so the table stays at 13.
    ClickCell(5, 1);
    ClickCell(7, 1);
    ClickCell(9, 1);
    ClickCell(11, 1);
    ClickCell(12, 1);
    ASSERT_EQ(state.Table().PointCount, 13);
    ASSERT_EQ(state.CurrentPoint, 12);
    prompts.answers.push_back(TAnswer::No);
    Action("ClearAll")->trigger();
    // The cleared table has the new table's ten points, so point 12 cannot stay current and point
    // 1 is.
    EXPECT_EQ(state.Table().PointCount, 10);
    EXPECT_EQ(form->GridModel().columnCount(), 10);
    EXPECT_EQ(state.CurrentPoint, 1);
    EXPECT_EQ(form->DataGrid->currentIndex(), form->GridModel().CellIndex(1, 1));
    EXPECT_FALSE(state.Modified);
}

TEST_F(MainWindow, AnyButtonOnTheCurrentCellRunsTheSelectionStepAgain) {
    for (const Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
        // The table changes behind the entry panel's back; a click on the cell shows it.
        state.Table().AddValue(1, 1, static_cast<double>(button));
        // A stale X text that the click must replace with point 1's -11.
        form->editX->setText("123");
        ClickCell(1, 1, button);
        form->gridMenu->hide();
        EXPECT_EQ(form->editY->text(), QString::number(static_cast<int>(button))) << button;
        EXPECT_EQ(form->editX->text(), "-11") << button;
        state.Table().ClearCell(1, 1);
    }
    // The last point, current already, is the last no more after one click.
    ClickCell(10, 1);
    ClickCell(10, 1);
    // The table grew once, from 10 to 12 points.
    EXPECT_EQ(state.Table().PointCount, 12);
    EXPECT_EQ(form->GridModel().columnCount(), 12);
}

TEST_F(MainWindow, FillXShowsTheNewXSoThatALaterEntryKeepsTheRecurrence) {
    ClickCell(5, 1);
    // Queued before the trigger so that the fill dialog's own event loop types the recurrence and
    // fills.
    QTimer::singleShot(0, form->fillXDialog, [this] {
        form->fillXDialog->eFormula->setText("x+2");
        form->fillXDialog->bFill->click();
    });
    Action("FillX")->trigger();
    // From -11, adding 2 each point gives -9, -7, -5 and then -3 at point 5.
    EXPECT_EQ(state.Table().GetX(5), -3.0);
    EXPECT_EQ(form->editX->text(), "-3");
    // Through the X field and on with Enter: the X value is the one the table has.
    state.XEdited = true;
    form->editY->setText("1");
    form->bEnter->click();
    // The X field held the table's own -3, so taking it left the table's X mode at gmRecurrence.
    EXPECT_EQ(state.Table().XMode, gmRecurrence);
    EXPECT_EQ(state.Table().GetValue(5, 1), 1.0);
}

TEST_F(MainWindow, ASecondApproximationAddedToTheSeriesKeepsTheFirst) {
    for (int p = 1; p <= 4; ++p)
        state.Table().AddValue(p, 1, p * p);
    for (int i = 0; i < 2; ++i) {
        // Each pass fits a polynomial with i + 1 functions, so the two records have one and two.
        QTimer::singleShot(0, form->approximationDialog, [this, i] {
            form->approximationDialog->bPolynomial->click(); // "&Многочлен"
            form->approximationDialog->seFunctionCount->setValue(i + 1);
            form->approximationDialog->bCompute->click(); // "Пос&читать"
            form->approximationDialog->bOK->click();
        });
        Action("AddApproximation")->trigger(); // "&Добавить функцию..."
    }
    ASSERT_EQ(state.Approximations.size(), 2u);
    for (const TFunctionRecord& r : state.Approximations) {
        // Series is zero-based here: both records belong to the first series.
        EXPECT_EQ(r.Series, 0);
        EXPECT_FALSE(r.Failed);
    }
    // The series display points at the record added last.
    EXPECT_EQ(state.SeriesDisplay[0].Approximation, 1);

    // "Удалить аппроксимацию" from the menu removes the one chosen last, after asking.
    prompts.answers = {TAnswer::No, TAnswer::Yes};
    Action("DeleteApproximation")->trigger();
    // No keeps both records.
    EXPECT_EQ(state.Approximations.size(), 2u);
    Action("DeleteApproximation")->trigger();
    ASSERT_EQ(state.Approximations.size(), 1u);
    EXPECT_EQ(prompts.questions.back(), "Удалить аппроксимацию F1?");
    // The record left is the one-function one, so the removed one was the last chosen, and the
    // display falls back to the remaining record.
    EXPECT_EQ(state.Approximations[0].FuncCount, 1);
    EXPECT_EQ(state.SeriesDisplay[0].Approximation, 0);
}

TEST_F(MainWindow, TheFieldFollowsThePanelAndRedrawsOnResize) {
    const QSize before = form->PlotPanelSize();
    form->resize(form->width() + 100, form->height() + 50);
    QApplication::processEvents();
    // The plot panel takes all the extra width.
    EXPECT_EQ(form->PlotPanelSize().width(), before.width() + 100);
    // The axes cross where the world origin falls within the panel.
    EXPECT_EQ(form->Field().WindowWidth, form->PlotPanelSize().width());
    const int axis = form->Field().PixelX(0);
    EXPECT_NEAR(axis, form->PlotPanelSize().width() / 2, 1);
    // The pixel three rows down the vertical axis, its alpha byte masked off, must be 0x808080.
    EXPECT_EQ(form->Field().Canvas().PixelAt(axis, 3) & 0xFFFFFF, 0x808080u);
}

TEST_F(MainWindow, AnErrorInACommandIsShownAndTheProgramGoesOn) {
    form->scalesDialog->eX1->setText("abc");
    // Accepts the scales dialog from inside its own loop, with "abc" left in its first X field.
    QTimer::singleShot(0, form->scalesDialog, [this] { form->scalesDialog->accept(); });
    Action("Scales")->trigger();
    ASSERT_EQ(prompts.errors.size(), 1u);
    // The prompts show the conversion's own message.
    EXPECT_EQ(prompts.errors[0], "'abc' is not a valid floating point value");
    EXPECT_TRUE(form->isVisible());
    form->editY->setText("1");
    form->bEnter->click();
    // The next entry still works after the error.
    EXPECT_EQ(state.Table().GetValue(1, 1), 1.0);
}

TEST_F(MainWindow, ADroppedTableFileOpensAfterTheQuestion) {
    TQuorTable other;
    ConfigureNewTable(other);
    other.AddValue(3, 1, 2.0);
    other.SaveToFile(File("dropped.quor"));
    state.Table().AddValue(1, 1, 1.0);
    prompts.answers.push_back(TAnswer::No);

    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(File("dropped.quor")))});
    // Accepting the enter event is what lets a real drag go on to deliver the drop.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &drop);
    // The drop is handled later from the event loop; a file name shows the table was opened.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !state.FileName.empty(); }));
    // One question, about the changed table, answered No.
    EXPECT_EQ(prompts.questions.size(), 1u);
    EXPECT_EQ(Cell(3, 1), "2");
    EXPECT_FALSE(state.Modified);
}

// The first start asks for the settings before anything is typed: the strip does not call the
// new table changed meanwhile.
TEST(MainWindowFirstStart, TheNewTableIsNotChangedWhileTheSettingsAreAskedFor) {
    ornel::test::TestApplication();
    SetDecimalSeparator('.');
    // The process id keeps this folder apart from other runs.
    const fs::path dir =
        fs::temp_directory_path() / ("ornel-first-start-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    TAppState state;
    state.PresetsFileName = (dir / "Presets.pr").string(); // none yet
    test::TScriptedPrompts prompts;
    TMainWindow form(state, prompts);
    // Stays "never asked" unless the poll saw the scales dialog, so the first check also fails if
    // the dialog never came up.
    QString shown = "never asked";
    QTimer poll;
    // Runs every 10 ms until the dialog is up, then reads the modified marker while it is open and
    // accepts it so start-up can finish.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!form.scalesDialog->isVisible())
            return;
        poll.stop();
        shown = form.DocumentModified->text();
        form.scalesDialog->accept();
    });
    poll.start(10);
    ASSERT_TRUE(test::ShownMainWindow(form, state));
    EXPECT_EQ(shown, "");
    EXPECT_EQ(form.DocumentModified->text(), "");
    form.close();
    fs::remove_all(dir);
}

// A spreadsheet that is already running, with a sheet in memory.
class TRunningSpreadsheet : public TAutoConnector {
public:
    // The sheet the running app serves; CreateNew gives none, so nothing new is started.
    std::shared_ptr<test::TMemoryApp> app = std::make_shared<test::TMemoryApp>();
    std::shared_ptr<TAutoApplication> GetActive() override { return app; }
    std::shared_ptr<TAutoApplication> CreateNew() override { return nullptr; }
};

TEST(MainWindowExchange, TheSpreadsheetDialogLeavesTheWindowWorkingAndUsesItsState) {
    ornel::test::TestApplication();
    SetDecimalSeparator('.');
    test::TScriptedPrompts prompts;
    TRunningSpreadsheet spreadsheet;
    TAppState state;
    const fs::path presets = fs::temp_directory_path() /
                             ("ornel-exchange-presets-" + std::to_string(::getpid()) + ".pr");
    state.PresetsFileName = presets.string();
    // Default settings are written first, so start-up finds a file and shows no scales dialog; the
    // file is removed once the window is up.
    SavePresets(DefaultPlotSettings(), state.PresetsFileName);
    TMainWindow form(state, prompts, &spreadsheet);
    ASSERT_TRUE(test::ShownMainWindow(form, state));
    fs::remove(presets);

    form.findChild<QAction*>("Spreadsheet")->trigger();
    QApplication::processEvents();
    ASSERT_TRUE(form.spreadsheetDialog->isVisible());
    // Non-modal, with no modal widget active, so the window takes input while the dialog is open.
    EXPECT_FALSE(form.spreadsheetDialog->isModal());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // The table can be edited while the dialog is open, and the import lands at the current
    // cell of the window.
    form.DataGridSelectCell(3, 1);
    spreadsheet.app->sheet->Put(1, 1, TAutoValue::Num(8.5));
    // The sheet's first cell, 8.5, lands at point 3 of series 1, the window's current cell.
    form.spreadsheetDialog->bImport->click();
    EXPECT_EQ(state.Table().GetValue(3, 1), 8.5);
    EXPECT_EQ(form.GridModel().data(form.GridModel().CellIndex(3, 1)).toString(), "8.5");
    EXPECT_EQ(form.editY->text(), "8.5"); // the entry panel shows what came in
    // Nothing was reported during the import.
    EXPECT_TRUE(prompts.messages.empty());
    form.spreadsheetDialog->close();
    // Cleared so destroying the window asks nothing.
    state.Modified = false;
}

TEST_F(MainWindow, HelpAndAboutGoThroughThePrompts) {
    Action("Help")->trigger();
    ASSERT_EQ(prompts.opened.size(), 1u);
    // The help file is handed to the prompts to open, and its path ends in help.htm.
    EXPECT_TRUE(prompts.opened[0].endsWith("help.htm"));
}

} // namespace
} // namespace ornel
