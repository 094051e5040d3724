#include "app/window/MainWindow.h"

#include "app/about/AboutBox.h"
#include "app/about/Help.h"
#include "app/dialogs/ApproximationDialog.h"
#include "app/dialogs/ApproximationList.h"
#include "app/dialogs/FillXDialog.h"
#include "app/dialogs/ScalesCommand.h"
#include "app/dialogs/ScalesDialog.h"
#include "app/export/ExportCommand.h"
#include "app/state/Recovery.h"
#include "app/window/DataGridModel.h"
#include "app/window/DataGridView.h"
#include "app/window/TextFileCommands.h"
#include "exchange/SpreadsheetDialog.h"
#include "formula/NumberText.h"
#include "plot/GraphFieldView.h"
#include "plot/PlotRender.h"
#include "plot/SystemColors.h"
#include "table/FileError.h"
#include "table/TextTable.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

namespace ornel {

namespace {

const QString kTableFilter = QStringLiteral("Таблица QUOR (*.quor)");
// Open reads text columns as well; the table type stays the first, the one offered.
const QString kOpenFilter =
    kTableFilter + QStringLiteral(";;Текстовые таблицы (*.csv *.txt *.tsv *.dat)"
                                  ";;Все файлы (*)");
const QString kUnsavedQuestion = QStringLiteral("Таблица была изменена. Сохранить изменения?");

QString Text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

std::string Utf8(const QString& text) {
    return text.toStdString();
}

} // namespace

TMainWindow::TMainWindow(TAppState& state, TPrompts& prompts, TAutoConnector* connector,
                         QWidget* parent)
    : QMainWindow(parent), state_(state), prompts_(prompts) {
    setObjectName("MainWindow");
    setWindowTitle("ORNEL +");
    setAcceptDrops(true);

    state_.XEdited = false;
    // The file choosers start in the current directory (an empty Directory means that).
    tableOpenChooser_.Filter = kOpenFilter;
    tableSaveChooser_.Filter = kTableFilter;
    tableSaveChooser_.DefaultSuffix = "quor";
    tableSaveChooser_.ConfirmOverwrite = true;
    imageChooser_ = ImageExportChooser();

    gridModel_ = std::make_unique<TDataGridModel>(state_.Table());
    gridModel_->SetFigure(&state_.Figure);
    functionsModel_ = std::make_unique<TApproximationListModel>(state_.Approximations);
    state_.SetListener(this);
    BuildLayout();
    FollowColumnWidths();
    BuildMenus();
    BuildGridClipboard();
    ConnectPlotMouse();

    scalesDialog = new TScalesDialog(state_.ScalesRecords(), prompts_, *functionsModel_, this);
    aboutBox = new TAboutBox(prompts_, this);
    approximationDialog = new TApproximationDialog(state_, prompts_, *functionsModel_, this);
    fillXDialog = new TFillXDialog(state_, this);
    if (!connector) {
        ownConnector_ = MakeDefaultConnector();
        connector = ownConnector_.get();
    }
    spreadsheetDialog = new TSpreadsheetDialog(state_, *connector, prompts_, this);

    state_.CurrentPoint = 1;
    state_.CurrentSeries = 1;
    state_.StartupPending = true;
    ShowCurrentCell();
    DocumentChanged();

    DataGrid->setFocus(Qt::OtherFocusReason);
    resize(562, 460);
    if (const QScreen* screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TMainWindow::~TMainWindow() {
    state_.SetListener(nullptr);
    // The grid's model detaches from the table before the view goes.
    DataGrid->setModel(nullptr);
}

void TMainWindow::BuildLayout() {
    const QFont gridFont = [] {
        QFont f("Arial");
        f.setPixelSize(13);
        return f;
    }();

    auto* central = new QWidget(this);
    auto* outer = new QVBoxLayout(central);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    tablePanel = new QWidget(central);
    tablePanel->setObjectName("tablePanel");
    tablePanel->setMinimumHeight(60);
    auto* top = new QHBoxLayout(tablePanel);
    top->setContentsMargins(2, 2, 2, 2);

    auto* grid = new TDataGridView(tablePanel);
    DataGrid = grid;
    DataGrid->setObjectName("DataGrid");
    DataGrid->setModel(gridModel_.get());
    DataGrid->setFont(gridFont);
    // A rectangle of cells for the clipboard; its current cell is still the selected one.
    DataGrid->setSelectionMode(QAbstractItemView::ContiguousSelection);
    DataGrid->setSelectionBehavior(QAbstractItemView::SelectItems);
    DataGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DataGrid->setTabKeyNavigation(false);
    DataGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    DataGrid->horizontalHeader()->setDefaultSectionSize(64);
    DataGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    DataGrid->horizontalHeader()->setSectionsClickable(false);
    DataGrid->horizontalHeader()->setHighlightSections(false);
    DataGrid->horizontalHeader()->setFont(gridFont);
    DataGrid->verticalHeader()->setDefaultSectionSize(20);
    DataGrid->verticalHeader()->setMinimumSectionSize(20);
    DataGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    DataGrid->verticalHeader()->setFixedWidth(40);
    DataGrid->verticalHeader()->setSectionsClickable(false);
    DataGrid->verticalHeader()->setHighlightSections(false);
    DataGrid->verticalHeader()->setFont(gridFont);
    DataGrid->setCornerButtonEnabled(false);
    // The corner holds the caption of the X row, drawn like the header texts beside it.
    auto* caption = new QLabel(" X =", DataGrid);
    caption->setObjectName("XCaption");
    caption->setFont(gridFont);
    caption->setAttribute(Qt::WA_TransparentForMouseEvents);
    caption->setGeometry(DataGrid->frameWidth(), DataGrid->frameWidth(), 40, 20);
    caption->raise();
    DataGrid->installEventFilter(this);
    top->addWidget(DataGrid, 1);

    auto* entry = new QWidget(tablePanel);
    entry->setFixedWidth(120);
    auto* column = new QVBoxLayout(entry);
    column->setContentsMargins(4, 0, 0, 0);
    labelX = new QLabel("&X = ", entry);
    labelX->setObjectName("labelX");
    editX = new QLineEdit("0", entry);
    editX->setObjectName("editX");
    editX->setFont(gridFont);
    labelX->setBuddy(editX);
    labelY = new QLabel("&Y1 = ", entry);
    labelY->setObjectName("labelY");
    editY = new QLineEdit(entry);
    editY->setObjectName("editY");
    editY->setFont(gridFont);
    labelY->setBuddy(editY);
    bEnter = new QPushButton("Ввод", entry);
    bEnter->setObjectName("bEnter");
    bEnter->setDefault(true);
    bClear = new QPushButton("Очистить", entry);
    bClear->setObjectName("bClear");
    for (QWidget* w : std::initializer_list<QWidget*>{labelX, editX, labelY, editY, bEnter, bClear})
        column->addWidget(w);
    column->addStretch(1);
    top->addWidget(entry);
    editX->installEventFilter(this);
    editY->installEventFilter(this);

    plotPanel = new QFrame(central);
    plotPanel->setObjectName("plotPanel");
    plotPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    plotPanel->setLineWidth(2);
    plotPanel->setContextMenuPolicy(Qt::CustomContextMenu);
    plotPanel->installEventFilter(this);
    fld = new TGraphFieldView(field_, plotPanel);
    fld->setObjectName("fld");
    fld->move(plotPanel->contentsRect().topLeft());
    // The plot opens its menu itself on a right click without a drag; a press alone must
    // not, or the menu would cover the rectangle being drawn.
    fld->setContextMenuPolicy(Qt::PreventContextMenu);

    splitter = new QSplitter(Qt::Vertical, central);
    splitter->setObjectName("splitter");
    splitter->setOpaqueResize(false);
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(tablePanel);
    splitter->addWidget(plotPanel);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({153, 280});
    outer->addWidget(splitter, 1);

    statusStrip = new QFrame(central);
    statusStrip->setObjectName("statusStrip");
    statusStrip->setFixedHeight(15);
    statusStrip->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    auto* strip = new QHBoxLayout(statusStrip);
    strip->setContentsMargins(4, 0, 4, 0);
    strip->setSpacing(12);
    statusCoords = new QLabel(statusStrip);
    statusCoords->setObjectName("statusCoords");
    statusCoords->setMinimumWidth(260);
    statusHint = new QLabel(statusStrip);
    statusHint->setObjectName("statusHint");
    for (QLabel* label : {statusCoords, statusHint}) {
        QFont small = label->font();
        small.setPixelSize(11);
        label->setFont(small);
        label->setContentsMargins(0, 0, 0, 0);
    }
    strip->addWidget(statusCoords);
    strip->addWidget(statusHint, 1);
    BuildDocumentSection(*strip);
    outer->addWidget(statusStrip);
    setCentralWidget(central);

    // The selection step runs for a selection the user makes: by the keys here, by the mouse
    // once the view has handled the press. A current cell the view moves while the table
    // changes shape, or that the program sets, is no selection.
    connect(DataGrid->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this, grid](const QModelIndex& current) {
                if (selecting_ || gridModel_->Reshaping() || grid->Pressing() || !current.isValid())
                    return;
                Guarded([&] { DataGridSelectCell(current.column() + 1, current.row() + 1); });
            });
    // Any mouse button selects the cell under it, the current one too, so that the context
    // menu acts on it and the entry panel shows it.
    connect(grid, &TDataGridView::CellPressed, this, [this](const QModelIndex& cell) {
        DataGrid->setFocus(Qt::MouseFocusReason);
        Guarded([&] { DataGridSelectCell(cell.column() + 1, cell.row() + 1); });
    });
    // A press on an X value chooses the X row at that point: Ctrl+V then takes a
    // spreadsheet's columns with their first as the X values.
    DataGrid->horizontalHeader()->viewport()->installEventFilter(this);
    connect(gridModel_.get(), &TDataGridModel::Reshaped, this, [this] { SyncGridSelection(); });
    connect(bEnter, &QPushButton::clicked, this, [this] { bEnterClick(); });
    connect(bClear, &QPushButton::clicked, this, [this] { bClearClick(); });
    connect(splitter, &QSplitter::splitterMoved, this,
            [this] { Guarded([this] { RedrawPlot(); }); });
}

void TMainWindow::BuildDocumentSection(QHBoxLayout& strip) {
    // The strip's own section for the document, at its right end: the file name, then
    // whether it is saved.
    QFont small = statusStrip->font();
    small.setPixelSize(11);
    DocumentName = new QLabel(QStringLiteral("Без имени"), statusStrip);
    DocumentName->setObjectName("DocumentName");
    DocumentName->setFont(small);
    DocumentModified = new QLabel(statusStrip);
    DocumentModified->setObjectName("DocumentModified");
    DocumentModified->setFont(small);
    // What the recovery copy could not do: copies off, or a copy removed late.
    RecoveryState = new QLabel(statusStrip);
    RecoveryState->setObjectName("RecoveryState");
    RecoveryState->setFont(small);
    strip.addWidget(RecoveryState);
    strip.addWidget(DocumentName);
    strip.addWidget(DocumentModified);
}

QAction* TMainWindow::AddAction(QMenu* menu, const QString& caption, const QString& name,
                                const QKeySequence& shortcut, std::function<void()> handler) {
    auto* action = new QAction(caption, this);
    action->setObjectName(name);
    if (!shortcut.isEmpty()) {
        action->setShortcut(shortcut);
        action->setShortcutContext(Qt::WindowShortcut);
        menuActions_.push_back(action);
    }
    if (handler)
        connect(action, &QAction::triggered, this, [this, handler] { Guarded(handler); });
    menu->addAction(action);
    return action;
}

void TMainWindow::BuildMenus() {
    QMenuBar* bar = menuBar();
    QMenu* file = bar->addMenu("&Файл");
    AddAction(file, "&Открыть...", "Open", QKeySequence("Ctrl+O"), [this] { OpenClick(); });
    AddAction(file, "&Сохранить", "Save", QKeySequence("Ctrl+S"), [this] { SaveClick(); });
    AddAction(file, "Сохранить &как...", "SaveAs", QKeySequence("Ctrl+Shift+S"),
              [this] { SaveAsClick(); });
    file->addSeparator();
    AddAction(file, "&Импорт текста...", "ImportText", QKeySequence(), [this] {
        NoteRecentFile(ImportTextCommand(this, state_, prompts_, textOpenChooser_,
                                         [this] { return CheckUnsaved(); }));
    });
    AddAction(file, "Экспорт т&екста...", "ExportText", QKeySequence(), [this] {
        NoteRecentFile(ExportTextCommand(this, state_, prompts_, textSaveChooser_));
    });
    AddAction(file, "Экспорт &результатов...", "ExportResults", QKeySequence(),
              [this] { ExportResultsCommand(this, state_, prompts_, textSaveChooser_); });
    file->addSeparator();
    AddAction(file, "&Экспорт и импорт LibreOffice Calc...", "Spreadsheet", QKeySequence("Ctrl+E"),
              [this] { SpreadsheetClick(); });
    file->addSeparator();
    AddAction(file, "О&чистить все", "ClearAll", QKeySequence("Ctrl+Alt+C"),
              [this] { ClearAllClick(); });
    file->addSeparator();
    BuildRecentFilesMenu(file);
    AddAction(file, "В&ыход", "Exit", QKeySequence(), [this] { close(); });

    QMenu* plot = bar->addMenu("&График");
    QAction* refresh =
        AddAction(plot, "&Обновить", "Refresh", QKeySequence("Ctrl+R"), [this] { RefreshClick(); });
    AddAction(plot, "&Щкалы и свойства...", "Scales", QKeySequence("Ctrl+D"),
              [this] { ScalesClick(); });
    QAction* fitView = AddAction(plot, "&Вписать данные", "FitView", QKeySequence("Ctrl+0"),
                                 [this] { FitViewClick(); });
    Legend = AddAction(plot, "&Легенда", "Legend", QKeySequence(), nullptr);
    Legend->setCheckable(true);
    Legend->setChecked(state_.Figure.Legend);
    // The legend is the document's: a change to save, and a step to undo.
    connect(Legend, &QAction::toggled, this,
            [this](bool on) { Guarded([this, on] { state_.SetLegend(on); }); });
    plot->addSeparator();
    AddAction(plot, "Сохранить &изображение...", "SaveImage", QKeySequence("Ctrl+I"),
              [this] { SaveImageClick(); });

    QMenu* approximations = bar->addMenu("&Аппроксимации");
    AddAction(approximations, "&Добавить функцию...", "AddApproximation", QKeySequence("Ctrl+A"),
              [this] { AddApproximationClick(); });
    AddAction(approximations, "&Свойства...", "ApproximationProperties", QKeySequence("Ctrl+P"),
              [this] { ApproximationPropertiesClick(); });
    AddAction(approximations, "&Удалить аппроксимацию...", "DeleteApproximation", QKeySequence(),
              [this] { DeleteApproximationClick(); });

    QMenu* table = bar->addMenu("&Таблица");
    undoAction_ =
        AddAction(table, "&Отменить", "Undo", QKeySequence("Ctrl+Z"), [this] { UndoClick(); });
    redoAction_ =
        AddAction(table, "&Повторить", "Redo", QKeySequence("Ctrl+Y"), [this] { RedoClick(); });
    redoAction_->setShortcuts({QKeySequence("Ctrl+Y"), QKeySequence("Ctrl+Shift+Z")});
    table->addSeparator();
    AddAction(table, "&Заполнить поле Х...", "FillX", QKeySequence("Ctrl+X"),
              [this] { FillXClick(); });
    table->addSeparator();
    QAction* clearCell = AddAction(table, "О&чистить ячейку", "ClearCell", QKeySequence("Ctrl+Del"),
                                   [this] { ClearCellClick(); });
    table->addSeparator();
    QAction* clearSeries = AddAction(table, "Очистить &строку", "ClearSeries", QKeySequence(),
                                     [this] { ClearSeriesClick(); });
    QAction* clearPoint = AddAction(table, "Очистить с&толбец", "ClearPoint",
                                    QKeySequence("Shift+Del"), [this] { ClearPointClick(); });
    table->addSeparator();
    AddAction(table, "&Добавить строку", "AddSeries", QKeySequence("Ctrl+Alt+S"),
              [this] { AddSeriesClick(); });
    QAction* deleteSeries = AddAction(table, "&Удалить строку", "DeleteSeries", QKeySequence(),
                                      [this] { DeleteSeriesClick(); });
    QAction* deletePoint = AddAction(table, "Уд&алить столбец", "DeletePoint", QKeySequence(),
                                     [this] { DeletePointClick(); });

    QMenu* help = bar->addMenu("&?");
    AddAction(help, "&Справка", "Help", QKeySequence("F1"), [this] { HelpClick(); });
    AddAction(help, "&О программе", "About", QKeySequence(), [this] { AboutClick(); });

    // Context menus: the menus' own actions, their shortcuts not shown there. The plot's
    // "&Шкалы и свойства..." is an action of its own: its caption is spelt differently from
    // the menu's "&Щкалы и свойства...".
    const auto inContextMenu = [](QMenu* menu, QAction* action) {
        action->setShortcutVisibleInContextMenu(false);
        menu->addAction(action);
    };
    gridMenu = new QMenu(this);
    gridMenu->setObjectName("gridMenu");
    inContextMenu(gridMenu, clearCell);
    gridMenu->addSeparator();
    inContextMenu(gridMenu, clearSeries);
    inContextMenu(gridMenu, clearPoint);
    gridMenu->addSeparator();
    inContextMenu(gridMenu, deleteSeries);
    inContextMenu(gridMenu, deletePoint);
    connect(DataGrid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { gridMenu->popup(DataGrid->viewport()->mapToGlobal(at)); });

    plotMenu = new QMenu(this);
    plotMenu->setObjectName("plotMenu");
    inContextMenu(plotMenu, refresh);
    AddAction(plotMenu, "&Шкалы и свойства...", "ScalesPopup", QKeySequence(),
              [this] { ScalesClick(); });
    plotMenu->addSeparator();
    inContextMenu(plotMenu, fitView);
    AddAction(plotMenu, "&Назад", "BackPopup", QKeySequence(), [this] { BackClick(); });
    connect(plotPanel, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { plotMenu->popup(plotPanel->mapToGlobal(at)); });

    // Enter anywhere in the window presses "Ввод", the default button.
    auto* enter = new QAction(this);
    enter->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    enter->setShortcutContext(Qt::WindowShortcut);
    connect(enter, &QAction::triggered, bEnter, &QPushButton::click);
    addAction(enter);
}

void TMainWindow::Guarded(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const TFileError& e) {
        prompts_.Error(this, FileErrorText(e));
    } catch (const std::bad_alloc&) {
        prompts_.Error(this, QStringLiteral("Недостаточно памяти для выполнения команды."));
    } catch (const std::exception& e) {
        prompts_.Error(this, QString::fromUtf8(e.what()));
    }
}

void TMainWindow::CellChanged(int point, int series) {
    gridModel_->CellChanged(point, series);
}

void TMainWindow::SizeChanged(int oldPointCount, int oldSeriesCount) {
    gridModel_->SizeChanged(oldPointCount, oldSeriesCount);
}

void TMainWindow::HeadersChanged() {
    gridModel_->HeadersChanged();
}

void TMainWindow::AllChanged() {
    gridModel_->AllChanged();
}

void TMainWindow::ApproximationsChanged() {
    functionsModel_->Refresh();
}

void TMainWindow::ApproximationRemoved(int index) {
    functionsModel_->Removed(index);
}

void TMainWindow::CurrentCell() {
    ShowCurrentCell();
}

void TMainWindow::Redraw() {
    RedrawPlot();
}

void TMainWindow::Busy(bool busy) {
    prompts_.SetWaitCursor(busy);
}

void TMainWindow::DocumentChanged() {
    if (!undoAction_)
        return; // the menus are still being built
    const auto caption = [](const char* verb, const std::string& step) {
        return step.empty() ? QString(verb) : QStringLiteral("%1 %2").arg(verb, Text(step));
    };
    undoAction_->setText(caption("&Отменить", state_.UndoCaption()));
    undoAction_->setEnabled(state_.CanUndo());
    // Steps dropped to keep the history within its memory are said where undo would reach them.
    const QString dropped = QStringLiteral("Более ранние шаги отброшены: история отмены "
                                           "ограничена по памяти");
    undoAction_->setStatusTip(state_.HistoryTrimmed() ? dropped : QString());
    if (state_.HistoryTrimmed() && !state_.CanUndo())
        undoAction_->setText(QStringLiteral("&Отменить (более ранние шаги отброшены)"));
    redoAction_->setText(caption("&Повторить", state_.RedoCaption()));
    redoAction_->setEnabled(state_.CanRedo());
    ShowDocument();
    // Opening, clearing, undo and redo change the document's legend too.
    if (Legend->isChecked() != state_.Figure.Legend) {
        const QSignalBlocker quiet(Legend);
        Legend->setChecked(state_.Figure.Legend);
    }
}

void TMainWindow::ShowDocument() {
    // The main window's caption stays; the strip says which file is shown and whether it
    // has changes not saved yet.
    const QString name =
        state_.FileName.empty()
            ? QStringLiteral("Без имени")
            : QFileInfo(QString::fromLocal8Bit(state_.FileName.c_str())).fileName();
    DocumentName->setText(name);
    DocumentName->setToolTip(QString::fromLocal8Bit(state_.FileName.c_str()));
    DocumentModified->setText(state_.Modified ? QStringLiteral("изменена") : QString());
    KeepRecovery();
}

void TMainWindow::SetRecovery(TRecoveryFile* recovery, int idleMilliseconds) {
    recovery_ = recovery;
    if (recovery_ && !recovery_->On()) {
        RecoveryState->setText(QStringLiteral("без копии для восстановления"));
        RecoveryState->setToolTip(QStringLiteral("Копии для восстановления не сохраняются: %1.")
                                      .arg(Text(recovery_->Refusal())));
    }
    if (!recoveryTimer_) {
        recoveryTimer_ = new QTimer(this);
        recoveryTimer_->setSingleShot(true);
        connect(recoveryTimer_, &QTimer::timeout, this, [this] {
            // The table is copied here; the copy is written on the recovery's own thread.
            if (recovery_ && state_.Modified)
                Guarded([this] { recovery_->Write(TakeRecoveryCopy(state_)); });
        });
    }
    recoveryTimer_->setInterval(idleMilliseconds);
}

void TMainWindow::KeepRecovery() {
    if (!recovery_)
        return;
    if (state_.Modified) {
        recoveryTimer_->start(); // from now: every change starts the idle time again
    } else {
        recoveryTimer_->stop();
        if (!leftover_.empty()) {
            // The restored copy kept until now is saved.
            RemoveRecoveryCopy(leftover_);
            leftover_.clear();
        }
        // The window never waits long on the copy being written; it goes when written.
        if (!recovery_->Remove())
            RecoveryState->setText(QStringLiteral("копия для восстановления удаляется"));
        else if (recovery_->On())
            RecoveryState->clear();
    }
}

bool TMainWindow::OfferLeftovers() {
    if (!recovery_)
        return false;
    if (!recovery_->On()) {
        prompts_.Message(this, RecoveryState->toolTip());
        return false;
    }
    for (const std::string& index : FindLeftoverCopies(recovery_->Folder())) {
        TRecoveryCopy copy;
        if (!ReadRecoveryCopy(index, copy)) {
            // Perhaps a newer version's, perhaps damaged: kept where the user finds it.
            const std::string aside = SetAsideRecoveryCopy(index);
            prompts_.Message(
                this, QStringLiteral("Найдена копия, которую эта версия не может прочитать: %1")
                          .arg(QString::fromLocal8Bit(aside.c_str())));
            continue;
        }
        const QDateTime taken = QDateTime::fromSecsSinceEpoch(copy.SavedAt);
        const QString when = taken.isValid() && copy.SavedAt > 0
                                 ? taken.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"))
                                 : QStringLiteral("неизвестной даты");
        const TAnswer answer = prompts_.AskYesNoCancel(
            this, QStringLiteral("Найдена несохранённая таблица от %1. Восстановить?").arg(when));
        if (answer == TAnswer::Cancel)
            return false; // asked again at the next start
        if (answer == TAnswer::No) {
            RemoveRecoveryCopy(index);
            continue;
        }
        RestoreRecoveryCopy(state_, std::move(copy));
        // The restored table is this program's now. Its own copy is written at once; the one
        // it came from goes only then (or at the first save), so that a crash in between
        // still finds one.
        try {
            recovery_->WriteNow(TakeRecoveryCopy(state_));
            RemoveRecoveryCopy(index);
        } catch (const TFileError&) {
            leftover_ = index;
        }
        return true;
    }
    return false;
}

QSize TMainWindow::PlotPanelSize() const {
    return plotPanel->contentsRect().size();
}

void TMainWindow::FollowPlotPanel() {
    const QSize panel = PlotPanelSize();
    // Whole device pixels per pixel; a fractional ratio draws at the next whole one.
    const int ratio = std::max(1, qRound(fld->devicePixelRatioF()));
    fld->SetPixelRatio(ratio);
    field_.PixelRatio = ratio;
    field_.Resize(std::max(panel.width(), kFieldWidth) * ratio,
                  std::max(panel.height(), kFieldHeight) * ratio);
    fld->FollowField();
}

void TMainWindow::RedrawPlot() {
    FollowPlotPanel();
    const QSize panel = PlotPanelSize() * fld->PixelRatio();
    ornel::RedrawPlot(field_, state_.Scene(), panel.width(), panel.height());
    ++Redraws;
    statusHint->setText(EveryPointOutside(state_.Scene(), ViewOf(state_.PlotSettings))
                            ? QStringLiteral("Все точки вне окна графика: Ctrl+0 — вписать данные")
                            : QString());
}

void TMainWindow::ScheduleRedraw() {
    if (redrawQueued_)
        return;
    redrawQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        redrawQueued_ = false;
        Guarded([this] { RedrawPlot(); });
    });
}

