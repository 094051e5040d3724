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
#include <QBoxLayout>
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
#include <initializer_list>
#include <limits>
#include <utility>

namespace ornel {

namespace {

constexpr int kClientWidth = 255;
// The pages are taller than the classic 312 by a row, which holds the axis titles and the
// contrast colours.
constexpr int kExtraRow = 28;
constexpr int kClientHeight = 312 + kExtraRow;
constexpr int kMarkerSpacing = 30; // the strip's glyphs sit above the track bar's positions
constexpr int kMinLineWidth = 1;
constexpr int kMaxLineWidth = 20;
// A grid row of the first page: the step's label, its edit and its colour panel.
constexpr int kStepLabelWidth = 126;
constexpr int kStepEditWidth = 46;
constexpr int kStepPanelWidth = 46;
// The controls of a group stand 8 pixels in from its outer edge, inside its 3-pixel frame.
constexpr int kGroupLeft = 5;
constexpr int kLabelHeight = 17;

// The pages keep the places they were drawn for inside the fixed-size dialog: every control
// has a fixed size, and the layouts say only how far apart the controls sit.
template <typename W> W* Sized(W* widget, int width, int height) {
    widget->setFixedSize(width, height);
    return widget;
}

// A caption of the given width, its mnemonic moving the focus to buddy.
QLabel* Label(const QString& text, QWidget* buddy, int width, QWidget* parent) {
    return Sized(DialogLabel(text, buddy, {0, 0, width, kLabelHeight}, parent), width,
                 kLabelHeight);
}

// A row of controls, each gap pixels right of the one before it (the first: of the row's left
// edge) and centred on the row's height; a last cell without a control is room kept at the
// right. An open row leaves the rest of its width empty; a closed one is as wide as its cells.
QHBoxLayout* Row(std::initializer_list<std::pair<int, QWidget*>> cells, bool open = true) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (const auto& [gap, widget] : cells) {
        row->addSpacing(gap);
        if (widget)
            row->addWidget(widget);
    }
    if (open)
        row->addStretch();
    return row;
}

// The column that lays out owner's contents from left and top inside them (below a group's
// title); what is added goes below what is there, at the gaps given with addSpacing.
QVBoxLayout* Column(QWidget* owner, int left, int top) {
    auto* column = new QVBoxLayout(owner);
    column->setContentsMargins(left, top, 0, 0);
    column->setSpacing(0);
    return column;
}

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

    pcPages = Sized(new QTabWidget(this), kClientWidth, 270 + kExtraRow);
    pcPages->setObjectName("pcPages");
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

    auto* bevel = Sized(new QFrame(this), kClientWidth - 8, 4);
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);

    bOK = Sized(new QPushButton("&ОК", this), 80, 25);
    bOK->setObjectName("bOK");
    bOK->setDefault(true);

    QVBoxLayout* column = Column(this, 0, 0);
    column->addLayout(Row({{0, pcPages}}));
    column->addSpacing(2);
    column->addLayout(Row({{4, bevel}}));
    column->addSpacing(4);
    column->addLayout(Row({{(kClientWidth - 80) / 2, bOK}}));
    column->addStretch();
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

TScalesDialog::TGridAxis TScalesDialog::BuildGridAxis(QWidget* page, char axis,
                                                      const TAxisCaptions& captions) {
    const QString a(QChar::fromLatin1(axis));
    TGridAxis made;
    made.Group = Sized(new QGroupBox(captions.Group, page), 239, 84);
    made.FineStep = Sized(NumberEdit("eStep" + a + "1", "1", made.Group), kStepEditWidth, 21);
    QLabel* fine = Label(captions.First, made.FineStep, kStepLabelWidth, made.Group);
    made.FineColor =
        Sized(ColorPanel("pColor" + a + "1", "Цвет", clSilver, made.Group), kStepPanelWidth, 21);
    made.CoarseStep = Sized(NumberEdit("eStep" + a + "2", "5", made.Group), kStepEditWidth, 21);
    QLabel* coarse = Label(captions.Second, made.CoarseStep, kStepLabelWidth, made.Group);
    made.CoarseColor =
        Sized(ColorPanel("pColor" + a + "2", "Цвет", clGray, made.Group), kStepPanelWidth, 21);

    QVBoxLayout* column = Column(made.Group, kGroupLeft, 2);
    column->addLayout(Row({{0, fine}, {2, made.FineStep}, {4, made.FineColor}}));
    column->addSpacing(9);
    column->addLayout(Row({{0, coarse}, {2, made.CoarseStep}, {4, made.CoarseColor}}));
    column->addStretch();
    return made;
}

