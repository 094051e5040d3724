#pragma once
// A TPrompts that shows nothing: every prompt is recorded, and answered from queues the test
// fills beforehand. A prompt with an empty queue gets the cautious answer (Cancel, no file,
// no colour, no font).

#include "prompts/Prompts.h"

#include <deque>
#include <vector>

namespace ornel::test {

class TScriptedPrompts : public TPrompts {
public:
    std::vector<QString> messages;  // Message texts, in order
    std::vector<QString> errors;    // Error texts, in order
    std::vector<QString> warnings;  // Warning texts, in order
    std::vector<QString> questions; // AskYesNoCancel texts, in order
    std::vector<QString> opened;    // OpenDocument targets
    std::deque<TAnswer> answers;
    std::deque<std::optional<QString>> openNames;
    std::deque<std::optional<QString>> saveNames;
    std::deque<std::optional<QColor>> colors;
    std::deque<std::optional<TFontChoice>> fonts;
    // Answers of AskSize; with none queued the size offered is taken, as Enter would.
    std::deque<std::optional<QSizeF>> sizes;
    // Answers of the size form's marker thinning, when it offers it; none: left as offered.
    std::deque<bool> thins;
    std::vector<TSizeQuestion> sizeQuestions;
    std::vector<TFileChooser> openChoosers; // the chooser settings each call saw
    std::vector<TFileChooser> saveChoosers;
    std::vector<QColor> colorInitials;
    std::vector<TFontChoice> fontInitials; // the font and colour each font chooser started with
    std::vector<QString> progressTexts;    // the text of every Progress call
    int giveUpAfter = -1;       // Progress answers false after this many calls; -1: never
    bool progressShown = false; // between the first Progress and EndProgress
    int waitDepth = 0;          // wait cursor nesting now
    int waitCount = 0;          // times the wait cursor was turned on
    bool openResult = true;

    void Message(QWidget*, const QString& text) override { messages.push_back(text); }
    void Error(QWidget*, const QString& text) override { errors.push_back(text); }
    void Warning(QWidget*, const QString& text) override { warnings.push_back(text); }
    TAnswer AskYesNoCancel(QWidget*, const QString& text) override {
        questions.push_back(text);
        return Pop(answers, TAnswer::Cancel);
    }
    std::optional<QString> OpenFileName(QWidget*, TFileChooser& chooser) override {
        openChoosers.push_back(chooser);
        return Pop(openNames, std::optional<QString>());
    }
    std::optional<QString> SaveFileName(QWidget*, TFileChooser& chooser) override {
        saveChoosers.push_back(chooser);
        return Pop(saveNames, std::optional<QString>());
    }
    std::optional<QColor> ChooseColor(QWidget*, const QColor& initial) override {
        colorInitials.push_back(initial);
        return Pop(colors, std::optional<QColor>());
    }
    std::optional<TFontChoice> ChooseFont(QWidget*, const QFont& initial,
                                          const QColor& initialColor) override {
        fontInitials.push_back({initial, initialColor});
        return Pop(fonts, std::optional<TFontChoice>());
    }
    std::optional<QSizeF> AskSize(QWidget*, const TSizeQuestion& question) override {
        sizeQuestions.push_back(question);
        if (question.Thin && !thins.empty()) {
            *question.Thin = thins.front();
            thins.pop_front();
        }
        if (sizes.empty())
            return question.Initial;
        return Pop(sizes, std::optional<QSizeF>());
    }
    bool OpenDocument(const QString& target) override {
        opened.push_back(target);
        return openResult;
    }
    bool Progress(QWidget*, const QString& text) override {
        progressTexts.push_back(text);
        progressShown = true;
        return giveUpAfter < 0 || static_cast<int>(progressTexts.size()) <= giveUpAfter;
    }
    void EndProgress() override { progressShown = false; }
    void SetWaitCursor(bool busy) override {
        waitDepth += busy ? 1 : -1;
        waitCount += busy ? 1 : 0;
    }

private:
    static TAnswer Pop(std::deque<TAnswer>& queue, TAnswer fallback) {
        if (queue.empty())
            return fallback;
        const TAnswer value = queue.front();
        queue.pop_front();
        return value;
    }
    template <typename T>
    static std::optional<T> Pop(std::deque<std::optional<T>>& queue, std::optional<T>) {
        if (queue.empty() || !queue.front()) {
            if (!queue.empty())
                queue.pop_front();
            return std::nullopt;
        }
        const T value = *queue.front();
        queue.pop_front();
        return value;
    }
};

} // namespace ornel::test