void TMainWindow::ChangeView(const TView& view, bool remember) {
    const TView before = ViewOf(state_.PlotSettings);
    if (view == before)
        return;
    if (remember)
        viewHistory_.Push(before);
    ApplyView(state_.PlotSettings, view);
    ScheduleRedraw();
}

double TMainWindow::WorldXAt(double px) const {
    const double ratio = fld->PixelRatio();
    return WorldX(ViewOf(state_.PlotSettings), px * ratio, PlotPanelSize().width() * ratio);
}

double TMainWindow::WorldYAt(double py) const {
    const double ratio = fld->PixelRatio();
    return WorldY(ViewOf(state_.PlotSettings), py * ratio, PlotPanelSize().height() * ratio);
}

void TMainWindow::ConnectPlotMouse() {
    connect(fld, &TGraphFieldView::ZoomRequested, this, [this](QPoint at, double fx, double fy) {
        ChangeView(
            ZoomAbout(ViewOf(state_.PlotSettings), WorldXAt(at.x()), WorldYAt(at.y()), fx, fy),
            true);
    });
    connect(fld, &TGraphFieldView::PanStarted, this,
            [this] { viewHistory_.Push(ViewOf(state_.PlotSettings)); });
    connect(fld, &TGraphFieldView::PanRequested, this, [this](int dx, int dy) {
        // The window moves against the mouse by the world width of the pixels moved.
        const double ratio = fld->PixelRatio();
        const QSize panel = PlotPanelSize();
        const TView view = ViewOf(state_.PlotSettings);
        const double wx = (view.X2 - view.X1) / (panel.width() * ratio);
        const double wy = (view.Y1 - view.Y2) / (panel.height() * ratio);
        ChangeView(PanBy(view, -dx * ratio * wx, -dy * ratio * wy), false);
    });
    connect(fld, &TGraphFieldView::RectRequested, this, [this](QPoint a, QPoint b) {
        ChangeView(ZoomToRect(ViewOf(state_.PlotSettings), WorldXAt(a.x()), WorldYAt(a.y()),
                              WorldXAt(b.x()), WorldYAt(b.y())),
                   true);
    });
    connect(fld, &TGraphFieldView::BackRequested, this, [this] { BackClick(); });
    connect(fld, &TGraphFieldView::ContextMenuRequested, this,
            [this](QPoint at) { plotMenu->popup(fld->mapToGlobal(at)); });
    connect(fld, &TGraphFieldView::Hovered, this, [this](QPoint at) { ShowCoordinates(at); });
    connect(fld, &TGraphFieldView::Left, this, [this] { statusCoords->clear(); });
    fld->ToolTipAt = [this](QPoint at) { return PlotToolTip(at); };
}

