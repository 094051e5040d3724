#pragma once
// The working state of the program and the data halves of its commands: the table with its
// notifications, the approximations, the display record of every series, the plot settings
// and label fonts, the selected cell and the document flags. No Qt: the windows show this
// state and call these commands, ornel-cli and the benchmarks set up the same state, and
// tests drive it directly.

#include "app/state/StateListener.h"
#include "approx/Approximation.h"
#include "document/FitFile.h"
#include "exchange/ExchangeHost.h"
#include "settings/PlotSettings.h"
#include "settings/SettingsHost.h"
#include "table/QuorTable.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ornel {

// The table the program shows. Every notification marks the document as modified, whatever
// caused it, and is passed on to the state's listener.
class TData final : public TQuorTable {
public:
    TData(bool& modified, TStateListener*& listener) : modified_(modified), listener_(listener) {}
    TData(const TData&) = delete;
    TData& operator=(const TData&) = delete;

    void CellChanged(int point, int series) override;
    void SizeChanged(int oldPointCount, int oldSeriesCount) override;
    void HeadersChanged() override;
    void AllChanged() override;

private:
    bool& modified_;
    TStateListener*& listener_;
};

// What "Ввод" did with the two entry fields.
enum class TEntryResult {
    Stored,  // the Y value is the cell's one measurement now
    Cleared, // the Y field was empty: the cell was cleared
    BadX,    // the X text is not a number: nothing changed
    BadY,    // the Y text is not a number: only the X value, if taken, changed
};

// Why a paste was refused: the line and the field of the pasted text (both from 1) whose
// text is not a number, and that text; or (Line 0) the size of the table it would have
// made, far more cells than the text and the table warrant.
struct TPasteError {
    int Line = 0;
    int Field = 0;
    std::string Text;
    std::int64_t Points = 0;
    std::int64_t Series = 0;
};

class TAppState final : public TExchangeHost, public TSettingsHost {
public:
    // The state of a freshly created main window: a new table of 10 points and 1 series,
    // one display record (red), no approximations, the first cell selected, the deferred
    // start-up pending. Settings are all zero until the start-up fills them.
    TAppState();
    TAppState(const TAppState&) = delete;
    TAppState& operator=(const TAppState&) = delete;

    TData& Table() override { return table_; }
    const TData& Table() const { return table_; }

    // The approximations; the index is an approximation's identity ("F0", "F1", ...).
    std::vector<TFunctionRecord> Approximations;
    // One display record per series, series s at index s - 1.
    std::vector<TSeriesDisplay> SeriesDisplay;
    TPlotSettings PlotSettings;
    TLabelFont LabelFontX;
    TLabelFont LabelFontY;
    // The legend, the axis titles and the names of the data: the document's, saved in its
    // .fit with the approximations. A new, cleared or opened table without one has none.
    TFigureOptions Figure;

    int CurrentPoint = 1;  // selected point (grid column), from 1
    int CurrentSeries = 1; // selected series (grid row), from 1
    bool XEdited = false;  // the X field lost the focus since the last entry
    bool StartupPending = true;
    bool Modified = false; // the table-modified flag
    std::string FileName;  // the current file name; empty until opened or saved
    std::string PresetsFileName = kPresetsFileName;
    // What opening the last file had to say about the .fit beside it (Russian, UTF-8, one
    // line each): why it could not be read, or what did not fit the table. Empty when it was
    // read whole or there was none.
    std::vector<std::string> OpenNotes;
    // Runs during SaveFile when the table is written and its .fit not yet: tests stop a save
    // there.
    std::function<void()> BetweenSaveFiles;

    // Whoever shows the state hears about its changes through one listener; none: nobody
    // listens. The listener must outlive its registration.
    void SetListener(TStateListener* listener) { listener_ = listener; }
    TStateListener* Listener() const { return listener_; }

    // What the plot draws.
    TPlotScene Scene();
    // What the scales dialog edits.
    TScalesRecords ScalesRecords();

