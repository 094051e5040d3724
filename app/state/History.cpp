// The history of the application state: every data-changing command runs as one step that
// knows how to put back what it changed, and undo and redo walk the steps.

#include "app/state/AppState.h"

#include <algorithm>
#include <memory>
#include <unistd.h>
#include <utility>

namespace ornel {

bool TAppState::RunStep(const char* caption, TEnding ending, bool table, TStepBody body) {
    if (stepDepth_ > 0) {
        // Part of a larger step, which has kept what this one changes.
        TStep inner;
        return body(inner);
    }
    TStep step;
    step.Caption = caption;
    step.Ending = ending;
    step.Table = table;
    step.PointBefore = CurrentPoint;
    step.SeriesBefore = CurrentSeries;
    step.XEditedBefore = XEdited;
    step.RevisionBefore = revision_;
    step.CleanBefore = clean_;
    bool changed = false;
    ++stepDepth_;
    try {
        changed = body(step);
    } catch (...) {
        --stepDepth_;
        // What changed before the failure is still one step of its own.
        if (step.Undo) {
            step.Body = std::move(body);
            EndStep(step);
        }
        throw;
    }
    --stepDepth_;
    if (!changed)
        return false;
    step.Body = std::move(body);
    EndStep(step);
    return true;
}

void TAppState::EndStep(TStep& step) {
    // The table and what its .fit keeps are one document: a change to either is a change.
    step.Table = step.Table || step.Document;
    if (step.Table)
        revision_ = ++lastRevision_;
    if (step.Saved)
        clean_ = revision_;
    step.RevisionAfter = revision_;
    step.PointAfter = CurrentPoint;
    step.SeriesAfter = CurrentSeries;
    step.XEditedAfter = XEdited;
    if (step.MovesClean)
        step.CleanAfter = clean_;
    if (step.Table)
        UpdateModified();
    redo_.clear();
    undo_.push_back(std::move(step));
    if (undo_.size() > kHistoryDepth)
        undo_.pop_front();
    // The newest step is kept whatever it holds: the command just done can be undone.
    for (std::size_t bytes = HistoryBytes(); bytes > HistoryByteLimit && undo_.size() > 1;) {
        bytes -= undo_.front().Bytes;
        undo_.pop_front();
        historyTrimmed_ = true;
    }
    DocumentChanged();
}

bool TAppState::Undo() {
    if (undo_.empty())
        return false;
    TStep step = std::move(undo_.back());
    undo_.pop_back();
    {
        TTableUpdate batch(table_);
        if (step.Undo)
            step.Undo();
    }
    CurrentPoint = step.PointBefore;
    CurrentSeries = step.SeriesBefore;
    XEdited = step.XEditedBefore;
    revision_ = step.RevisionBefore;
    // The saved revision moves back only if no save has moved it since.
    if (step.MovesClean && clean_ == step.CleanAfter)
        clean_ = step.CleanBefore;
    if (step.Table)
        UpdateModified();
    if (step.Approximations)
        ApproximationsChanged();
    if (step.Settings && listener_)
        listener_->SettingsChanged();
    Ending(step.Ending);
    ShowCurrentCell();
    redo_.push_back(std::move(step));
    DocumentChanged();
    return true;
}

bool TAppState::Redo() {
    if (redo_.empty())
        return false;
    TStep step = std::move(redo_.back());
    redo_.pop_back();
    if (step.Redo) {
        {
            TTableUpdate batch(table_);
            step.Redo();
        }
        CurrentPoint = step.PointAfter;
        CurrentSeries = step.SeriesAfter;
        XEdited = step.XEditedAfter;
        if (step.Approximations)
            ApproximationsChanged();
        if (step.Settings && listener_)
            listener_->SettingsChanged();
        Ending(step.Ending);
    } else {
        // The command runs again on the state it first ran on, its own cell selected
        // wherever the selection has gone since, and keeps its undo anew.
        step.Undo = nullptr;
        CurrentPoint = step.PointBefore;
        CurrentSeries = step.SeriesBefore;
        XEdited = step.XEditedBefore;
        ++stepDepth_;
        try {
            step.Body(step);
        } catch (...) {
            --stepDepth_;
            throw;
        }
        --stepDepth_;
    }
    revision_ = step.RevisionAfter;
    if (step.MovesClean && clean_ == step.CleanBefore)
        clean_ = step.CleanAfter;
    if (step.Table)
        UpdateModified();
    ShowCurrentCell();
    undo_.push_back(std::move(step));
    DocumentChanged();
    return true;
}

std::size_t TAppState::DefaultHistoryByteLimit() {
    constexpr std::size_t kMost = std::size_t{1} << 30;
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0)
        return kMost;
    return std::min(kMost,
                    static_cast<std::size_t>(pages) / 4 * static_cast<std::size_t>(pageSize));
}