void TMainWindow::ShowCoordinates(QPoint at) {
    const QSize panel = PlotPanelSize();
    if (at.x() < 0 || at.y() < 0 || at.x() >= panel.width() || at.y() >= panel.height()) {
        statusCoords->clear();
        return;
    }
    const TView view = ViewOf(state_.PlotSettings);
    const double ratio = fld->PixelRatio();
    // A pixel's width in world units sets the digits shown.
    const double rx = (view.X2 - view.X1) / (panel.width() * ratio);
    const double ry = (view.Y2 - view.Y1) / (panel.height() * ratio);
    statusCoords->setText(
        QStringLiteral("x = %1   y = %2")
            .arg(Text(ReadoutText(WorldXAt(at.x()), rx)), Text(ReadoutText(WorldYAt(at.y()), ry))));
}

QString TMainWindow::PlotToolTip(QPoint at) {
    // Hit tests in the field's own mapping, which is what the picture shows.
    const int ratio = fld->PixelRatio();
    const int px = at.x() * ratio;
    const int py = at.y() * ratio;
    const int reach = 4 * ratio;
    const TData& table = state_.Table();
    const int series =
        std::min<int>(static_cast<int>(state_.SeriesDisplay.size()), table.SeriesCount);
    // The marker nearest to the pointer, later series first as they are drawn on top.
    int bestSeries = 0, bestPoint = 0, bestDistance = reach * reach + 1;
    for (int s = series; s >= 1; --s) {
        if (!state_.SeriesDisplay[static_cast<std::size_t>(s - 1)].Visible)
            continue;
        for (int j = 1; j <= table.PointCount; ++j) {
            if (!table.IsDefined(j, s))
                continue;
            const int dx = field_.PixelX(table.GetX(j)) - px;
            const int dy = field_.PixelY(table.GetValue(j, s)) - py;
            if (std::abs(dx) > reach || std::abs(dy) > reach)
                continue;
            const int d = dx * dx + dy * dy;
            if (d < bestDistance) {
                bestDistance = d;
                bestSeries = s;
                bestPoint = j;
            }
        }
    }
    const double rx = field_.XCoef != 0 ? 1 / std::fabs(field_.XCoef) : 0;
    const double ry = field_.YCoef != 0 ? 1 / std::fabs(field_.YCoef) : 0;
    const auto name = [&](int s) {
        return QString::fromStdString(SeriesLabel(table, &state_.Figure, s));
    };
    if (bestSeries != 0)
        return QStringLiteral("%1, точка %2\nx = %3\ny = %4")
            .arg(name(bestSeries))
            .arg(bestPoint)
            .arg(Text(FormatNumber(table.GetX(bestPoint))),
                 Text(FormatNumber(table.GetValue(bestPoint, bestSeries))));
    if (field_.XCoef == 0)
        return {};
    // A curve passing within reach of the pointer's row at its column.
    const double x = field_.LeftTop.X + px / field_.XCoef;
    for (std::size_t k = 0; k < state_.Approximations.size(); ++k) {
        TFunctionRecord& r = state_.Approximations[k];
        if (r.Failed || r.Series == -1 || !r.ShowCurve)
            continue;
        double ya = 0, yb = 0;
        if (!RecordSegment(r, ya, yb, x, x) || std::abs(field_.PixelY(ya) - py) > reach)
            continue;
        return QStringLiteral("F%1 (%2)\nf(%3) = %4")
            .arg(k)
            .arg(name(r.Series + 1), Text(ReadoutText(x, rx)), Text(ReadoutText(ya, ry)));
    }
    return {};
}

