#include "prompts/Prompts.h"

#include <QApplication>
#include <QColorDialog>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QMessageBox>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QUrl>
#include <memory>

namespace ornel {

namespace {

// The extension of the first pattern of a filter such as "Изображение BMP (*.bmp)".
QString SuffixOfFilter(const QString& filter) {
    static const QRegularExpression pattern(R"(\*\.([A-Za-z0-9]+))");
    const QRegularExpressionMatch m = pattern.match(filter);
    return m.hasMatch() ? m.captured(1) : QString();
}

class TSystemPrompts : public TPrompts {
public:
    void Message(QWidget* parent, const QString& text) override {
        QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), text,
                        QMessageBox::Ok, parent);
        box.exec();
    }

    void Error(QWidget* parent, const QString& text) override {
        QMessageBox box(QMessageBox::Critical, QApplication::applicationDisplayName(), text,
                        QMessageBox::Ok, parent);
        box.exec();
    }

    TAnswer AskYesNoCancel(QWidget* parent, const QString& text) override {
        QMessageBox box(QMessageBox::Information, QApplication::applicationDisplayName(), text,
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, parent);
        box.setEscapeButton(QMessageBox::Cancel);
        switch (box.exec()) {
        case QMessageBox::Yes:
            return TAnswer::Yes;
        case QMessageBox::No:
            return TAnswer::No;
        default:
            return TAnswer::Cancel;
        }
    }

    std::optional<QString> OpenFileName(QWidget* parent, TFileChooser& chooser) override {
        QString selected = chooser.SelectedFilter;
        const QString name = QFileDialog::getOpenFileName(
            parent, chooser.Caption.isEmpty() ? QStringLiteral("Открыть") : chooser.Caption,
            StartDirectory(chooser), chooser.Filter, &selected);
        if (name.isEmpty())
            return std::nullopt;
        chooser.SelectedFilter = selected;
        return name;
    }

    std::optional<QString> SaveFileName(QWidget* parent, TFileChooser& chooser) override {
        QFileDialog dialog(
            parent, chooser.Caption.isEmpty() ? QStringLiteral("Сохранить как") : chooser.Caption,
            StartDirectory(chooser), chooser.Filter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        if (!chooser.ConfirmOverwrite)
            dialog.setOption(QFileDialog::DontConfirmOverwrite);
        if (!chooser.SelectedFilter.isEmpty())
            dialog.selectNameFilter(chooser.SelectedFilter);
        // The default extension follows the chosen type.
        const auto follow = [&dialog, &chooser](const QString& filter) {
            const QString suffix = SuffixOfFilter(filter);
            dialog.setDefaultSuffix(suffix.isEmpty() ? chooser.DefaultSuffix : suffix);
        };
        follow(dialog.selectedNameFilter());
        if (chooser.Filter.contains(";;"))
            QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, follow);
        else
            dialog.setDefaultSuffix(chooser.DefaultSuffix);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        chooser.SelectedFilter = dialog.selectedNameFilter();
        return dialog.selectedFiles().front();
    }

    std::optional<QColor> ChooseColor(QWidget* parent, const QColor& initial) override {
        const QColor c = QColorDialog::getColor(initial, parent);
        if (!c.isValid())
            return std::nullopt;
        return c;
    }

    std::optional<QFont> ChooseFont(QWidget* parent, const QFont& initial) override {
        bool ok = false;
        const QFont font = QFontDialog::getFont(&ok, initial, parent);
        if (!ok)
            return std::nullopt;
        return font;
    }

    bool OpenDocument(const QString& target) override {
        const QUrl url = QUrl::fromUserInput(target, QDir::currentPath(), QUrl::AssumeLocalFile);
        return QDesktopServices::openUrl(url);
    }

    void SetWaitCursor(bool busy) override {
        if (busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    }

    bool Progress(QWidget* parent, const QString& text) override {
        if (!progress_) {
            progress_ =
                std::make_unique<QProgressDialog>(text, QStringLiteral("Прервать"), 0, 0, parent);
            progress_->setWindowTitle(QApplication::applicationDisplayName());
            progress_->setWindowModality(Qt::ApplicationModal);
            progress_->setMinimumDuration(0);
            progress_->setAutoClose(false);
            progress_->setAutoReset(false);
            progress_->show();
        }
        progress_->setLabelText(text);
        QApplication::processEvents(QEventLoop::AllEvents, 30);
        return !progress_->wasCanceled();
    }

    void EndProgress() override { progress_.reset(); }

private:
    std::unique_ptr<QProgressDialog> progress_;

    static QString StartDirectory(const TFileChooser& chooser) {
        return chooser.Directory.isEmpty() ? QDir::currentPath() : chooser.Directory;
    }
};

} // namespace

TPrompts& SystemPrompts() {
    static TSystemPrompts prompts;
    return prompts;
}

} // namespace ornel
