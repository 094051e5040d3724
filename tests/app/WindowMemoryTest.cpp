// What the main window keeps between runs: the recent files and the window's place, in a
// settings file of the test's own, never the user's.

#include "app/window/MainWindow.h"

#include "formula/NumberText.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/ShownWindow.h"
#include "tests/support/TestApplication.h"

#include <QAction>
#include <QApplication>
#include <QDataStream>
#include <QHeaderView>
#include <QMenu>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

// Readable failures.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace ornel {
namespace {

namespace fs = std::filesystem;

class WindowMemory : public ::testing::Test {
protected:
    void SetUp() override {
        ornel::test::TestApplication();
        SetDecimalSeparator('.');
        // Short, so that the menu shows the whole path.
        static int run = 0;
        dir = fs::temp_directory_path() /
              ("ornel-mem-" + std::to_string(::getpid()) + "-" + std::to_string(++run));
        fs::remove_all(dir);
        fs::create_directories(dir);
        settings = std::make_unique<QSettings>(Name("ornel.ini"), QSettings::IniFormat);
        Start();
    }
    void TearDown() override {
        Stop();
        settings.reset();
        fs::remove_all(dir);
    }

    // A run of the program: a fresh state and window remembering in the same settings.
    void Start() {
        state = std::make_unique<TAppState>();
        state->PresetsFileName = (dir / "Presets.pr").string();
        SavePresets(DefaultPlotSettings(), state->PresetsFileName);
        form = std::make_unique<TMainWindow>(*state, prompts);
        form->RememberIn(*settings);
        ASSERT_TRUE(test::ShownMainWindow(*form, *state));
    }
    // Closing the window ends the run.
    void Stop() {
        if (!form)
            return;
        state->Modified = false;
        form->close();
        form.reset();
        state.reset();
    }
    void Restart() {
        Stop();
        Start();
    }

    QString Name(const char* file) const { return QString::fromStdString((dir / file).string()); }
    // A table file with one value at point 1.
    QString TableFile(const char* file, double value) {
        TAppState other;
        other.Table().AddValue(1, 1, value);
        other.SaveFile((dir / file).string());
        return Name(file);
    }
    QStringList Captions() const {
        QStringList captions;
        for (const QAction* action : form->RecentFilesMenu->actions())
            captions << action->text();
        return captions;
    }
    QAction* Recent(int number) {
        return form->RecentFilesMenu->findChild<QAction*>(
            QStringLiteral("RecentFile%1").arg(number));
    }

