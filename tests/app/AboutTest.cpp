// The link label, the About box and the help page.

#include "app/about/AboutBox.h"
#include "app/about/Grlink.h"
#include "app/about/Help.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/TestApplication.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace ornel::test {
namespace {

class GrlinkTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ornel::test::TestApplication(); }
    void SetUp() override {
        // Sized so that QPoint(5, 5) falls inside the label, and shown so that the simulated mouse
        // events reach it.
        link.resize(120, 20);
        link.show();
    }

    // Declared before link because members are built in declaration order and link takes prompts
    // in its constructor; swapping the two would hand the label an object not yet constructed.
    TScriptedPrompts prompts;
    TGrlink link{prompts, "caption"};
};

TEST_F(GrlinkTest, LooksLikeALink) {
    EXPECT_EQ(link.FontColor(), QColor(Qt::blue));
    EXPECT_TRUE(link.font().underline());
    EXPECT_EQ(link.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(link.ActiveColor(), QColor(128, 0, 128));
    // The properties are reachable by name, as a form designer sets them.
    EXPECT_TRUE(link.setProperty("URL", QString("a.htm")));
    EXPECT_EQ(link.URL(), "a.htm");
    EXPECT_TRUE(link.setProperty("ActiveColor", QColor(Qt::green)));
    EXPECT_EQ(link.ActiveColor(), QColor(Qt::green));
}

TEST_F(GrlinkTest, ClickOpensTheUrlOrElseTheCaption) {
    // Opened is what prompts should have recorded after one click; an empty list means the click
    // must open nothing.
    struct Case {
        QString url, caption;
        std::vector<QString> opened;
    };
    const Case cases[] = {
        {"help.htm", "Справка", {"help.htm"}},
        {"  http://example.org/a b  ", "caption", {"http://example.org/a b"}},
        {"   ", "mail@example.org", {"mail@example.org"}},
        {"", "  caption with blanks ", {"caption with blanks"}},
        {" ", "  ", {}},
        {"", "", {}},
    };
    for (const Case& c : cases) {
        // Cleared for each case so that each expectation sees only its own click.
        prompts.opened.clear();
        link.SetURL(c.url);
        link.setText(c.caption);
        QTest::mouseClick(&link, Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_EQ(prompts.opened, c.opened)
            << c.url.toStdString() << " / " << c.caption.toStdString();
    }
}

TEST_F(GrlinkTest, TheActiveColourShowsOnlyWhileTheLeftButtonIsDown) {
    link.SetURL("target");
    link.SetFontColor(QColor(0, 0, 128));

    // The navy set just above gives way to the default active colour 128,0,128 while the button is
    // held.
    QTest::mousePress(&link, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(link.FontColor(), QColor(128, 0, 128));
    EXPECT_TRUE(prompts.opened.empty()) << "the press alone opens nothing";
    QTest::mouseRelease(&link, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(link.FontColor(), QColor(0, 0, 128));
    EXPECT_EQ(prompts.opened, std::vector<QString>{"target"});

    // Dragged off and let go elsewhere: the colour returns, nothing is opened.
    prompts.opened.clear();
    link.SetActiveColor(Qt::red);
    QTest::mousePress(&link, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(link.FontColor(), QColor(Qt::red));
    // x = 500 lies outside the 120-pixel-wide label, so this release counts as letting go
    // elsewhere.
    QTest::mouseRelease(&link, Qt::LeftButton, {}, QPoint(500, 5));
    EXPECT_EQ(link.FontColor(), QColor(0, 0, 128));
    EXPECT_TRUE(prompts.opened.empty());

    // Other buttons neither colour nor open.
    QTest::mouseClick(&link, Qt::RightButton, {}, QPoint(5, 5));
    // A middle press must leave the font colour as it is, unlike a left press.
    QTest::mousePress(&link, Qt::MiddleButton, {}, QPoint(5, 5));
    EXPECT_EQ(link.FontColor(), QColor(0, 0, 128));
    QTest::mouseRelease(&link, Qt::MiddleButton, {}, QPoint(5, 5));
    EXPECT_TRUE(prompts.opened.empty());
}

TEST_F(GrlinkTest, ContextMenuCopiesTheCaption) {
    link.SetURL("not this");
    // A caption with markup characters and a URL that differs from it check that Copy takes the
    // caption, character for character, and not the URL.
    link.setText("Справка <ORNEL+> & co");
    ASSERT_EQ(link.PopupMenu->actions().size(), 1);
    QAction* copy = link.PopupMenu->actions().front();
    EXPECT_EQ(copy->text(), "Copy");

    // The event carries both the local point and its global position, the one a real right click
    // would have.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), link.mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(&link, &event);
    EXPECT_TRUE(link.PopupMenu->isVisible());
    // Hidden again so that the open menu does not outlast the test.
    link.PopupMenu->hide();

    // Seeding the clipboard proves that the text read back below was written by the action.
    QApplication::clipboard()->setText("before");
    copy->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "Справка <ORNEL+> & co");
    EXPECT_TRUE(prompts.opened.empty());
}

// Runs each test in a directory of its own and comes back to where it started.
class HelpTest : public ::testing::Test {
protected:
    // Each test starts in a fresh temporary directory, so a help.htm written there is the "current
    // directory" page. installed is the copy beside the test executable, and the test fails early
    // if it is missing.
    void SetUp() override {
        ornel::test::TestApplication();
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir::setCurrent(dir.path()));
        installed = QDir(QCoreApplication::applicationDirPath()).absoluteFilePath("help.htm");
        ASSERT_TRUE(QFileInfo::exists(installed)) << "the build copies the page beside the test";
    }
    // Restores the start directory before dir is destroyed and deleted, so the process is not left
    // in a removed directory.
    void TearDown() override { QDir::setCurrent(start); }

    // Captured by the member initializer, which runs in the constructor, before SetUp changes the
    // current directory.
    QString start = QDir::currentPath();
    QTemporaryDir dir;
    QString installed;
    TScriptedPrompts prompts;
};

TEST_F(HelpTest, ThePageInTheCurrentDirectoryComesFirst) {
    const QString local = QDir(dir.path()).absoluteFilePath("help.htm");
    // An empty file is enough; only its existence is looked at.
    QFile file(local);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // QFileInfo compares the files meant rather than the spellings, so two different ways of
    // writing the same path still match.
    EXPECT_EQ(QFileInfo(FindHelpFile()), QFileInfo(local));
    ShowHelp(prompts);
    ASSERT_EQ(prompts.opened.size(), 1u);
    EXPECT_EQ(QFileInfo(prompts.opened.front()), QFileInfo(local));
    // The page is handed over as an absolute path, so opening it does not depend on the current
    // directory.
    EXPECT_TRUE(QFileInfo(prompts.opened.front()).isAbsolute());
}

TEST_F(HelpTest, OtherwiseTheCopyBesideTheProgram) {
    // A folder called help.htm is not a page.
    ASSERT_TRUE(QDir(dir.path()).mkdir("help.htm"));
    EXPECT_EQ(QFileInfo(FindHelpFile()), QFileInfo(installed));
    ShowHelp(prompts);
    ASSERT_EQ(prompts.opened.size(), 1u);
    EXPECT_EQ(QFileInfo(prompts.opened.front()), QFileInfo(installed));
}

TEST_F(HelpTest, WhenTheDesktopCannotOpenThePageAWarningGivesItsPath) {
    ShowHelp(prompts);
    EXPECT_TRUE(prompts.warnings.empty()); // opened

    // The scripted open now reports failure; ShowHelp must then give exactly one warning and no
    // plain message.
    prompts.openResult = false;
    ShowHelp(prompts);
    ASSERT_EQ(prompts.warnings.size(), 1u); // with the warning icon
    EXPECT_TRUE(prompts.messages.empty());
    // The path appears in native form, with backslashes on Windows.
    EXPECT_TRUE(prompts.warnings[0].contains(QDir::toNativeSeparators(installed)))
        << prompts.warnings[0].toStdString();
}

TEST_F(HelpTest, AboutBox) {
    prompts.opened.clear();
    TAboutBox form(prompts);
    EXPECT_EQ(form.windowTitle(), "О программе");
    EXPECT_TRUE(form.isModal());
    // Equal minimum and maximum sizes mean the dialog cannot be resized.
    EXPECT_EQ(form.minimumSize(), form.maximumSize()) << "a fixed size";

    EXPECT_EQ(form.lVersion->text(), "ORNEL+  версия 1.3");
    EXPECT_EQ(form.lVersion->font().pixelSize(), 16);
    EXPECT_TRUE(form.lVersion->font().bold());
    EXPECT_EQ(form.lVersion->font().family(), "Arial");
    EXPECT_EQ(form.lContact->text(), "По всем вопросам обращаться:");
    EXPECT_EQ(form.bvRule->frameShape(), QFrame::HLine);

    EXPECT_EQ(form.glWebPage->text(), "Справка ORNEL+");
    EXPECT_EQ(form.glWebPage->FontColor(), QColor(0, 0, 128));
    EXPECT_EQ(form.glWebPage->ActiveColor(), QColor(Qt::red));
    EXPECT_TRUE(form.glWebPage->font().underline());
    EXPECT_EQ(form.glWebPage->font().pixelSize(), 16);

    form.show();
    // Clicking at 3,3 stays inside the link label whatever its laid-out size.
    QTest::mouseClick(form.glWebPage, Qt::LeftButton, {}, QPoint(3, 3));
    ASSERT_EQ(prompts.opened.size(), 1u);
    EXPECT_EQ(QFileInfo(prompts.opened.front()), QFileInfo(installed));

    // The help page is looked for again when the box is shown once more.
    form.hide();
    // The local page is created only after the first click. A second lookup that finds it proves
    // the search is repeated on show rather than cached.
    QFile local(QDir(dir.path()).absoluteFilePath("help.htm"));
    ASSERT_TRUE(local.open(QIODevice::WriteOnly));
    local.close();
    form.show();
    QTest::mouseClick(form.glWebPage, Qt::LeftButton, {}, QPoint(3, 3));
    ASSERT_EQ(prompts.opened.size(), 2u);
    EXPECT_EQ(QFileInfo(prompts.opened.back()), QFileInfo(local.fileName()));
}

TEST(AboutPictureTest, AFittedCurveThroughMarkedPoints) {
    ornel::test::TestApplication();
    const QImage picture = AboutPicture();
    ASSERT_EQ(picture.size(), QSize(209, 105));
    QSet<QRgb> colours;
    int navy = 0, red = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            // OR-ing in 0xFF000000 forces full alpha, so pixels compare with qRgb colours whatever
            // their alpha channel.
            const QRgb p = picture.pixel(x, y) | 0xFF000000;
            colours.insert(p);
            // Each comparison adds 1 when it holds and 0 otherwise.
            navy += p == qRgb(0, 0, 128);
            red += p == qRgb(255, 0, 0);
        }
    EXPECT_TRUE(colours.contains(qRgb(255, 255, 255))) << "the background";
    EXPECT_GT(navy, 200) << "the curve, two pixels wide across most of the width";
    // 8 × 20 = 160: eight markers of at least 20 red pixels each.
    EXPECT_GT(red, 8 * 20) << "eight filled markers";

    // The curve is a parabola opening upwards: lowest near the left, highest at the right.
    const auto curveRow = [&](int x) {
        for (int y = 0; y < picture.height(); ++y)
            if ((picture.pixel(x, y) | 0xFF000000) == qRgb(0, 0, 128))
                return y;
        return -1;
    };
    // Columns 20, 80 and 200 split the curve into a 60-pixel run and a 120-pixel run.
    const int left = curveRow(20), middle = curveRow(80), right = curveRow(200);
    ASSERT_GE(left, 0);
    ASSERT_GE(middle, 0);
    ASSERT_GE(right, 0);
    EXPECT_LT(right, middle);
    EXPECT_LE(middle, left);
    // Rows grow downwards: over twice the run, the right part climbs more than twice as much.
    EXPECT_GT(middle - right, 2 * (left - middle)) << "it bends upwards";

    TScriptedPrompts prompts;
    TAboutBox form(prompts);
    // The About box must show exactly the picture AboutPicture draws, once both are converted to
    // the same pixel format.
    EXPECT_EQ(form.imgPicture->pixmap().toImage().convertToFormat(picture.format()), picture);
}

// The installed help page, beside the test as beside the program.
QString ReadHelpPage() {
    // Returns an empty string when the page cannot be opened; each caller asserts that the page is
    // not empty.
    QFile file(QDir(QCoreApplication::applicationDirPath()).absoluteFilePath("help.htm"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

TEST(HelpPageTest, WellFormedAndEveryContentsLinkHasItsSection) {
    ornel::test::TestApplication();
    const QString page = ReadHelpPage();
    ASSERT_FALSE(page.isEmpty());
    // Parsing with QXmlStreamReader requires the page to be well-formed XML, not just HTML that a
    // browser tolerates.
    QXmlStreamReader xml(page);
    QSet<QString> ids;
    QStringList links;
    while (!xml.atEnd()) {
        // Only start elements carry attributes; text, comments and end tags are skipped.
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes attributes = xml.attributes();
        if (attributes.hasAttribute("id")) {
            const QString id = attributes.value("id").toString();
            EXPECT_FALSE(ids.contains(id)) << "duplicate id " << id.toStdString();
            ids.insert(id);
        }
        const QString href = attributes.value("href").toString();
        // Only in-page anchors count: href="#files" records "files". Links to other documents are
        // ignored.
        if (href.startsWith('#'))
            links << href.mid(1);
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString() << " at line "
                                 << xml.lineNumber();
    // At least 11 such links are expected, so a table of contents that has gone missing cannot
    // pass by having nothing to check.
    EXPECT_GE(links.size(), 11);
    for (const QString& link : links)
        EXPECT_TRUE(ids.contains(link)) << "no section #" << link.toStdString();
}

// The menus as the main window shows them, without their "&" marks. "Щкалы" is the main
// menu's own spelling; the "Х" of "поле Х" is the Cyrillic letter.
TEST(HelpPageTest, DescribesEveryMenuItemWithItsShortcut) {
    ornel::test::TestApplication();
    const QString page = ReadHelpPage();
    ASSERT_FALSE(page.isEmpty());
    // Each main-menu title must appear as a cell of its own, e.g. "<td>Файл</td>".
    const char* const menus[] = {"Файл", "График", "Аппроксимации", "Таблица", "?"};
    for (const char* menu : menus)
        EXPECT_TRUE(page.contains(QString("<td>%1</td>").arg(menu))) << menu;
    struct Item {
        const char* caption;
        const char* keys; // "—" for none
    };
    const Item items[] = {
        {"Открыть...", "Ctrl+O"},
        {"Сохранить", "Ctrl+S"},
        {"Сохранить как...", "Ctrl+Shift+S"},
        {"Экспорт и импорт LibreOffice Calc...", "Ctrl+E"},
        {"Очистить все", "Ctrl+Alt+C"},
        {"Выход", "—"},
        {"Обновить", "Ctrl+R"},
        {"Щкалы и свойства...", "Ctrl+D"},
        {"Сохранить изображение...", "Ctrl+I"},
        {"Добавить функцию...", "Ctrl+A"},
        {"Свойства...", "Ctrl+P"},
        {"Заполнить поле \u0425...", "Ctrl+X"},
        {"Очистить ячейку", "Ctrl+Del"},
        {"Очистить строку", "—"},
        {"Очистить столбец", "Shift+Del"},
        {"Добавить строку", "Ctrl+Alt+S"},
        {"Удалить строку", "—"},
        {"Удалить столбец", "—"},
        {"Справка", "F1"},
        {"О программе", "—"},
    };
    for (const Item& item : items) {
        // Caption and shortcut must be adjacent cells, e.g. "<td>Выход</td><td>—</td>", so a
        // shortcut listed against the wrong item fails.
        const QString row = QString("<td>%1</td><td>%2</td>").arg(item.caption, item.keys);
        EXPECT_TRUE(page.contains(row)) << row.toStdString();
    }
}

TEST(HelpPageTest, ListsEveryFunctionOfTheFormulaLanguage) {
    ornel::test::TestApplication();
    const QString page = ReadHelpPage();
    ASSERT_FALSE(page.isEmpty());
    // The operators are documented in infix form ("u + v"), the functions in prefix form ("sin
    // v"); either spelling is accepted for any name.
    const char* const names[] = {"+",   "-",   "/",   "*",   "^",      "pwr",    "rot",    "abs",
                                 "sin", "cos", "tan", "ctn", "arcsin", "arccos", "arctan", "arcctn",
                                 "ln",  "lg",  "exp", "sgn", "frc",    "int",    "fct"};
    for (const char* name : names) {
        const QString infix = QString("<code>u %1 v</code>").arg(name);
        const QString prefix = QString("<code>%1 v</code>").arg(name);
        EXPECT_TRUE(page.contains(infix) || page.contains(prefix))
            << name << " has no row in the function table";
    }
    // Names, file types and messages the user meets elsewhere in the program must also be
    // mentioned on the page.
    for (const char* text :
         {"Таблица QUOR", ".quor", "Presets.pr", "LibreOffice Calc",
          "Таблица была изменена. Сохранить изменения?", "Функции неверны или не определены"})
        EXPECT_TRUE(page.contains(text)) << text;
}

} // namespace
} // namespace ornel::test
