// Numbers in grid cells and headers too narrow for their text are rounded to fit, never cut.

#include "app/window/NumberCells.h"

#include "app/state/AppState.h"
#include "app/window/DataGridModel.h"
#include "app/window/DataGridView.h"
#include "formula/NumberText.h"
#include "tests/support/ShownWindow.h"
#include "tests/support/TestApplication.h"

#include <QFont>
#include <QFontMetricsF>
#include <QTest>
#include <gtest/gtest.h>

namespace ornel::test {
namespace {

TEST(NumberCells, ANumberTooWideIsRoundedToTheDigitsThatFit) {
    TestApplication();
    const QFontMetricsF metrics{QFont("Arial", 10)};
    const auto width = [&](const char* text) { return metrics.horizontalAdvance(text); };
    const struct {
        double value;
        qreal width;
        const char* text;
    } cases[] = {
        {0.1, width("0.1"), "0.1"},
        {1.0 / 3, width("0.3333"), "0.3333"},
        {223076.923076923, width("223076.92"), "223076.92"},
        {1.74358974358974e-5, width("1.74359E-5"), "1.74359E-5"}, // rounded, not cut
        {1e14, width("1E14"), "1E14"}, // the exponent form when no fixed form fits
        {-123456789.0, width("-1"), "#"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FittedNumberText(c.value, metrics, c.width), c.text) << c.text;
}

TEST(NumberCells, TheGridDrawsCellsAndHeadersRoundedAndKeepsTheWholeTextInTheTooltip) {
    TestApplication();
    TAppState state;
    TData& table = state.Table();
    table.SetX(1, 223076.923076923);
    table.AddValue(1, 1, 1.74358974358974e-5);
    TDataGridModel model(table);
    model.AllChanged();
    TDataGridView view;
    view.setModel(&model);
    view.horizontalHeader()->setDefaultSectionSize(64);
    view.resize(300, 120);
    ASSERT_TRUE(test::Shown(view));

    const QModelIndex cell = model.index(0, 0);
    EXPECT_EQ(cell.data(Qt::ToolTipRole).toString(), "1.74358974358974E-5");
    QStyleOptionViewItem option;
    option.initFrom(&view);
    option.font = view.font();
    option.rect = view.visualRect(cell);
    // What the delegate hands to the style for painting.
    auto* delegate = qobject_cast<TNumberCellDelegate*>(view.itemDelegate());
    ASSERT_NE(delegate, nullptr);
    delegate->initStyleOption(&option, cell);
    const QString shown = option.text;
    EXPECT_TRUE(shown.endsWith("E-5")) << shown.toStdString();
    EXPECT_LT(shown.size(), 19);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::ToolTipRole).toString(), "223076.923076923");

    // Whatever the font, a shown text fits its place to the fraction of a pixel, as the style
    // lays it out; a text wider by a fraction would be drawn elided ("-5.461…").
    const int margin = view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1;
    for (const double value : {-5.46125153118964e-5, -3.04645305669248e-5, -1.6994046462843e-5,
                               -5.28812147786858e-6, 0.174358974358974, -123456.789012345}) {
        table.ClearCell(2, 1);
        table.AddValue(2, 1, value);
        QStyleOptionViewItem item;
        item.initFrom(&view);
        item.font = view.font();
        item.rect = view.visualRect(model.index(0, 1));
        delegate->initStyleOption(&item, model.index(0, 1));
        const int width =
            view.style()->subElementRect(QStyle::SE_ItemViewItemText, &item, &view).width() -
            2 * margin;
        EXPECT_LE(QFontMetricsF(item.font).horizontalAdvance(item.text), width)
            << item.text.toStdString();
    }
}

} // namespace
} // namespace ornel::test