void TMainWindow::FitViewClick() {
    const TView before = ViewOf(state_.PlotSettings);
    if (!state_.FitViewToData())
        return;
    if (ViewOf(state_.PlotSettings) != before)
        viewHistory_.Push(before);
    RedrawPlot();
}

void TMainWindow::BackClick() {
    TView view;
    if (!viewHistory_.Pop(view))
        return;
    ApplyView(state_.PlotSettings, view);
    ScheduleRedraw();
}

void TMainWindow::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    WindowStateChanged();
}

void TMainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    WindowStateChanged();
    // The first resize of the shown window runs the deferred start-up ahead of its redraw.
    // It may show the scales dialog, so it runs from the event loop, not inside this event.
    if (state_.StartupPending) {
        // The resize of the first showing arrives just before the window is visible.
        if (!startupQueued_) {
            startupQueued_ = true;
            QTimer::singleShot(0, this, [this] { Guarded([this] { RunDeferredStartup(); }); });
        }
        return;
    }
    Guarded([this] { RedrawPlot(); });
}

void TMainWindow::RunDeferredStartup() {
    if (!state_.StartupPending)
        return;
    // Shown now, with its frame: the place restored before is checked again with it.
    if (settings_)
        KeepOnScreen();
    LoadPresets(*scalesDialog, state_);
    savedView_ = ViewOf(state_.PlotSettings);
    RedrawPlot();
    const bool restored = OfferLeftovers();
    if (!startupFile_.isEmpty()) {
        const QString name = startupFile_;
        startupFile_.clear();
        // A restored table is never replaced without the question "Открыть" asks.
        OpenTableFile(name, restored);
    }
}

