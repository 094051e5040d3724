// The grid's clipboard: the keys on the grid and the desktop's clipboard around the state's
// copy and paste. Kept apart from the rest of the main window, which it only calls into.

#include "app/window/DataGridModel.h"
#include "app/window/MainWindow.h"
#include "app/window/TextFileCommands.h"
#include "table/TextTable.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QTableView>
#include <algorithm>
#include <new>

namespace ornel {

void TMainWindow::BuildGridClipboard() {
    // Shortcuts of the grid alone: in the entry fields the same keys copy and paste text.
    const auto add = [this](const char* name, const QKeySequence& keys,
                            std::function<void()> handler) {
        auto* action = new QAction(DataGrid);
        action->setObjectName(name);
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WidgetShortcut);
        connect(action, &QAction::triggered, this, [this, handler] { Guarded(handler); });
        DataGrid->addAction(action);
    };
    add("GridCopy", QKeySequence::Copy, [this] { CopyClick(); });
    add("GridPaste", QKeySequence::Paste, [this] { PasteClick(false); });
    add("GridPasteTransposed", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V),
        [this] { PasteClick(true); });
}

void TMainWindow::CopyClick() {
    // The selection is one rectangle; without one the current cell is copied.
    const QItemSelection selection = DataGrid->selectionModel()->selection();
    QModelIndex current = DataGrid->currentIndex();
    if (!current.isValid())
        current = GridModel().CellIndex(state_.CurrentPoint, state_.CurrentSeries);
    int top = current.row();
    int bottom = current.row();
    int left = current.column();
    int right = current.column();
    if (!selection.isEmpty()) {
        top = bottom = selection.front().top();
        left = right = selection.front().left();
        for (const QItemSelectionRange& range : selection) {
            top = std::min(top, range.top());
            bottom = std::max(bottom, range.bottom());
            left = std::min(left, range.left());
            right = std::max(right, range.right());
        }
    }
    const std::string text = state_.CopyCells(left + 1, top + 1, right + 1, bottom + 1);
    QGuiApplication::clipboard()->setText(QString::fromStdString(text));
}

void TMainWindow::PasteClick(bool transposed) {
    const std::string text = QGuiApplication::clipboard()->text().toStdString();
    TPasteError error;
    bool pasted = false;
    try {
        // Chosen by a press on an X value, the X row takes the first column.
        const bool intoX = GridModel().XRow() > 0 && GridModel().XRow() == state_.CurrentPoint;
        pasted = state_.PasteCells(text, transposed, error, intoX);
    } catch (const std::bad_alloc&) {
        prompts_.Error(this, OutOfMemoryText(QStringLiteral("вставки")));
        return;
    }
    if (!pasted && error.Line == 0) {
        prompts_.Error(
            this, QStringLiteral("Ничего не вставлено: %1.")
                      .arg(QString::fromStdString(TableTooLargeText(error.Points, error.Series))));
        return;
    }
    if (!pasted) {
        // A whole paragraph pasted by mistake is one field: its start names it well enough.
        QString field = QString::fromStdString(error.Text);
        if (field.size() > 40)
            field = field.left(40) + QStringLiteral("…");
        prompts_.Error(this, QStringLiteral("Строка %1, поле %2 вставляемого текста: «%3» — не "
                                            "число. Ничего не вставлено.")
                                 .arg(error.Line)
                                 .arg(error.Field)
                                 .arg(field));
    }
}

} // namespace ornel
