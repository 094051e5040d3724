#pragma once
// The one QApplication of a test program, started on first use. It is never destroyed: Qt's
// own statics go first at exit.

#include <QApplication>

namespace ornel::test {

inline QApplication& TestApplication() {
    static int argc = 1;
    static char name[] = "ornel_test";
    static char* argv[] = {name, nullptr};
    if (auto* running = qobject_cast<QApplication*>(QCoreApplication::instance()))
        return *running;
    return *new QApplication(argc, argv);
}

} // namespace ornel::test
