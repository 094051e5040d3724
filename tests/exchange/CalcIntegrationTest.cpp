// The exchange against a real headless Calc started by this test.

#include "exchange/SpreadsheetDialog.h"
#include "exchange/calc/CalcAutomation.h"
#include "formula/NumberText.h"
#include "tests/exchange/CalcOffice.h"
#include "tests/exchange/FakeSpreadsheet.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/support/TestApplication.h"

#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QPushButton>
#include <QRadioButton>
#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

namespace ornel::test {
namespace {

void LoseFocus(QWidget* w) {
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(w, &out);
}

TCalcOptions OptionsFor(const TCalcOffice& office) {
    TCalcOptions options;
    options.Launch.Pipe = office.Pipe();
    options.AllowStart = false; // attach only: a test never starts an office of the user's
    return options;
}

std::vector<std::optional<double>> Series(const TQuorTable& t, int s) {
    std::vector<std::optional<double>> out;
    for (int p = 1; p <= t.PointCount; ++p)
        out.push_back(t.IsDefined(p, s) ? std::optional<double>(t.GetValue(p, s)) : std::nullopt);
    return out;
}

// The processes of an office accepting on the pipe, with their first argument.
std::vector<std::pair<int, std::string>> OfficeProcesses(const std::string& pipe) {
    const std::string accept = "--accept=" + CalcAcceptString(pipe);
    std::vector<std::pair<int, std::string>> found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream in(entry.path() / "cmdline", std::ios::binary);
        std::vector<std::string> args;
        for (std::string arg; std::getline(in, arg, '\0');)
            args.push_back(arg);
        for (const auto& arg : args)
            if (arg == accept)
                found.emplace_back(std::stoi(name), args[0]);
    }
    return found;
}

// One office for the whole suite: a start costs seconds.
class CalcExchange : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ornel::test::TestApplication();
        SetDecimalSeparator('.');
        office = new TCalcOffice;
        started = office->Start();
    }
    static void TearDownTestSuite() {
        delete office;
        office = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(started) << office->Error();
        office->NewSheet();
        connector = MakeCalcConnector(OptionsFor(*office));
    }

    static inline TCalcOffice* office = nullptr;
    static inline bool started = false;
    std::unique_ptr<TAutoConnector> connector;
};

// The office may refuse a connection for a moment while it tears down the bridge of the
// previous test's dialog; a user would simply open the dialog again.
std::shared_ptr<TAutoApplication> Attach(TAutoConnector& connector) {
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (auto app = ObtainApplication(connector))
            return app;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return nullptr;
}

TEST_F(CalcExchange, DialogImportsByRowsAndByColumns) {
    // Row 2 from B2: number, number text, formula, other text, error formula, number.
    office->SetNumber(2, 2, 1.5);
    office->SetText(2, 3, "2.5");
    office->SetFormula(2, 4, "=1+1");
    office->SetText(2, 5, "abc");
    office->SetFormula(2, 6, "=1/0");
    office->SetNumber(2, 7, 6);
    // Column 3 from C4, below the row.
    for (int r = 4; r <= 9; ++r)
        office->SetNumber(r, 3, r * 10);
    office->SelectCell(2, 2);

    // The office just started may not take connections yet on a loaded machine; the dialog
    // asks once when it opens, as a user would.
    ASSERT_NE(Attach(*connector), nullptr) << "the office takes no connection";
    TFakeHost host(4, 2);
    TScriptedPrompts messages;
    TSpreadsheetDialog form(host, *connector, messages);
    form.show();
    QApplication::processEvents();
    ASSERT_TRUE(messages.messages.empty()) << messages.messages[0].toStdString();
    ASSERT_NE(form.Application(), nullptr);

    form.bImport->click();
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(host.table.PointCount, 7);
    EXPECT_EQ(Series(host.table, 1),
              (std::vector<std::optional<double>>{1.5, 2.5, 2.0, {}, {}, 6.0, {}}));
    EXPECT_EQ(host.refits, std::vector<int>{1});

    office->SelectCell(4, 3);
    host.series = 2;
    host.point = 2;
    host.table.AddValue(3, 2, -1.0);
    form.rbByColumns->setChecked(true);
    LoseFocus(form.rbByColumns);
    form.bImport->click();
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(host.table.PointCount, 8);
    EXPECT_EQ(Series(host.table, 2),
              (std::vector<std::optional<double>>{{}, 40, -1, 60, 70, 80, 90, {}}));
    form.close();
}

