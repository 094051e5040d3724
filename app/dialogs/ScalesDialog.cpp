#include "app/dialogs/ScalesDialog.h"

#include "app/dialogs/ApproximationList.h"
#include "approx/Approximation.h"
#include "formula/NumberText.h"
#include "plot/Canvas.h"
#include "plot/Markers.h"
#include "plot/SystemColors.h"
#include "prompts/DialogLook.h"
#include "prompts/Prompts.h"
#include "table/TextEncoding.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QFrame>
#include <QGroupBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <algorithm>
#include <cmath>
#include <limits>

namespace ornel {

namespace {

constexpr int kClientWidth = 255;
// The pages are taller than the classic 312 by a row, which holds the axis titles and the
// contrast colours.
constexpr int kExtraRow = 28;
constexpr int kClientHeight = 312 + kExtraRow;
constexpr int kMarkerSpacing = 30; // the strip's glyphs sit above the track bar's positions
constexpr int kMinLineWidth = 1;
// A grid row of the first page: the step's label, its edit and its colour panel.
constexpr int kStepLabelWidth = 126;
constexpr int kStepEditX = 136;
constexpr int kStepEditWidth = 46;
constexpr int kStepPanelX = 186;
constexpr int kStepPanelWidth = 46;
constexpr int kMaxLineWidth = 20;

TColor ToToolkitColor(const QColor& c) {
    return static_cast<TColor>(c.red()) | static_cast<TColor>(c.green()) << 8 |
           static_cast<TColor>(c.blue()) << 16;
}

// Relative luminance of a colour, 0 (black) to 1 (white).
double Luminance(QRgb rgb) {
    const auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) +
           0.0722 * channel(qBlue(rgb));
}

// Black or white, whichever stands out more on the background.
QColor CaptionColorOn(QRgb background) {
    const double l = Luminance(background);
    const double onBlack = (l + 0.05) / 0.05;
    const double onWhite = 1.05 / (l + 0.05);
    return onBlack >= onWhite ? QColor(Qt::black) : QColor(Qt::white);
}

QPixmap MarkerStripPixmap() {
    const int width = (kMarkerCount - 1) * kMarkerSpacing + TGlyph::Size;
    QImage image(width, TGlyph::Size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int i = 0; i < kMarkerCount; ++i) {
        const TGlyph& glyph = MarkerGlyph(i);
        for (int row = 0; row < TGlyph::Size; ++row)
            for (int col = 0; col < TGlyph::Size; ++col)
                if (glyph.Mask[row][col])
                    image.setPixel(i * kMarkerSpacing + col, row, glyph.Pixel[row][col]);
    }
    return QPixmap::fromImage(image);
}

std::int32_t PointSize(const QFont& font) {
    if (font.pointSizeF() > 0)
        return static_cast<std::int32_t>(std::lround(font.pointSizeF()));
    // A font given in pixels: 96 pixels to the inch.
    return static_cast<std::int32_t>(std::lround(font.pixelSize() * 72.0 / 96.0));
}

std::uint8_t StyleBits(const QFont& font) {
    std::uint8_t style = 0;
    if (font.bold())
        style |= fsBold;
    if (font.italic())
        style |= fsItalic;
    if (font.underline())
        style |= fsUnderline;
    if (font.strikeOut())
        style |= fsStrikeOut;
    return style;
}

} // namespace

TColorPanel::TColorPanel(const QString& caption, TColor color, QWidget* parent)
    : QWidget(parent), caption_(caption), color_(color) {
    setFocusPolicy(Qt::NoFocus);
}

bool TColorPanel::Choose(TPrompts& prompts) {
    const std::optional<QColor> chosen =
        prompts.ChooseColor(this, QColor::fromRgb(ResolveColor(color_)));
    if (!chosen)
        return false;
    SetColor(ToToolkitColor(*chosen));
    return true;
}

void TColorPanel::SetColor(TColor color) {
    color_ = color;
    update();
}

void TColorPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect r = rect();
    const QRgb fill = ResolveColor(color_);
    painter.fillRect(r, QColor::fromRgb(fill));
    painter.setPen(palette().color(QPalette::Light));
    painter.drawLine(r.topLeft(), r.topRight());
    painter.drawLine(r.topLeft(), r.bottomLeft());
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawLine(r.bottomLeft(), r.bottomRight());
    painter.drawLine(r.topRight(), r.bottomRight());
    painter.setPen(CaptionColorOn(fill));
    painter.drawText(r, Qt::AlignCenter, caption_);
}

void TColorPanel::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
}

void TColorPanel::mouseReleaseEvent(QMouseEvent* event) {
    const bool click = pressed_ && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    pressed_ = false;
    if (click)
        emit clicked();
}

TScalesDialog::TScalesDialog(const TScalesRecords& records, TPrompts& prompts,
                             TApproximationListModel& approximations, QWidget* parent)
    : QDialog(parent), records_(records), prompts_(prompts) {
    SetUpFixedDialog(*this, "ScalesDialog", "Шкалы и свойства", {kClientWidth, kClientHeight},
                     true);
    setFont(ClassicDialogFont());

    pcPages = new QTabWidget(this);
    pcPages->setObjectName("pcPages");
    pcPages->setGeometry(0, 0, kClientWidth, 270 + kExtraRow);
    pcPages->setDocumentMode(true);
    // All four tabs in one row within the dialog's width, like the flat buttons they stand for.
    pcPages->setUsesScrollButtons(false);
    pcPages->tabBar()->setExpanding(false);
    // Drawn whole by the style sheet, so the captions get exactly the room asked for here.
    pcPages->setStyleSheet(
        "QTabBar::tab { padding: 3px 2px; border: 0px; border-right: 1px solid palette(mid);"
        " background: palette(button); }"
        "QTabBar::tab:selected { background: palette(base); }");
    pcPages->addTab(BuildGridPage(), "&Сетка");
    pcPages->addTab(BuildPointsPage(approximations), "&Точки и графики");
    pcPages->addTab(BuildCoordinatesPage(), "&Координаты");
    pcPages->addTab(BuildInterfacePage(), "&Интерфейс");
    pcPages->setCurrentIndex(2);
    // Turning the page by a click on a tab, its mnemonic, the wheel or Ctrl+Tab would leave a
    // number edit without losing the focus to another control first.
    pcPages->tabBar()->installEventFilter(this);
    pcPages->installEventFilter(this);

    auto* bevel = new QFrame(this);
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    bevel->setGeometry(4, 272 + kExtraRow, kClientWidth - 8, 4);

    bOK = new QPushButton("&ОК", this);
    bOK->setObjectName("bOK");
    bOK->setGeometry((kClientWidth - 80) / 2, 280 + kExtraRow, 80, 25);
    bOK->setDefault(true);
    // The result is not looked at: every way of closing applies the values.
    connect(bOK, &QPushButton::clicked, this, [this] { done(1); });

    // FormCreate: the series list is still empty, so this loads nothing.
    cbPoints->setCurrentIndex(0);
    cbPointsChange();
}

QLineEdit* TScalesDialog::NumberEdit(const QString& objectName, const QString& text,
                                     QWidget* parent) {
    auto* edit = new QLineEdit(text, parent);
    edit->setObjectName(objectName);
    edit->installEventFilter(this);
    numberEdits_.push_back(edit);
    return edit;
}

TColorPanel* TScalesDialog::ColorPanel(const QString& objectName, const QString& caption,
                                       TColor color, QWidget* parent) {
    auto* panel = new TColorPanel(caption, color, parent);
    panel->setObjectName(objectName);
    return panel;
}