    // The steps that end most data changes: refit the approximation linked to a series when
    // its automatic recalculation is on; repaint the plot when automatic redraw is on.
    void RefitSeries(int series) override;
    void RedrawIfAuto() override;
    void RedrawPlot() override;

    // "&Вписать данные": the world window and grid steps that show every defined point of
    // the shown series and the shown curves over their x range (see FitView). False, with
    // the settings unchanged, when there is nothing to show. Does not redraw.
    bool FitViewToData();
    // With "&Автоматические шкалы" on, the window follows the data after every change of
    // the data or of a fit; nothing otherwise.
    void AutoFitView();

    // Fits approximation index to its series; out-of-range indices do nothing.
    void FitApproximation(int index);
    // The error measure of approximation index; 0 when failed, unbound or out of range.
    double ApproximationError(int index);
    // Appends a new, unbound approximation record; returns its index.
    int AddApproximation();
    // Binds approximation index to series (from 1); the series' display record names it from
    // now on. Other approximations bound to the series stay bound and drawn. The series it
    // leaves names another of its approximations, the one with the highest index, or none.
    void BindApproximation(int index, int series);
    // "Удалить аппроксимацию": removes record index. The records after it move down one
    // index and the display records follow them; a series that named the removed record
    // names another of its approximations, as when one is bound elsewhere. False for an
    // unknown index.
    bool DeleteApproximation(int index);
    // "&Добавить функцию...": appends a record as a new approximation starts (silver, curve
    // shown, one function, no fit yet) bound to the current series; returns its index.
    int NewApproximation();
    // Defined cells of the series an approximation is fitted to, times its function count:
    // the work of one fit. 0 for an unbound or unknown approximation.
    long long FitWork(int index) const;

    // "Зап&олнить": the X column from point 1's value on by the recurrence formula (8-bit
    // text); refits the automatically recalculated approximations, then redraws if automatic.
    void FillX(const std::string& formula);

    // The selection step: selecting the last point extends the table by two points, then the
    // cell is the current one and is shown (the listener's CurrentCell).
    void SelectCell(int point, int series);
    // Shows the current cell again without the selection step (CurrentCell): what a command
    // runs that leaves the selection where it is but changes what the entry panel shows.
    void ShowCurrentCell();

    // "Ввод": takes the X text when XEdited is set, then stores the Y text (an empty one
    // clears the cell). Refits and redraws as the ending rule says, then moves on to the next
    // point of the series.
    TEntryResult EnterValue(std::string_view xText, std::string_view yText);

    // Table editing on the selected cell.
    void ClearCell();
    void ClearSeries();
    void ClearPoint();
    void AddSeries();
    // False when there is only one series (point) left: nothing changes.
    bool DeleteSeries();
    bool DeletePoint();

    // The grid's clipboard, in the grid's layout: one line per series of the range, one
    // tab-separated field per point, an undefined cell an empty field; every line ends with
    // a line break. The corners may come in any order; the range is clipped to the table.
    std::string CopyCells(int firstPoint, int firstSeries, int lastPoint, int lastSeries) const;
    // Pastes tab- and line-separated numbers with the current cell as the top left corner:
    // line r goes to series CurrentSeries + r and field c to point CurrentPoint + c, or, when
    // transposed, line r to point CurrentPoint + r and field c to series CurrentSeries + c.
    // Text with one field on every line runs along the current series either way. An empty
    // field clears its cell; numbers are read with the user's separator, and with a point as
    // well when that separator is a comma. The table grows to fit (new series get records as
    // "&Добавить строку" makes them). All or nothing: a field that is not a number, or a
    // paste that would make a table far larger than the text and the table (see
    // TableCellBudget), changes nothing, fills error and gives false; running out of memory
    // raises std::bad_alloc and changes nothing either. Ends as a data change does: one update
    // batch, the refits of the changed series in increasing order, one RedrawIfAuto.
    // With intoX the paste starts in the X row at the current point, as a spreadsheet's
    // columns come: line r goes to point CurrentPoint + r, field 0 to its X value (X becomes
    // manual) and field c to series CurrentSeries + c - 1; transposed, line 0 gives the X
    // values and line r series CurrentSeries + r - 1, field c going to point
    // CurrentPoint + c.
    bool PasteCells(const std::string& text, bool transposed, TPasteError& error,
                    bool intoX = false);

