#pragma once
// The widget that shows a plot field: a fixed-size control repainting from the field's
// canvas whenever the field reports a change. It also takes the system colours from its
// palette, so that colours such as the button face follow the desktop.

#include "plot/GraphField2D.h"

#include <QWidget>

namespace ornel {

class TGraphFieldView : public QWidget {
    Q_OBJECT
public:
    explicit TGraphFieldView(TGraphField2D& field, QWidget* parent = nullptr);
    ~TGraphFieldView() override;
    TGraphField2D& Field() { return field_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TGraphField2D& field_;
};

} // namespace ornel
