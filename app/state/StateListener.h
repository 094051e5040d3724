#pragma once
// The one way to hear about changes of the application state. Whoever shows the state (the
// main window) registers one listener and overrides what it needs; the rest do nothing.

namespace ornel {

class TStateListener {
public:
    virtual ~TStateListener() = default;

    // The table, as it reports its changes (after them). SizeChanged gets the counts from
    // before it; AllChanged says that sizes, headers and any cell may have changed.
    virtual void CellChanged(int /*point*/, int /*series*/) {}
    virtual void SizeChanged(int /*oldPointCount*/, int /*oldSeriesCount*/) {}
    virtual void HeadersChanged() {}
    virtual void AllChanged() {}
    // The list of approximations changed (records appended or all discarded).
    virtual void ApproximationsChanged() {}
    // Approximation index was removed; the records after it moved down one index.
    virtual void ApproximationRemoved(int /*index*/) {}
    // Show the selected cell again (the grid's highlight and the entry panel's texts): after
    // the selection step and the commands that change the selection or what is shown of it.
    virtual void CurrentCell() {}
    // The plot settings, label fonts or series display records changed.
    virtual void SettingsChanged() {}
    // Repaint the plot from the state's scene.
    virtual void Redraw() {}
    // A long piece of work starts (true) or ends (false): the wait cursor.
    virtual void Busy(bool /*busy*/) {}
    // The file name, the modified flag or what can be undone and redone changed.
    virtual void DocumentChanged() {}
};

} // namespace ornel