void TMainWindow::ShowCurrentCell() {
    SyncGridSelection();
    ShowEntryPanel();
}

void TMainWindow::ShowEntryPanel() {
    const TData& table = state_.Table();
    const int point = state_.CurrentPoint;
    const int series = state_.CurrentSeries;
    editX->setText(Text(FormatNumber(table.GetX(point))));
    editY->setText(table.IsDefined(point, series)
                       ? Text(FormatNumber(table.GetValue(point, series)))
                       : QString());
    // A number wider than its field is shown from its first character: scrolled to the end,
    // where setText leaves the cursor, "-0.873784048159194" would read ".873784048159194".
    editX->setCursorPosition(0);
    editY->setCursorPosition(0);
    labelY->setText(QStringLiteral("&Y%1 =").arg(series));
}

void TMainWindow::SyncGridSelection() {
    const int point = state_.CurrentPoint;
    const int series = state_.CurrentSeries;
    // Mid-command the table may not have the current cell yet; the command shows it after.
    if (point < 1 || point > gridModel_->columnCount() || series < 1 ||
        series > gridModel_->rowCount())
        return;
    const QModelIndex cell = gridModel_->CellIndex(point, series);
    if (DataGrid->currentIndex() == cell)
        return;
    selecting_ = true;
    DataGrid->selectionModel()->setCurrentIndex(cell, QItemSelectionModel::ClearAndSelect);
    DataGrid->scrollTo(cell);
    selecting_ = false;
}

