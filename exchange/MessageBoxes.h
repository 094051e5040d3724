#pragma once
// Modal message boxes behind a seam, so tests can answer them.

#include <QString>

class QWidget;

namespace ornel {

class TMessageBoxes {
public:
    virtual ~TMessageBoxes() = default;
    // A modal message with an OK button.
    virtual void Show(QWidget* parent, const QString& text) = 0;
};

// The QMessageBox implementation, titled with the application's name.
TMessageBoxes& DefaultMessageBoxes();

} // namespace ornel