TScalesDialog::TGridAxis TScalesDialog::BuildGridAxis(QWidget* page, int top, char axis,
                                                      const TAxisCaptions& captions) {
    const QString a(QChar::fromLatin1(axis));
    auto* group = new QGroupBox(captions.Group, page);
    group->setGeometry(4, top, 239, 84);
    TGridAxis made;
    made.FineStep = NumberEdit("eStep" + a + "1", "1", group);
    made.FineStep->setGeometry(kStepEditX, 22, kStepEditWidth, 21);
    DialogLabel(captions.First, made.FineStep, {8, 24, kStepLabelWidth, 17}, group);
    made.FineColor = ColorPanel("pColor" + a + "1", "Цвет", clSilver, group);
    made.FineColor->setGeometry(kStepPanelX, 22, kStepPanelWidth, 21);
    made.CoarseStep = NumberEdit("eStep" + a + "2", "5", group);
    made.CoarseStep->setGeometry(kStepEditX, 52, kStepEditWidth, 21);
    DialogLabel(captions.Second, made.CoarseStep, {8, 54, kStepLabelWidth, 17}, group);
    made.CoarseColor = ColorPanel("pColor" + a + "2", "Цвет", clGray, group);
    made.CoarseColor->setGeometry(kStepPanelX, 52, kStepPanelWidth, 21);
    return made;
}

QWidget* TScalesDialog::BuildGridPage() {
    auto* page = new QWidget;
    page->setObjectName("tsGrid");

    const TGridAxis x = BuildGridAxis(
        page, 4, 'X', {"Сетка &Х (вертикальные линии)", "&Шаг мелкой сетки", "Ш&аг крупной сетки"});
    eStepX1 = x.FineStep;
    pColorX1 = x.FineColor;
    eStepX2 = x.CoarseStep;
    pColorX2 = x.CoarseColor;
    const TGridAxis y = BuildGridAxis(
        page, 94, 'Y',
        {"Сетка &Y (горизонтальные линии)", "Шаг &мелкой сетки", "Ша&г крупной сетки"});
    eStepY1 = y.FineStep;
    pColorY1 = y.FineColor;
    eStepY2 = y.CoarseStep;
    pColorY2 = y.CoarseColor;

    pColorAxes = ColorPanel("pColorAxes", "Цвет осей", clGray, page);
    pColorAxes->setGeometry(4, 188, 116, 25);
    pColorBG = ColorPanel("pColorBG", "Цвет фона", clBtnFace, page);
    pColorBG->setGeometry(127, 188, 116, 25);

    for (TColorPanel* panel : {pColorX1, pColorX2, pColorY1, pColorY2, pColorAxes, pColorBG})
        connect(panel, &TColorPanel::clicked, this, [this, panel] { panel->Choose(prompts_); });
    return page;
}