void TMainWindow::DataGridSelectCell(int point, int series) {
    gridModel_->SetXRow(0);
    state_.SelectCell(point, series);
}

void TMainWindow::SelectXRow(int point) {
    DataGrid->setFocus(Qt::MouseFocusReason);
    state_.SelectCell(point, state_.CurrentSeries);
    // The X header is what is chosen now, not the cell under it.
    selecting_ = true;
    DataGrid->selectionModel()->clearSelection();
    selecting_ = false;
    gridModel_->SetXRow(point);
    statusHint->setText(
        QStringLiteral("Строка X, точка %1: Ctrl+V вставит столбцы, первый — в X").arg(point));
}

void TMainWindow::bEnterClick() {
    const TEntryResult result = state_.EnterValue(Utf8(editX->text()), Utf8(editY->text()));
    if (result == TEntryResult::BadX || result == TEntryResult::BadY) {
        QLineEdit* field = result == TEntryResult::BadX ? editX : editY;
        field->setFocus(Qt::OtherFocusReason);
        field->selectAll();
        return;
    }
    // The entry has moved on to the next point of the series, which the state has shown.
    DataGrid->setFocus(Qt::OtherFocusReason);
}

void TMainWindow::UndoClick() {
    state_.Undo();
}

void TMainWindow::RedoClick() {
    state_.Redo();
}

