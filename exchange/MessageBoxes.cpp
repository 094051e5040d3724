/*
 * Supplies the default seam: a modal, icon-less OK box titled with the application's display name,
 * which blocks until it is dismissed.
 */
#include "exchange/MessageBoxes.h"

#include <QApplication>
#include <QMessageBox>

namespace ornel {

namespace {

class TQtMessageBoxes : public TMessageBoxes {
public:
    void Show(QWidget* parent, const QString& text) override {
        QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), text,
                        QMessageBox::Ok, parent);
        box.exec();
    }
};

} // namespace

TMessageBoxes& DefaultMessageBoxes() {
    // Built once, on first call; every caller shares it.
    static TQtMessageBoxes boxes;
    return boxes;
}

} // namespace ornel
