/*
 * Keeps the program's document: the table, its approximations, the series display, the figure
 * options and the plot settings. Each command is an undoable step. Most commands call RunStep with
 * a lambda that captures the state before the change in an Undo closure, sometimes with a Redo
 * closure for the state after. The work itself is done by a ...Now helper, which the step's lambda
 * calls. Table edits go through table_, a TData whose change handlers set modified_ and forward to
 * listener_. After an edit, the affected fits are redone first, then the view is fitted, then the
 * plot is redrawn. Opening, importing and clearing replace the whole document and reset the
 * approximations, figure options and series links.
 */
#include "app/state/AppState.h"

#include "document/ResultsText.h"
#include "formula/NumberText.h"
#include "plot/ViewRules.h"
#include "table/FileError.h"
#include "table/SafeFile.h"
#include "table/TextTable.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>

namespace ornel {

namespace {

// The X values of the table, point 1 first.
// About the memory a copy of table keeps: a value and a kind a cell, an X a point.
std::size_t TableBytes(const TQuorTable& table) {
    // Negative counts count as zero, so a table that is not set up gives 0 bytes instead of a huge
    // unsigned product.
    const auto points = static_cast<std::size_t>(std::max(table.PointCount, 0));
    const auto series = static_cast<std::size_t>(std::max(table.SeriesCount, 0));
    // For example, 10 points and 3 series give 10·3·(8+1) + 10·8 = 350 bytes on a platform with
    // 8-byte doubles. This is an estimate for step.Bytes, not an exact size.
    return points * series * (sizeof(double) + 1) + points * sizeof(double);
}

// Collects the X values of the table, point 1 first. The table's points are numbered from 1 and
// the vector from 0, so point p goes to x[p-1]. A point count of zero or less gives an empty
// vector.
std::vector<double> XValues(const TQuorTable& table) {
    std::vector<double> x(static_cast<std::size_t>(std::max(0, table.PointCount)));
    for (int p = 1; p <= table.PointCount; ++p)
        x[static_cast<std::size_t>(p - 1)] = table.GetX(p);
    return x;
}

// Puts X values back as they were taken, and the X mode after them (setting a value makes
// the mode manual).
void RestoreXValues(TQuorTable& table, const std::vector<double>& x, std::uint8_t mode) {
    // SetX is called for every stored value, so the mode has to be assigned afterwards; otherwise
    // it would end as manual.
    for (std::size_t i = 0; i < x.size(); ++i)
        table.SetX(static_cast<int>(i) + 1, x[i]);
    table.XMode = mode;
}

// Compares exactly the fields that the .fit file carries for the figure: the legend, both titles,
// the X name and the series names.
bool SameFigure(const TFigureOptions& a, const TFigureOptions& b) {
    return a.Legend == b.Legend && a.TitleX == b.TitleX && a.TitleY == b.TitleY &&
           a.Names.X == b.Names.X && a.Names.Series == b.Names.Series;
}

// What the fill-X command changes besides the values.
struct TXGeneration {
    // The X mode in force before the fill, restored last by the undo.
    std::uint8_t Mode;
    double Start;
    std::string FormulaText;
    TFormulaCode Formula;
};

} // namespace

// Each change handler of TData sets the modified flag first and then forwards the change to the
// listener, if one is set. With no listener, only the flag changes.
void TData::CellChanged(int point, int series) {
    modified_ = true;
    if (listener_)
        listener_->CellChanged(point, series);
}

void TData::SizeChanged(int oldPointCount, int oldSeriesCount) {
    modified_ = true;
    if (listener_)
        listener_->SizeChanged(oldPointCount, oldSeriesCount);
}

void TData::HeadersChanged() {
    modified_ = true;
    if (listener_)
        listener_->HeadersChanged();
}

void TData::AllChanged() {
    modified_ = true;
    if (listener_)
        listener_->AllChanged();
}

// table_ is built on this object's Modified flag and listener_, so every change reported by the
// table sets Modified and reaches the window. The new table starts with one series display, drawn
// in red.
TAppState::TAppState() : table_(Modified, listener_) {
    ConfigureNewTable(table_);
    SeriesDisplay.assign(1, TSeriesDisplay{});
    SeriesDisplay[0].Color = clRed;
    // A new table has no changes, the start-up's dialog up or not.
    Modified = false;
}

// The scene is rebuilt from the current settings, fonts, displays, approximations, table and
// figure on every call. Nothing is cached between calls.
TPlotScene TAppState::Scene() {
    return MakeScene(PlotSettings, LabelFontX, LabelFontY, SeriesDisplay, Approximations, &table_,
                     &Figure);
}

TScalesRecords TAppState::ScalesRecords() {
    return {PlotSettings,   LabelFontX,    LabelFontY, SeriesDisplay,
            Approximations, CurrentSeries, Figure};
}

// series is 1-based; a number outside the series display does nothing. Only the approximation
// named in that series' display is refitted, and only when its AutoRecalc flag is set.
void TAppState::RefitSeries(int series) {
    if (series < 1 || static_cast<std::size_t>(series) > SeriesDisplay.size())
        return;
    const int k = SeriesDisplay[static_cast<std::size_t>(series - 1)].Approximation;
    if (ValidApproximation(k) && Approximations[static_cast<std::size_t>(k)].AutoRecalc)
        FitApproximation(k);
}

// Works on a copy of the view. When FitView cannot fit the data, PlotSettings are left untouched
// and false is returned.
bool TAppState::FitViewToData() {
    TView view = ViewOf(PlotSettings);
    if (!FitView(Scene(), view))
        return false;
    ApplyView(PlotSettings, view);
    return true;
}

void TAppState::AutoFitView() {
    if (PlotSettings.AutoScales)
        FitViewToData();
}

// The view is fitted before the redraw, so an automatic redraw already uses the new scales.
void TAppState::RedrawIfAuto() {
    AutoFitView();
    if (PlotSettings.AutoRebuild)
        RedrawPlot();
}

void TAppState::RedrawPlot() {
    if (listener_)
        listener_->Redraw();
}

// Fits the record to the current table and then adjusts the view if automatic scales are on. No
// history step is made here.
void TAppState::FitApproximation(int index) {
    if (!ValidApproximation(index))
        return;
    FitRecord(Approximations[static_cast<std::size_t>(index)], table_);
    AutoFitView();
}

// Gives 0 for an index out of range, for a failed fit and for a record bound to no series (Series
// -1). RecordError is never called on such records.
double TAppState::ApproximationError(int index) {
    if (!ValidApproximation(index))
        return 0.0;
    TFunctionRecord& record = Approximations[static_cast<std::size_t>(index)];
    if (record.Failed || record.Series == -1)
        return 0.0;
    return RecordError(record, table_);
}

// The new record is appended, so its index is always the old size. The listener hears of the
// change before the index is returned.
int TAppState::AddApproximation() {
    Approximations.emplace_back();
    ApproximationsChanged();
    return static_cast<int>(Approximations.size()) - 1;
}

void TAppState::BindApproximation(int index, int series) {
    if (!ValidApproximation(index) || series < 1 ||
        static_cast<std::size_t>(series) > SeriesDisplay.size())
        return;
    // Binding is checked in both directions: the record must name the series and the series
    // display must name the record. Only then is the call a no-op and no step is made.
    if (Approximations[static_cast<std::size_t>(index)].Series == series - 1 &&
        SeriesDisplay[static_cast<std::size_t>(series - 1)].Approximation == index)
        return; // bound already: nothing to keep
    RunStep("привязку аппроксимации", TEnding::None, false, [this, index, series](TStep& step) {
        step.Document = true;
        step.Undo = KeepLinks();
        BindNow(index, series);
        return true;
    });
}

// Captures each record's bound series, by position, and a copy of all series displays. The closure
// puts both back. Records beyond the captured count keep their binding, and captured entries
// beyond the current records are dropped.
std::function<void()> TAppState::KeepLinks() {
    std::vector<int> bound;
    for (const TFunctionRecord& record : Approximations)
        bound.push_back(record.Series);
    return [this, bound = std::move(bound), displays = SeriesDisplay] {
        SeriesDisplay = displays;
        for (std::size_t k = 0; k < bound.size() && k < Approximations.size(); ++k)
            Approximations[k].Series = bound[k];
    };
}

// series is 1-based; record.Series and the display index are 0-based. For example, take record 2
// bound to series 1 (Series 0) and bind it to series 3. Series becomes 2 and display[2] names
// record 2. If display[0] still named record 2, it now names the last record still bound to series
// 1, or -1.
void TAppState::BindNow(int index, int series) {
    TFunctionRecord& record = Approximations[static_cast<std::size_t>(index)];
    const int before = record.Series;
    record.Series = series - 1;
    SeriesDisplay[static_cast<std::size_t>(series - 1)].Approximation = index;
    // The series left behind names one of the approximations still bound to it, so that its
    // automatic refit never works on a record fitted to another series.
    if (before >= 0 && before != series - 1 &&
        static_cast<std::size_t>(before) < SeriesDisplay.size() &&
        SeriesDisplay[static_cast<std::size_t>(before)].Approximation == index)
        SeriesDisplay[static_cast<std::size_t>(before)].Approximation = LastBoundTo(before);
}

// The undo keeps full copies of all records and displays, because erasing shifts every later
// index.
bool TAppState::DeleteApproximation(int index) {
    if (!ValidApproximation(index))
        return false;
    return RunStep("удаление аппроксимации", TEnding::None, false, [this, index](TStep& step) {
        step.Approximations = true;
        step.Document = true;
        step.Undo = [this, records = Approximations, displays = SeriesDisplay] {
            Approximations = records;
            SeriesDisplay = displays;
        };
        DeleteApproximationNow(index);
        return true;
    });
}

// The record is erased before any link is updated, so LastBoundTo already sees the renumbered
// records. For example, deleting record 1 of 3: a link to 1 becomes -1 and is then given another
// record bound to that series; a link to 2 becomes 1.
void TAppState::DeleteApproximationNow(int index) {
    Approximations.erase(Approximations.begin() + index);
    std::vector<int> orphaned; // series that named the removed record
    for (std::size_t s = 0; s < SeriesDisplay.size(); ++s) {
        int& link = SeriesDisplay[s].Approximation;
        if (link == index) {
            link = -1;
            orphaned.push_back(static_cast<int>(s));
        } else if (link > index) {
            --link;
        }
    }
    for (int s : orphaned)
        SeriesDisplay[static_cast<std::size_t>(s)].Approximation = LastBoundTo(s);
    if (listener_)
        listener_->ApproximationRemoved(index);
}

// Searches from the end, so of several records bound to one series the newest wins. Gives -1 when
// none is bound.
int TAppState::LastBoundTo(int series) const {
    for (int k = static_cast<int>(Approximations.size()) - 1; k >= 0; --k)
        if (Approximations[static_cast<std::size_t>(k)].Series == series)
            return k;
    return -1;
}

// The undo first truncates the records to their former count and then restores the bindings and
// displays that KeepLinks captured before the record was added.
int TAppState::NewApproximation() {
    RunStep("добавление функции", TEnding::None, false, [this](TStep& step) {
        step.Approximations = true;
        step.Document = true;
        step.Undo = [this, links = KeepLinks(), count = Approximations.size()] {
            Approximations.resize(count);
            links();
        };
        const int k = AddApproximation();
        TFunctionRecord& record = Approximations[static_cast<std::size_t>(k)];
        // The record is reset to defaults before the fields that differ are set.
        record = TFunctionRecord{};
        record.Color = 0x00C0C0C0; // silver
        record.ShowCurve = true;
        record.AutoRecalc = false;
        record.FuncCount = 1;
        record.Failed = true; // not drawn until a fit succeeds
        record.LineWidth = 1;
        // The new record is bound only when a valid series is current; otherwise it stays unbound
        // with Series -1 from its defaults.
        if (CurrentSeries >= 1 && static_cast<std::size_t>(CurrentSeries) <= SeriesDisplay.size())
            BindNow(k, CurrentSeries);
        return true;
    });
    // Returns the index of the last record. After a successful step, this is the one just added.
    return static_cast<int>(Approximations.size()) - 1;
}

// row is 0-based and must be below kMaxBasisFunctions. Typing the same text again makes no step.
void TAppState::SetFormula(int index, int row, const std::string& text) {
    if (!ValidApproximation(index) || row < 0 || row >= kMaxBasisFunctions ||
        Approximations[static_cast<std::size_t>(index)].Texts[row] == text)
        return;
    EditApproximation(index, "изменение функции", [row, text](TFunctionRecord& r) {
        r.Texts[row] = text;
        // A formula that does not compile says so at the next fit, not here.
        CompileFormula(r.Funcs[row], text);
    });
}

void TAppState::SetFunctionCount(int index, int count) {
    // The count is clamped before the comparison. For example, 0 becomes 1, and a count above
    // kMaxBasisFunctions becomes kMaxBasisFunctions, so a repeated clamped value is a no-op.
    count = std::clamp(count, 1, kMaxBasisFunctions);
    if (!ValidApproximation(index) ||
        Approximations[static_cast<std::size_t>(index)].FuncCount == count)
        return;
    EditApproximation(index, "изменение числа функций",
                      [count](TFunctionRecord& r) { r.FuncCount = count; });
}

void TAppState::SetShowCurve(int index, bool show) {
    if (!ValidApproximation(index) ||
        Approximations[static_cast<std::size_t>(index)].ShowCurve == show)
        return;
    EditApproximation(index, "изменение показа графика",
                      [show](TFunctionRecord& r) { r.ShowCurve = show; });
}

void TAppState::SetAutoRecalc(int index, bool autoRecalc) {
    if (!ValidApproximation(index) ||
        Approximations[static_cast<std::size_t>(index)].AutoRecalc == autoRecalc)
        return;
    EditApproximation(index, "изменение автопересчета",
                      [autoRecalc](TFunctionRecord& r) { r.AutoRecalc = autoRecalc; });
}

void TAppState::SetCurveColor(int index, std::uint32_t color) {
    if (!ValidApproximation(index) ||
        Approximations[static_cast<std::size_t>(index)].Color == color)
        return;
    EditApproximation(index, "изменение цвета", [color](TFunctionRecord& r) { r.Color = color; });
}

// Fills every row with the powers 1, x, x², and so on, each compiled at once. FuncCount is not
// touched here.
void TAppState::SetPolynomial(int index) {
    static const char* const kPowers[kMaxBasisFunctions] = {
        "1",       "x",       "x pwr 2", "x pwr 3", "x pwr 4",
        "x pwr 5", "x pwr 6", "x pwr 7", "x pwr 8", "x pwr 9"};
    EditApproximation(index, "многочлен", [](TFunctionRecord& r) {
        for (int i = 0; i < kMaxBasisFunctions; ++i) {
            r.Texts[i] = kPowers[i];
            CompileFormula(r.Funcs[i], r.Texts[i]);
        }
    });
}

// stats is reset first, so an invalid index, or a step that does not complete, leaves the default
// statistics.
void TAppState::ComputeApproximation(int index, TFitStatistics& stats) {
    stats = TFitStatistics{};
    if (!ValidApproximation(index))
        return;
    // The edits of this record on top of the history come off it: the fit takes them in.
    std::vector<TStep> edits; // the latest first
    // Edits are taken off the history only outside a running step (stepDepth_ 0), and only while
    // the top step belongs to this record. They come off latest first.
    while (stepDepth_ == 0 && !undo_.empty() && undo_.back().Record == index) {
        edits.push_back(std::move(undo_.back()));
        undo_.pop_back();
    }
    const std::size_t depth = undo_.size();
    // Runs on both the normal path and the exception path. If RunStep pushed no step, the undo_
    // size is still depth, and the edits are pushed back earliest first, as they were. Otherwise
    // the fit step takes the earliest edit's Undo and its "before" fields, so one undo reverts the
    // edits and the fit together.
    const auto takeIn = [this, &edits, depth] {
        if (edits.empty())
            return;
        if (undo_.size() == depth) {
            // No step came of it: the edits go back as they were.
            for (auto edit = edits.rbegin(); edit != edits.rend(); ++edit)
                undo_.push_back(std::move(*edit));
            return;
        }
        // One step from before the edits to the fit: the earliest edit's record and cell.
        TStep& fit = undo_.back();
        TStep& first = edits.back();
        fit.Undo = std::move(first.Undo);
        fit.PointBefore = first.PointBefore;
        fit.SeriesBefore = first.SeriesBefore;
        fit.XEditedBefore = first.XEditedBefore;
        fit.RevisionBefore = first.RevisionBefore;
        fit.CleanBefore = first.CleanBefore;
    };
    try {
        RunStep("расчёт аппроксимации", TEnding::Always, false, [this, index](TStep& step) {
            step.Document = true; // a fitted record is fitted again when the file opens
            TFunctionRecord& r = Approximations[static_cast<std::size_t>(index)];
            // The whole record: texts, count, coefficients, the failed flag and the measure.
            auto before = std::make_shared<const TFunctionRecord>(r);
            step.Undo = [this, index, before] { PutRecord(index, *before); };
            {
                // A long fit shows the wait cursor; a short one would only make it flicker.
                std::optional<TBusyCursor> busy;
                // FitWork is the number of defined cells times the number of functions. The cursor
                // is held only for the scope of this block, so it is released before the redraw.
                if (FitWork(index) > kLongFitWork)
                    busy.emplace(*this);
                // The fit gives its statistics, and the measure with them, from its own pass.
                const bool statistics = FitRecord(r, table_, lastStatistics_);
                AutoFitView();
                // A failed fit measures 0; a good one as a shown record is measured.
                if (r.Failed)
                    r.ErrorMeasure = 0.0;
                // The statistics were written into lastStatistics_ by this fit, and they are
                // copied into stats after takeIn.
                KeepErrorMeasure(index, statistics, lastStatistics_);
            }
            // The redo holds a snapshot of the record as fitted. Redoing puts it back without
            // fitting again.
            step.Redo = [this, index, after = std::make_shared<const TFunctionRecord>(r)] {
                PutRecord(index, *after);
            };
            RedrawPlot();
            return true;
        });
    } catch (...) {
        takeIn();
        throw;
    }
    takeIn();
    stats = lastStatistics_;
}

// Computes statistics for the record as it stands, without refitting, and without any history
// step.
void TAppState::MeasureApproximation(int index, TFitStatistics& stats) {
    stats = TFitStatistics{};
    if (!ValidApproximation(index))
        return;
    const bool statistics =
        FitStatistics(Approximations[static_cast<std::size_t>(index)], table_, stats);
    KeepErrorMeasure(index, statistics, stats);
}

// A failed record keeps whatever measure it has. ComputeApproximation sets that to 0 itself.
void TAppState::KeepErrorMeasure(int index, bool statistics, const TFitStatistics& stats) {
    TFunctionRecord& r = Approximations[static_cast<std::size_t>(index)];
    // The statistics walk the residuals anyway and give the measure from the same walk; only
    // when they cannot be formed is the measure taken on its own.
    if (!r.Failed)
        r.ErrorMeasure = statistics ? stats.ErrorMeasure : ApproximationError(index);
}

// Snapshots every plot-related setting before and after change(). The step counts as a change only
// if something differs.
void TAppState::ChangeSettings(const std::function<void()>& change) {
    struct TSettingsPart {
        TPlotSettings Settings;
        TLabelFont FontX;
        TLabelFont FontY;
        std::vector<TSeriesDisplay> Display;
        // Only the colour and line width of each curve belong to the settings; the formulas and
        // coefficients are not part of the snapshot.
        std::vector<std::pair<std::uint32_t, std::int32_t>> Curves; // colour, line width
        TFigureOptions Figure;
    };
    const auto take = [this] {
        auto part = std::make_shared<TSettingsPart>();
        part->Settings = PlotSettings;
        part->FontX = LabelFontX;
        part->FontY = LabelFontY;
        part->Display = SeriesDisplay;
        for (const TFunctionRecord& r : Approximations)
            part->Curves.emplace_back(r.Color, r.LineWidth);
        part->Figure = Figure;
        return part;
    };
    const auto put = [this](const std::shared_ptr<TSettingsPart>& part) {
        PlotSettings = part->Settings;
        LabelFontX = part->FontX;
        LabelFontY = part->FontY;
        SeriesDisplay = part->Display;
        // Styles are put back by position, limited to the records that exist now.
        for (std::size_t k = 0; k < part->Curves.size() && k < Approximations.size(); ++k) {
            Approximations[k].Color = part->Curves[k].first;
            Approximations[k].LineWidth = part->Curves[k].second;
        }
        Figure = part->Figure;
    };
    // Plot settings are compared in their packed byte form, and series displays on marker, colour,
    // visibility and link only. Displays of different lengths never compare equal.
    const auto same = [](const TSettingsPart& a, const TSettingsPart& b) {
        std::uint8_t packedA[kPresetsSize];
        std::uint8_t packedB[kPresetsSize];
        PackPlotSettings(a.Settings, packedA);
        PackPlotSettings(b.Settings, packedB);
        const auto sameDisplay = [](const TSeriesDisplay& x, const TSeriesDisplay& y) {
            return x.Marker == y.Marker && x.Color == y.Color && x.Visible == y.Visible &&
                   x.Approximation == y.Approximation;
        };
        return std::memcmp(packedA, packedB, kPresetsSize) == 0 && a.FontX == b.FontX &&
               a.FontY == b.FontY &&
               std::equal(a.Display.begin(), a.Display.end(), b.Display.begin(), b.Display.end(),
                          sameDisplay) &&
               a.Curves == b.Curves && SameFigure(a.Figure, b.Figure);
    };
    RunStep("изменение шкал и свойств", TEnding::Always, false, [&](TStep& step) {
        step.Settings = true;
        const std::shared_ptr<TSettingsPart> before = take();
        // Takes the "after" snapshot and sets the undo and redo closures. It returns false when
        // nothing changed, which RunStep receives as the step's result.
        const auto finish = [&] {
            const std::shared_ptr<TSettingsPart> after = take();
            step.Undo = [put, before] { put(before); };
            step.Redo = [put, after] { put(after); };
            // Curve styles and titles are kept with the document; the rest in the presets.
            step.Document =
                before->Curves != after->Curves || !SameFigure(before->Figure, after->Figure);
            return !same(*before, *after);
        };
        try {
            // If change() throws partway, the part already done is still recorded so it can be
            // undone. When nothing had changed yet, Undo is cleared before the exception goes on.
            change();
        } catch (...) {
            if (!finish())
                step.Undo = nullptr;
            throw;
        }
        return finish();
    });
}

// xValues chooses what is snapshotted around the import. If true, it takes the X values, the X
// mode and the fits of every series. If false, it takes the current series' cells and its fits.
// The point count and the current series are taken in both cases.
bool TAppState::ImportStep(bool xValues, const std::function<bool()>& import) {
    // What the import may change: the point count, and the selected series or the X values
    // with their mode; and the fits its refits change.
    struct TImportPart {
        int Points = 0;
        int Series = 0;
        std::vector<double> X;
        std::uint8_t XMode = gmManual;
        TQuorTable::TSeriesCells Cells;
        std::vector<TFitOutcome> Fits;
    };
    const auto take = [this, xValues] {
        auto part = std::make_shared<TImportPart>();
        part->Points = table_.PointCount;
        part->Series = CurrentSeries;
        if (xValues) {
            part->X = XValues(table_);
            part->XMode = table_.XMode;
            part->Fits = LinkedFits(1, table_.SeriesCount);
        } else {
            part->Cells = table_.SeriesCells(CurrentSeries);
            part->Fits = LinkedFits(CurrentSeries, CurrentSeries);
        }
        return part;
    };
    // The point count is restored first, so the X values or cells that follow fit the table's
    // length. The cells are passed as a copy, because the snapshot serves both undo and redo.
    const auto put = [this, xValues](const std::shared_ptr<TImportPart>& part) {
        if (table_.PointCount != part->Points)
            table_.SetPointCount(part->Points);
        if (xValues)
            RestoreXValues(table_, part->X, part->XMode);
        else
            table_.ExchangeSeriesCells(part->Series, TQuorTable::TSeriesCells(part->Cells));
        RestoreFits(part->Fits);
    };
    return RunStep("импорт из LibreOffice Calc", TEnding::IfAuto, true, [&](TStep& step) {
        const std::shared_ptr<TImportPart> before = take();
        // When the import reports false, no closures are set and that false is returned from
        // RunStep.
        if (!import())
            return false;
        const std::shared_ptr<TImportPart> after = take();
        // The size estimate counts the X vector's capacity, plus one value and one kind per series
        // point.
        const auto bytes = [](const TImportPart& part) {
            return part.X.capacity() * sizeof(double) + part.Cells.Points() * (sizeof(double) + 1);
        };
        step.Bytes = bytes(*before) + bytes(*after);
        step.Undo = [put, before] { put(before); };
        step.Redo = [put, after] { put(after); };
        return true;
    });
}

// Gives 0 for an invalid or unbound record. For example, 200 defined cells in the bound series
// with 4 functions give 800. A FuncCount below 1 counts as 1.
long long TAppState::FitWork(int index) const {
    if (!ValidApproximation(index))
        return 0;
    const TFunctionRecord& record = Approximations[static_cast<std::size_t>(index)];
    if (record.Series < 0 || record.Series >= table_.SeriesCount)
        return 0;
    long long cells = 0;
    for (int p = 1; p <= table_.PointCount; ++p)
        if (table_.IsDefined(p, record.Series + 1))
            ++cells;
    return cells * std::max(1, record.FuncCount);
}

void TAppState::FillX(const std::string& formula) {
    RunStep("заполнение поля Х", TEnding::IfAuto, true, [this, formula](TStep& step) {
        // Snapshots the X parameters and all X values before the fill, together with the fits of
        // every series, since every series may be refitted.
        auto generation = std::make_shared<TXGeneration>(
            TXGeneration{table_.XMode, table_.XStart, table_.XFormulaText, table_.XFormula});
        std::vector<double> x = XValues(table_);
        step.Bytes = x.capacity() * sizeof(double);
        // The undo sets the parameters directly and then the values. RestoreXValues assigns the
        // mode last, because SetX makes the mode manual.
        step.Undo = [this, generation, x = std::move(x), fits = LinkedFits(1, table_.SeriesCount)] {
            table_.XStart = generation->Start;
            table_.XFormulaText = generation->FormulaText;
            table_.XFormula = generation->Formula;
            RestoreXValues(table_, x, generation->Mode);
            RestoreFits(fits);
        };
        // The entry panel's X field is not refreshed: its text no longer counts as typed.
        XEdited = false;
        // The recurrence starts from the current first X, so point 1 keeps its value and the later
        // points are generated from it.
        table_.SetXStart(table_.GetX(1));
        table_.SetXFormula(formula);
        table_.SetXMode(gmRecurrence);
        for (int s = 1; s <= table_.SeriesCount; ++s)
            RefitSeries(s);
        RedrawIfAuto();
        // The current point's X has moved with the others: the X field shows the new value,
        // so that it cannot be taken back into the table by a later entry.
        ShowCurrentCell();
        return true;
    });
}

void TAppState::SelectCell(int point, int series) {
    // Selecting the last point makes room for the next entries: a step of its own.
    if (point + 2 > table_.PointCount + 1) {
        RunStep("добавление точек", TEnding::None, true, [this, point, series](TStep& step) {
            // The undo only restores the point count; the selection is not restored.
            step.Undo = [this, count = table_.PointCount] { table_.SetPointCount(count); };
            SelectCellNow(point, series);
            return true;
        });
        return;
    }
    SelectCellNow(point, series);
}

void TAppState::SelectCellNow(int point, int series) {
    // Same test as in SelectCell, so a direct call also grows the table by two points.
    if (point + 2 > table_.PointCount + 1)
        table_.SetPointCount(table_.PointCount + 2);
    CurrentPoint = point;
    CurrentSeries = series;
    ShowCurrentCell();
}

void TAppState::ShowCurrentCell() {
    if (listener_)
        listener_->CurrentCell();
}

// entryResult_ stays BadX unless the step's lambda sets another result, and that value is what the
// caller gets.
TEntryResult TAppState::EnterValue(std::string_view xText, std::string_view yText) {
    entryResult_ = TEntryResult::BadX;
    const bool takeX = XEdited;
    RunStep("ввод", TEnding::None, true,
            [this, x = std::string(xText), y = std::string(yText), takeX](TStep& step) {
                const int p = CurrentPoint;
                const int s = CurrentSeries;
                // Captures the point count, the cell's line, its X, the X mode and the series'
                // fits. X and the mode are written back only if they differ, and the mode after
                // the value, because SetX makes it manual.
                step.Undo = [this, p, s, count = table_.PointCount, line = table_.LineAt(p, s),
                             x = table_.GetX(p), mode = table_.XMode, fits = LinkedFits(s, s)] {
                    if (table_.PointCount != count)
                        table_.SetPointCount(count);
                    table_.SetLine(p, s, line);
                    if (table_.GetX(p) != x || table_.XMode != mode) {
                        table_.SetX(p, x);
                        table_.XMode = mode;
                    }
                    RestoreFits(fits);
                };
                step.Ending = TEnding::None;
                // The X flag is taken from its value at the call, before the step began.
                XEdited = takeX;
                bool changed = false;
                if (XEdited) {
                    XEdited = false;
                    const std::optional<double> value = ParseNumber(x);
                    if (!value) {
                        entryResult_ = TEntryResult::BadX;
                        // A bad X makes no step and changes nothing: the Y text is not looked at.
                        return false;
                    }
                    if (*value != table_.GetX(p)) {
                        table_.SetX(p, *value);
                        changed = true;
                    }
                }
                if (y.empty()) {
                    table_.ClearCell(p, s);
                    entryResult_ = TEntryResult::Cleared;
                } else {
                    const std::optional<double> value = ParseNumber(y);
                    if (!value) {
                        // A good X stays taken.
                        entryResult_ = TEntryResult::BadY;
                        // A bad Y with a changed X still counts as a step, so the new X can be
                        // undone.
                        return changed;
                    }
                    // A defined cell is cleared first, so the new value replaces the old one.
                    if (table_.IsDefined(p, s))
                        table_.ClearCell(p, s);
                    table_.AddValue(p, s, *value);
                    RefitSeries(s);
                    RedrawIfAuto();
                    step.Ending = TEnding::IfAuto;
                    entryResult_ = TEntryResult::Stored;
                }
                // The entry advances along the series to the next point.
                SelectCellNow(p + 1, s);
                return true;
            });
    return entryResult_;
}

void TAppState::ClearCell() {
    RunStep("очистку ячейки", TEnding::IfAuto, true, [this](TStep& step) {
        const int p = CurrentPoint;
        const int s = CurrentSeries;
        // One cell's line and the series' fits are enough to undo this.
        step.Undo = [this, p, s, line = table_.LineAt(p, s), fits = LinkedFits(s, s)] {
            table_.SetLine(p, s, line);
            RestoreFits(fits);
        };
        table_.ClearCell(p, s);
        RefitSeries(s);
        RedrawIfAuto();
        return true;
    });
}

void TAppState::ClearSeries() {
    RunStep("очистку строки", TEnding::IfAuto, true, [this](TStep& step) {
        const int s = CurrentSeries;
        // The series is kept as the table keeps it: undo puts it back whole.
        auto cells = std::make_shared<TQuorTable::TSeriesCells>(table_.SeriesCells(s));
        // A value and its kind for each point, at least.
        step.Bytes = static_cast<std::size_t>(table_.PointCount) * (sizeof(double) + 1);
        step.Undo = [this, s, cells, fits = LinkedFits(s, s)] {
            *cells = table_.ExchangeSeriesCells(s, std::move(*cells));
            RestoreFits(fits);
        };
        {
            // All the clears of the series are done inside one TTableUpdate scope.
            TTableUpdate batch(table_);
            for (int j = 1; j <= table_.PointCount; ++j)
                table_.ClearCell(j, s);
        }
        RefitSeries(s);
        RedrawIfAuto();
        return true;
    });
}

void TAppState::ClearPoint() {
    // Captures one line for each series at the current point, and the fits of every series,
    // because each series is refitted.
    RunStep("очистку столбца", TEnding::IfAuto, true, [this](TStep& step) {
        const int p = CurrentPoint;
        std::vector<TDataLine> lines;
        for (int s = 1; s <= table_.SeriesCount; ++s)
            lines.push_back(table_.LineAt(p, s));
        step.Undo = [this, p, lines = std::move(lines), fits = LinkedFits(1, table_.SeriesCount)] {
            for (std::size_t i = 0; i < lines.size(); ++i)
                table_.SetLine(p, static_cast<int>(i) + 1, lines[i]);
            RestoreFits(fits);
        };
        for (int s = 1; s <= table_.SeriesCount; ++s) {
            table_.ClearCell(p, s);
            RefitSeries(s);
        }
        RedrawIfAuto();
        return true;
    });
}

void TAppState::AddSeries() {
    RunStep("добавление строки", TEnding::None, true, [this](TStep& step) {
        // The undo restores both the series count and the number of displays.
        step.Undo = [this, m = table_.SeriesCount, displays = SeriesDisplay.size()] {
            table_.SetSeriesCount(m);
            SeriesDisplay.resize(displays);
        };
        table_.SetSeriesCount(table_.SeriesCount + 1);
        SeriesDisplay.push_back(TSeriesDisplay{});
        return true;
    });
}

bool TAppState::DeleteSeries() {
    // The last series is never deleted: with fewer than two series the call returns false and
    // makes no step.
    if (table_.SeriesCount < 2)
        return false;
    return RunStep("удаление строки", TEnding::IfAuto, true, [this](TStep& step) {
        std::vector<int> bound;
        for (const TFunctionRecord& record : Approximations)
            bound.push_back(record.Series);
        auto cells = std::make_shared<TQuorTable::TSeriesCells>(table_.SeriesCells(CurrentSeries));
        step.Bytes = static_cast<std::size_t>(table_.PointCount) * (sizeof(double) + 1);
        // The undo also restores the point count, because DeleteSeriesNow reselects a cell, and
        // that can add two points.
        step.Undo = [this, n = table_.PointCount, m = table_.SeriesCount, deleted = CurrentSeries,
                     cells, displays = SeriesDisplay, bound = std::move(bound),
                     names = Figure.Names.Series] {
            if (table_.PointCount != n)
                table_.SetPointCount(n);
            table_.SetSeriesCount(m);
            // The later series move back down one row, and the deleted one comes back.
            TQuorTable::TSeriesCells moving = std::move(*cells);
            // Chained exchanges: the saved cells go into the deleted row, and each row's former
            // content moves one row down. For example, with m=3 and deleted=2, row 2 gets the
            // saved cells, row 3 gets the cells moved up, and the empty row 3 is returned.
            for (int s = deleted; s <= m; ++s)
                moving = table_.ExchangeSeriesCells(s, std::move(moving));
            SeriesDisplay = displays;
            Figure.Names.Series = names;
            for (std::size_t k = 0; k < bound.size() && k < Approximations.size(); ++k)
                Approximations[k].Series = bound[k];
        };
        DeleteSeriesNow();
        return true;
    });
}

// Later series are copied up by one row, and then the count is cut. For example, with m=3 and
// deleted=2, series 3 moves to 2. A record bound to index 1 becomes unbound, and one bound to
// index 2 becomes 1.
void TAppState::DeleteSeriesNow() {
    const int n = table_.PointCount;
    const int m = table_.SeriesCount;
    const int deleted = CurrentSeries;
    {
        TTableUpdate batch(table_);
        for (int s = deleted; s <= m - 1; ++s) {
            for (int j = 1; j <= n; ++j)
                table_.SetLine(j, s, table_.LineAt(j, s + 1));
        }
        table_.SetSeriesCount(m - 1);
    }
    if (static_cast<std::size_t>(deleted) <= SeriesDisplay.size())
        SeriesDisplay.erase(SeriesDisplay.begin() + (deleted - 1));
    // The names stay with their data.
    std::vector<std::string>& names = Figure.Names.Series;
    if (static_cast<std::size_t>(deleted) <= names.size())
        names.erase(names.begin() + (deleted - 1));
    // The display vector is set to exactly m-1 records, whatever length it had before.
    SeriesDisplay.resize(static_cast<std::size_t>(m - 1));
    // The approximations of the deleted series are unbound; those of later series follow
    // their data up by one row, so that no curve is drawn for data it was not fitted to.
    for (TFunctionRecord& record : Approximations) {
        if (record.Series == deleted - 1)
            record.Series = -1;
        else if (record.Series > deleted - 1)
            --record.Series;
    }
    // When the last series was current, the selection moves to the new last series.
    if (CurrentSeries > table_.SeriesCount)
        --CurrentSeries;
    SelectCellNow(CurrentPoint, CurrentSeries);
    RedrawIfAuto();
}

bool TAppState::DeletePoint() {
    // The last point is never deleted: with fewer than two points the call returns false.
    if (table_.PointCount < 2)
        return false;
    return RunStep("удаление столбца", TEnding::IfAuto, true, [this](TStep& step) {
        const int p = CurrentPoint;
        std::vector<TDataLine> lines;
        for (int s = 1; s <= table_.SeriesCount; ++s)
            lines.push_back(table_.LineAt(p, s));
        step.Bytes = static_cast<std::size_t>(table_.PointCount) * sizeof(double);
        // Captures the point count, all X values with their mode, and the lines of the deleted
        // point.
        step.Undo = [this, p, n = table_.PointCount, x = XValues(table_), mode = table_.XMode,
                     lines = std::move(lines)] {
            // Without the two points the selection step may have added, then one more at
            // the end, and the later points move back right by one.
            table_.SetPointCount(n - 1);
            table_.SetPointCount(n);
            const int m = table_.SeriesCount;
            // Points are moved from the end backwards, so no line is overwritten before it is
            // copied.
            for (int q = n; q > p; --q)
                for (int s = 1; s <= m; ++s)
                    table_.SetLine(q, s, table_.LineAt(q - 1, s));
            for (std::size_t i = 0; i < lines.size(); ++i)
                table_.SetLine(p, static_cast<int>(i) + 1, lines[i]);
            // The X values are restored after the lines, and the mode last.
            RestoreXValues(table_, x, mode);
        };
        DeletePointNow();
        return true;
    });
}

void TAppState::DeletePointNow() {
    const int n = table_.PointCount;
    const int m = table_.SeriesCount;
    {
        TTableUpdate batch(table_);
        // Both X and the lines of every later point move left by one before the count is cut.
        for (int p = CurrentPoint; p <= n - 1; ++p) {
            table_.SetX(p, table_.GetX(p + 1));
            for (int s = 1; s <= m; ++s)
                table_.SetLine(p, s, table_.LineAt(p + 1, s));
        }
        table_.SetPointCount(n - 1);
    }
    // When the last point was deleted, the selection moves to the new last point.
    if (CurrentPoint > table_.PointCount)
        --CurrentPoint;
    SelectCellNow(CurrentPoint, CurrentSeries);
    RedrawIfAuto();
}

bool TAppState::OpenFile(const std::string& fileName) {
    // The file is read before anything else changes, so a failed or refused read leaves the
    // table, the approximations, the flag and the file name as they were.
    if (!table_.LoadFromFile(fileName))
        return false;
    // Only after a successful load are the approximations, links and figure options reset.
    TableReplaced();
    OpenNotes.clear();
    TFitDocument fit;
    std::string problem;
    // A missing .fit file is not an error. An unreadable one leaves a note, and the table stays
    // open. A readable one is matched to the table with the file size, or -1 when the size cannot
    // be read.
    switch (ReadFitFile(fileName, fit, problem)) {
    case TFitRead::Missing:
        break;
    case TFitRead::Bad:
        OpenNotes.push_back("файл не прочитан, таблица открыта без него: " + problem);
        break;
    case TFitRead::Read: {
        std::error_code error;
        const auto bytes = std::filesystem::file_size(fileName, error);
        OpenNotes = FitToTable(fit, table_, error ? -1 : static_cast<std::int64_t>(bytes));
        // TakeFit is called after TableReplaced has emptied Approximations, so the records it
        // appends keep the file's order and indices.
        TakeFit(std::move(fit));
        break;
    }
    }
    // The table before is on disk (or given up): a new history starts.
    ResetHistory();
    AutoFitView();
    RedrawPlot();
    FileName = fileName;
    DocumentChanged();
    ShowCurrentCell();
    return true;
}

// Records are indexed from 0 as they were appended, which matches the fit's order only because
// Approximations starts empty here. Only records marked fitted and bound to a series are fitted
// again and measured.
void TAppState::TakeFit(TFitDocument fit) {
    for (TFitApproximation& a : fit.Approximations)
        Approximations.push_back(std::move(a.Record));
    for (std::size_t k = 0; k < fit.Approximations.size(); ++k) {
        TFunctionRecord& r = Approximations[k];
        if (fit.Approximations[k].Fitted && r.Series >= 0) {
            FitRecord(r, table_);
            r.ErrorMeasure = r.Failed ? 0.0 : RecordError(r, table_);
        }
    }
    // Each series display gets the newest record bound to it, or -1.
    for (std::size_t s = 0; s < SeriesDisplay.size(); ++s)
        SeriesDisplay[s].Approximation = LastBoundTo(static_cast<int>(s));
    Figure.Legend = fit.Legend;
    Figure.TitleX = std::move(fit.TitleX);
    Figure.TitleY = std::move(fit.TitleY);
    Figure.Names.X = std::move(fit.XName);
    // Names for series beyond the table are skipped, and the names vector grows as far as the
    // highest series named.
    for (auto& [series, name] : fit.SeriesNames) {
        if (series > table_.SeriesCount)
            continue;
        if (Figure.Names.Series.size() < static_cast<std::size_t>(series))
            Figure.Names.Series.resize(static_cast<std::size_t>(series));
        Figure.Names.Series[static_cast<std::size_t>(series - 1)] = std::move(name);
    }
    fitExtra_ = std::move(fit.Extra);
    fitBlocks_ = std::move(fit.Blocks);
    ApproximationsChanged();
}

// Builds the file-side document. A record counts as fitted when its fit did not fail. Only
// non-empty names of series that still exist are written, keyed by 1-based series number.
TFitDocument TAppState::FitDocument() const {
    TFitDocument fit;
    for (const TFunctionRecord& r : Approximations) {
        TFitApproximation& a = fit.Approximations.emplace_back();
        a.Record = r;
        a.Fitted = !r.Failed;
    }
    fit.Legend = Figure.Legend;
    fit.TitleX = Figure.TitleX;
    fit.TitleY = Figure.TitleY;
    fit.XName = Figure.Names.X;
    for (std::size_t s = 0; s < Figure.Names.Series.size(); ++s)
        if (!Figure.Names.Series[s].empty() && static_cast<int>(s) < table_.SeriesCount)
            fit.SeriesNames[static_cast<std::int32_t>(s + 1)] = Figure.Names.Series[s];
    fit.Extra = fitExtra_;
    fit.Blocks = fitBlocks_;
    return fit;
}

// The selection, the figure, the extra fit data and the approximations are reset. The displays
// keep their colours and markers, but lose their links and are resized to the new series count.
void TAppState::TableReplaced() {
    CurrentPoint = 1;
    CurrentSeries = 1;
    // A table without a .fit starts with no legend, titles or names of the one before.
    Figure = TFigureOptions{};
    fitExtra_.clear();
    fitBlocks_.clear();
    Approximations.clear();
    ApproximationsChanged();
    // The X values become manual as they are; nothing is regenerated, so the parameters
    // stay exactly as the new table came.
    table_.XMode = gmManual;
    table_.XStart = table_.GetX(1);
    for (TSeriesDisplay& display : SeriesDisplay)
        display.Approximation = -1;
    SeriesDisplay.resize(static_cast<std::size_t>(table_.SeriesCount), TSeriesDisplay{});
}

void TAppState::SwapDocument(TDocument& aside) {
    // Only the table part of table_ is swapped; the TData wrapper with its flag and listener
    // stays. AllChanged then marks the table modified and tells the listener.
    std::swap(static_cast<TQuorTable&>(table_), aside.Table);
    std::swap(Approximations, aside.Approximations);
    std::swap(SeriesDisplay, aside.Display);
    std::swap(FileName, aside.FileName);
    std::swap(Figure, aside.Figure);
    table_.AllChanged();
}

void TAppState::ImportText(TQuorTable imported, TColumnNames names) {
    auto aside = std::make_shared<TDocument>();
    aside->Table = std::move(imported);
    // aside first holds only the imported table. After the swap it holds the document that was
    // shown before.
    RunStep("импорт текста", TEnding::Always, true, [this, aside, names](TStep& step) mutable {
        step.Approximations = true;
        step.MovesClean = true;
        // The document before goes aside whole; undo and redo swap it with the shown one.
        SwapDocument(*aside);
        // aside now holds the displays of the document before, so copying them back keeps their
        // colours and markers, which TableReplaced then resizes and unlinks.
        SeriesDisplay = aside->Display;
        TableReplaced();
        Figure.Names = std::move(names);
        // The table is not in our format yet: closing asks and saving asks for a name.
        FileName.clear();
        // clean_ 0 marks the shown state as matching no saved file.
        clean_ = 0;
        // The same swap serves both ways: each call exchanges the shown document and the one set
        // aside.
        step.Undo = [this, aside] { SwapDocument(*aside); };
        step.Redo = step.Undo;
        step.Bytes = TableBytes(aside->Table);
        AutoFitView();
        RedrawPlot();
        ShowCurrentCell();
        return true;
    });
}

void TAppState::ImportTextFile(const std::string& fileName) {
    // Parsed in full first: a text that does not parse leaves everything as it was.
    const TInputFile file(fileName);
    TColumnNames names;
    // The file stays open for the whole read through its descriptor. A parse error throws before
    // ImportText, so no step is made.
    TQuorTable table = ReadTextTableFile(file.Fd(), fileName, &names);
    ImportText(std::move(table), std::move(names));
}

void TAppState::ExportTextFile(const std::string& fileName) const {
    // With a comma as the decimal separator, fields are separated by ';'; otherwise by ','. For
    // example, 1,5;2,0 against 1.5,2.0.
    const char decimal = DecimalSeparator();
    const std::string text = WriteTextTable(table_, decimal, decimal == ',' ? ';' : ',',
                                            TTextNumbers::Shown, &Figure.Names);
    WriteFileSafely(fileName, text.data(), text.size());
}

// Writes the chosen approximations with tab-separated fields, in the decimal separator of the
// locale.
std::string TAppState::ResultsText(const std::vector<int>& which) {
    return WriteResultsText(table_, Approximations, which, Figure.Names, DecimalSeparator(), '\t');
}

void TAppState::ExportResultsFile(const std::string& fileName) {
    // The file holds the approximations that DrawnApproximations selects, with WriteResultsText's
    // default field separator.
    const std::string text =
        WriteResultsText(table_, Approximations, DrawnApproximations(Approximations), Figure.Names,
                         DecimalSeparator());
    WriteFileSafely(fileName, text.data(), text.size());
}

bool TAppState::OpenAnyFile(const std::string& fileName) {
    TAnyTable read;
    try {
        // A file detected as binary is not an error here: false is returned. Other text-table
        // errors propagate to the caller.
        read = ReadAnyTable(fileName);
    } catch (const TTextTableError& e) {
        if (e.Kind == TTextTableError::Binary)
            return false;
        throw;
    }
    // Tables that are not text go through OpenFile with their .fit file; text tables are imported
    // as a new, unnamed document.
    if (!read.Text)
        return OpenFile(fileName);
    ImportText(std::move(*read.Text), std::move(read.Names));
    return true;
}

void TAppState::SaveFile(const std::string& fileName) {
    const TFitDocument fit = FitDocument();
    // A document without fit content is saved with no .fit part (a null pointer).
    SaveTableWithFit(table_, fileName, fit.Empty() ? nullptr : &fit, BetweenSaveFiles);
    FileName = fileName;
    // The current revision becomes the clean one, so later undo and redo can tell whether the
    // shown state is the saved one.
    clean_ = revision_;
    Modified = false;
    DocumentChanged();
}

void TAppState::ClearAll() {
    RunStep("очистку всего", TEnding::Always, true, [this](TStep& step) {
        step.Approximations = true;
        step.MovesClean = true;
        step.Saved = true; // the cleared table counts as unchanged
        // The table, the displays, the file name and the figure are copied aside. The
        // approximations are moved aside, and ClearAllNow clears what remains of them.
        auto aside = std::make_shared<TDocument>(
            TDocument{table_, std::move(Approximations), SeriesDisplay, FileName, Figure});
        step.Bytes = TableBytes(aside->Table);
        step.Undo = [this, aside] { SwapDocument(*aside); };
        ClearAllNow();
        return true;
    });
}

void TAppState::ClearAllNow() {
    CurrentPoint = 1;
    CurrentSeries = 1;
    SeriesDisplay.resize(1);
    SeriesDisplay[0].Approximation = -1;
    Approximations.clear();
    // A cleared table is a new document: no legend, titles or names of the one before.
    Figure = TFigureOptions{};
    fitExtra_.clear();
    fitBlocks_.clear();
    ApproximationsChanged();
    {
        // Every cell is cleared, the table is shrunk to one point and one series, and then it is
        // grown to 10 empty points, all inside one TTableUpdate scope.
        TTableUpdate batch(table_);
        for (int i = 1; i <= table_.PointCount; ++i)
            for (int j = 1; j <= table_.SeriesCount; ++j)
                table_.ClearCell(i, j);
        table_.SetPointCount(1);
        table_.SetSeriesCount(1);
        table_.ClearCell(1, 1);
        table_.SetPointCount(10);
    }
    // Set after the table changes, because each of those marks the document modified.
    Modified = false;
    RedrawPlot();
    ShowCurrentCell();
}

void TAppState::AdoptTable(const TQuorTable& table) {
    // Copies only the table part, and AllChanged then reports it. Every approximation is dropped,
    // the displays are reset to the new series count, and a new history starts with no file name.
    static_cast<TQuorTable&>(table_) = table;
    table_.AllChanged();
    CurrentPoint = 1;
    CurrentSeries = 1;
    Approximations.clear();
    ApproximationsChanged();
    ResetSeriesDisplay(SeriesDisplay, table_.SeriesCount);
    FileName.clear();
    ResetHistory();
    ShowCurrentCell();
}

void TAppState::AdoptDocument(TQuorTable table, std::vector<TFunctionRecord> approximations,
                              std::vector<TSeriesDisplay> display, std::string fileName,
                              TFigureOptions figure) {
    // Takes over a whole document. The figure is set before AllChanged, so the listener already
    // sees the new figure options.
    Figure = std::move(figure);
    static_cast<TQuorTable&>(table_) = std::move(table);
    table_.AllChanged();
    Approximations = std::move(approximations);
    SeriesDisplay = std::move(display);
    // Every series keeps a display record, whatever the copy held.
    SeriesDisplay.resize(static_cast<std::size_t>(std::max(table_.SeriesCount, 1)),
                         TSeriesDisplay{});
    FileName = std::move(fileName);
    CurrentPoint = 1;
    CurrentSeries = 1;
    ApproximationsChanged();
    ResetHistory();
    // clean_ 0 is set before UpdateModified, so the flag is computed against no saved revision.
    clean_ = 0; // not what any file holds
    UpdateModified();
    DocumentChanged();
    RedrawPlot();
    ShowCurrentCell();
}

// Switching to the state it is already in makes no step.
void TAppState::SetLegend(bool on) {
    if (Figure.Legend == on)
        return;
    RunStep("переключение легенды", TEnding::Always, false, [this, on](TStep& step) {
        step.Document = true;
        // Undo and redo redraw as the step ends; the step itself redraws here.
        step.Undo = [this, before = Figure.Legend] { Figure.Legend = before; };
        Figure.Legend = on;
        RedrawPlot();
        return true;
    });
}

// The label fonts are taken from the settings only when the presets file was read; otherwise the
// settings and fonts stay as they were.
bool TAppState::ReadPresetsFile() {
    if (!ReadPresets(PlotSettings, PresetsFileName))
        return false;
    ApplyLabelFonts(PlotSettings, LabelFontX, LabelFontY);
    return true;
}

void TAppState::SavePresetsFile() const {
    SavePresets(PlotSettings, PresetsFileName);
}

// The first X comes from the presets, and the X column becomes a recurrence of "x+ " followed by
// the preset step. This happens before ResetHistory, so it cannot be undone.
void TAppState::FinishStartup() {
    const TPlotSettings& s = PlotSettings;
    table_.SetX(1, s.X1);
    table_.SetXStart(s.X1);
    table_.SetXFormula("x+ " + FormatNumber(s.StepX1));
    table_.SetXMode(gmRecurrence);
    RedrawPlot();
    ResetHistory();
    // The X column has its values now: the entry panel shows the first cell's.
    ShowCurrentCell();
}

// Both flags are cleared before the settings are saved as the program closes.
void TAppState::Closing() {
    PlotSettings.WriteX = false;
    PlotSettings.WriteY = false;
}

// Only the listener changes the cursor; with no listener, nothing happens.
void TAppState::SetBusyCursor(bool busy) {
    if (listener_)
        listener_->Busy(busy);
}

// Tells the listener, if one is set, that the list of approximations changed.
void TAppState::ApproximationsChanged() {
    if (listener_)
        listener_->ApproximationsChanged();
}

} // namespace ornel
