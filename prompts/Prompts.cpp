/*
 * Implements the program's prompts with Qt dialogs: messages, a yes/no/cancel question, file
 * choosers, an image-size form, colour and font choosers, opening a document, the wait cursor and
 * a progress window. TSystemPrompts is a single static instance handed out by SystemPrompts. Most
 * calls build their dialog, run it modally and return std::nullopt when the user cancels. The
 * progress window is the one piece of state kept between calls: Progress creates it on first use
 * and reuses it until EndProgress destroys it. InstallRussianTranslations loads Qt's own Russian
 * strings for the standard dialogs.
 */
#include "prompts/Prompts.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QTranslator>
#include <QUrl>
#include <QVBoxLayout>
#include <memory>

namespace ornel {

namespace {

// The extension of the first pattern of a filter such as "Изображение BMP (*.bmp)".
QString SuffixOfFilter(const QString& filter) {
    // Static, so the pattern is compiled once. It captures the letters and digits after the first
    // "*.", so "Images (*.png *.jpg)" gives "png", and a filter without such a pattern gives an
    // empty string.
    static const QRegularExpression pattern(R"(\*\.([A-Za-z0-9]+))");
    const QRegularExpressionMatch m = pattern.match(filter);
    return m.hasMatch() ? m.captured(1) : QString();
}

// The font with the name of its face's style that matches its weight and slant. Without it the
// chooser matches a style by its generic name ("Normal"), and for a face whose upright style is
// called otherwise ("Book") it selects the first style it lists, perhaps an oblique one. Of the
// matching styles the shortest name is the plain one ("Book" rather than "Condensed").
QFont WithStyleName(QFont font) {
    // A font that already names its style is left as the caller chose it.
    if (!font.styleName().isEmpty())
        return font;
    const QString family = font.family();
    QString best;
    for (const QString& style : QFontDatabase::styles(family)) {
        // The point size only lets the database build a font to read the style's weight and slant;
        // it is not kept.
        const QFont face = QFontDatabase::font(family, style, 12);
        const bool slanted = face.style() != QFont::StyleNormal;
        // A style counts only when both slant and weight match exactly. Among those, a strictly
        // shorter name replaces the one found so far, so on a tie the first listed stays.
        if (slanted == font.italic() && face.weight() == font.weight() &&
            (best.isEmpty() || style.size() < best.size()))
            best = style;
    }
    // When no style matches, the font goes back without a style name and the chooser does its own
    // matching.
    if (!best.isEmpty())
        font.setStyleName(best);
    return font;
}

// The font chooser with a colour: the toolkit's font chooser, a colour button below it that
// opens the colour chooser, and OK and Cancel.
class TFontColorDialog : public QDialog {
public:
    TFontColorDialog(const QFont& font, const QColor& color, QWidget* parent)
        : QDialog(parent), color_(color) {
        setObjectName("FontColorDialog");
        setWindowTitle(QStringLiteral("Шрифт"));
        // The chooser is embedded as a plain child widget without its own buttons or native
        // window, so this dialog's OK and Cancel stand for both.
        fonts_ = new QFontDialog(WithStyleName(font), this);
        fonts_->setObjectName("Fonts");
        fonts_->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
        fonts_->setWindowFlags(Qt::Widget);
        // Escape, Enter and the like reach the chooser first; they stand for this dialog.
        fonts_->installEventFilter(this);
        // A rejection inside the embedded chooser, such as Escape, is carried on to close the
        // whole dialog.
        connect(fonts_, &QDialog::rejected, this, &QDialog::reject);

        colorButton_ = new QPushButton(QStringLiteral("&Цвет..."), this);
        colorButton_->setObjectName("ColorButton");
        // Not auto-default, so Enter does not press it by default.
        colorButton_->setAutoDefault(false);
        connect(colorButton_, &QPushButton::clicked, this, [this] {
            // An invalid colour means the colour chooser was cancelled; the current colour stays.
            const QColor chosen = QColorDialog::getColor(color_, this);
            if (chosen.isValid())
                SetColor(chosen);
        });
        auto* colorRow = new QHBoxLayout;
        colorRow->addWidget(colorButton_);
        colorRow->addStretch(1);

        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

        auto* layout = new QVBoxLayout(this);
        layout->addWidget(fonts_);
        layout->addLayout(colorRow);
        layout->addWidget(buttons);
        fonts_->show();
        // Called here so that the button shows the starting colour's swatch from the start.
        SetColor(color_);
    }

