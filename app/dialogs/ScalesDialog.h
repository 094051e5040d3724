#pragma once
// "Шкалы и свойства": the modal dialog for everything the plot shows apart from the data.
// Grid, colour, coordinate and switch controls are a working copy that the scales command
// reads after the dialog closes; the series and curve controls and the font buttons write
// their data at once. The dialog never redraws the plot itself.

#include "prompts/DialogLook.h"
#include "settings/Colors.h"
#include "settings/SettingsHost.h"

#include <QDialog>
#include <QWidget>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTabWidget;

namespace ornel {

class TApproximationListModel;
class TPrompts;

// A small panel filled with a colour and showing its caption on it; a click asks for a
// new colour. Keeps the toolkit colour as it is, so system colours stay system colours.
class TColorPanel : public QWidget {
    Q_OBJECT
public:
    TColorPanel(const QString& caption, TColor color, QWidget* parent = nullptr);

    TColor Color() const { return color_; }
    void SetColor(TColor color);
    QString Caption() const { return caption_; }
    // Opens the colour chooser preset to the panel's colour; when the user confirms, the
    // panel takes the chosen colour and the answer is true.
    bool Choose(TPrompts& prompts);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString caption_;
    TColor color_;
    bool pressed_ = false;
};

class TScalesDialog : public QDialog {
    Q_OBJECT
public:
    TScalesDialog(const TScalesRecords& records, TPrompts& prompts,
                  TApproximationListModel& approximations, QWidget* parent = nullptr);

    // The records the dialog edits.
    const TScalesRecords& Records() const { return records_; }

    // The fonts of the two font choosers, which the label fonts copy.
    const TLabelFont& FontX() const { return fontX_; }
    const TLabelFont& FontY() const { return fontY_; }
    void SetFontX(const TLabelFont& font) { fontX_ = font; }
    void SetFontY(const TLabelFont& font) { fontY_ = font; }

    QTabWidget* pcPages;

    // "&Сетка"
    QLineEdit* eStepX1;
    TColorPanel* pColorX1;
    QLineEdit* eStepX2;
    TColorPanel* pColorX2;
    QLineEdit* eStepY1;
    TColorPanel* pColorY1;
    QLineEdit* eStepY2;
    TColorPanel* pColorY2;
    TColorPanel* pColorAxes;
    TColorPanel* pColorBG;

    // "&Точки и графики"
    QComboBox* cbPoints;
    QLabel* MarkerStrip;
    QSlider* tbMarker;
    TColorPanel* pColorPoint;
    QCheckBox* cbShowPoints;
    QComboBox* cbFunctions;
    TColorPanel* pColorFunction;
    TSpinEdit* seLineWidth;
    QPushButton* bContrast; // "&Контрастные цвета"

    // "&Координаты"
    QLineEdit* eX1;
    QLineEdit* eX2;
    QCheckBox* cbWriteX;
    QPushButton* bFontX;
    QLineEdit* eTitleX; // "Подпись оси X": the x axis title, empty for none
    QLineEdit* eY1;
    QLineEdit* eY2;
    QCheckBox* cbWriteY;
    QPushButton* bFontY;
    QLineEdit* eTitleY;

    // "&Интерфейс"
    QCheckBox* cbAutoRebuild;
    QCheckBox* cbAutoScales;

    QPushButton* bOK;

public slots:
    void cbPointsChange();
    void tbMarkerChange();
    void pColorPointClick();
    void cbShowPointsExit();
    void cbFunctionsChange();
    void pColorFunctionClick();
    void seLineWidthExit();
    void bFontXClick();
    void bFontYClick();
    void bContrastClick();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The captions of one axis' half of a page: its group, then its first and second captions
    // that differ between the axes by their mnemonics.
    struct TAxisCaptions {
        QString Group;
        QString First;
        QString Second;
    };
    struct TGridAxis {
        QGroupBox* Group;
        QLineEdit* FineStep;
        TColorPanel* FineColor;
        QLineEdit* CoarseStep;
        TColorPanel* CoarseColor;
    };
    struct TCoordinateAxis {
        QGroupBox* Group;
        QLineEdit* From;
        QLineEdit* To;
        QCheckBox* Write;
        QPushButton* Font;
        QLineEdit* Title;
    };
    // One axis' group of the grid page; axis is 'X' or 'Y', which the controls' names carry
    // (eStepX1, pColorX1, ...).
    TGridAxis BuildGridAxis(QWidget* page, char axis, const TAxisCaptions& captions);
    // One axis' group of the coordinates page (eX1, eX2, cbWriteX, bFontX, eTitleX, ...).
    TCoordinateAxis BuildCoordinateAxis(QWidget* page, char axis, const TAxisCaptions& captions);
    QWidget* BuildGridPage();
    QWidget* BuildPointsPage(TApproximationListModel& approximations);
    QWidget* BuildCoordinatesPage();
    QWidget* BuildInterfacePage();
    QLineEdit* NumberEdit(const QString& objectName, const QString& text, QWidget* parent);
    TColorPanel* ColorPanel(const QString& objectName, const QString& caption, TColor color,
                            QWidget* parent);
    void ChooseFont(TLabelFont& font, bool x);
    // The number check when the user tries to turn the page: true, with the focus kept in
    // the edit and its text selected, when the focused number edit does not hold a number.
    bool KeepBadNumber();

    // The selected series' display record or approximation; nullptr when the list has no
    // selection or the item has no record.
    TSeriesDisplay* SelectedSeries();
    TFunctionRecord* SelectedApproximation();

    TScalesRecords records_;
    TPrompts& prompts_;
    TLabelFont fontX_;
    TLabelFont fontY_;
    bool functionsSelected_ = false; // cbFunctions had a selection before rows came in
    bool checking_ = false;          // a number check is putting the focus back
    std::vector<QLineEdit*> numberEdits_;
};

} // namespace ornel
