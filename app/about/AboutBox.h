#pragma once
// "О программе": the About box, a small modal window with a picture, the program's name and
// version, and a link to the help page.

#include <QDialog>
#include <QImage>

class QFrame;
class QLabel;

namespace ornel {

class TGrlink;
class TPrompts;

constexpr int kAboutPictureWidth = 209;
constexpr int kAboutPictureHeight = 105;

// The About box's picture: a least-squares parabola through a few measured points, drawn by
// the program's own plot renderer, so the box shows what the program does and needs no image
// file.
QImage AboutPicture();

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(TPrompts& prompts, QWidget* parent = nullptr);

    QLabel* imgPicture;
    QLabel* lVersion; // "ORNEL+  версия 1.3"
    QFrame* bvRule;
    QLabel* lContact; // "По всем вопросам обращаться:"
    TGrlink* glWebPage;

protected:
    void showEvent(QShowEvent* event) override;
};

} // namespace ornel
