#pragma once
// How the program's fixed dialogs look: one place for their window frame and their face.

#include <QFont>
#include <QSize>
#include <QString>

class QDialog;

namespace ornel {

// A modal dialog of a fixed client size with a title bar, the system menu and a close box
// (and a minimise box when asked), named for tests to find.
void SetUpFixedDialog(QDialog& dialog, const char* objectName, const QString& title,
                      QSize clientSize, bool minimiseBox = false);

// The face the dialogs' geometry was laid out for. Where the classic face is missing, its
// metric twin keeps the captions within the fixed geometry.
QFont ClassicDialogFont();

} // namespace ornel
