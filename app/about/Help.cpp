/*
 * Finds the help page by checking three places in order: the current directory, the program's
 * directory, then ../share/ornel beside it. The first regular file found is returned as a cleaned
 * absolute path. HelpTarget falls back to the bare file name. ShowHelp asks TPrompts to open the
 * target and, if that fails, warns with the page's native path.
 */
#include "app/about/Help.h"

#include "prompts/Prompts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace ornel {

namespace {

bool IsFile(const QString& path) {
    const QFileInfo info(path);
    // Both checks are needed so that a directory named help.htm is not taken for the page.
    return info.exists() && info.isFile();
}

} // namespace

QString FindHelpFile() {
    // The current directory is read on every call, so the result follows any change of directory.
    const QString here = QDir::current().absoluteFilePath(kHelpFileName);
    if (IsFile(here))
        return QDir::cleanPath(here);
    // applicationDirPath() needs the application object; without one there is no program
    // folder to look in.
    if (QCoreApplication::instance()) {
        const QDir program(QCoreApplication::applicationDirPath());
        const QString beside = program.absoluteFilePath(kHelpFileName);
        if (IsFile(beside))
            return QDir::cleanPath(beside);
        // Installed: the program in <prefix>/bin, its help in <prefix>/share/ornel.
        const QString installed =
            program.absoluteFilePath(QStringLiteral("../share/ornel/") + kHelpFileName);
        if (IsFile(installed))
            return QDir::cleanPath(installed);
    }
    return {};
}

QString HelpTarget() {
    const QString found = FindHelpFile();
    return found.isEmpty() ? QString(kHelpFileName) : found;
}

void ShowHelp(TPrompts& prompts, QWidget* parent) {
    const QString target = HelpTarget();
    // A true answer from OpenDocument means the desktop took the page, and there is nothing to
    // report.
    if (prompts.OpenDocument(target))
        return;
    // For an absolute target the path stays as it is; for the bare "help.htm" it becomes that name
    // in the current directory, which is the path the message shows.
    const QString path = QDir::toNativeSeparators(QDir::current().absoluteFilePath(target));
    prompts.Warning(parent, QStringLiteral("Не удалось открыть справку: на компьютере нет "
                                           "программы для просмотра страниц или нет самой "
                                           "страницы.\n\nСправка находится в файле\n%1")
                                .arg(path));
}

} // namespace ornel