void TMainWindow::bClearClick() {
    ClearCellClick();
}

void TMainWindow::RefreshClick() {
    RedrawPlot();
}

void TMainWindow::ScalesClick() {
    // A window changed by the mouse or by fitting is what the dialog shows and keeps.
    if (ViewOf(state_.PlotSettings) != savedView_)
        LoadViewIntoDialog(*scalesDialog);
    state_.ChangeSettings([this] { RunScalesCommand(*scalesDialog, state_); });
    savedView_ = ViewOf(state_.PlotSettings);
}

void TMainWindow::HelpClick() {
    ShowHelp(prompts_, this);
}

void TMainWindow::AboutClick() {
    aboutBox->exec();
}

void TMainWindow::SpreadsheetClick() {
    // Modeless: the table stays editable while the dialog is open.
    spreadsheetDialog->show();
    spreadsheetDialog->raise();
    spreadsheetDialog->activateWindow();
}

void TMainWindow::SaveImageClick() {
    // A picture of the panel's size as the last repaint left it, at the screen's own pixels:
    // no redraw here.
    const TPlotScene scene = state_.Scene();
    ExportPlotImage(this, prompts_, imageChooser_, exportSizes_,
                    {field_, PlotPanelSize() * fld->PixelRatio(),
                     ResolveColor(state_.PlotSettings.ColorBG), scene});
    SaveFigureChoices();
}

void TMainWindow::AddApproximationClick() {
    approximationDialog->AddFunction();
}

void TMainWindow::ApproximationPropertiesClick() {
    approximationDialog->ShowProperties();
}

void TMainWindow::DeleteApproximationClick() {
    approximationDialog->DeleteApproximation(this);
}

void TMainWindow::FillXClick() {
    fillXDialog->Execute();
}

void TMainWindow::ClearCellClick() {
    state_.ClearCell();
    editY->clear();
}

void TMainWindow::ClearSeriesClick() {
    state_.ClearSeries();
    editY->clear();
}

void TMainWindow::ClearPointClick() {
    state_.ClearPoint();
}

void TMainWindow::AddSeriesClick() {
    state_.AddSeries();
}

void TMainWindow::DeleteSeriesClick() {
    state_.DeleteSeries();
}

void TMainWindow::DeletePointClick() {
    state_.DeletePoint();
}

bool TMainWindow::CheckUnsaved() {
    if (!state_.Modified)
        return true;
    switch (prompts_.AskYesNoCancel(this, kUnsavedQuestion)) {
    case TAnswer::Yes:
        // The user asked to keep the work: a cancelled or failed save stops the command.
        return SaveClick();
    case TAnswer::No:
        return true;
    case TAnswer::Cancel:
        break;
    }
    return false;
}

bool TMainWindow::SaveTo(const QString& fileName) {
    try {
        state_.SaveFile(fileName.toLocal8Bit().toStdString());
    } catch (const TFileError& e) {
        prompts_.Error(this, FileErrorText(e));
        return false;
    }
    NoteRecentFile(fileName);
    return true;
}

bool TMainWindow::SaveClick() {
    if (state_.FileName.empty())
        return SaveAsClick();
    return SaveTo(QString::fromLocal8Bit(state_.FileName.c_str()));
}

bool TMainWindow::SaveAsClick() {
    if (!state_.FileName.empty())
        tableSaveChooser_.Directory =
            QFileInfo(QString::fromLocal8Bit(state_.FileName.c_str())).path();
    const std::optional<QString> name = prompts_.SaveFileName(this, tableSaveChooser_);
    if (!name)
        return false;
    return SaveTo(*name);
}

bool TMainWindow::OpenTableFile(const QString& fileName, bool askFirst) {
    if (askFirst && !CheckUnsaved())
        return false;
    // A table file or text columns, told apart by the content, not by the name.
    bool opened = false;
    try {
        opened = state_.OpenAnyFile(fileName.toLocal8Bit().toStdString());
    } catch (const TFileError& e) {
        prompts_.Error(this, FileErrorText(e));
        return false;
    } catch (const TTextTableError& e) {
        prompts_.Error(this, QString::fromUtf8(e.what()));
        return false;
    } catch (const std::bad_alloc&) {
        prompts_.Error(this, OutOfMemoryText(QStringLiteral("чтения файла «%1»").arg(fileName)));
        return false;
    }
    if (!opened) {
        prompts_.Error(this, QStringLiteral("Файл «%1» не является таблицей QUOR: его заголовок "
                                            "или размеры повреждены. Таблица не изменена.")
                                 .arg(fileName));
        return false;
    }
    NoteRecentFile(fileName);
    ShowOpenNotes(fileName);
    return true;
}