std::size_t TAppState::HistoryBytes() const {
    std::size_t bytes = 0;
    for (const TStep& step : undo_)
        bytes += step.Bytes;
    return bytes;
}

void TAppState::ResetHistory() {
    undo_.clear();
    redo_.clear();
    historyTrimmed_ = false;
    revision_ = ++lastRevision_;
    clean_ = revision_;
    Modified = false;
    DocumentChanged();
}

void TAppState::Ending(TEnding ending) {
    if (ending == TEnding::IfAuto)
        RedrawIfAuto();
    else if (ending == TEnding::Always)
        RedrawPlot();
}

void TAppState::DocumentChanged() {
    if (listener_)
        listener_->DocumentChanged();
}

std::vector<TAppState::TFitOutcome> TAppState::LinkedFits(int first, int last) const {
    std::vector<TFitOutcome> fits;
    for (int s = std::max(first, 1); s <= last; ++s) {
        if (static_cast<std::size_t>(s) > SeriesDisplay.size())
            break;
        const int k = SeriesDisplay[static_cast<std::size_t>(s - 1)].Approximation;
        if (!ValidApproximation(k))
            continue;
        const TFunctionRecord& r = Approximations[static_cast<std::size_t>(k)];
        if (!r.AutoRecalc)
            continue;
        TFitOutcome& fit = fits.emplace_back();
        fit.Index = k;
        fit.Failed = r.Failed;
        fit.ErrorMeasure = r.ErrorMeasure;
        std::copy(std::begin(r.Coef), std::end(r.Coef), fit.Coef.begin());
    }
    return fits;
}

void TAppState::RestoreFits(const std::vector<TFitOutcome>& fits) {
    // Later outcomes of the same record were taken after the earlier ones: the first wins.
    for (auto fit = fits.rbegin(); fit != fits.rend(); ++fit) {
        if (!ValidApproximation(fit->Index))
            continue;
        TFunctionRecord& r = Approximations[static_cast<std::size_t>(fit->Index)];
        r.Failed = fit->Failed;
        r.ErrorMeasure = fit->ErrorMeasure;
        std::copy(fit->Coef.begin(), fit->Coef.end(), std::begin(r.Coef));
    }
}

void TAppState::PutRecord(int index, const TFunctionRecord& record) {
    if (ValidApproximation(index))
        Approximations[static_cast<std::size_t>(index)] = record;
}

void TAppState::EditApproximation(int index, const char* caption,
                                  const std::function<void(TFunctionRecord&)>& change) {
    if (!ValidApproximation(index))
        return;
    // The dialog's "&ОК" redraws after the edits; undo and redo redraw as they end, so that
    // no curve of the other formulas stays on the plot.
    RunStep(caption, TEnding::Always, false, [this, index, change](TStep& step) {
        step.Record = index;
        TFunctionRecord& r = Approximations[static_cast<std::size_t>(index)];
        auto before = std::make_shared<const TFunctionRecord>(r);
        change(r);
        auto after = std::make_shared<const TFunctionRecord>(r);
        step.Undo = [this, index, before] { PutRecord(index, *before); };
        step.Redo = [this, index, after] { PutRecord(index, *after); };
        return true;
    });
}

} // namespace ornel