TEST_F(CalcExchange, ExportWritesIntoFreeCellsAndReadsBack) {
    office->SetText(1, 4, "taken");
    office->SelectCell(1, 2);
    TFakeHost host(5);
    for (int p : {1, 2, 4, 5})
        host.table.AddValue(p, 1, p + 0.25);
    for (int p = 1; p <= 5; ++p)
        host.table.SetX(p, 100.0 + p);

    auto app = Attach(*connector);
    ASSERT_NE(app, nullptr);
    std::shared_ptr<TAutoWorksheet> sheet;
    ASSERT_EQ(ExportSeries(host, *app, {}, sheet), TTransferResult::Done);
    EXPECT_EQ(office->Number(1, 2), 1.25);
    EXPECT_EQ(office->Number(1, 3), 2.25);
    EXPECT_FALSE(office->IsEmpty(1, 4)); // the text stays
    EXPECT_TRUE(std::isnan(office->Number(1, 4)));
    EXPECT_EQ(office->Number(1, 5), 4.25);
    EXPECT_EQ(office->Number(1, 6), 5.25);

    // The X values by columns from B1 with overwrite, then back in as a series.
    ASSERT_EQ(ExportSeries(host, *app, {true, false, true}, sheet), TTransferResult::Done);
    for (int r = 1; r <= 5; ++r)
        EXPECT_EQ(office->Number(r, 2), 100.0 + r) << r;
    TFakeHost back(2);
    ASSERT_EQ(ImportSeries(back, *app, {false, false, false}, sheet), TTransferResult::Done);
    EXPECT_EQ(Series(back.table, 1),
              (std::vector<std::optional<double>>{101, 102, 103, 104, 105, {}}));
}

TEST_F(CalcExchange, WithoutADocumentThereIsNoSheet) {
    office->CloseDocuments();
    auto app = Attach(*connector);
    ASSERT_NE(app, nullptr);
    TFakeHost host;
    std::shared_ptr<TAutoWorksheet> sheet;
    EXPECT_EQ(ImportSeries(host, *app, {}, sheet), TTransferResult::NoSheet);
    EXPECT_TRUE(host.cursor.empty());
}