void TMainWindow::ShowOpenNotes(const QString& fileName) {
    if (state_.OpenNotes.empty())
        return;
    QStringList lines;
    for (const std::string& note : state_.OpenNotes)
        lines << QString::fromStdString(note);
    // Said after the table is shown: the table opened, whatever its .fit held.
    prompts_.Message(this, QStringLiteral("Аппроксимации, имена и подписи из «%1.fit»:\n%2")
                               .arg(QFileInfo(fileName).fileName(), lines.join('\n')));
}

void TMainWindow::OpenClick() {
    if (!CheckUnsaved())
        return;
    const std::optional<QString> name = prompts_.OpenFileName(this, tableOpenChooser_);
    if (!name)
        return;
    OpenTableFile(*name, false);
}

void TMainWindow::ClearAllClick() {
    if (!CheckUnsaved())
        return;
    state_.ClearAll();
}

void TMainWindow::closeEvent(QCloseEvent* event) {
    bool close = false;
    Guarded([&] { close = CheckUnsaved(); });
    if (!close) {
        event->ignore();
        return;
    }
    // A window changed since the presets file was written is kept for the next run.
    if (!state_.StartupPending && ViewOf(state_.PlotSettings) != savedView_)
        Guarded([this] {
            state_.SavePresetsFile();
            savedView_ = ViewOf(state_.PlotSettings);
        });
    state_.Closing();
    SaveWindowState();
    if (recovery_)
        recovery_->Remove(); // a normal exit: nothing to recover
    if (!leftover_.empty())
        RemoveRecoveryCopy(leftover_);
    event->accept();
}

bool TMainWindow::MatchesMenuShortcut(const QKeyEvent& key) const {
    const QKeySequence pressed(key.keyCombination());
    for (const QAction* action : menuActions_)
        for (const QKeySequence& shortcut : action->shortcuts())
            if (shortcut.matches(pressed) == QKeySequence::ExactMatch)
                return true;
    return false;
}

bool TMainWindow::eventFilter(QObject* watched, QEvent* event) {
    // Text typed into an entry field and not yet entered has its own undo: while it has,
    // the undo and redo keys are the field's, and the table's undo is for committed steps.
    if ((watched == editX || watched == editY) &&
        (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
        auto* field = static_cast<QLineEdit*>(watched);
        const QKeySequence pressed(static_cast<QKeyEvent*>(event)->keyCombination());
        const auto bound = [&pressed](const QAction* action) {
            for (const QKeySequence& shortcut : action->shortcuts())
                if (shortcut.matches(pressed) == QKeySequence::ExactMatch)
                    return true;
            return false;
        };
        const bool undo = bound(undoAction_) && field->isUndoAvailable();
        const bool redo = !undo && bound(redoAction_) && field->isRedoAvailable();
        if (undo || redo) {
            // Accepting the override hands the key to the field instead of the menu.
            if (event->type() == QEvent::KeyPress) {
                if (undo)
                    field->undo();
                else
                    field->redo();
            }
            event->accept();
            return true;
        }
    }

    // Menu shortcuts win over the focused control's own use of the key (Ctrl+X in a field
    // fills X rather than cutting): the control is not offered the key first.
    if (event->type() == QEvent::ShortcutOverride &&
        (watched == editX || watched == editY || watched == DataGrid) &&
        MatchesMenuShortcut(*static_cast<QKeyEvent*>(event)))
        return true;

    if (watched == editX && event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // Only a move to another control counts; the window losing the focus does not.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            state_.XEdited = true;
    }

    if (watched == DataGrid && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Up from the first series reaches the X row above it, Down leaves it again.
        if (key->modifiers() == Qt::NoModifier && key->key() == Qt::Key_Up &&
            state_.CurrentSeries == 1 && gridModel_->XRow() == 0) {
            Guarded([this] { SelectXRow(state_.CurrentPoint); });
            return true;
        }
        if (key->modifiers() == Qt::NoModifier && key->key() == Qt::Key_Down &&
            gridModel_->XRow() != 0) {
            Guarded([this] { DataGridSelectCell(state_.CurrentPoint, 1); });
            return true;
        }
        const QString text = key->text();
        const bool plain =
            !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        if (plain && !text.isEmpty() && text.at(0).isPrint()) {
            // Typing starts a new Y value for the current cell.
            editY->setFocus(Qt::OtherFocusReason);
            editY->selectAll();
            editY->insert(text);
            return true;
        }
    }

    if (watched == DataGrid->horizontalHeader()->viewport() &&
        event->type() == QEvent::MouseButtonPress) {
        const auto* press = static_cast<QMouseEvent*>(event);
        const QHeaderView* header = DataGrid->horizontalHeader();
        const int x = press->position().toPoint().x();
        const int section = header->logicalIndexAt(x);
        // Near a border the press resizes the column, as it always has.
        const int start = section >= 0 ? header->sectionViewportPosition(section) : 0;
        const int end = section >= 0 ? start + header->sectionSize(section) : 0;
        constexpr int kBorder = 4;
        if (press->button() == Qt::LeftButton && section >= 0 && x - start > kBorder &&
            end - x > kBorder)
            Guarded([&] { SelectXRow(section + 1); });
    }

    if (watched == plotPanel && event->type() == QEvent::Resize)
        fld->move(plotPanel->contentsRect().topLeft());
    return QMainWindow::eventFilter(watched, event);
}

void TMainWindow::dragEnterEvent(QDragEnterEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.size() == 1 && urls.front().isLocalFile())
        event->acceptProposedAction();
}

void TMainWindow::dropEvent(QDropEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.size() != 1 || !urls.front().isLocalFile())
        return;
    event->acceptProposedAction();
    const QString name = urls.front().toLocalFile();
    // The drop returns first; the unsaved-changes question comes from the event loop.
    QTimer::singleShot(0, this, [this, name] { Guarded([&] { OpenTableFile(name, true); }); });
}

} // namespace ornel
