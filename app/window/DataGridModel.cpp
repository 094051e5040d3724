/*
 * Answers the grid view from the table on each request, with points as columns and series as rows,
 * and turns the table's change reports into Qt's model announcements. The counts the view knows
 * (shownPoints_, shownSeries_) lag the table until FollowSize announces the difference, so reports
 * for cells beyond them are dropped. AllChanged reshapes first, then refreshes every cell and both
 * headers.
 */
#include "app/window/DataGridModel.h"

#include "app/window/NumberCells.h"
#include "formula/NumberText.h"

#include <QGuiApplication>
#include <QPalette>

namespace ornel {

// The view has been told nothing yet, so it may start with the table's own counts.
TDataGridModel::TDataGridModel(TData& table, QObject* parent)
    : QAbstractTableModel(parent), table_(table), shownPoints_(table.PointCount),
      shownSeries_(table.SeriesCount) {}

int TDataGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : shownSeries_;
}

int TDataGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : shownPoints_;
}

QVariant TDataGridModel::data(const QModelIndex& index, int role) const {
    const bool text = role == Qt::DisplayRole || role == Qt::ToolTipRole;
    if ((!text && role != kNumberRole) || !index.isValid())
        return {};
    // The view counts from 0 and the table from 1: the cell at row 2, column 4 is point 5 of
    // series 3.
    const int point = index.column() + 1;
    const int series = index.row() + 1;
    // An undefined cell shows an empty text, while its tooltip and kNumberRole give an invalid
    // value, so it has neither a tooltip nor a number.
    if (!table_.IsDefined(point, series))
        return text && role == Qt::DisplayRole ? QVariant(QString()) : QVariant();
    const double value = table_.GetValue(point, series);
    return text ? QVariant(QString::fromStdString(FormatNumber(value))) : QVariant(value);
}

QVariant TDataGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    if (orientation == Qt::Horizontal && role == kNumberRole)
        return table_.GetX(section + 1);
    if (orientation == Qt::Horizontal && role == Qt::ToolTipRole)
        return QString::fromStdString(FormatNumber(table_.GetX(section + 1)));
    if (orientation == Qt::Vertical && role == Qt::ToolTipRole)
        return QString::fromStdString(SeriesLabel(table_, figure_, section + 1));
    // xRow_ 0 never matches, since section + 1 is at least 1.
    if (orientation == Qt::Horizontal && section + 1 == xRow_ &&
        (role == Qt::BackgroundRole || role == Qt::ForegroundRole))
        return QGuiApplication::palette().color(
            role == Qt::BackgroundRole ? QPalette::Highlight : QPalette::HighlightedText);
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return QString::fromStdString(FormatNumber(table_.GetX(section + 1)));
    // A series whose parameter FormatNumber writes as 2 is headed "Y2 =".
    return QString::fromStdString("Y" + FormatNumber(table_.GetParam(section + 1)) + " =");
}

void TDataGridModel::SetXRow(int point) {
    if (point == xRow_)
        return;
    const int before = xRow_;
    xRow_ = point;
    // Both the header that loses the highlight and the one that gains it are repainted; 0 or a
    // point beyond the shown columns is skipped.
    for (const int section : {before, point})
        if (section >= 1 && section <= shownPoints_)
            emit headerDataChanged(Qt::Horizontal, section - 1, section - 1);
}

Qt::ItemFlags TDataGridModel::flags(const QModelIndex& index) const {
    // Selectable but never edited in place: values enter through the entry panel.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void TDataGridModel::CellChanged(int point, int series) {
    if (point < 1 || point > shownPoints_ || series < 1 || series > shownSeries_)
        return;
    const QModelIndex cell = CellIndex(point, series);
    emit dataChanged(cell, cell, {Qt::DisplayRole});
}

// The old counts go unused: FollowSize compares the table with the counts the model itself last
// announced.
void TDataGridModel::SizeChanged(int, int) {
    FollowSize();
}

void TDataGridModel::HeadersChanged() {
    if (shownPoints_ > 0)
        emit headerDataChanged(Qt::Horizontal, 0, shownPoints_ - 1);
    if (shownSeries_ > 0)
        emit headerDataChanged(Qt::Vertical, 0, shownSeries_ - 1);
}

void TDataGridModel::AllChanged() {
    FollowSize();
    if (shownPoints_ > 0 && shownSeries_ > 0)
        emit dataChanged(index(0, 0), index(shownSeries_ - 1, shownPoints_ - 1), {Qt::DisplayRole});
    HeadersChanged();
}

void TDataGridModel::FollowSize() {
    // The table has already changed; the view still knows the old counts, which the model
    // keeps reporting until each change is announced. Rows and columns that go or come are
    // announced as a block at the end, so the selection elsewhere stays where it was.
    const int points = table_.PointCount;
    const int series = table_.SeriesCount;
    if (points == shownPoints_ && series == shownSeries_)
        return;
    // Set for the whole reshaping so that a listener can tell the view's moves of its current cell
    // from a selection.
    reshaping_ = true;
    if (points < shownPoints_) {
        // With 5 columns shown and 3 points left, columns 3 to 4 are removed.
        beginRemoveColumns(QModelIndex(), points, shownPoints_ - 1);
        // The count changes between begin and end, so columnCount gives the new number once the
        // view is told it.
        shownPoints_ = points;
        endRemoveColumns();
    } else if (points > shownPoints_) {
        beginInsertColumns(QModelIndex(), shownPoints_, points - 1);
        shownPoints_ = points;
        endInsertColumns();
    }
    if (series < shownSeries_) {
        beginRemoveRows(QModelIndex(), series, shownSeries_ - 1);
        shownSeries_ = series;
        endRemoveRows();
    } else if (series > shownSeries_) {
        beginInsertRows(QModelIndex(), shownSeries_, series - 1);
        shownSeries_ = series;
        endInsertRows();
    }
    reshaping_ = false;
    // Sent after reshaping_ is cleared, so a listener sees the model settled.
    emit Reshaped();
}

} // namespace ornel