    // Reads a table file into the state, and the .fit beside it (see FitFile.h): its
    // approximations, fitted again when they were fitted, the legend, the titles and the
    // names. A .fit that cannot be read is left aside and said in OpenNotes; it never keeps
    // the table from opening. Raises TFileError on input/output errors of the table. A file
    // that is not a table file gives false. Either way nothing has changed then.
    bool OpenFile(const std::string& fileName);
    // Writes the table and, when the document has anything to keep beside it, its .fit, as
    // one (SaveTableWithFit); raises TFileError, leaving the flag, the file name and both
    // files as they were.
    void SaveFile(const std::string& fileName);
    // What the .fit of the document holds now.
    TFitDocument FitDocument() const;
    // "Экспорт результатов...": x, every series, and the fitted value and residual of every
    // drawn approximation at each point, as CSV with the user's decimal separator (see
    // WriteResultsText). Raises TFileError; a failed write leaves any previous file intact.
    void ExportResultsFile(const std::string& fileName);
    // The same for the approximations which, tab-separated for the clipboard.
    std::string ResultsText(const std::vector<int>& which);
    // "&Импорт текста...": reads text columns (see ReadTextTable) and makes them the table,
    // as OpenFile does. The table is not in our format yet, so it counts as modified and has
    // no file name: closing asks and saving asks for a name. Raises TFileError on input/output
    // errors and TTextTableError on a text that does not parse; nothing has changed then.
    void ImportTextFile(const std::string& fileName);
    // "Экспорт т&екста...": writes the table as text columns with the numbers as the grid
    // shows them: the user's decimal separator, and ';' between the fields when that is ','.
    // Raises TFileError; a failed write leaves any previous file intact.
    void ExportTextFile(const std::string& fileName) const;
    // Opens a table file or imports text columns, told apart by the content: a table file
    // goes through OpenFile (false when it is rejected), binary data that is neither gives
    // false, text goes through ImportTextFile. Raises what those raise.
    bool OpenAnyFile(const std::string& fileName);
    // Clears the table and discards the approximations; the file name stays.
    void ClearAll();
    // Makes a copy of table the current table (ornel-cli render, benchmarks): new display
    // records, no approximations, the first cell selected, no file name.
    void AdoptTable(const TQuorTable& table);

    // TSettingsHost. FinishStartup sets the X column up from the settings (X1, X1 + StepX1,
    // ...), redraws and clears the modified flag.
    bool ReadPresetsFile() override;
    void SavePresetsFile() const override;
    void BeginStartup() override { StartupPending = false; }
    void FinishStartup() override;
    // The main window closes: coordinate labels are off for the rest of the run (in
    // memory only).
    void Closing();

    // TExchangeHost
    int SelectedPoint() const override { return CurrentPoint; }
    int SelectedSeries() const override { return CurrentSeries; }
    void SetBusyCursor(bool busy) override;
    // A spreadsheet import is one step: the selected series (or the X values) and the point
    // count before and after it are kept for undo and redo.
    bool ImportStep(bool xValues, const std::function<bool()>& import) override;

