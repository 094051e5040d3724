#pragma once
// The grid's view. A press of any mouse button on a data cell is announced once the view has
// handled it (moved its current cell and selection), so that the window runs the selection
// step for the pressed cell exactly once, also when it is the current cell already. Numbers
// too wide for their cell or header are shown rounded to fit.

#include <QTableView>

namespace ornel {

class TDataGridView final : public QTableView {
    Q_OBJECT
public:
    explicit TDataGridView(QWidget* parent = nullptr);

    // The view is handling a mouse press: a move of its current cell now comes from the press.
    bool Pressing() const { return pressing_; }

signals:
    // A mouse button was pressed on cell.
    void CellPressed(const QModelIndex& cell);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    bool pressing_ = false;
};

} // namespace ornel
