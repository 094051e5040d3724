#pragma once
// The list "F0", "F1", ... of the approximations, one model for every list that offers them
// (the curve group of the scales dialog, the approximation dialog), so that they all follow
// the approximations the same way.

#include <QAbstractListModel>
#include <vector>

namespace ornel {

struct TFunctionRecord;

class TApproximationListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit TApproximationListModel(const std::vector<TFunctionRecord>& approximations,
                                     QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // Follows the approximations after they changed. Records appended at the end come
    // in as inserted rows, so the lists keep the item the user has chosen; any other change
    // (the approximations discarded) resets the model.
    void Refresh();
    // Record index was removed from the approximations: its row goes, the rows after
    // it take the names of their new indices, and a list keeps the record it had chosen.
    void Removed(int index);

private:
    const std::vector<TFunctionRecord>& approximations_;
    int rows_ = 0; // the count the views know about
};

} // namespace ornel
