/*
 * Runs the main window's text import and export commands. Each one asks for a file name through
 * prompts and chooser, then has the state read or write that file under a wait cursor. Every
 * caught failure becomes a message shown by prompts.Error. The chosen name is returned only when
 * the file became the table or was written; otherwise the result is empty. Both export commands
 * share one helper and differ only in the state method it calls.
 */
#include "app/window/TextFileCommands.h"

#include "table/FileError.h"
#include "table/TextTable.h"

#include <QString>
#include <new>
#include <string_view>

namespace ornel {

QString FileErrorText(const TFileError& e) {
    // A NotRegular stage gets its own text. Otherwise a nonzero Errno is turned into the system's
    // description, and the error's own Description is shown only when Errno is 0.
    const QString description =
        e.Stage == TFileError::TStage::NotRegular
            ? QStringLiteral("это не обычный файл, а папка, устройство или канал; таблицей он "
                             "быть не может.")
            : QString::fromStdString(e.Errno != 0 ? SystemErrorText(e.Errno) : e.Description);
    return QStringLiteral("Ошибка при работе с файлом «%1»:\n%2")
        .arg(QString::fromLocal8Bit(e.FileName.c_str()), description);
}

QString OutOfMemoryText(const QString& what) {
    return QStringLiteral("Недостаточно памяти для %1. Таблица не изменена.").arg(what);
}

namespace {

const QString kTextFilter = QStringLiteral("Текст (*.csv *.txt *.tsv *.dat)");

// The reader's message names the file by its 8-bit name; shown with the name as chosen.
QString TextErrorText(const QString& fileName, const std::string& localName,
                      const TTextTableError& e) {
    std::string_view problem = e.what();
    if (problem.starts_with(localName + ": "))
        problem.remove_prefix(localName.size() + 2);
    return QStringLiteral("%1: %2\nТаблица не изменена.")
        .arg(fileName, QString::fromUtf8(problem.data(), static_cast<qsizetype>(problem.size())));
}

} // namespace

QString ImportTextCommand(QWidget* parent, TAppState& state, TPrompts& prompts,
                          TFileChooser& chooser, const std::function<bool()>& checkUnsaved) {
    // The unsaved-changes question comes first, so cancelling it opens no file dialog.
    if (!checkUnsaved())
        return {};
    chooser.Filter = kTextFilter;
    const std::optional<QString> name = prompts.OpenFileName(parent, chooser);
    if (!name)
        return {};
    const std::string localName = name->toLocal8Bit().toStdString();
    bool opened = false;
    try {
        // The wait cursor is destroyed when the try block is left, before any catch handler shows
        // its message.
        TWaitCursor wait(prompts);
        opened = state.OpenAnyFile(localName);
    } catch (const TFileError& e) {
        prompts.Error(parent, FileErrorText(e));
        return {};
    } catch (const TTextTableError& e) {
        prompts.Error(parent, TextErrorText(*name, localName, e));
        return {};
    } catch (const std::bad_alloc&) {
        prompts.Error(parent, OutOfMemoryText(QStringLiteral("чтения файла «%1»").arg(*name)));
        return {};
    }
    // False without an exception means the file was read but recognised neither as text with
    // numbers nor as a table.
    if (!opened) {
        prompts.Error(parent, QStringLiteral("Файл «%1» — не текст с числами и не таблица QUOR. "
                                             "Таблица не изменена.")
                                  .arg(*name));
        return {};
    }
    return *name;
}

namespace {

// Asks for a text file to write and writes it by write; errors through prompts.Error.
QString ExportCommand(QWidget* parent, TPrompts& prompts, TFileChooser& chooser,
                      const std::function<void(const std::string&)>& write) {
    chooser.Filter = kTextFilter;
    chooser.DefaultSuffix = QStringLiteral("csv");
    chooser.ConfirmOverwrite = true;
    const std::optional<QString> name = prompts.SaveFileName(parent, chooser);
    if (!name)
        return {};
    // Only TFileError is caught here; any other exception from write goes on to the caller.
    try {
        TWaitCursor wait(prompts);
        write(name->toLocal8Bit().toStdString());
    } catch (const TFileError& e) {
        prompts.Error(parent, FileErrorText(e));
        return {};
    }
    return *name;
}

} // namespace

QString ExportTextCommand(QWidget* parent, TAppState& state, TPrompts& prompts,
                          TFileChooser& chooser) {
    return ExportCommand(parent, prompts, chooser,
                         [&](const std::string& name) { state.ExportTextFile(name); });
}

QString ExportResultsCommand(QWidget* parent, TAppState& state, TPrompts& prompts,
                             TFileChooser& chooser) {
    return ExportCommand(parent, prompts, chooser,
                         [&](const std::string& name) { state.ExportResultsFile(name); });
}

} // namespace ornel
