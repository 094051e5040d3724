#include "app/export/ExportCommand.h"

#include "plot/ImageFile.h"
#include "table/FileError.h"

#include <QFile>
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

bool ExportPlotImage(QWidget* parent, TPrompts& prompts, TFileChooser& chooser,
                     const TGraphField2D& field, QSize panel, QRgb background) {
    const std::optional<QString> name = prompts.SaveFileName(parent, chooser);
    if (!name)
        return false;
    const TImageType type = ImageTypeOfFilter(chooser.SelectedFilter);
    chooser.DefaultSuffix = ImageTypeSuffix(type);

    std::optional<QString> failure;
    {
        const TWaitCursor wait(prompts);
        try {
            SaveImageFile(QFile::encodeName(*name).toStdString(),
                          PanelPicture(field, panel.width(), panel.height(), background), type);
        } catch (const TFileError& e) {
            failure = QStringLiteral("Ошибка при работе с файлом «%1»:\n%2")
                          .arg(QFile::decodeName(e.FileName.c_str()),
                               QString::fromLocal8Bit(e.Description.c_str()));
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
