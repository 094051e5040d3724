// What the main window keeps between runs in the user's settings: its place and size, the
// splitter, the grid's column widths, and the files opened or saved last ("Последние &файлы").
// Kept apart from the rest of the main window, which it only calls into.

#include "app/window/MainWindow.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QScreen>
#include <QSettings>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <algorithm>

namespace ornel {

namespace {

const QString kGeometryKey = QStringLiteral("window/geometry");
const QString kSplitterKey = QStringLiteral("window/splitter");
const QString kColumnsKey = QStringLiteral("window/columns");
const QString kRecentKey = QStringLiteral("recentFiles");
// The sizes the image export asked for last.
const QString kExportPixels = QStringLiteral("export/pixels");
const QString kExportMillimetres = QStringLiteral("export/millimetres");

constexpr int kDefaultColumnWidth = 64;
// Longer paths lose their middle in the menu; the file name at the end stays.
constexpr int kCaptionLength = 70;

std::vector<std::string> StoredRecentFiles(const QSettings& settings) {
    std::vector<std::string> names;
    for (const QString& name : settings.value(kRecentKey).toStringList())
        names.push_back(name.toStdString());
    return names;
}

// "&1 ~/data/run.quor": the mnemonic, the path with the home folder shortened, "&" doubled.
QString RecentCaption(std::size_t index, const QString& path) {
    QString shown = QDir::toNativeSeparators(path);
    const QString home = QDir::toNativeSeparators(QDir::homePath());
    if (home.size() > 1 && shown.startsWith(home + QDir::separator()))
        shown = "~" + shown.mid(home.size());
    if (shown.size() > kCaptionLength) {
        const int tail = kCaptionLength * 2 / 3;
        shown = shown.left(kCaptionLength - tail - 1) + QChar(0x2026) + shown.right(tail);
    }
    shown.replace('&', "&&");
    return QStringLiteral("&%1 %2").arg(index + 1).arg(shown);
}

} // namespace

void TMainWindow::BuildRecentFilesMenu(QMenu* file) {
    RecentFilesMenu = file->addMenu("Последние &файлы");
    RecentFilesMenu->setObjectName("RecentFiles");
    RecentFilesMenu->setToolTipsVisible(true);
    file->addSeparator();
    ShowRecentFiles();
}

void TMainWindow::ShowRecentFiles() {
    RecentFilesMenu->clear();
    const std::vector<std::string>& items = recent_.Items();
    for (std::size_t i = 0; i < items.size(); ++i) {
        const QString path = QString::fromStdString(items[i]);
        auto* action = new QAction(RecentCaption(i, path), RecentFilesMenu);
        action->setObjectName(QStringLiteral("RecentFile%1").arg(i + 1));
        action->setToolTip(QDir::toNativeSeparators(path));
        const int index = static_cast<int>(i);
        connect(action, &QAction::triggered, this,
                [this, index] { Guarded([this, index] { RecentFileClick(index); }); });
        RecentFilesMenu->addAction(action);
    }
    RecentFilesMenu->setEnabled(!items.empty());
}

void TMainWindow::ChangeRecentFiles(const std::function<void(TRecentFiles&)>& change) {
    // Another copy of the program may have changed the stored list meanwhile: the change is
    // made to the list as stored, so that neither program's files are lost.
    if (settings_) {
        settings_->sync();
        recent_ = TRecentFiles(StoredRecentFiles(*settings_));
    }
    change(recent_);
    if (settings_) {
        QStringList names;
        for (const std::string& name : recent_.Items())
            names << QString::fromStdString(name);
        settings_->setValue(kRecentKey, names);
        settings_->sync();
    }
    ShowRecentFiles();
}

void TMainWindow::NoteRecentFile(const QString& fileName) {
    if (fileName.isEmpty())
        return;
    const std::string path = QFileInfo(fileName).absoluteFilePath().toStdString();
    ChangeRecentFiles([&](TRecentFiles& recent) { recent.Add(path); });
}

void TMainWindow::ForgetRecentFile(const QString& fileName) {
    const std::string path = fileName.toStdString();
    ChangeRecentFiles([&](TRecentFiles& recent) { recent.Remove(path); });
}

void TMainWindow::RecentFileClick(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= recent_.Items().size())
        return;
    const QString name = QString::fromStdString(recent_.Items()[static_cast<std::size_t>(index)]);
    // A file that is gone is not worth the question about unsaved changes.
    if (!QFileInfo::exists(name)) {
        ForgetRecentFile(name);
        prompts_.Warning(this, QStringLiteral("Файл «%1» не найден. Он убран из списка "
                                              "последних файлов.")
                                   .arg(QDir::toNativeSeparators(name)));
        return;
    }
    // Gone while the question was up: the open has said so; the list forgets it quietly.
    if (!OpenTableFile(name, true) && !QFileInfo::exists(name))
        ForgetRecentFile(name);
}

