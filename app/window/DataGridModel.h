#pragma once
// The grid's view of the table, transposed: columns are points, rows are series. The X
// values are the horizontal header, the series labels "Y<param> =" the vertical one. Nothing
// is stored per cell: each text is made from the table when the view asks for it.

#include "app/state/AppState.h"

#include <QAbstractTableModel>

namespace ornel {

class TDataGridModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    // Shows the table, which must outlive the model; whoever listens to the state passes
    // the table's changes on through the four calls below.
    explicit TDataGridModel(TData& table, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The names of the series, for the row headers' tooltips ("Y2 · T, °C"); none: no names.
    void SetFigure(const TFigureOptions* figure) { figure_ = figure; }
    // The X header of point (from 1) is the chosen place of a paste, drawn highlighted; 0:
    // none is.
    void SetXRow(int point);
    int XRow() const { return xRow_; }

    // The grid cell of (point, series), both from 1.
    QModelIndex CellIndex(int point, int series) const { return index(series - 1, point - 1); }

    void CellChanged(int point, int series);
    void SizeChanged(int oldPointCount, int oldSeriesCount);
    void HeadersChanged();
    void AllChanged();

    // The view's rows or columns are being added or removed: a move of the view's current
    // cell now is the view keeping it in range, not a selection.
    bool Reshaping() const { return reshaping_; }

signals:
    // The counts the view knows have changed to the table's.
    void Reshaped();

private:
    // Brings the counts the view knows up to the table's, with the proper announcements.
    void FollowSize();

    TData& table_;
    const TFigureOptions* figure_ = nullptr;
    int xRow_ = 0;
    int shownPoints_ = 0;
    int shownSeries_ = 0;
    bool reshaping_ = false;
};

} // namespace ornel
