#pragma once
// The program's help: the page "help.htm", opened by the desktop.

#include <QString>

class QWidget;

namespace ornel {

class TPrompts;

constexpr const char* kHelpFileName = "help.htm";

// The absolute path of the help page: "help.htm" in the current directory when it is there
// (a page kept beside the user's data wins), otherwise the copy beside the program (a build
// folder) or in <prefix>/share/ornel beside <prefix>/bin (an installed program); empty when
// there is none.
QString FindHelpFile();

// What the help command opens: FindHelpFile(), or the bare "help.htm" when no page was
// found, which leaves it to the desktop to say that the file is missing.
QString HelpTarget();

// Asks the desktop to open the help page. When the desktop cannot (no browser, no page), a
// message over parent gives the page's path, so the user can open it by hand.
void ShowHelp(TPrompts& prompts, QWidget* parent = nullptr);

} // namespace ornel
