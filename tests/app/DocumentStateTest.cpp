// The document as one: the table with its approximations, names and titles saved beside it,
// names from a text table's header, a spreadsheet's columns pasted into the X row, and the
// values the fits give taken out.

#include "app/state/AppState.h"

#include "app/state/Recovery.h"
#include "formula/NumberText.h"
#include "table/FileError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <unistd.h>

namespace ornel {
namespace {

namespace fs = std::filesystem;

std::string Bytes(const fs::path& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class DocumentState : public ::testing::Test {
protected:
    void SetUp() override {
        SetDecimalSeparator('.');
        dir_ = fs::temp_directory_path() /
               ("ornel-document-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        state.PlotSettings = DefaultPlotSettings();
        state.FinishStartup();
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Two series on x = 1..4: y1 = 1 + 2x, y2 = x².
    void FillTwoSeries() {
        state.AddSeries();
        for (int p = 1; p <= 4; ++p) {
            state.Table().SetX(p, p);
            state.Table().AddValue(p, 1, 1.0 + 2.0 * p);
            state.Table().AddValue(p, 2, 1.0 * p * p);
        }
    }
    // A line on series 1 (fitted, blue, automatic) and a parabola on series 2 (not fitted,
    // hidden curve, width 3).
    void TwoModels() {
        state.CurrentSeries = 1;
        const int line = state.NewApproximation();
        state.SetFormula(line, 0, "1");
        state.SetFormula(line, 1, "x");
        state.SetFunctionCount(line, 2);
        state.SetCurveColor(line, 0x00B27200);
        state.SetAutoRecalc(line, true);
        TFitStatistics stats;
        state.ComputeApproximation(line, stats);
        state.CurrentSeries = 2;
        const int parabola = state.NewApproximation();
        state.SetPolynomial(parabola);
        state.SetFunctionCount(parabola, 3);
        state.SetShowCurve(parabola, false);
        state.Approximations[1].LineWidth = 3;
    }

    fs::path dir_;
    TAppState state;
};

// The series parameters of a table file stay as the file holds them however it becomes the
// shown table, also when the table is regenerated afterwards (a new series, a fill of X).
TEST_F(DocumentState, SeriesParametersComeFromTheFileWhateverThePathIn) {
    TQuorTable t;
    ConfigureNewTable(t);
    t.SetSeriesCount(3);
    t.SetParamStart(5.0);
    t.SetParamStep(2.0);
    for (int s = 1; s <= 3; ++s)
        t.AddValue(1, s, s);
    const std::string file = (dir_ / "params.quor").string();
    t.SaveToFile(file);

    const auto open = [&] { ASSERT_TRUE(state.OpenFile(file)); };
    const auto recover = [&] {
        TRecoveryCopy copy;
        ASSERT_TRUE(copy.Table.LoadFromFile(file)); // as a copy is read, into a new table
        RestoreRecoveryCopy(state, std::move(copy));
    };
    const auto openAfterRecovery = [&] {
        recover();
        open();
    };
    const std::pair<const char*, std::function<void()>> paths[] = {
        {"open", open}, {"recovery", recover}, {"open after a recovery", openAfterRecovery}};
    for (const auto& [name, path] : paths) {
        SCOPED_TRACE(name);
        state.ClearAll();
        path();
        ASSERT_EQ(state.Table().SeriesCount, 3);
        for (int s = 1; s <= 3; ++s)
            EXPECT_EQ(state.Table().GetParam(s), 3.0 + 2.0 * s) << s;
        state.FillX("x+1");
        state.CurrentSeries = 3;
        state.AddSeries();
        for (int s = 1; s <= 4; ++s)
            EXPECT_EQ(state.Table().GetParam(s), 3.0 + 2.0 * s) << s;
        state.SaveFile((dir_ / "saved.quor").string());
        TQuorTable saved;
        ASSERT_TRUE(saved.LoadFromFile((dir_ / "saved.quor").string()));
        EXPECT_EQ(saved.GetParam(1), 5.0);
        EXPECT_EQ(saved.ParamStart, 5.0);
    }
}

TEST_F(DocumentState, SavedAndOpenedTheApproximationsNamesAndTitlesComeBack) {
    FillTwoSeries();
    TwoModels();
    state.Figure.Names = {"t, мин", {"T, °C", ""}};
    state.Figure.TitleX = "Время, мин";
    state.Figure.TitleY = "Температура";
    state.SetLegend(true);
    const std::string name = (dir_ / "cooling.quor").string();
    state.SaveFile(name);
    EXPECT_FALSE(state.Modified);
    // The table file is what a save without approximations writes.
    state.Table().SaveToFile((dir_ / "plain.quor").string());
    EXPECT_EQ(Bytes(name), Bytes(dir_ / "plain.quor"));

    TAppState opened;
    opened.PlotSettings = DefaultPlotSettings();
    opened.FinishStartup();
    ASSERT_TRUE(opened.OpenFile(name));
    EXPECT_TRUE(opened.OpenNotes.empty());
    EXPECT_FALSE(opened.Modified);
    ASSERT_EQ(opened.Approximations.size(), 2u);
    for (std::size_t k = 0; k < 2; ++k) {
        const TFunctionRecord& a = state.Approximations[k];
        const TFunctionRecord& b = opened.Approximations[k];
        EXPECT_EQ(b.Series, a.Series);
        EXPECT_EQ(b.FuncCount, a.FuncCount);
        EXPECT_EQ(b.Color, a.Color);
        EXPECT_EQ(b.LineWidth, a.LineWidth);
        EXPECT_EQ(b.ShowCurve, a.ShowCurve);
        EXPECT_EQ(b.AutoRecalc, a.AutoRecalc);
        EXPECT_EQ(b.Failed, a.Failed);
        for (int i = 0; i < kMaxBasisFunctions; ++i) {
            EXPECT_EQ(b.Texts[i], a.Texts[i]);
            EXPECT_EQ(b.Coef[i], a.Coef[i]); // fitted again to the same table: the same sums
        }
        EXPECT_EQ(b.ErrorMeasure, a.ErrorMeasure);
    }
    EXPECT_NEAR(opened.Approximations[0].Coef[1], 2.0, 1e-12);
    // The series name the one bound last, as binding leaves them.
    EXPECT_EQ(opened.SeriesDisplay[0].Approximation, 0);
    EXPECT_EQ(opened.SeriesDisplay[1].Approximation, 1);
    EXPECT_TRUE(opened.Figure.Legend);
    EXPECT_EQ(opened.Figure.TitleX, "Время, мин");
    EXPECT_EQ(opened.Figure.TitleY, "Температура");
    EXPECT_EQ(opened.Figure.Names.X, "t, мин");
    EXPECT_EQ(SeriesLabel(opened.Table(), &opened.Figure, 1), "Y1 · T, °C");
    EXPECT_EQ(SeriesLabel(opened.Table(), &opened.Figure, 2), "Y2");
}

TEST_F(DocumentState, ATableWithoutAFitStartsWithoutTheTitlesOfTheOneBefore) {
    const std::string bare = (dir_ / "bare.quor").string();
    state.Table().SaveToFile(bare);
    state.Figure = {true, "Масса, г", "Удлинение, мм", {"m", {"l"}}};
    ASSERT_TRUE(state.OpenFile(bare));
    EXPECT_FALSE(state.Figure.Legend);
    EXPECT_TRUE(state.Figure.TitleX.empty());
    EXPECT_TRUE(state.Figure.Names.Empty());
    state.Figure.TitleX = "Масса, г";
    state.ClearAll();
    EXPECT_TRUE(state.Figure.TitleX.empty());
    state.Undo();
    EXPECT_EQ(state.Figure.TitleX, "Масса, г");
}

TEST_F(DocumentState, ABadFitIsSaidAndTheTableOpensAllTheSame) {
    FillTwoSeries();
    const std::string name = (dir_ / "t.quor").string();
    state.Table().SaveToFile(name);
    struct TCase {
        std::string Fit;
        std::size_t Approximations;
        std::string Said;
    };
    const TCase cases[] = {
        {"ornel-fit 7\n", 0, "другой версии"},
        {"ornel-fit 1\n[F0]\nseries = 9\nf0 = 1\nfitted = yes\n", 1, "нет ряда Y9"},
        {std::string("ornel-fit 1\n[document]\ntitle-x = \xC2\xE5\xF1\n"), 0, "UTF-8"},
    };
    for (const TCase& c : cases) {
        std::ofstream(name + ".fit", std::ios::binary) << c.Fit;
        ASSERT_TRUE(state.OpenFile(name));
        EXPECT_EQ(state.Table().SeriesCount, 2);
        EXPECT_EQ(state.Table().GetValue(3, 2), 9.0);
        EXPECT_EQ(state.Approximations.size(), c.Approximations);
        ASSERT_EQ(state.OpenNotes.size(), 1u) << c.Fit;
        EXPECT_NE(state.OpenNotes[0].find(c.Said), std::string::npos) << state.OpenNotes[0];
    }
    EXPECT_EQ(state.Approximations[0].Series, -1); // unbound, kept
}

TEST_F(DocumentState, ASaveStoppedBetweenTheFilesKeepsBothAndTheFlag) {
    FillTwoSeries();
    TwoModels();
    const std::string name = (dir_ / "t.quor").string();
    state.SaveFile(name);
    const std::string table = Bytes(name);
    const std::string fit = Bytes(name + ".fit");
    state.DeleteApproximation(0);
    EXPECT_TRUE(state.Modified); // the approximations are the document's
    state.BetweenSaveFiles = [] { throw TFileError("t.quor.fit", "No space left on device"); };
    EXPECT_THROW(state.SaveFile(name), TFileError);
    EXPECT_TRUE(state.Modified);
    EXPECT_EQ(Bytes(name), table);
    EXPECT_EQ(Bytes(name + ".fit"), fit);
    // Taking the change back is the saved document again.
    state.Undo();
    EXPECT_FALSE(state.Modified);
}

TEST_F(DocumentState, AHeaderNamesTheSeriesAndTheExportWritesItBack) {
    const fs::path csv = dir_ / "cooling.csv";
    std::ofstream(csv) << "t, мин;T, °C;T2\n0;80,5;70\n1;75;\n2;71,5;66\n";
    ASSERT_TRUE(state.OpenAnyFile(csv.string()));
    EXPECT_EQ(state.Figure.Names.X, "t, мин");
    ASSERT_EQ(state.Figure.Names.Series.size(), 2u);
    EXPECT_EQ(state.Figure.Names.Series[0], "T, °C");
    EXPECT_EQ(SeriesLabel(state.Table(), &state.Figure, 2), "Y2 · T2");

    SetDecimalSeparator(',');
    const fs::path out = dir_ / "out.csv";
    state.ExportTextFile(out.string());
    EXPECT_EQ(Bytes(out).substr(0, Bytes(out).find('\n')), "t, мин;T, °C;T2");
    SetDecimalSeparator('.');

    // The names stay with their series when one is deleted, and come back with undo.
    state.CurrentSeries = 1;
    ASSERT_TRUE(state.DeleteSeries());
    ASSERT_EQ(state.Figure.Names.Series.size(), 1u);
    EXPECT_EQ(state.Figure.Names.Series[0], "T2");
    state.Undo();
    EXPECT_EQ(state.Figure.Names.Series[0], "T, °C");

    TAppState again;
    ASSERT_TRUE(again.OpenAnyFile(out.string()));
    EXPECT_EQ(again.Figure.Names.Series, state.Figure.Names.Series);
}

TEST_F(DocumentState, ColumnsPastedIntoTheXRowGiveXAndTheSeriesInOneStep) {
    state.CurrentPoint = 2;
    state.CurrentSeries = 1;
    const std::vector<double> xBefore = {state.Table().GetX(1), state.Table().GetX(2),
                                         state.Table().GetX(3)};
    TPasteError error;
    // As a spreadsheet copies two columns: x, then y.
    ASSERT_TRUE(state.PasteCells("10\t1.5\n20\t2\n30\t\n", false, error, true));
    EXPECT_EQ(state.Table().XMode, gmManual);
    EXPECT_EQ(state.Table().GetX(1), xBefore[0]);
    EXPECT_EQ(state.Table().GetX(2), 10.0);
    EXPECT_EQ(state.Table().GetX(4), 30.0);
    EXPECT_EQ(state.Table().GetValue(2, 1), 1.5);
    EXPECT_EQ(state.Table().GetValue(3, 1), 2.0);
    EXPECT_FALSE(state.Table().IsDefined(4, 1));
    EXPECT_EQ(state.Table().SeriesCount, 1);
    // Rows transposed the same way: the first line the X values, the next a series.
    ASSERT_TRUE(state.PasteCells("5\t6\n50\t60\n70\t80\n", true, error, true));
    EXPECT_EQ(state.Table().GetX(2), 5.0);
    EXPECT_EQ(state.Table().GetX(3), 6.0);
    EXPECT_EQ(state.Table().GetValue(3, 1), 60.0);
    EXPECT_EQ(state.Table().GetValue(3, 2), 80.0);
    state.Undo();
    state.Undo();
    EXPECT_EQ(state.Table().GetX(2), xBefore[1]);
    EXPECT_EQ(state.Table().GetX(3), xBefore[2]);
    EXPECT_FALSE(state.Table().IsDefined(2, 1));
    EXPECT_EQ(state.Table().XMode, gmRecurrence);
}

TEST_F(DocumentState, ResultsGiveTheFitAndTheResidualAtEveryPoint) {
    FillTwoSeries();
    state.Table().SetPointCount(4);
    state.Table().ClearCell(4, 2);
    state.Table().SetLine(1, 1, {4.0, 4.0}); // 1 + 2x, points 1 and 4 one above
    state.Table().SetLine(4, 1, {10.0, 10.0});
    TwoModels();
    state.Figure.Names = {"t", {"lin", "sq;r"}};
    TFitStatistics stats;
    state.ComputeApproximation(1, stats); // hidden: fitted, but not drawn
    SetDecimalSeparator(',');
    const fs::path out = dir_ / "results.csv";
    state.ExportResultsFile(out.string());
    const std::string text = Bytes(out);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5);
    std::vector<std::vector<std::string>> rows;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        std::vector<std::string>& row = rows.emplace_back();
        std::string line = text.substr(at, end - at);
        for (std::size_t f = 0;; f = line.find(';', f) + 1) {
            row.push_back(line.substr(f, line.find(';', f) - f));
            if (line.find(';', f) == std::string::npos)
                break;
        }
        at = end + 1;
    }
    // The header quotes a name holding the separator.
    ASSERT_EQ(rows[0].size(), 6u); // the quoted "sq;r" splits in two here
    EXPECT_EQ(text.substr(0, text.find('\n')), "t;lin;\"sq;r\";F0 (lin);F0 остаток");
    const auto number = [](std::string field) {
        std::replace(field.begin(), field.end(), ',', '.');
        return std::stod(field);
    };
    // Fitted 1.5 + 2x: at x = 2 the value 5 lies 0.5 under the fit.
    ASSERT_EQ(rows[2].size(), 5u);
    EXPECT_EQ(rows[2][1], "5");
    EXPECT_NEAR(number(rows[2][3]), 5.5, 1e-12);
    EXPECT_NEAR(number(rows[2][4]), -0.5, 1e-12);
    EXPECT_EQ(rows[4][2], ""); // undefined in series 2
    // The clipboard's copy of one approximation, hidden or not, tab-separated.
    const std::string copied = state.ResultsText({1});
    EXPECT_EQ(copied.substr(0, copied.find('\n')), "t\tlin\tsq;r\tF1 (sq;r)\tF1 остаток");
    // At x = 4 series 2 has no value: a fit, and no residual.
    const std::size_t last = copied.find("\n4\t10\t\t");
    ASSERT_NE(last, std::string::npos) << copied;
    EXPECT_EQ(copied.substr(copied.size() - 2), "\t\n");
    SetDecimalSeparator('.');
}

} // namespace
} // namespace ornel
