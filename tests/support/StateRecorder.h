#pragma once
// A state listener for tests: counts what the state asks of whoever shows it, runs optional
// hooks, and passes every call on to the listener it stands in front of, if any (a main
// window's, so that the window still follows the state).

#include "app/state/StateListener.h"

#include <functional>

namespace ornel::test {

class TStateRecorder : public TStateListener {
public:
    int redraws = 0;
    int approximationChanges = 0;
    int settingsChanges = 0;
    int documentChanges = 0;
    int currentCells = 0; // the current cell shown again
    int busyDepth = 0;    // now
    int busyStarts = 0;   // in all
    std::function<void()> onRedraw;
    std::function<void()> onApproximationsChanged;
    std::function<void(int)> onApproximationRemoved;
    TStateListener* forward = nullptr;

    void CellChanged(int point, int series) override {
        if (forward)
            forward->CellChanged(point, series);
    }
    void SizeChanged(int oldPointCount, int oldSeriesCount) override {
        if (forward)
            forward->SizeChanged(oldPointCount, oldSeriesCount);
    }
    void HeadersChanged() override {
        if (forward)
            forward->HeadersChanged();
    }
    void AllChanged() override {
        if (forward)
            forward->AllChanged();
    }
    void ApproximationsChanged() override {
        ++approximationChanges;
        if (onApproximationsChanged)
            onApproximationsChanged();
        if (forward)
            forward->ApproximationsChanged();
    }
    void ApproximationRemoved(int index) override {
        if (onApproximationRemoved)
            onApproximationRemoved(index);
        if (forward)
            forward->ApproximationRemoved(index);
    }
    void CurrentCell() override {
        ++currentCells;
        if (forward)
            forward->CurrentCell();
    }
    void SettingsChanged() override {
        ++settingsChanges;
        if (forward)
            forward->SettingsChanged();
    }
    void Redraw() override {
        ++redraws;
        if (onRedraw)
            onRedraw();
        if (forward)
            forward->Redraw();
    }
    void Busy(bool busy) override {
        busyDepth += busy ? 1 : -1;
        if (busy)
            ++busyStarts;
        if (forward)
            forward->Busy(busy);
    }
    void DocumentChanged() override {
        ++documentChanges;
        if (forward)
            forward->DocumentChanged();
    }
};

} // namespace ornel::test
