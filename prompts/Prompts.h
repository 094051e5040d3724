#pragma once
// Everything modal that the program asks of the desktop, behind one seam: message boxes, the
// unsaved-changes question, file, colour and font choosers, opening a document through the
// desktop, and the application-wide wait cursor. The program uses SystemPrompts(); tests
// hand the windows a scripted implementation that answers without showing anything.

#include <QColor>
#include <QFont>
#include <QSizeF>
#include <QString>
#include <optional>

class QWidget;

namespace ornel {

enum class TAnswer { Yes, No, Cancel };

// What the font chooser gives: the font and the colour to draw it in.
struct TFontChoice {
    QFont Font;
    QColor Color;
};

// A file chooser's settings. The save chooser remembers the type the user picked last in
// SelectedFilter, so the next export offers it again.
struct TFileChooser {
    QString Caption;       // empty: "Открыть" or "Сохранить как"
    QString Filter;        // "Таблица QUOR (*.quor)"; several types separated by ";;"
    QString DefaultSuffix; // appended to a name typed without extension; empty: none
    QString SelectedFilter;
    QString Directory;             // where the chooser opens; empty: the current directory
    bool ConfirmOverwrite = false; // save choosers only: ask before replacing a file
};

// The size of a picture to ask for: whole pixels, or millimetres for a page.
struct TSizeQuestion {
    QSizeF Initial;
    bool Millimetres = false;
    double Min = 1;
    double Max = 8000;
    // When given, the form also offers to keep one marker a pixel (a figure for the screen),
    // checked as *Thin is, and leaves the choice there.
    bool* Thin = nullptr;
};

class TPrompts {
public:
    virtual ~TPrompts() = default;

    // A modal message with an OK button, titled with the application's name.
    virtual void Message(QWidget* parent, const QString& text) = 0;
    // A modal message with the warning icon and OK: what was asked for could not be done
    // (a file is gone, no viewer for the help), and what to do instead.
    virtual void Warning(QWidget* parent, const QString& text) = 0;
    // The application's standard error message box: an error icon, the text and OK.
    virtual void Error(QWidget* parent, const QString& text) = 0;
    // A question with an information icon and the buttons Yes, No and Cancel. Closing the
    // box without a button counts as Cancel.
    virtual TAnswer AskYesNoCancel(QWidget* parent, const QString& text) = 0;

    // The chosen file name, or nothing when the chooser was cancelled. The save chooser
    // appends DefaultSuffix (following the selected type when the filter has several) and
    // stores the type in chooser.SelectedFilter.
    virtual std::optional<QString> OpenFileName(QWidget* parent, TFileChooser& chooser) = 0;
    virtual std::optional<QString> SaveFileName(QWidget* parent, TFileChooser& chooser) = 0;

    // The chosen colour, or nothing when the chooser was cancelled.
    virtual std::optional<QColor> ChooseColor(QWidget* parent, const QColor& initial) = 0;
    // The chosen font and its colour, or nothing when the chooser was cancelled.
    virtual std::optional<TFontChoice> ChooseFont(QWidget* parent, const QFont& initial,
                                                  const QColor& initialColor) = 0;

    // Asks the desktop to open a document or web address ("open" verb). The result is the
    // desktop's answer; callers that do not care may ignore it.
    virtual bool OpenDocument(const QString& target) = 0;

    // The width and height typed into a small form that offers question.Initial, each kept
    // within Min .. Max; nothing when the form is cancelled. Prompts that show nothing take
    // the size offered.
    virtual std::optional<QSizeF> AskSize(QWidget* parent, const TSizeQuestion& question) {
        (void)parent;
        return question.Initial;
    }

    // The application-wide wait cursor on (true) or back to normal (false). Calls nest.
    virtual void SetWaitCursor(bool busy) = 0;

    // A note with a progress bar and a "give up" button for a long wait; the program's windows
    // keep repainting while it is up, but take no input. Each call shows the note (the first
    // time) and handles pending events; it answers false once the user gave up. EndProgress
    // takes the note away.
    virtual bool Progress(QWidget* parent, const QString& text) = 0;
    virtual void EndProgress() = 0;
};

// The real dialogs of the desktop.
TPrompts& SystemPrompts();

// Makes the toolkit's own texts (the buttons of message boxes, the file, colour and font
// choosers) Russian, like the rest of the program, whatever the system's language. False when
// the toolkit's Russian translations are not installed; the texts stay as they are then.
bool InstallRussianTranslations();

// The wait cursor for a scope: back to normal however the scope ends.
class TWaitCursor {
public:
    explicit TWaitCursor(TPrompts& prompts) : prompts_(prompts) { prompts_.SetWaitCursor(true); }
    ~TWaitCursor() { prompts_.SetWaitCursor(false); }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;

private:
    TPrompts& prompts_;
};

} // namespace ornel
