#include "plot/GraphFieldView.h"

#include <QPaintEvent>
#include <QPainter>

namespace ornel {

TGraphFieldView::TGraphFieldView(TGraphField2D& field, QWidget* parent)
    : QWidget(parent), field_(field) {
    setFixedSize(field.Width(), field.Height());
    setAttribute(Qt::WA_OpaquePaintEvent);
    field_.OnChanged = [this] { update(); };
}

TGraphFieldView::~TGraphFieldView() {
    field_.OnChanged = nullptr;
}

void TGraphFieldView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.drawImage(event->rect(), field_.Canvas().Image(), event->rect());
}

} // namespace ornel
