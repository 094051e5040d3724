#include "app/dialogs/ApproximationList.h"

#include "approx/Approximation.h"

namespace ornel {

TApproximationListModel::TApproximationListModel(const std::vector<TFunctionRecord>& approximations,
                                                 QObject* parent)
    : QAbstractListModel(parent), approximations_(approximations),
      rows_(static_cast<int>(approximations.size())) {}

int TApproximationListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

QVariant TApproximationListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_ || role != Qt::DisplayRole)
        return {};
    // An approximation is known by its index; the name never depends on its contents.
    return QStringLiteral("F%1").arg(index.row());
}

void TApproximationListModel::Refresh() {
    const int rows = static_cast<int>(approximations_.size());
    if (rows > rows_) {
        beginInsertRows(QModelIndex(), rows_, rows - 1);
        rows_ = rows;
        endInsertRows();
    } else if (rows < rows_) {
        beginResetModel();
        rows_ = rows;
        endResetModel();
    }
}

void TApproximationListModel::Removed(int index) {
    // Told by the state and by the dialog that removed it: the row goes once.
    if (index < 0 || index >= rows_ || static_cast<int>(approximations_.size()) >= rows_)
        return;
    beginRemoveRows(QModelIndex(), index, index);
    --rows_;
    endRemoveRows();
    // "F" and the index: the names after the removed row move down by one.
    if (index < rows_)
        emit dataChanged(this->index(index), this->index(rows_ - 1), {Qt::DisplayRole});
}

} // namespace ornel