QWidget* TScalesDialog::BuildGridPage() {
    auto* page = new QWidget;
    page->setObjectName("tsGrid");

    const TGridAxis x = BuildGridAxis(
        page, 'X', {"Сетка &Х (вертикальные линии)", "&Шаг мелкой сетки", "Ш&аг крупной сетки"});
    eStepX1 = x.FineStep;
    pColorX1 = x.FineColor;
    eStepX2 = x.CoarseStep;
    pColorX2 = x.CoarseColor;
    const TGridAxis y = BuildGridAxis(
        page, 'Y', {"Сетка &Y (горизонтальные линии)", "Шаг &мелкой сетки", "Ша&г крупной сетки"});
    eStepY1 = y.FineStep;
    pColorY1 = y.FineColor;
    eStepY2 = y.CoarseStep;
    pColorY2 = y.CoarseColor;

    pColorAxes = Sized(ColorPanel("pColorAxes", "Цвет осей", clGray, page), 116, 25);
    pColorBG = Sized(ColorPanel("pColorBG", "Цвет фона", clBtnFace, page), 116, 25);

    QVBoxLayout* column = Column(page, 4, 4);
    column->addLayout(Row({{0, x.Group}}));
    column->addSpacing(6);
    column->addLayout(Row({{0, y.Group}}));
    column->addSpacing(10);
    column->addLayout(Row({{0, pColorAxes}, {7, pColorBG}}));
    column->addStretch();

    for (TColorPanel* panel : {pColorX1, pColorX2, pColorY1, pColorY2, pColorAxes, pColorBG})
        connect(panel, &TColorPanel::clicked, this, [this, panel] { panel->Choose(prompts_); });
    return page;
}

