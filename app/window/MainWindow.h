#pragma once
// The main window: the grid of the table, the entry panel, the plot, the menus and the
// commands of the table, file and plot menus. It shows the application state and calls its
// commands; everything modal goes through the prompts seam.

#include "app/export/ExportCommand.h"
#include "app/state/AppState.h"
#include "app/state/RecentFiles.h"
#include "plot/GraphField2D.h"
#include "plot/ViewRules.h"
#include "prompts/Prompts.h"

#include <QMainWindow>
#include <functional>
#include <memory>

class QAction;
class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSettings;
class QSplitter;
class QTableView;
class QTimer;

namespace ornel {

class TApproximationListModel;
class TDataGridModel;
class TScalesDialog;
class TFillXDialog;
class TAboutBox;
class TApproximationDialog;
class TSpreadsheetDialog;
class TAutoConnector;
class TGraphFieldView;
class TRecoveryFile;

class TMainWindow : public QMainWindow, private TStateListener {
    Q_OBJECT
public:
    // The spreadsheet is reached through connector; none: the build's own.
    TMainWindow(TAppState& state, TPrompts& prompts, TAutoConnector* connector = nullptr,
                QWidget* parent = nullptr);
    ~TMainWindow() override;

    TAppState& State() { return state_; }
    TGraphField2D& Field() { return field_; }
    TDataGridModel& GridModel() { return *gridModel_; }
    TScalesDialog& ScalesDialog() { return *scalesDialog; }

    // Components, named as the handlers refer to them.
    QTableView* DataGrid = nullptr;
    QLabel* labelX = nullptr;
    QLabel* labelY = nullptr;
    QLineEdit* editX = nullptr;
    QLineEdit* editY = nullptr;
    QPushButton* bEnter = nullptr;
    QPushButton* bClear = nullptr;
    QSplitter* splitter = nullptr;
    QFrame* plotPanel = nullptr; // the plot panel
    QWidget* tablePanel = nullptr;
    QFrame* statusStrip = nullptr;
    QLabel* statusCoords = nullptr;     // "x = ...   y = ..." under the mouse
    QLabel* statusHint = nullptr;       // what the plot's last redraw wants the user to know
    QLabel* DocumentName = nullptr;     // in statusStrip: the file name or «Без имени»
    QLabel* DocumentModified = nullptr; // in statusStrip: «изменена» while unsaved
    QLabel* RecoveryState = nullptr;    // in statusStrip: when the recovery copy is off
    TGraphFieldView* fld = nullptr;
    QMenu* gridMenu = nullptr;                           // the grid's context menu
    QMenu* plotMenu = nullptr;                           // the plot panel's context menu
    TScalesDialog* scalesDialog = nullptr;               // "Шкалы и свойства"
    TAboutBox* aboutBox = nullptr;                       // "О программе"
    TApproximationDialog* approximationDialog = nullptr; // "Функции аппроксимаций"
    TFillXDialog* fillXDialog = nullptr;                 // "Заполнение ячеек Х"
    // "Импорт и экспорт LibreOffice Calc", modeless
    TSpreadsheetDialog* spreadsheetDialog = nullptr;
    QAction* Legend = nullptr; // "&Легенда", a check item of the plot menu

    // The plot panel's inner size, over which the world window is spread.
    QSize PlotPanelSize() const;
    // Repaints of the plot so far (the coalescing of drags is measured by it).
    int Redraws = 0;
    // The views the "&Назад" command steps back through.
    const TViewHistory& ViewHistory() const { return viewHistory_; }
    // The tool tip of the plot at a pixel of fld: the point or curve there; empty for none.
    QString PlotToolTip(QPoint at);

    // The selection step for (point, series), both from 1; also moves the grid's selection.
    void DataGridSelectCell(int point, int series);
    // Opens a table file without the file chooser, asking about unsaved changes first when
    // askFirst is set. False when the file was not opened.
    // bytes, when given, is the file's name as the system has it (fileName is then only
    // shown): a name that is not valid in the locale's encoding opens too.
    bool OpenTableFile(const QString& fileName, bool askFirst, const std::string* bytes = nullptr);
    // A table file to open as soon as the deferred start-up is done ("ornel FILE"), by its
    // name as the command line gave it when bytes is given.
    void OpenAfterStartup(const QString& fileName, std::string bytes = {}) {
        startupFile_ = fileName;
        startupBytes_ = std::move(bytes);
    }
    // Keeps a recovery copy in recovery after idleMilliseconds without a change while the
    // table is unsaved, and offers the copies of programs that have gone once the start-up
    // is done. Without a call, no copy is kept.
    void SetRecovery(TRecoveryFile* recovery, int idleMilliseconds);

    // Runs a handler; an exception that escapes it is shown in the standard error message
    // box and the program goes on.
    void Guarded(const std::function<void()>& handler);

