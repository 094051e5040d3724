#include "app/about/Help.h"

#include "app/prompts/Prompts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace ornel {

namespace {

bool IsFile(const QString& path) {
    const QFileInfo info(path);
    return info.exists() && info.isFile();
}

} // namespace

QString FindHelpFile() {
    const QString here = QDir::current().absoluteFilePath(kHelpFileName);
    if (IsFile(here))
        return QDir::cleanPath(here);
    // applicationDirPath() needs the application object; without one there is no program
    // folder to look in.
    if (QCoreApplication::instance()) {
        const QString beside =
            QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(kHelpFileName);
        if (IsFile(beside))
            return QDir::cleanPath(beside);
    }
    return {};
}

QString HelpTarget() {
    const QString found = FindHelpFile();
    return found.isEmpty() ? QString(kHelpFileName) : found;
}

void ShowHelp(TPrompts& prompts) {
    prompts.OpenDocument(HelpTarget());
}

} // namespace ornel
