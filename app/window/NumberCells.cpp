#include "app/window/NumberCells.h"

#include "formula/NumberText.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QStyle>

namespace ornel {

QString FittedNumberText(double value, const QFontMetricsF& metrics, qreal width) {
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
    const QStyle* style = option->widget ? option->widget->style() : QApplication::style();
    // The item view draws its text inside a margin on either side.
    const int margin =
        style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, option->widget) + 1;
    // The text's place as the style lays the item out, less the margins it draws inside.
    const int width =
        style->subElementRect(QStyle::SE_ItemViewItemText, option, option->widget).width() -
        2 * margin;
    // Measured as the text is laid out, in fractions of a pixel: a text a fraction too wide
    // is elided.
    const QFontMetricsF metrics(option->font);
    // Most texts fit as they are; only the others are made again from the number.
    if (metrics.horizontalAdvance(option->text) <= width)
        return;
    const QVariant value = index.data(kNumberRole);
    if (value.isValid())
        option->text = FittedNumberText(value.toDouble(), metrics, width);
}

void TNumberHeaderView::initStyleOptionForIndex(QStyleOptionHeader* option,
                                                int logicalIndex) const {
    QHeaderView::initStyleOptionForIndex(option, logicalIndex);
    // The option's rectangle is not yet the section's when this runs.
    const int margin = style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, this);
    const int width = sectionSize(logicalIndex) - 2 * margin;
    const QFontMetricsF metrics(font());
    if (metrics.horizontalAdvance(option->text) <= width || !model())
        return;
    const QVariant value = model()->headerData(logicalIndex, orientation(), kNumberRole);
    if (value.isValid())
        option->text = FittedNumberText(value.toDouble(), metrics, width);
}

} // namespace ornel
