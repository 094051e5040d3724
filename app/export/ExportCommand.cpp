/*
 * Saves the plot to an image file the user picks. ImageExportChooser presets the chooser to BMP
 * with overwrite confirmation. ExportPlotImage asks for a name, then a size in millimetres for
 * vector types or pixels otherwise, and writes the file. The caller's chooser and sizes carry the
 * last suffix, size and SVG thin choice into the next export.
 */
#include "app/export/ExportCommand.h"

#include "plot/ImageFile.h"
#include "table/FileError.h"

#include <QFile>
#include <algorithm>
#include <cmath>
#include <optional>

namespace ornel {

TFileChooser ImageExportChooser() {
    TFileChooser chooser;
    chooser.Filter = ImageFilter();
    chooser.SelectedFilter = ImageTypeFilter(TImageType::Bmp);
    chooser.DefaultSuffix = ImageTypeSuffix(TImageType::Bmp);
    chooser.ConfirmOverwrite = true;
    return chooser;
}

namespace {

// A tenth of a millimetre, as the size form shows it.
QSizeF Tenths(QSizeF s) {
    // Rounds each side to one decimal, e.g. 52.345 becomes 523.45, then 523, then 52.3.
    return {std::round(s.width() * 10) / 10, std::round(s.height() * 10) / 10};
}

} // namespace

bool ExportPlotImage(QWidget* parent, TPrompts& prompts, TFileChooser& chooser, TExportSizes& sizes,
                     const TExportSource& source) {
    const std::optional<QString> name = prompts.SaveFileName(parent, chooser);
    if (!name)
        return false;
    const TImageType chosen = ImageTypeOfFilter(chooser.SelectedFilter);
    // The chosen filter's suffix becomes the default next time, while a suffix typed in the name
    // overrides the filter, so "plot.png" saves PNG even with BMP selected.
    chooser.DefaultSuffix = ImageTypeSuffix(chosen);
    const TImageType type = ImageTypeOfName(*name).value_or(chosen);
    const bool page = IsVectorType(type);

    // The panel's size is offered until the user asks for another one.
    const QSizeF panelMm = Tenths(QSizeF(source.Panel) * kMmPerPixel);
    TSizeQuestion question;
    question.Millimetres = page;
    if (page) {
        question.Initial = sizes.Millimetres.isEmpty() ? panelMm : sizes.Millimetres;
        question.Min = kMinPageMm;
        question.Max = kMaxPageMm;
    } else {
        question.Initial = sizes.Pixels.isEmpty() ? QSizeF(source.Panel) : QSizeF(sizes.Pixels);
        question.Max = kMaxPictureSide;
    }
    bool thin = sizes.Thin;
    // Only SVG offers the thin choice; other types leave question.Thin unset.
    if (type == TImageType::Svg)
        question.Thin = &thin;
    const std::optional<QSizeF> asked = prompts.AskSize(parent, question);
    if (!asked)
        return false;
    // Each side is clamped to the question's range in case AskSize returns a value outside it.
    const auto within = [&](double v) { return std::clamp(v, question.Min, question.Max); };
    QSizeF size(within(asked->width()), within(asked->height()));
    if (page) {
        size = Tenths(size);
        // A size equal to the panel's is stored as empty so later exports offer the current panel
        // size again.
        sizes.Millimetres = size == panelMm ? QSizeF() : size;
    } else {
        size = QSizeF(std::round(size.width()), std::round(size.height()));
        sizes.Pixels = size.toSize() == source.Panel ? QSize() : size.toSize();
    }

    std::optional<QString> failure;
    {
        const TWaitCursor wait(prompts);
        const std::string file = QFile::encodeName(*name).toStdString();
        try {
            if (type == TImageType::Svg) {
                // The thin choice is kept before saving, so it is remembered even if the save
                // throws.
                sizes.Thin = thin;
                SaveSvgFile(file, source.Scene, size.width(), size.height(), thin);
            } else if (type == TImageType::Pdf) {
                const QByteArray pdf = EncodePdf(source.Scene, size.width(), size.height());
                SaveEncodedFile(file, pdf.constData(), static_cast<std::size_t>(pdf.size()));
            } else if (size.toSize() == source.Panel) {
                SaveImageFile(file,
                              PanelPicture(source.Field, source.Panel.width(),
                                           source.Panel.height(), source.Background),
                              type);
            } else {
                SaveImageFile(
                    file,
                    RenderPicture(source.Scene, size.toSize().width(), size.toSize().height()),
                    type);
            }
        } catch (const TFileError& e) {
            failure = QStringLiteral("Ошибка при работе с файлом «%1»:\n%2")
                          .arg(QFile::decodeName(e.FileName.c_str()),
                               QString::fromLocal8Bit(e.Description.c_str()));
        } catch (const std::exception& e) {
            // Exceptions other than TFileError carry no file name, so the chosen name is shown.
            failure = QStringLiteral("Ошибка при работе с файлом «%1»:\n%2")
                          .arg(*name, QString::fromLocal8Bit(e.what()));
        }
    }
    // The box comes up with the normal cursor back.
    if (failure) {
        prompts.Error(parent, *failure);
        return false;
    }
    return true;
}

} // namespace ornel