    fs::path dir;
    test::TScriptedPrompts prompts;
    std::unique_ptr<QSettings> settings;
    std::unique_ptr<TAppState> state;
    std::unique_ptr<TMainWindow> form;
};

TEST_F(WindowMemory, RecentFilesListOpenedAndSavedFilesNewestFirstAcrossRuns) {
    EXPECT_FALSE(form->RecentFilesMenu->isEnabled());
    const QString a = TableFile("a.quor", 1.0);
    const QString b = TableFile("b&c.quor", 2.0);
    std::ofstream(dir / "t.csv") << "x,y\n1,10\n2,20\n";

    ASSERT_TRUE(form->OpenTableFile(a, false));
    ASSERT_TRUE(form->OpenTableFile(b, false));
    prompts.openNames.push_back(Name("t.csv"));
    form->findChild<QAction*>("ImportText")->trigger();
    prompts.saveNames.push_back(Name("saved.quor"));
    form->findChild<QAction*>("SaveAs")->trigger(); // "Сохранить &как..."
    ASSERT_TRUE(fs::exists(dir / "saved.quor"));
    ASSERT_TRUE(form->OpenTableFile(a, false)); // again: to the front, listed once

    const QStringList expected = {"&1 " + a, "&2 " + Name("saved.quor"), "&3 " + Name("t.csv"),
                                  "&4 " + Name("b&&c.quor")};
    EXPECT_EQ(Captions(), expected);
    EXPECT_TRUE(form->RecentFilesMenu->isEnabled());

    Restart();
    EXPECT_EQ(Captions(), expected);

    // The second one opens by its item; the table is the file's.
    Recent(4)->trigger();
    EXPECT_EQ(state->Table().GetValue(1, 1), 2.0);
    EXPECT_EQ(Captions().front(), "&1 " + Name("b&&c.quor"));
    EXPECT_TRUE(prompts.errors.empty());
}

TEST_F(WindowMemory, OpeningARecentFileAsksAboutUnsavedChangesFirst) {
    const QString a = TableFile("a.quor", 1.0);
    ASSERT_TRUE(form->OpenTableFile(a, false));
    state->Table().AddValue(2, 1, 5.0);
    ASSERT_TRUE(state->Modified);

    prompts.answers.push_back(TAnswer::Cancel);
    Recent(1)->trigger();
    EXPECT_EQ(prompts.questions.size(), 1u);
    EXPECT_TRUE(state->Table().IsDefined(2, 1)); // nothing was opened

    prompts.answers.push_back(TAnswer::No);
    Recent(1)->trigger();
    EXPECT_EQ(prompts.questions.size(), 2u);
    EXPECT_FALSE(state->Table().IsDefined(2, 1));
    EXPECT_FALSE(state->Modified);
}

TEST_F(WindowMemory, AMissingFileLeavesTheListWithAMessage) {
    const QString a = TableFile("a.quor", 1.0);
    const QString gone = TableFile("gone.quor", 2.0);
    ASSERT_TRUE(form->OpenTableFile(a, false));
    ASSERT_TRUE(form->OpenTableFile(gone, false));
    fs::remove(dir / "gone.quor");
    state->Table().AddValue(2, 1, 5.0);

    Recent(1)->trigger();
    ASSERT_EQ(prompts.warnings.size(), 1u); // with the warning icon
    EXPECT_TRUE(prompts.warnings.front().contains(gone)) << prompts.warnings.front().toStdString();
    EXPECT_TRUE(prompts.questions.empty()); // no question about a file that is not there
    EXPECT_EQ(Captions(), QStringList{"&1 " + a});
    EXPECT_TRUE(state->Table().IsDefined(2, 1));

    Restart();
    EXPECT_EQ(Captions(), QStringList{"&1 " + a});
}

TEST_F(WindowMemory, AtMostEightWithTheirMnemonics) {
    for (int i = 1; i <= 9; ++i) {
        const std::string file = "f" + std::to_string(i) + ".quor";
        ASSERT_TRUE(form->OpenTableFile(TableFile(file.c_str(), i), false));
    }
    const QStringList captions = Captions();
    ASSERT_EQ(captions.size(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(captions[i], QStringLiteral("&%1 %2").arg(i + 1).arg(
                                   Name("f") + QString::number(9 - i) + ".quor"));

    // A long path loses its middle, not the file's name.
    const std::string deep(80, 'd');
    fs::create_directories(dir / deep);
    ASSERT_TRUE(form->OpenTableFile(TableFile((deep + "/last.quor").c_str(), 1.0), false));
    const QString caption = Captions().front();
    EXPECT_TRUE(caption.startsWith("&1 ")) << caption.toStdString();
    EXPECT_TRUE(caption.endsWith(QString::fromStdString(deep.substr(0, 20)) + "/last.quor"));
    EXPECT_TRUE(caption.contains(QChar(0x2026)));
    EXPECT_LE(caption.size(), 75);
    EXPECT_EQ(Recent(1)->toolTip(), Name("") + QString::fromStdString(deep) + "/last.quor");
}

TEST_F(WindowMemory, TwoProgramsKeepEachOthersFiles) {
    // A second copy of the program, started meanwhile, with its own window.
    TAppState otherState;
    otherState.PresetsFileName = state->PresetsFileName;
    TMainWindow other(otherState, prompts);
    QSettings otherSettings(Name("ornel.ini"), QSettings::IniFormat);
    other.RememberIn(otherSettings);

    ASSERT_TRUE(form->OpenTableFile(TableFile("a.quor", 1.0), false));
    ASSERT_TRUE(other.OpenTableFile(TableFile("b.quor", 2.0), false));
    EXPECT_EQ(other.RecentFiles().Items().size(), 2u);
    Restart();
    EXPECT_EQ(Captions(), (QStringList{"&1 " + Name("b.quor"), "&2 " + Name("a.quor")}));
}

TEST_F(WindowMemory, TheFirstStartIsCentredAtItsSizeAndTheNextAsLeft) {
    EXPECT_EQ(form->size(), QSize(562, 460));
    const QRect screen = QApplication::primaryScreen()->availableGeometry();
    EXPECT_LE((form->frameGeometry().center() - screen.center()).manhattanLength(), 10);

    form->setGeometry(30, 40, 640, 500);
    form->splitter->setSizes({220, 200});
    const QList<int> splitter = form->splitter->sizes();
    QHeaderView* header = form->DataGrid->horizontalHeader();
    header->resizeSection(2, 130);
    QApplication::processEvents();
    const QRect placed = form->geometry();

    Restart();
    EXPECT_EQ(form->geometry(), placed);
    EXPECT_EQ(form->splitter->sizes(), splitter);
    header = form->DataGrid->horizontalHeader();
    EXPECT_EQ(header->sectionSize(2), 130);
    EXPECT_EQ(header->sectionSize(1), 64);

    // The column keeps its width when the table shrinks below it and grows again.
    form->findChild<QAction*>("ClearAll")->trigger(); // "О&чистить все": 1 point, then 10
    EXPECT_EQ(header->sectionSize(2), 130);
}

// A remembered place larger than any screen, or off it, is brought within the screen.
TEST_F(WindowMemory, ARememberedPlaceBeyondTheScreenIsBroughtOntoIt) {
    // The window's own record with its rectangles replaced, as a damaged ornel.ini has it.
    const QByteArray own = form->saveGeometry();
    const auto planted = [&own](const QRect& rect) {
        QDataStream in(own);
        quint32 magic = 0;
        quint16 major = 0;
        quint16 minor = 0;
        QRect frame;
        QRect normal;
        qint32 screen = 0;
        quint8 maximized = 0;
        quint8 fullScreen = 0;
        qint32 screenWidth = 0;
        in >> magic >> major >> minor >> frame >> normal >> screen >> maximized >> fullScreen >>
            screenWidth;
        QByteArray out;
        QDataStream write(&out, QIODevice::WriteOnly);
        write << magic << major << minor << rect << rect << screen << maximized << fullScreen
              << screenWidth;
        if (major >= 3)
            write << rect;
        return out;
    };
    const QRect area = QApplication::primaryScreen()->availableGeometry();
    for (const QRect& rect : {QRect(0, 0, 20000000, 20000000), QRect(100, 100, 20000, 300),
                              QRect(-50000, 90000, 600, 400)}) {
        SCOPED_TRACE(rect.width());
        Stop();
        settings->setValue("window/geometry", planted(rect));
        settings->sync();
        Start();
        EXPECT_TRUE(area.contains(form->frameGeometry()))
            << form->frameGeometry().x() << "," << form->frameGeometry().y() << " "
            << form->frameGeometry().width() << "x" << form->frameGeometry().height();
    }
}

// The place and sizes are written a moment after they change, not only at a normal exit: a
// run that ends without closing its window (a crash) still leaves them for the next.
TEST_F(WindowMemory, APlaceChangedBeforeACrashIsKeptForTheNextRun) {
    form->setGeometry(50, 60, 600, 480);
    form->DataGrid->horizontalHeader()->resizeSection(1, 140);
    QApplication::processEvents();
    const QRect placed = form->geometry();
    QSettings disk(Name("ornel.ini"), QSettings::IniFormat);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        disk.sync();
        return disk.value("window/columns").toString() == "64,140";
    }));
    // Gone without a close: no exit writes anything.
    form.reset();
    state.reset();
    settings = std::make_unique<QSettings>(Name("ornel.ini"), QSettings::IniFormat);
    Start();
    EXPECT_EQ(form->geometry(), placed);
    EXPECT_EQ(form->DataGrid->horizontalHeader()->sectionSize(1), 140);
    EXPECT_EQ(form->findChild<QAction*>("SaveAs")->shortcut(), QKeySequence("Ctrl+Shift+S"));
}

// The legend switch and the axis titles belong to the document, not to the user's settings:
// the next run starts without them, and the legend's check follows the document's undo.
TEST_F(WindowMemory, TheLegendAndTheAxisTitlesStayWithTheDocument) {
    EXPECT_FALSE(form->Legend->isChecked());
    form->Legend->setChecked(true);
    EXPECT_TRUE(state->Figure.Legend);
    EXPECT_TRUE(state->Modified);
    form->findChild<QAction*>("Undo")->trigger();
    EXPECT_FALSE(state->Figure.Legend);
    EXPECT_FALSE(form->Legend->isChecked());
    form->Legend->setChecked(true);
    state->Figure.TitleX = "t, с";
    settings->sync();
    EXPECT_FALSE(settings->contains("figure/legend"));
    Restart();
    EXPECT_FALSE(form->Legend->isChecked());
    EXPECT_FALSE(state->Figure.Legend);
    EXPECT_TRUE(state->Figure.TitleX.empty());
}

} // namespace
} // namespace ornel
