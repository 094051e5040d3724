#pragma once
// The main window's "&Импорт текста..." and "Экспорт т&екста..." commands: text columns that
// spreadsheets and loggers exchange, read into the table and written from it.

#include "app/state/AppState.h"
#include "prompts/Prompts.h"

#include <QString>
#include <functional>

class QWidget;

namespace ornel {

class TFileError;

// The message of a file that could not be read or written: "Ошибка при работе с файлом
// «NAME»:" and the system's description, or what the name is when it is no regular file.
QString FileErrorText(const TFileError& e);
// «Недостаточно памяти для WHAT.» and that nothing has changed.
QString OutOfMemoryText(const QString& what);

// Asks about unsaved changes through checkUnsaved (false stops the command), lets the user
// choose a text file and makes its columns the table (a table file chosen here opens as
// one). A file that cannot be read or parsed is reported through prompts.Error, naming the
// line and the field, and nothing changes. The chooser keeps the directory between calls;
// the command sets its filter. After an import the first cell is current. The name of the
// file that became the table; empty when none did.
QString ImportTextCommand(QWidget* parent, TAppState& state, TPrompts& prompts,
                          TFileChooser& chooser, const std::function<bool()>& checkUnsaved);

// Lets the user choose a file name (suffix "csv" when none is typed; replacing a file is
// confirmed) and writes the table as text columns with the user's decimal separator, ';'
// between the fields when that is ','. Errors are reported through prompts.Error. The name of
// the file written; empty when none was.
QString ExportTextCommand(QWidget* parent, TAppState& state, TPrompts& prompts,
                          TFileChooser& chooser);

// "Экспорт &результатов...": as ExportTextCommand, x, every series, and the fitted value and
// residual of every drawn approximation at each point (TAppState::ExportResultsFile).
QString ExportResultsCommand(QWidget* parent, TAppState& state, TPrompts& prompts,
                             TFileChooser& chooser);

} // namespace ornel