QWidget* TScalesDialog::BuildPointsPage(TApproximationListModel& approximations) {
    auto* page = new QWidget;
    page->setObjectName("tsPoints");

    auto* gp = new QGroupBox("&Точки", page);
    gp->setGeometry(4, 4, 239, 130);
    cbPoints = new QComboBox(gp);
    cbPoints->setObjectName("cbPoints");
    cbPoints->setGeometry(110, 20, 122, 21);
    DialogLabel("&Ряд значений", cbPoints, {8, 22, 100, 17}, gp);
    MarkerStrip = new QLabel(gp);
    MarkerStrip->setObjectName("MarkerStrip");
    MarkerStrip->setAttribute(Qt::WA_TranslucentBackground);
    MarkerStrip->setPixmap(MarkerStripPixmap());
    MarkerStrip->setGeometry(16, 50, (kMarkerCount - 1) * kMarkerSpacing + TGlyph::Size,
                             TGlyph::Size);
    tbMarker = new QSlider(Qt::Horizontal, gp);
    tbMarker->setObjectName("tbMarker");
    tbMarker->setRange(0, kMarkerCount - 1);
    tbMarker->setSingleStep(1);
    tbMarker->setPageStep(1);
    tbMarker->setTickPosition(QSlider::NoTicks);
    tbMarker->setGeometry(12, 62, 138, 24);
    pColorPoint = ColorPanel("pColorPoint", "Цвет", clSilver, gp);
    pColorPoint->setGeometry(170, 58, 62, 25);
    cbShowPoints = new QCheckBox("&Показывать на графике", gp);
    cbShowPoints->setObjectName("cbShowPoints");
    cbShowPoints->setChecked(true);
    cbShowPoints->setGeometry(8, 100, 224, 19);
    cbShowPoints->installEventFilter(this);

    auto* gf = new QGroupBox("&Графики", page);
    gf->setGeometry(4, 140, 239, 96);
    cbFunctions = new QComboBox(gf);
    cbFunctions->setObjectName("cbFunctions");
    cbFunctions->setGeometry(110, 20, 122, 21);
    cbFunctions->setModel(&approximations);
    DialogLabel("&График", cbFunctions, {8, 22, 100, 17}, gf);
    pColorFunction = ColorPanel("pColorFunction", "Цвет", clSilver, gf);
    pColorFunction->setGeometry(8, 56, 56, 25);
    seLineWidth = new TSpinEdit(kMinLineWidth, kMaxLineWidth, gf);
    seLineWidth->setObjectName("seLineWidth");
    seLineWidth->setGeometry(172, 58, 60, 21);
    seLineWidth->installEventFilter(this);
    DialogLabel("&Ширина линии", seLineWidth, {70, 60, 100, 17}, gf);

    bContrast = new QPushButton("&Контрастные цвета", page);
    bContrast->setObjectName("bContrast");
    bContrast->setGeometry(4, 242, 239, 25);
    connect(bContrast, &QPushButton::clicked, this, &TScalesDialog::bContrastClick);

    connect(cbPoints, &QComboBox::currentIndexChanged, this, &TScalesDialog::cbPointsChange);
    connect(tbMarker, &QSlider::valueChanged, this, &TScalesDialog::tbMarkerChange);
    connect(pColorPoint, &TColorPanel::clicked, this, &TScalesDialog::pColorPointClick);
    connect(cbFunctions, &QComboBox::currentIndexChanged, this, &TScalesDialog::cbFunctionsChange);
    connect(pColorFunction, &TColorPanel::clicked, this, &TScalesDialog::pColorFunctionClick);

    // The combo box selects a first item by itself. Here a new approximation only adds its
    // item: with nothing chosen the curve controls stay idle until the user picks one, and a
    // choice made earlier stays. These run after the combo box's own handlers.
    connect(&approximations, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this] { functionsSelected_ = cbFunctions->currentIndex() >= 0; });
    connect(&approximations, &QAbstractItemModel::rowsInserted, this, [this] {
        if (!functionsSelected_)
            cbFunctions->setCurrentIndex(-1);
    });
    return page;
}

TScalesDialog::TCoordinateAxis TScalesDialog::BuildCoordinateAxis(QWidget* page, int top, char axis,
                                                                  const TAxisCaptions& captions) {
    const QString a(QChar::fromLatin1(axis));
    auto* group = new QGroupBox(captions.Group, page);
    group->setGeometry(4, top, 239, 108 + kExtraRow / 2 + 8);
    TCoordinateAxis made;
    made.From = NumberEdit("e" + a + "1", "-11", group);
    made.From->setGeometry(30, 22, 80, 21);
    DialogLabel(a + "1", made.From, {8, 24, 20, 17}, group);
    made.To = NumberEdit("e" + a + "2", "11", group);
    made.To->setGeometry(150, 22, 80, 21);
    DialogLabel(a + "2", made.To, {128, 24, 20, 17}, group);
    made.Write = new QCheckBox(captions.First, group);
    made.Write->setObjectName("cbWrite" + a);
    made.Write->setGeometry(8, 52, 222, 19);
    made.Font = new QPushButton(captions.Second, group);
    made.Font->setObjectName("bFont" + a);
    made.Font->setGeometry(8, 76, 90, 25);
    made.Title = new QLineEdit(group);
    made.Title->setObjectName("eTitle" + a);
    made.Title->setGeometry(110, 106, 122, 21);
    DialogLabel("Подпись оси " + a, made.Title, {8, 108, 100, 17}, group);
    return made;
}