void TMainWindow::FollowColumnWidths() {
    QHeaderView* header = DataGrid->horizontalHeader();
    connect(header, &QHeaderView::sectionResized, this, [this](int column, int, int width) {
        const auto i = static_cast<std::size_t>(column);
        if (i >= columnWidths_.size())
            columnWidths_.resize(i + 1, kDefaultColumnWidth);
        columnWidths_[i] = width;
    });
    // A column that comes back (the table grows again) gets the width it had.
    connect(DataGrid->model(), &QAbstractItemModel::columnsInserted, this,
            [this, header](const QModelIndex&, int first, int last) {
                for (int column = first; column <= last; ++column) {
                    const auto i = static_cast<std::size_t>(column);
                    if (i < columnWidths_.size() && columnWidths_[i] != kDefaultColumnWidth)
                        header->resizeSection(column, columnWidths_[i]);
                }
            });
}

void TMainWindow::WindowStateChanged() {
    if (windowStateTimer_)
        windowStateTimer_->start();
}

void TMainWindow::KeepOnScreen() {
    // A remembered place is only as good as the screens of this run: no bigger than the
    // screen's free area and on it, as a window placed by hand would be. A window of
    // 32767 x 32767 pixels (what a damaged or hostile ornel.ini asks for) takes gigabytes.
    const QScreen* screen = QGuiApplication::screenAt(geometry().center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QRect frame = frameGeometry();
    const QRect inner = geometry();
    // The frame's share of the size: what the window system adds around the window.
    const QSize margins = frame.size() - inner.size();
    QSize size = inner.size().boundedTo(area.size() - margins);
    size = size.expandedTo(minimumSize());
    if (size == inner.size() && area.contains(frame))
        return;
    QRect placed(frame.topLeft(), size + margins);
    placed.moveLeft(std::clamp(placed.left(), area.left(),
                               std::max(area.left(), area.right() - placed.width() + 1)));
    placed.moveTop(std::clamp(placed.top(), area.top(),
                              std::max(area.top(), area.bottom() - placed.height() + 1)));
    resize(size);
    move(placed.topLeft());
}

void TMainWindow::RememberIn(QSettings& settings) {
    settings_ = &settings;
    windowStateTimer_ = new QTimer(this);
    windowStateTimer_->setSingleShot(true);
    windowStateTimer_->setInterval(kWindowStateDelay);
    connect(windowStateTimer_, &QTimer::timeout, this, [this] { SaveWindowState(); });
    connect(splitter, &QSplitter::splitterMoved, this, [this] { WindowStateChanged(); });
    connect(DataGrid->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this] { WindowStateChanged(); });
    // With nothing stored the window keeps its first size, centred.
    restoreGeometry(settings.value(kGeometryKey).toByteArray());
    KeepOnScreen();
    splitter->restoreState(settings.value(kSplitterKey).toByteArray());
    QHeaderView* header = DataGrid->horizontalHeader();
    for (const QString& text :
         settings.value(kColumnsKey).toString().split(',', Qt::SkipEmptyParts)) {
        bool number = false;
        const int width = text.trimmed().toInt(&number);
        columnWidths_.push_back(number && width > 0 ? width : kDefaultColumnWidth);
    }
    for (int column = 0; column < header->count(); ++column) {
        const auto i = static_cast<std::size_t>(column);
        if (i < columnWidths_.size())
            header->resizeSection(column, columnWidths_[i]);
    }
    recent_ = TRecentFiles(StoredRecentFiles(settings));
    ShowRecentFiles();
    exportSizes_.Pixels = settings.value(kExportPixels).toSize();
    exportSizes_.Millimetres = settings.value(kExportMillimetres).toSizeF();
}

void TMainWindow::SaveFigureChoices() {
    if (!settings_)
        return;
    settings_->setValue(kExportPixels, exportSizes_.Pixels);
    settings_->setValue(kExportMillimetres, exportSizes_.Millimetres);
}

void TMainWindow::SaveWindowState() {
    if (!settings_)
        return;
    if (windowStateTimer_)
        windowStateTimer_->stop();
    // Deleting a column shifts the widths after it without telling.
    QHeaderView* header = DataGrid->horizontalHeader();
    if (columnWidths_.size() < static_cast<std::size_t>(header->count()))
        columnWidths_.resize(static_cast<std::size_t>(header->count()), kDefaultColumnWidth);
    for (int column = 0; column < header->count(); ++column)
        columnWidths_[static_cast<std::size_t>(column)] = header->sectionSize(column);
    settings_->setValue(kGeometryKey, saveGeometry());
    settings_->setValue(kSplitterKey, splitter->saveState());
    // Up to the last column whose width differs from the default one.
    std::size_t used = columnWidths_.size();
    while (used > 0 && columnWidths_[used - 1] == kDefaultColumnWidth)
        --used;
    QStringList widths;
    for (std::size_t i = 0; i < used; ++i)
        widths << QString::number(columnWidths_[i]);
    settings_->setValue(kColumnsKey, widths.join(','));
    settings_->sync();
}

} // namespace ornel
