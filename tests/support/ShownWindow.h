#pragma once
// A window shown for a test: on the screen, and for the program's main window with its
// start-up work done.

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace ornel::test {

// Shows the widget and waits until it is exposed.
inline ::testing::AssertionResult Shown(QWidget& window) {
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return ::testing::AssertionFailure() << "the window was never exposed";
    return ::testing::AssertionSuccess();
}

// Shows the main window and waits until it is exposed and the state's start-up (the steps
// queued for after the first showing) has run; the events it posted are delivered.
template <typename TState>
::testing::AssertionResult ShownMainWindow(QWidget& window, const TState& state) {
    if (::testing::AssertionResult shown = Shown(window); !shown)
        return shown;
    if (!QTest::qWaitFor([&] { return !state.StartupPending; }))
        return ::testing::AssertionFailure() << "the start-up never ran";
    QApplication::processEvents();
    return ::testing::AssertionSuccess();
}

} // namespace ornel::test