QWidget* TScalesDialog::BuildCoordinatesPage() {
    auto* page = new QWidget;
    page->setObjectName("tsCoordinates");

    const TCoordinateAxis x =
        BuildCoordinateAxis(page, 4, 'X', {"Координаты &X", "Подписи коорди&нат", "Ш&рифт..."});
    eX1 = x.From;
    eX2 = x.To;
    cbWriteX = x.Write;
    bFontX = x.Font;
    eTitleX = x.Title;
    const TCoordinateAxis y = BuildCoordinateAxis(
        page, 120 + kExtraRow / 2 + 12, 'Y', {"Координаты &Y", "Подписи коор&динат", "Шри&фт..."});
    eY1 = y.From;
    eY2 = y.To;
    cbWriteY = y.Write;
    bFontY = y.Font;
    eTitleY = y.Title;

    connect(bFontX, &QPushButton::clicked, this, &TScalesDialog::bFontXClick);
    connect(bFontY, &QPushButton::clicked, this, &TScalesDialog::bFontYClick);
    return page;
}

QWidget* TScalesDialog::BuildInterfacePage() {
    auto* page = new QWidget;
    page->setObjectName("tsInterface");

    auto* group = new QGroupBox("Общие настройки", page);
    group->setGeometry(4, 4, 239, 72);
    cbAutoRebuild = new QCheckBox("О&бновлять автоматически", group);
    cbAutoRebuild->setObjectName("cbAutoRebuild");
    cbAutoRebuild->setChecked(true);
    cbAutoRebuild->setGeometry(8, 22, 222, 19);
    cbAutoScales = new QCheckBox("&Автоматические шкалы", group);
    cbAutoScales->setObjectName("cbAutoScales");
    cbAutoScales->setGeometry(8, 46, 222, 19);
    return page;
}

void TScalesDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous())
        return; // coming back from minimised: nothing was hidden
    // FormShow: the series as the main window has them, its current one chosen.
    for (std::size_t s = 1; s <= records_.SeriesDisplay.size(); ++s)
        cbPoints->addItem(QString::fromStdString(
            NamedLabel("Y" + std::to_string(s), &records_.Figure, static_cast<int>(s))));
    cbPoints->setCurrentIndex(records_.CurrentSeries - 1);
    cbFunctionsChange();
    cbPointsChange();
    eTitleX->setText(QString::fromStdString(records_.Figure.TitleX));
    eTitleY->setText(QString::fromStdString(records_.Figure.TitleY));
}

void TScalesDialog::bContrastClick() {
    // Every series and curve at once; the controls then show the new values of the ones
    // chosen, and each can still be changed by hand.
    ApplyContrastColors(records_.SeriesDisplay, records_.Approximations);
    cbPointsChange();
    cbFunctionsChange();
}

void TScalesDialog::hideEvent(QHideEvent* event) {
    if (!event->spontaneous())
        cbPoints->clear(); // FormHide: the series may change before the next showing
    QDialog::hideEvent(event);
}

void TScalesDialog::keyPressEvent(QKeyEvent* event) {
    // There is no cancel.
    if (!IgnoreEscape(*event))
        QDialog::keyPressEvent(event);
}

bool TScalesDialog::KeepBadNumber() {
    auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    if (!edit || std::find(numberEdits_.begin(), numberEdits_.end(), edit) == numberEdits_.end() ||
        ParseNumber(edit->text().toStdString()))
        return false;
    edit->selectAll();
    return true;
}

bool TScalesDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == pcPages->tabBar()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::Shortcut:
            if (KeepBadNumber())
                return true;
            break;
        default:
            break;
        }
        return QDialog::eventFilter(watched, event);
    }
    if (watched == pcPages) {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const bool turnsPage = (key->modifiers() & Qt::ControlModifier) &&
                                   (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab ||
                                    key->key() == Qt::Key_PageUp || key->key() == Qt::Key_PageDown);
            if (turnsPage && KeepBadNumber())
                return true;
        }
        return QDialog::eventFilter(watched, event);
    }
    if (event->type() != QEvent::FocusOut)
        return QDialog::eventFilter(watched, event);
    if (watched == cbShowPoints) {
        cbShowPointsExit();
    } else if (watched == seLineWidth) {
        seLineWidthExit();
    } else if (auto* edit = qobject_cast<QLineEdit*>(watched)) {
        // The number check. Losing the focus to another window or a pop-up is not leaving
        // the edit for another control of the dialog.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (checking_ || reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason ||
            reason == Qt::MenuBarFocusReason)
            return false;
        if (ParseNumber(edit->text().toStdString()))
            return false;
        // Not a number: the focus goes straight back. The edit keeps its focus-out from
        // itself, which would otherwise drop the selection made here.
        checking_ = true;
        edit->setFocus(Qt::OtherFocusReason);
        checking_ = false;
        edit->selectAll();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