    // Between runs (WindowMemory.cpp). Puts the window, its splitter and the grid's column
    // widths back as settings remember them, and reads the recent files, the figure's options
    // and the export sizes; from then on the recent files and the options are kept there as
    // they change, and the place, the splitter and the widths a moment after they change
    // (kWindowStateDelay), so that a crash keeps them too.
    // Without it nothing is read or written, and the list lives as long as the window.
    void RememberIn(QSettings& settings);
    const TRecentFiles& RecentFiles() const { return recent_; }
    // How long the window's place and sizes stay unchanged before they are written.
    static constexpr int kWindowStateDelay = 500; // milliseconds
    QMenu* RecentFilesMenu = nullptr;             // "Последние &файлы"

public slots:
    void bEnterClick();
    void bClearClick();
    void RefreshClick(); // "&Обновить"
    void ScalesClick();  // scales command
    void FitViewClick(); // "&Вписать данные"
    void BackClick();    // "&Назад"
    void HelpClick();    // help
    void AboutClick();   // About
    void SpreadsheetClick();
    void SaveImageClick();               // save the plot as an image
    void AddApproximationClick();        // add an approximation
    void ApproximationPropertiesClick(); // approximation properties
    void DeleteApproximationClick();
    void FillXClick(); // fill X
    void OpenClick();
    bool SaveClick();
    bool SaveAsClick();
    void ClearAllClick();
    void ClearCellClick();    // clear cell
    void ClearSeriesClick();  // clear series
    void ClearPointClick();   // clear point
    void AddSeriesClick();    // add series
    void DeleteSeriesClick(); // delete series
    void DeletePointClick();  // delete point
    // The grid's clipboard (Ctrl+C, Ctrl+V and Ctrl+Shift+V while the grid has the focus).
    void CopyClick();
    void PasteClick(bool transposed);
    // "&Отменить" and "&Повторить" at the top of "&Таблица".
    void UndoClick();
    void RedoClick();
    // Recent file index (from 0): opens it after the unsaved-changes question; a file that
    // is gone leaves the list with a message.
    void RecentFileClick(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // TStateListener: the grid follows the table, the lists the approximations, the plot
    // and the wait cursor the state's requests.
    void CellChanged(int point, int series) override;
    void SizeChanged(int oldPointCount, int oldSeriesCount) override;
    void HeadersChanged() override;
    void AllChanged() override;
    void ApproximationsChanged() override;
    void ApproximationRemoved(int index) override;
    void CurrentCell() override;
    void Redraw() override;
    void Busy(bool busy) override;
    void DocumentChanged() override;
    void ShowDocument();
    void BuildDocumentSection(QHBoxLayout& strip);
    // The recovery copy: written when the table has been idle long enough, removed when it
    // is saved; the leftovers of programs that have gone offered at start.
    void KeepRecovery();
    // Brings a restored window within the screen it is on.
    void KeepOnScreen();
    // Offers the copies of programs that have gone; true when one was restored.
    bool OfferLeftovers();

    void BuildLayout();
    void BuildMenus();
    void BuildGridClipboard();
    QAction* AddAction(QMenu* menu, const QString& caption, const QString& name,
                       const QKeySequence& shortcut, std::function<void()> handler);
    void RunDeferredStartup();
    void RedrawPlot();
    // One repaint from the event loop for any number of view changes before it.
    void ScheduleRedraw();
    // Makes view the settings' window, remembering the one before it when asked.
    void ChangeView(const TView& view, bool remember);
    // The plot surface: the panel's size, at least 1200 x 900, at the screen's pixel ratio.
    void FollowPlotPanel();
    void ConnectPlotMouse();
    // The world point of a pixel of fld with the settings' current window.
    double WorldXAt(double px) const;
    double WorldYAt(double py) const;
    void ShowCoordinates(QPoint at);
    // The current cell shown again: the grid's highlight and the entry panel's texts.
    void ShowCurrentCell();
    // Puts the grid's current cell on the state's without running the selection step; a
    // selection of several cells that already holds it is kept.
    void SyncGridSelection();
    // The entry panel shows the current cell's X, value and series.
    void ShowEntryPanel();
    // Asks about unsaved changes; false when the command must stop (Cancel, or a save
    // that was cancelled or failed).
    bool CheckUnsaved();
    bool SaveTo(const QString& fileName);
    // A press on the X header of point: the X row there is where a paste starts.
    void SelectXRow(int point);
    // What opening fileName said about its .fit, in a message, when it said anything.
    void ShowOpenNotes(const QString& fileName);
    bool MatchesMenuShortcut(const QKeyEvent& key) const;
    // WindowMemory.cpp
    void BuildRecentFilesMenu(QMenu* file);
    void NoteRecentFile(const QString& fileName);
    void ForgetRecentFile(const QString& fileName);
    void ChangeRecentFiles(const std::function<void(TRecentFiles&)>& change);
    void ShowRecentFiles();
    void FollowColumnWidths();
    void SaveWindowState();
    // The place or a size changed: written once they have stayed so for a moment.
    void WindowStateChanged();
    // The legend switch, the axis titles and the export sizes into the settings, if any.
    void SaveFigureChoices();

    TAppState& state_;
    TPrompts& prompts_;
    TGraphField2D field_;
    std::unique_ptr<TAutoConnector> ownConnector_;
    std::unique_ptr<TDataGridModel> gridModel_;
    std::unique_ptr<TApproximationListModel> functionsModel_;
    TFileChooser tableOpenChooser_;
    TFileChooser tableSaveChooser_;
    TFileChooser imageChooser_;
    TExportSizes exportSizes_;
    TFileChooser textOpenChooser_;
    TFileChooser textSaveChooser_;
    std::vector<QAction*> menuActions_;
    TRecoveryFile* recovery_ = nullptr;
    std::string leftover_; // a restored copy kept until this program's own is written
    QTimer* recoveryTimer_ = nullptr;
    QAction* undoAction_ = nullptr;
    QAction* redoAction_ = nullptr;
    bool selecting_ = false;     // the grid's selection is being moved by the program
    bool startupQueued_ = false; // the deferred start-up has been queued
    bool redrawQueued_ = false;  // a repaint is waiting in the event loop
    TViewHistory viewHistory_;
    // The window and steps as the presets file and the scales dialog last had them; a view
    // that differs is written by the next scales command or on exit.
    TView savedView_;
    QString startupFile_;
    std::string startupBytes_;
    TRecentFiles recent_;
    QSettings* settings_ = nullptr;
    QTimer* windowStateTimer_ = nullptr; // runs while a change of place or size waits
    std::vector<int> columnWidths_;      // the grid's column widths by index, as last seen
};

} // namespace ornel
