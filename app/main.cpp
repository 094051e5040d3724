// ornel: the desktop program. "ornel FILE" opens a table file once the window is up.

#include "app/state/AppState.h"
#include "app/state/Recovery.h"
#include "app/window/MainWindow.h"
#include "formula/NumberText.h"
#include "prompts/Prompts.h"

#include <QApplication>
#include <QSettings>
#include <algorithm>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>

namespace {

// Errors that reach the event loop are shown in the standard error message box; nothing
// but closing the main window ends the program.
class TApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::bad_alloc&) {
            ornel::SystemPrompts().Error(
                activeWindow(), QStringLiteral("Недостаточно памяти для выполнения команды."));
        } catch (const std::exception& e) {
            ornel::SystemPrompts().Error(activeWindow(), QString::fromUtf8(e.what()));
        }
        return false;
    }
};

} // namespace

int main(int argc, char** argv) {
    TApplication app(argc, argv);
    QApplication::setApplicationName("ORNEL+ 1.3");
    ornel::InstallRussianTranslations();
    ornel::InitDecimalSeparatorFromLocale();

    ornel::TAppState state;
    ornel::TRecoveryFile recovery;
    // The window's place and the recent files, in the user's configuration folder.
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, "ornel", "ornel");
    ornel::TMainWindow form(state, ornel::SystemPrompts());
    form.RememberIn(settings);
    // The recovery copy is written after a minute without changes; ORNEL_RECOVERY_SECONDS
    // shortens that for tests.
    int idleSeconds = 60;
    if (const char* seconds = std::getenv("ORNEL_RECOVERY_SECONDS"))
        idleSeconds = std::max(0, std::atoi(seconds));
    form.SetRecovery(&recovery, idleSeconds * 1000);
    const QStringList args = QApplication::arguments();
    // The name as the system has it too: one not valid in the locale's encoding (bytes of
    // another encoding on a UTF-8 system) would not survive the way through a QString.
    if (args.size() > 1)
        form.OpenAfterStartup(args.at(1), argc > 1 ? std::string(argv[1]) : std::string());
    form.show();
    return QApplication::exec();
}