    // Read from the embedded chooser at call time, so it gives the last face picked before OK.
    QFont Font() const { return fonts_->currentFont(); }
    QColor Color() const { return color_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == fonts_ && event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // Return and Enter inside the chooser accept the whole dialog instead of reaching the
            // chooser; other keys pass on.
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                accept();
                return true;
            }
        }
        return QDialog::eventFilter(watched, event);
    }

private:
    void SetColor(const QColor& color) {
        color_ = color;
        // A 32 x 14 swatch filled with the colour and framed by a one-pixel outline in the window
        // text colour, so a colour close to the background still shows.
        QPixmap swatch(32, 14);
        swatch.fill(color_);
        QPainter painter(&swatch);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawRect(swatch.rect().adjusted(0, 0, -1, -1));
        painter.end();
        colorButton_->setIcon(swatch);
        colorButton_->setIconSize(swatch.size());
    }

    QFontDialog* fonts_;
    QPushButton* colorButton_;
    QColor color_;
};

class TSystemPrompts : public TPrompts {
public:
    void Message(QWidget* parent, const QString& text) override {
        QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), text,
                        QMessageBox::Ok, parent);
        box.exec();
    }

    void Warning(QWidget* parent, const QString& text) override {
        QMessageBox box(QMessageBox::Warning, QApplication::applicationDisplayName(), text,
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
        // Escape counts as Cancel, and any result other than Yes or No maps to Cancel as well.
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
        // A copy, so the chooser's remembered filter changes only when a file is actually picked.
        QString selected = chooser.SelectedFilter;
        const QString name = QFileDialog::getOpenFileName(
            parent, chooser.Caption.isEmpty() ? QStringLiteral("Открыть") : chooser.Caption,
            StartDirectory(chooser), chooser.Filter, &selected);
        // An empty name means the user cancelled.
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
        // Overwrite is confirmed by default; the caller can turn that off.
        if (!chooser.ConfirmOverwrite)
            dialog.setOption(QFileDialog::DontConfirmOverwrite);
        if (!chooser.SelectedFilter.isEmpty())
            dialog.selectNameFilter(chooser.SelectedFilter);
        // The default extension follows the chosen type.
        const auto follow = [&dialog, &chooser](const QString& filter) {
            // A filter without a "*." pattern falls back to the chooser's DefaultSuffix.
            const QString suffix = SuffixOfFilter(filter);
            dialog.setDefaultSuffix(suffix.isEmpty() ? chooser.DefaultSuffix : suffix);
        };
        follow(dialog.selectedNameFilter());
        // With several filters joined by ";;", the default suffix follows each change of filter.
        // With only one, DefaultSuffix replaces the suffix just taken from that filter.
        if (chooser.Filter.contains(";;"))
            QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, follow);
        else
            dialog.setDefaultSuffix(chooser.DefaultSuffix);
        // Cancelled, or accepted without a file, gives no name; otherwise the chosen filter is
        // remembered for the next call.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        chooser.SelectedFilter = dialog.selectedNameFilter();
        return dialog.selectedFiles().front();
    }

    std::optional<QSizeF> AskSize(QWidget* parent, const TSizeQuestion& q) override {
        QDialog dialog(parent);
        dialog.setObjectName("SizeDialog");
        dialog.setWindowTitle(QStringLiteral("Размер изображения"));
        auto* form = new QFormLayout(&dialog);
        // Both fields share the question's range and unit: one decimal for millimetres, whole
        // numbers for pixels.
        const auto field = [&](double value, const char* name) {
            auto* box = new QDoubleSpinBox(&dialog);
            box->setObjectName(name);
            box->setDecimals(q.Millimetres ? 1 : 0);
            box->setRange(q.Min, q.Max);
            box->setValue(value);
            box->setSuffix(q.Millimetres ? QStringLiteral(" мм") : QStringLiteral(" пикс."));
            return box;
        };
        QDoubleSpinBox* width = field(q.Initial.width(), "eWidth");
        QDoubleSpinBox* height = field(q.Initial.height(), "eHeight");
        form->addRow(QStringLiteral("&Ширина:"), width);
        form->addRow(QStringLiteral("&Высота:"), height);
        QCheckBox* thin = nullptr;
        // The checkbox appears only when the question carries a Thin flag, and that flag is
        // written back only on OK.
        if (q.Thin) {
            thin = new QCheckBox(QStringLiteral("&Один маркер на пиксель (для экрана)"), &dialog);
            thin->setObjectName("cbThin");
            thin->setChecked(*q.Thin);
            form->addRow(thin);
        }
        auto* buttons =
            new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
        buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
        form->addRow(buttons);
        // The width's text starts selected, so typing replaces it.
        width->selectAll();
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        if (thin)
            *q.Thin = thin->isChecked();
        return QSizeF(width->value(), height->value());
    }

    std::optional<QColor> ChooseColor(QWidget* parent, const QColor& initial) override {
        const QColor c = QColorDialog::getColor(initial, parent);
        // An invalid colour is what the chooser returns on cancel.
        if (!c.isValid())
            return std::nullopt;
        return c;
    }

    std::optional<TFontChoice> ChooseFont(QWidget* parent, const QFont& initial,
                                          const QColor& initialColor) override {
        TFontColorDialog dialog(initial, initialColor, parent);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return TFontChoice{dialog.Font(), dialog.Color()};
    }

    bool OpenDocument(const QString& target) override {
        // A relative path is resolved against the current directory, and text that is not plainly
        // a URL is taken as a local file, so a bare file name opens with its desktop application.
        const QUrl url = QUrl::fromUserInput(target, QDir::currentPath(), QUrl::AssumeLocalFile);
        return QDesktopServices::openUrl(url);
    }

    void SetWaitCursor(bool busy) override {
        // Each busy call pushes an override cursor and each idle call pops one, so the calls must
        // come in pairs; nested busy calls need as many idle ones.
        if (busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    }

    bool Progress(QWidget* parent, const QString& text) override {
        // The first call creates the window; later calls only change its text, until EndProgress.
        if (!progress_) {
            // Minimum and maximum both zero make the bar a busy indicator without a percentage.
            progress_ =
                std::make_unique<QProgressDialog>(text, QStringLiteral("Прервать"), 0, 0, parent);
            progress_->setWindowTitle(QApplication::applicationDisplayName());
            progress_->setWindowModality(Qt::ApplicationModal);
            // Shown at once rather than after a delay; with auto close and reset off, the window
            // stays up between calls.
            progress_->setMinimumDuration(0);
            progress_->setAutoClose(false);
            progress_->setAutoReset(false);
            progress_->show();
        }
        progress_->setLabelText(text);
        // Events are processed for up to 30 ms so the window repaints and a click on its cancel
        // button is seen.
        QApplication::processEvents(QEventLoop::AllEvents, 30);
        // Stays false after a cancel until EndProgress discards the window.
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
    // One instance for the program's lifetime, created on the first call.
    static TSystemPrompts prompts;
    return prompts;
}

bool InstallRussianTranslations() {
    // Parented to the application, which then owns it; on a failed load it is deleted here.
    auto* translator = new QTranslator(QCoreApplication::instance());
    // Looks for Qt's qtbase Russian translation in Qt's translations folder. The result is false
    // when it is missing; otherwise it tells whether it was installed.
    if (!translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"),
                          QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

} // namespace ornel
