#include "prompts/DialogLook.h"

#include <QDialog>

namespace ornel {

void SetUpFixedDialog(QDialog& dialog, const char* objectName, const QString& title,
                      QSize clientSize, bool minimiseBox) {
    dialog.setObjectName(objectName);
    dialog.setWindowTitle(title);
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                            Qt::MSWindowsFixedSizeDialogHint;
    if (minimiseBox)
        flags |= Qt::WindowMinimizeButtonHint;
    dialog.setWindowFlags(flags);
    dialog.setModal(true);
    dialog.setFixedSize(clientSize);
}

QFont ClassicDialogFont() {
    QFont font;
    font.setFamilies({"MS Sans Serif", "Liberation Sans", "Arial"});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(8);
    return font;
}

} // namespace ornel