    // The history of the data-changing commands above: each is one step, named in the
    // accusative as the menu puts it after "Отменить" / "Повторить" ("ввод", "удаление
    // столбца"). Undo puts the table, the approximations, the display records, the settings,
    // the selected cell and the modified flag back as they were before the step, restoring
    // the fits the step's refits changed, and then redraws once as the step itself ended;
    // redo makes the state after the step again. At most kHistoryDepth steps are kept.
    static constexpr std::size_t kHistoryDepth = 100;
    // A fit of more cells times functions than this runs under the wait cursor.
    static constexpr long long kLongFitWork = 100000;
    bool CanUndo() const { return !undo_.empty(); }
    bool CanRedo() const { return !redo_.empty(); }
    // The name of the step undo or redo would take back or make again; empty when none.
    std::string UndoCaption() const { return undo_.empty() ? std::string() : undo_.back().Caption; }
    std::string RedoCaption() const { return redo_.empty() ? std::string() : redo_.back().Caption; }
    std::size_t UndoDepth() const { return undo_.size(); }
    // The history is also bounded in memory: the oldest steps go while the steps kept hold
    // more than this (a quarter of the physical memory, at most 1 GB), the newest always kept.
    std::size_t HistoryByteLimit = DefaultHistoryByteLimit();
    static std::size_t DefaultHistoryByteLimit();
    // About how much memory the steps that can be undone keep.
    std::size_t HistoryBytes() const;
    // Whether older steps were dropped to stay within HistoryByteLimit since the history
    // began (opening a file begins a new one).
    bool HistoryTrimmed() const { return historyTrimmed_; }
    // False when there was nothing to undo (redo).
    bool Undo();
    bool Redo();
    // A new history: nothing to undo or redo, and the table as it is counts as saved.
    void ResetHistory();
    // Makes a document restored from a recovery copy the shown one: a new history, the
    // first cell selected, and the table not saved (a file name it had stays).
    void AdoptDocument(TQuorTable table, std::vector<TFunctionRecord> approximations,
                       std::vector<TSeriesDisplay> display, std::string fileName,
                       TFigureOptions figure = {});
    // "&Легенда": the legend on or off, a change of the document.
    void SetLegend(bool on);

