#pragma once
// Numbers in cells narrower than their text. A cut text can read as another number
// ("1.74358974358974E-5" cut after nine characters reads 1.743589743), and Qt's ellipsis
// leaves as little as "0.…"; so a number that does not fit is shown rounded to the most
// significant digits that fit, in the exponent form when even that is too wide, and as "#"
// when nothing fits. The whole text stays in the model (and its tooltip).

#include <QHeaderView>
#include <QStyledItemDelegate>

class QFontMetricsF;

namespace ornel {

// The role under which the grid's model gives a cell's or an X header's value as a double.
inline constexpr int kNumberRole = Qt::UserRole + 1;

// The text of value that fits in width pixels drawn with metrics.
QString FittedNumberText(double value, const QFontMetricsF& metrics, qreal width);

class TNumberCellDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Public, so that what a cell is painted with can be checked.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

class TNumberHeaderView final : public QHeaderView {
    Q_OBJECT
public:
    using QHeaderView::QHeaderView;

protected:
    void initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const override;
};

} // namespace ornel