// An office that does not accept in time is not left behind when the connector gives up.
TEST(CalcExchangeStart, GivingUpStopsTheStartedOffice) {
    // Out of time at once, and a user who gives up while the office starts.
    for (const bool userGivesUp : {false, true}) {
        SCOPED_TRACE(userGivesUp ? "the user gives up" : "out of time");
        char templ[] = "/tmp/ornel-calc-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        const std::string dir = templ;
        TCalcOptions options;
        options.Launch.Pipe = "ornel_test_giveup_" + std::to_string(getpid());
        options.Launch.ExtraArgs = {"--headless", "--invisible", "--norestore", "--nologo",
                                    "-env:UserInstallation=file://" + dir + "/profile"};
        options.Launch.Environment = {{"HOME", dir}, {"TMPDIR", dir}};
        options.ConnectTimeoutMs = userGivesUp ? 60000 : 0;
        const auto connector = MakeCalcConnector(options);
        int waits = 0;
        if (userGivesUp)
            connector->SetKeepWaiting([&waits] { return ++waits < 3; });
        EXPECT_EQ(connector->CreateNew(), nullptr);
        if (userGivesUp) {
            EXPECT_EQ(waits, 3);
        }

        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!OfficeProcesses(options.Launch.Pipe).empty() &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const auto left = OfficeProcesses(options.Launch.Pipe);
        EXPECT_TRUE(left.empty()) << left.front().second;
        for (const auto& [pid, program] : left)
            kill(pid, SIGKILL);
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
}

// A sheet that kills the office just before its n-th cell read.
class TKillingSheet : public TAutoWorksheet {
public:
    TKillingSheet(std::shared_ptr<TAutoWorksheet> real, TCalcOffice& office, int n)
        : real_(std::move(real)), office_(office), n_(n) {}
    TUsedRange UsedRange() override { return real_->UsedRange(); }
    TAutoValue GetCell(int row, int column) override {
        if (++reads_ == n_) {
            office_.Kill();
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        return real_->GetCell(row, column);
    }
    void SetCell(int row, int column, double value) override { real_->SetCell(row, column, value); }

private:
    std::shared_ptr<TAutoWorksheet> real_;
    TCalcOffice& office_;
    int n_;
    int reads_ = 0;
};

class TKillingApp : public TAutoApplication {
public:
    TKillingApp(std::shared_ptr<TAutoApplication> real, TCalcOffice& office, int n)
        : real_(std::move(real)), office_(office), n_(n) {}
    void SetVisible(bool v) override { real_->SetVisible(v); }
    int GetWindowState() override { return real_->GetWindowState(); }
    void SetWindowState(int s) override { real_->SetWindowState(s); }
    void SetScreenUpdating(bool on) override { real_->SetScreenUpdating(on); }
    std::shared_ptr<TAutoWorksheet> ActiveSheet() override {
        auto sheet = real_->ActiveSheet();
        return sheet ? std::make_shared<TKillingSheet>(sheet, office_, n_) : nullptr;
    }
    TCellPos ActiveCell() override { return real_->ActiveCell(); }

private:
    std::shared_ptr<TAutoApplication> real_;
    TCalcOffice& office_;
    int n_;
};

class TKillingConnector : public TAutoConnector {
public:
    std::shared_ptr<TAutoApplication> app;
    std::shared_ptr<TAutoApplication> GetActive() override { return app; }
    std::shared_ptr<TAutoApplication> CreateNew() override { return nullptr; }
};

// The office dies in the middle of an import: the message comes, what came over stays, no
// refit, and the dialog goes on working (and failing) without taking the program down.
TEST(CalcExchangeLoss, OfficeKilledInTheMiddleOfAnImport) {
    ornel::test::TestApplication();
    TCalcOffice office;
    ASSERT_TRUE(office.Start()) << office.Error();
    office.NewSheet();
    for (int r = 1; r <= 20; ++r)
        office.SetNumber(r, 1, r);
    office.SelectCell(1, 1);
    auto real = Attach(*MakeCalcConnector(OptionsFor(office)));
    ASSERT_NE(real, nullptr);

    TKillingConnector connector;
    // Reads: the scan from row 21 stops at row 20 (2 reads), then rows 1, 2, 3, ...
    connector.app = std::make_shared<TKillingApp>(real, office, 2 + 6);
    TFakeHost host(30);
    for (int p = 1; p <= 30; ++p)
        host.table.AddValue(p, 1, -p);
    TScriptedPrompts messages;
    TSpreadsheetDialog form(host, connector, messages);
    form.show();
    QApplication::processEvents();
    form.cbOverwrite->setChecked(true);
    LoseFocus(form.cbOverwrite);
    form.rbByColumns->setChecked(true);
    LoseFocus(form.rbByColumns);

    form.bImport->click();
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0], "Произошла ошибка при работе с LibreOffice Calc");
    const auto values = Series(host.table, 1);
    for (int p = 1; p <= 5; ++p)
        EXPECT_EQ(values[p - 1], p) << p;
    for (int p = 6; p <= 30; ++p)
        EXPECT_EQ(values[p - 1], -p) << p;
    EXPECT_TRUE(host.refits.empty());
    EXPECT_EQ(host.redraws, 0);
    EXPECT_EQ(host.cursor.back(), false);

    form.bExport->click();
    form.bImport->click();
    EXPECT_EQ(messages.messages.size(), 3u);
    EXPECT_EQ(messages.messages.back(), "Произошла ошибка при работе с LibreOffice Calc");
    EXPECT_TRUE(form.isVisible());
    form.close();
}

} // namespace
} // namespace ornel::test
