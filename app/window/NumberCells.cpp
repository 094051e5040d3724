#include "app/window/NumberCells.h"

#include "formula/NumberText.h"

#include <QApplication>
#include <QFontMetrics>
#include <QStyle>

namespace ornel {

QString FittedNumberText(double value, const QFontMetrics& metrics, int width) {
    QString text = QString::fromStdString(FormatNumber(value));
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    for (const bool scientific : {false, true})
        for (int digits = 14; digits >= 1; --digits) {
            text = QString::fromStdString(FormatNumber(value, digits, scientific));
            if (metrics.horizontalAdvance(text) <= width)
                return text;
        }
    return QStringLiteral("#");
}

void TNumberCellDelegate::initStyleOption(QStyleOptionViewItem* option,
                                          const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    const QVariant value = index.data(kNumberRole);
    if (!value.isValid())
        return;
    const QStyle* style = option->widget ? option->widget->style() : QApplication::style();
    // The item view draws its text inside a margin on either side.
    const int margin =
        style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, option->widget) + 1;
    option->text =
        FittedNumberText(value.toDouble(), option->fontMetrics, option->rect.width() - 2 * margin);
}

void TNumberHeaderView::initStyleOptionForIndex(QStyleOptionHeader* option,
                                                int logicalIndex) const {
    QHeaderView::initStyleOptionForIndex(option, logicalIndex);
    const QVariant value =
        model() ? model()->headerData(logicalIndex, orientation(), kNumberRole) : QVariant();
    if (!value.isValid())
        return;
    // The option's rectangle is not yet the section's when this runs.
    const int margin = style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, this);
    option->text = FittedNumberText(value.toDouble(), option->fontMetrics,
                                    sectionSize(logicalIndex) - 2 * margin);
}

} // namespace ornel
