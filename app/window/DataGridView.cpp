#include "app/window/DataGridView.h"

#include "app/window/NumberCells.h"

#include <QMouseEvent>

namespace ornel {

TDataGridView::TDataGridView(QWidget* parent) : QTableView(parent) {
    setItemDelegate(new TNumberCellDelegate(this));
    setHorizontalHeader(new TNumberHeaderView(Qt::Horizontal, this));
    // A cell is one line: wrapping would break a number after its decimal point.
    setWordWrap(false);
}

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