QWidget* TScalesDialog::BuildPointsPage(TApproximationListModel& approximations) {
    auto* page = new QWidget;
    page->setObjectName("tsPoints");

    auto* gp = Sized(new QGroupBox("&Точки", page), 239, 130);
    cbPoints = Sized(new QComboBox(gp), 122, 21);
    cbPoints->setObjectName("cbPoints");
    QLabel* seriesLabel = Label("&Ряд значений", cbPoints, 100, gp);
    MarkerStrip =
        Sized(new QLabel(gp), (kMarkerCount - 1) * kMarkerSpacing + TGlyph::Size, TGlyph::Size);
    MarkerStrip->setObjectName("MarkerStrip");
    MarkerStrip->setAttribute(Qt::WA_TranslucentBackground);
    MarkerStrip->setPixmap(MarkerStripPixmap());
    tbMarker = Sized(new QSlider(Qt::Horizontal, gp), 138, 24);
    tbMarker->setObjectName("tbMarker");
    tbMarker->setRange(0, kMarkerCount - 1);
    tbMarker->setSingleStep(1);
    tbMarker->setPageStep(1);
    tbMarker->setTickPosition(QSlider::NoTicks);
    pColorPoint = Sized(ColorPanel("pColorPoint", "Цвет", clSilver, gp), 62, 25);
    cbShowPoints = Sized(new QCheckBox("&Показывать на графике", gp), 224, 19);
    cbShowPoints->setObjectName("cbShowPoints");
    cbShowPoints->setChecked(true);
    cbShowPoints->installEventFilter(this);

    // The strip's glyphs stand over the track bar's positions, the colour panel beside both.
    auto* marks = new QVBoxLayout;
    marks->setSpacing(0);
    marks->addLayout(Row({{8, MarkerStrip}, {5, nullptr}}, false));
    marks->addSpacing(3);
    marks->addLayout(Row({{4, tbMarker}}, false));
    auto* colour = new QVBoxLayout;
    colour->setSpacing(0);
    colour->addSpacing(8);
    colour->addLayout(Row({{0, pColorPoint}}, false));
    colour->addSpacing(3);
    auto* markerRow = new QHBoxLayout;
    markerRow->setSpacing(0);
    markerRow->addLayout(marks);
    markerRow->addSpacing(20);
    markerRow->addLayout(colour);
    markerRow->addStretch();
    QVBoxLayout* points = Column(gp, kGroupLeft, 0);
    points->addLayout(Row({{0, seriesLabel}, {2, cbPoints}}));
    points->addSpacing(9);
    points->addLayout(markerRow);
    points->addSpacing(14);
    points->addLayout(Row({{0, cbShowPoints}}));
    points->addStretch();

    auto* gf = Sized(new QGroupBox("&Графики", page), 239, 96);
    cbFunctions = Sized(new QComboBox(gf), 122, 21);
    cbFunctions->setObjectName("cbFunctions");
    cbFunctions->setModel(&approximations);
    QLabel* curveLabel = Label("&График", cbFunctions, 100, gf);
    pColorFunction = Sized(ColorPanel("pColorFunction", "Цвет", clSilver, gf), 56, 25);
    seLineWidth = Sized(new TSpinEdit(kMinLineWidth, kMaxLineWidth, gf), 60, 21);
    seLineWidth->setObjectName("seLineWidth");
    seLineWidth->installEventFilter(this);
    QLabel* widthLabel = Label("&Ширина линии", seLineWidth, 100, gf);
    QVBoxLayout* curves = Column(gf, kGroupLeft, 0);
    curves->addLayout(Row({{0, curveLabel}, {2, cbFunctions}}));
    curves->addSpacing(15);
    curves->addLayout(Row({{0, pColorFunction}, {6, widthLabel}, {2, seLineWidth}}));
    curves->addStretch();

    bContrast = Sized(new QPushButton("&Контрастные цвета", page), 239, 25);
    bContrast->setObjectName("bContrast");

    QVBoxLayout* column = Column(page, 4, 4);
    column->addLayout(Row({{0, gp}}));
    column->addSpacing(6);
    column->addLayout(Row({{0, gf}}));
    column->addSpacing(6);
    column->addLayout(Row({{0, bContrast}}));
    column->addStretch();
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

TScalesDialog::TCoordinateAxis TScalesDialog::BuildCoordinateAxis(QWidget* page, char axis,
                                                                  const TAxisCaptions& captions) {
    const QString a(QChar::fromLatin1(axis));
    TCoordinateAxis made;
    made.Group = Sized(new QGroupBox(captions.Group, page), 239, 108 + kExtraRow / 2 + 8);
    made.From = Sized(NumberEdit("e" + a + "1", "-11", made.Group), 80, 21);
    QLabel* from = Label(a + "1", made.From, 20, made.Group);
    made.To = Sized(NumberEdit("e" + a + "2", "11", made.Group), 80, 21);
    QLabel* to = Label(a + "2", made.To, 20, made.Group);
    made.Write = Sized(new QCheckBox(captions.First, made.Group), 222, 19);
    made.Write->setObjectName("cbWrite" + a);
    made.Font = Sized(new QPushButton(captions.Second, made.Group), 90, 25);
    made.Font->setObjectName("bFont" + a);
    made.Title = Sized(new QLineEdit(made.Group), 122, 21);
    made.Title->setObjectName("eTitle" + a);
    QLabel* title = Label("Подпись оси " + a, made.Title, 100, made.Group);

    QVBoxLayout* column = Column(made.Group, kGroupLeft, 2);
    column->addLayout(Row({{0, from}, {2, made.From}, {18, to}, {2, made.To}}));
    column->addSpacing(9);
    column->addLayout(Row({{0, made.Write}}));
    column->addSpacing(5);
    column->addLayout(Row({{0, made.Font}}));
    column->addSpacing(5);
    column->addLayout(Row({{0, title}, {2, made.Title}}));
    column->addStretch();
    return made;
}

QWidget* TScalesDialog::BuildCoordinatesPage() {
    auto* page = new QWidget;
    page->setObjectName("tsCoordinates");

    const TCoordinateAxis x =
        BuildCoordinateAxis(page, 'X', {"Координаты &X", "Подписи коорди&нат", "Ш&рифт..."});
    eX1 = x.From;
    eX2 = x.To;
    cbWriteX = x.Write;
    bFontX = x.Font;
    eTitleX = x.Title;
    const TCoordinateAxis y =
        BuildCoordinateAxis(page, 'Y', {"Координаты &Y", "Подписи коор&динат", "Шри&фт..."});
    eY1 = y.From;
    eY2 = y.To;
    cbWriteY = y.Write;
    bFontY = y.Font;
    eTitleY = y.Title;

    QVBoxLayout* column = Column(page, 4, 4);
    column->addLayout(Row({{0, x.Group}}));
    column->addSpacing(12);
    column->addLayout(Row({{0, y.Group}}));
    column->addStretch();

    connect(bFontX, &QPushButton::clicked, this, &TScalesDialog::bFontXClick);
    connect(bFontY, &QPushButton::clicked, this, &TScalesDialog::bFontYClick);
    return page;
}

QWidget* TScalesDialog::BuildInterfacePage() {
    auto* page = new QWidget;
    page->setObjectName("tsInterface");

    auto* group = Sized(new QGroupBox("Общие настройки", page), 239, 72);
    cbAutoRebuild = Sized(new QCheckBox("О&бновлять автоматически", group), 222, 19);
    cbAutoRebuild->setObjectName("cbAutoRebuild");
    cbAutoRebuild->setChecked(true);
    cbAutoScales = Sized(new QCheckBox("&Автоматические шкалы", group), 222, 19);
    cbAutoScales->setObjectName("cbAutoScales");

    QVBoxLayout* groupColumn = Column(group, kGroupLeft, 2);
    groupColumn->addLayout(Row({{0, cbAutoRebuild}}));
    groupColumn->addSpacing(5);
    groupColumn->addLayout(Row({{0, cbAutoScales}}));
    groupColumn->addStretch();
    QVBoxLayout* column = Column(page, 4, 4);
    column->addLayout(Row({{0, group}}));
    column->addStretch();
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