TSeriesDisplay* TScalesDialog::SelectedSeries() {
    const int i = cbPoints->currentIndex();
    if (i < 0 || static_cast<std::size_t>(i) >= records_.SeriesDisplay.size())
        return nullptr;
    return &records_.SeriesDisplay[static_cast<std::size_t>(i)];
}

TFunctionRecord* TScalesDialog::SelectedApproximation() {
    const int i = cbFunctions->currentIndex();
    if (i < 0 || static_cast<std::size_t>(i) >= records_.Approximations.size())
        return nullptr;
    return &records_.Approximations[static_cast<std::size_t>(i)];
}

void TScalesDialog::cbPointsChange() {
    const TSeriesDisplay* display = SelectedSeries();
    if (!display)
        return;
    // Setting the position writes the marker back; copy the record first.
    const TSeriesDisplay record = *display;
    tbMarker->setValue(record.Marker);
    pColorPoint->SetColor(record.Color);
    cbShowPoints->setChecked(record.Visible);
}

void TScalesDialog::tbMarkerChange() {
    if (TSeriesDisplay* display = SelectedSeries())
        display->Marker = tbMarker->value();
}

void TScalesDialog::pColorPointClick() {
    if (!SelectedSeries())
        return;
    pColorPoint->Choose(prompts_);
    // The chooser is modal; look the record up again afterwards.
    if (TSeriesDisplay* display = SelectedSeries())
        display->Color = pColorPoint->Color();
}

void TScalesDialog::cbShowPointsExit() {
    if (TSeriesDisplay* display = SelectedSeries())
        display->Visible = cbShowPoints->isChecked();
}

void TScalesDialog::cbFunctionsChange() {
    const TFunctionRecord* record = SelectedApproximation();
    if (!record)
        return;
    pColorFunction->SetColor(record->Color);
    seLineWidth->setValue(record->LineWidth);
}

void TScalesDialog::pColorFunctionClick() {
    if (!SelectedApproximation())
        return;
    if (!pColorFunction->Choose(prompts_))
        return;
    if (TFunctionRecord* record = SelectedApproximation())
        record->Color = pColorFunction->Color();
}

void TScalesDialog::seLineWidthExit() {
    TFunctionRecord* record = SelectedApproximation();
    if (!record)
        return;
    record->LineWidth = seLineWidth->Settle();
}

void TScalesDialog::ChooseFont(TLabelFont& font, bool x) {
    const QColor shown = QColor::fromRgb(ResolveColor(font.Color));
    const std::optional<TFontChoice> chosen = prompts_.ChooseFont(this, LabelQFont(font), shown);
    if (!chosen)
        return;
    TPlotSettings& s = records_.PlotSettings;
    const std::string name = Utf8ToCp1251(chosen->Font.family().toStdString());
    const std::int32_t size = PointSize(chosen->Font);
    const std::uint8_t style = StyleBits(chosen->Font);
    // A colour left as it was shown keeps its toolkit value, so a system colour stays one.
    const TColor color =
        chosen->Color.rgb() == shown.rgb() ? font.Color : ToToolkitColor(chosen->Color);
    TShortString& recordName = x ? s.FontNameX : s.FontNameY;
    recordName.Assign(name);
    (x ? s.FontSizeX : s.FontSizeY) = size;
    (x ? s.FontColorX : s.FontColorY) = color;
    (x ? s.FontStyleX : s.FontStyleY) = style;
    // The chooser's font keeps the whole face name; only the record is limited to 30.
    ApplyFontFields(font, recordName, size, color, style);
    if (!name.empty())
        font.Name = name;
    (x ? records_.LabelFontX : records_.LabelFontY) = font;
}

void TScalesDialog::bFontXClick() {
    ChooseFont(fontX_, true);
}

void TScalesDialog::bFontYClick() {
    ChooseFont(fontY_, false);
}

} // namespace ornel