    // Approximation edits, each one step when it changes something (the dialog's controls).
    void SetFormula(int index, int row, const std::string& text); // 8-bit text, compiled
    void SetFunctionCount(int index, int count);                  // kept within 1..10
    void SetShowCurve(int index, bool show);
    void SetAutoRecalc(int index, bool autoRecalc);
    void SetCurveColor(int index, std::uint32_t color);
    // "&Многочлен": the ten formulas 1, x, x pwr 2, ..., x pwr 9.
    void SetPolynomial(int index);
    // "Пос&читать": fits the approximation and stores its error measure (0 when the fit
    // failed), then redraws. stats gets the statistics of the fitted record (all absent when
    // it failed). A fit of much work runs under the wait cursor. The edits of the record
    // that came just before it (formulas, count, ...) become part of its step: undo puts
    // the whole record back as it was before them, never formulas with the coefficients of
    // other formulas.
    void ComputeApproximation(int index, TFitStatistics& stats);
    // An approximation shown: stats gets the statistics of its fit over the table as it is
    // now, and a fitted record stores its error measure from the same walk.
    void MeasureApproximation(int index, TFitStatistics& stats);
    // The scales dialog and what it writes into the settings, the display records and the
    // approximations' curve styles, as one step when anything changed; change may throw, the
    // step is kept all the same.
    void ChangeSettings(const std::function<void()>& change);
    void TableImported() override { ShowCurrentCell(); }

private:
    enum class TEnding { None, IfAuto, Always };
    // The outcome of one approximation's last fit.
    struct TFitOutcome {
        int Index = 0;
        bool Failed = true;
        double ErrorMeasure = 0.0;
        std::array<double, kMaxBasisFunctions> Coef{};
    };
    struct TStep;
    // The command itself: does the change, fills the step's Undo (and Redo, when running the
    // command again cannot make the same change), and answers whether anything changed.
    using TStepBody = std::function<bool(TStep&)>;
    struct TStep {
        std::string Caption;
        TStepBody Body;
        std::function<void()> Undo;
        std::function<void()> Redo; // none: the body runs again
        TEnding Ending = TEnding::None;
        bool Table = false;          // the step changes the table
        bool Document = false;       // it changes what the .fit keeps: a change to save
        bool Approximations = false; // the list of approximations changes length
        bool Settings = false;
        // The approximation whose record alone the step edits (its dialog's controls); -1
        // for every other step. A fit of that record takes such steps in (see
        // ComputeApproximation).
        int Record = -1;
        int PointBefore = 1;
        int SeriesBefore = 1;
        int PointAfter = 1;
        int SeriesAfter = 1;
        bool XEditedBefore = false;
        bool XEditedAfter = false;
        std::uint64_t RevisionBefore = 0;
        std::uint64_t RevisionAfter = 0;
        // For the steps after which the table counts as saved (clear all) or as never saved
        // (a text import): the saved revision before and after them.
        bool MovesClean = false;
        bool Saved = false; // the table the step leaves counts as saved
        std::uint64_t CleanBefore = 0;
        std::uint64_t CleanAfter = 0;
        // About how much memory the step's undo keeps: the history is bounded by it too.
        std::size_t Bytes = 0;
    };
    // What a paste overwrote (Clipboard.cpp).
    struct TPasteUndo;
    // Runs body as a step. Inside another step the body runs as part of it, unrecorded.
    bool RunStep(const char* caption, TEnding ending, bool table, TStepBody body);
    void EndStep(TStep& step);
    void Ending(TEnding ending);
    void UpdateModified() { Modified = revision_ != clean_; }
    void DocumentChanged();
    // The outcomes RefitSeries would change for the series first..last.
    std::vector<TFitOutcome> LinkedFits(int first, int last) const;
    void RestoreFits(const std::vector<TFitOutcome>& fits);
    // Puts a whole record back as it was kept (a known index only).
    void PutRecord(int index, const TFunctionRecord& record);
    // One approximation's record changed by change, as a step that puts the record back.
    void EditApproximation(int index, const char* caption,
                           const std::function<void(TFunctionRecord&)>& change);
    // The plain selection step, extension included, recorded by no one.
    void SelectCellNow(int point, int series);
    // What a text import or clear all puts aside whole, to swap it back.
    struct TDocument {
        TQuorTable Table;
        std::vector<TFunctionRecord> Approximations;
        std::vector<TSeriesDisplay> Display;
        std::string FileName;
        TFigureOptions Figure;
    };
    void SwapDocument(TDocument& aside);
    void ClearAllNow();
    // Puts the links between approximations and series back as they are now.
    std::function<void()> KeepLinks();
    void BindNow(int index, int series);
    // The commands' changes without their steps.
    void DeleteSeriesNow();
    void DeleteApproximationNow(int index);
    void DeletePointNow();

    void ApproximationsChanged();
    // The approximation bound to series (from 0) with the highest index; -1 when none is.
    int LastBoundTo(int series) const;
    // The steps OpenFile and the import share once the new table is in place.
    void TableReplaced();
    // Makes an imported table the current one, as an import does, its header's names with it.
    void ImportText(TQuorTable imported, TColumnNames names);
    // Takes a .fit read beside the opened table into the state, and fits its records.
    void TakeFit(TFitDocument fit);
    // A fitted record's error measure: from its statistics when they were formed, from a walk
    // of its own otherwise.
    void KeepErrorMeasure(int index, bool statistics, const TFitStatistics& stats);
    bool ValidApproximation(int index) const {
        return index >= 0 && static_cast<std::size_t>(index) < Approximations.size();
    }

    TStateListener* listener_ = nullptr;
    TData table_;
    TEntryResult entryResult_ = TEntryResult::Stored;
    TFitStatistics lastStatistics_;
    std::deque<TStep> undo_;
    std::deque<TStep> redo_;
    bool historyTrimmed_ = false;
    int stepDepth_ = 0;
    // Every state of the table a step leaves gets a new revision; clean_ is the revision the
    // file on disk holds (0: none does).
    std::uint64_t revision_ = 1;
    std::uint64_t lastRevision_ = 1;
    std::uint64_t clean_ = 1;
    // What a .fit held that this version does not know, written back at the next save.
    std::vector<TFitExtra> fitExtra_;
    std::vector<TFitBlock> fitBlocks_;
};

} // namespace ornel
