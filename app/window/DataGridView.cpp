#include "app/window/DataGridView.h"

#include <QMouseEvent>

namespace ornel {

void TDataGridView::mousePressEvent(QMouseEvent* event) {
    // The cell is taken before the view handles the press, which may scroll.
    const QPersistentModelIndex cell = indexAt(event->position().toPoint());
    pressing_ = true;
    QTableView::mousePressEvent(event);
    pressing_ = false;
    if (cell.isValid())
        emit CellPressed(cell);
}

} // namespace ornel
