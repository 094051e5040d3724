// ornel-cli through its command functions and as the built program.

#include "approx/Approximation.h"
#include "cli/Commands.h"
#include "cli/ToolIo.h"
#include "formula/NumberText.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

using namespace ornel;
using namespace ornel::cli;
namespace fs = std::filesystem;

namespace {

// Outcome of one tool run. status is the exit code, or -1 when the shell did not exit normally.
// out and err hold the whole text of the captured files.
struct RunResult {
    int status;
    std::string out;
    std::string err;
};

// A file that cannot be opened reads as an empty string. Run relies on this when stdout goes
// elsewhere and stdout.txt is never created.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

// Wraps the argument in single quotes for the shell. Each embedded quote becomes '\'' (close,
// escaped quote, reopen), so it's turns into 'it'\''s'.
std::string Quote(const std::string& arg) {
    std::string quoted = "'";
    for (const char c : arg)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Each test gets its own fresh temporary directory holding line.csv. Its points (1,1), (2,3),
// (3,5) lie exactly on y = 2x - 1.
class Cli : public ::testing::Test {
protected:
    void SetUp() override {
        // Numbers formatted or parsed in-process then use '.', matching the expected outputs built
        // below.
        SetDecimalSeparator('.');
        std::string pattern = (fs::temp_directory_path() / "ornel-cli-XXXXXX").string();
        // mkdtemp rewrites the XXXXXX in place, so the buffer must be writable. A failed ASSERT
        // ends SetUp before dir is set.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        WriteFile(dir / "line.csv", "x,y\n1,1\n2,3\n3,5\n");
    }
    // Removes the directory together with anything the tool or the test left in it.
    void TearDown() override { fs::remove_all(dir); }

    // Absolute path for in-process calls. Run passes bare names instead, because it first changes
    // into dir.
    std::string P(const std::string& name) const { return (dir / name).string(); }

    // Runs the built tool in the test directory, its output into out (a file of the test
    // directory unless given), for at most a minute.
    RunResult Run(const std::vector<std::string>& args,
                  const std::string& out = "stdout.txt") const {
        // Every piece is quoted, so file names and formulas with spaces or quotes reach the tool
        // unchanged. timeout ends a hung run, and that shows as a nonzero status.
        std::string command =
            "cd " + Quote(dir.string()) + " && timeout 60 " + Quote(ORNEL_CLI_PATH);
        for (const std::string& arg : args)
            command += " " + Quote(arg);
        // A relative out lands in dir. stderr always goes to stderr.txt in dir.
        command += " >" + Quote(out) + " 2>stderr.txt";
        const int raw = std::system(command.c_str());
        // When out is redirected elsewhere (such as /dev/full), stdout.txt does not exist and out
        // reads as empty.
        RunResult r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile(dir / "stdout.txt"),
                    ReadFile(dir / "stderr.txt")};
        // Deleting the capture files keeps them out of Listing(), whose before and after sets must
        // match in BadInputGivesOneLineAndNoOutputFile. fs::remove returns false without throwing
        // when the file is absent.
        fs::remove(dir / "stdout.txt");
        fs::remove(dir / "stderr.txt");
        return r;
    }

    // Top-level names only. A set makes the comparison independent of directory order.
    std::set<std::string> Listing() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir))
            names.insert(entry.path().filename().string());
        return names;
    }

    fs::path dir;
};

// The record the tool should compute, fitted in-process.
TFunctionRecord Fitted(const TQuorTable& table, int series, const std::vector<std::string>& basis) {
    TFunctionRecord r;
    // series is 1-based as on the command line, while the record keeps it 0-based: series 1
    // becomes 0.
    r.Series = series - 1;
    SetBasis(r, basis);
    FitRecord(r, table);
    // Must come after FitRecord, because the error is measured with the fitted coefficients.
    r.ErrorMeasure = RecordError(r, table);
    return r;
}

TEST_F(Cli, FitPrintsExactCoefficientsAndError) {
    const TQuorTable table = ReadTableArgument(P("line.csv"));
    // line.csv lies on y = 2x - 1, so the exact fit is c0 = -1, c1 = 2 with zero error.
    TFunctionRecord r = Fitted(table, 1, {"1", "x"});
    ASSERT_FALSE(r.Failed);
    EXPECT_NEAR(r.Coef[0], -1.0, 1e-12);
    EXPECT_NEAR(r.Coef[1], 2.0, 1e-12);
    EXPECT_NEAR(r.ErrorMeasure, 0.0, 1e-12);

    // The statistics are optionals, dereferenced here because three points and two coefficients
    // leave one degree of freedom. Their round-trip text is what the tool must print.
    TFitStatistics stats;
    ASSERT_TRUE(FitStatistics(r, table, stats));
    const std::string se0 = RoundTripNumber(*stats.StandardErrors[0]);
    const std::string se1 = RoundTripNumber(*stats.StandardErrors[1]);
    const std::string std = RoundTripNumber(*stats.ResidualStd);
    const std::string r2 = RoundTripNumber(*stats.RSquared);

    // Expected text order: one line per coefficient, then error, points, one se line per
    // coefficient, residual std and R^2.
    RunResult text = Run({"fit", "line.csv", "1", "x"});
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out,
              "c0 = " + RoundTripNumber(r.Coef[0]) + "\nc1 = " + RoundTripNumber(r.Coef[1]) +
                  "\nerror = " + RoundTripNumber(r.ErrorMeasure) + "\npoints = 3\nse0 = " + se0 +
                  "\nse1 = " + se1 + "\nresidual std = " + std + "\nR^2 = " + r2 + "\n");
    EXPECT_EQ(text.err, "");

    // Options may follow the basis; the printed numbers read back to the fitted doubles.
    RunResult json = Run({"fit", "line.csv", "1", "x", "--json"});
    EXPECT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(json.out,
              "{\"coefficients\": [" + RoundTripNumber(r.Coef[0]) + ", " +
                  RoundTripNumber(r.Coef[1]) + "], \"error\": " + RoundTripNumber(r.ErrorMeasure) +
                  ", \"failed\": false, \"points\": 3, \"standardErrors\": [" + se0 + ", " + se1 +
                  "], \"residualStd\": " + std + ", \"rSquared\": " + r2 + "}\n");

    // Basis "1" on the values 1, 2, 3 of series 2: mean 2, error sqrt(2), undefined cell skipped.
    WriteFile(dir / "two.txt", "1 9 1\n2 9 2\n2.5 9\n3 9 3\n");
    // --series may come before the file. The row "2.5 9" has no third field, so its series-2 cell
    // is undefined and points is 3. The residuals -1, 0, 1 give a sum of squares of 2, so the
    // reported error is sqrt(2): the root of the sum, not of the mean.
    RunResult mean = Run({"fit", "--series", "2", "two.txt", "1"});
    EXPECT_EQ(mean.status, 0) << mean.err;
    double c0 = 0, error = 0;
    int points = 0;
    // With one basis function there is no c1 line, so the first three lines are error and points
    // right after c0.
    ASSERT_EQ(
        std::sscanf(mean.out.c_str(), "c0 = %lf\nerror = %lf\npoints = %d", &c0, &error, &points),
        3)
        << mean.out;
    EXPECT_NEAR(c0, 2.0, 1e-15);
    EXPECT_NEAR(error, std::sqrt(2.0), 1e-15);
    EXPECT_EQ(points, 3);
}

// Worked out by hand: the line y = 1.4 + 0.8x through (0, 1), (1, 3), (2, 2), (3, 5), (4, 4)
// leaves RSS 3.6, s² = 1.2; (XᵀX)⁻¹ has the diagonal 0.6, 0.1; Σ(y - 3)² = 10. Through two
// points there is no scatter left to estimate.
TEST_F(Cli, FitReportsTheStatisticsOfTheCoefficients) {
    WriteFile(dir / "scatter.csv", "0,1\n1,3\n2,2\n3,5\n4,4\n");
    WriteFile(dir / "two.csv", "1,2\n3,8\n");
    // One row per table: expected standard errors for c0 and c1, residual std and R². nullopt
    // marks a value the tool must print as undefined.
    const struct {
        const char* file;
        std::vector<std::optional<double>> standardErrors;
        std::optional<double> residualStd;
        double rSquared;
    } cases[] = {
        {"scatter.csv", {std::sqrt(0.72), std::sqrt(0.12)}, std::sqrt(1.2), 0.64},
        {"two.csv", {std::nullopt, std::nullopt}, std::nullopt, 1.0},
    };
    // Returns the text after key up to the next ',', ']', '}' or newline. If no terminator
    // follows, npos - from is huge and substr runs to the end. An absent key yields "missing",
    // which fails both branches of expectNumber.
    const auto read = [](const std::string& out, const std::string& key) -> std::string {
        const std::size_t at = out.find(key);
        if (at == std::string::npos)
            return "missing";
        const std::size_t from = at + key.size();
        return out.substr(from, out.find_first_of(",]}\n", from) - from);
    };
    // An undefined value may appear as "null" (JSON) or "none" (text). A defined one is parsed and
    // compared within 1e-13.
    const auto expectNumber = [](const std::string& text, std::optional<double> expected) {
        if (!expected) {
            EXPECT_TRUE(text == "null" || text == "none") << text;
            return;
        }
        EXPECT_NEAR(std::strtod(text.c_str(), nullptr), *expected, 1e-13) << text;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const RunResult json = Run({"fit", "--json", c.file, "1", "x"});
        EXPECT_EQ(json.status, 0) << json.err;
        // The coefficients list also contains "[" and ", ". Reading from the start of the
        // standardErrors list makes the next "[" and ", " select se0 and se1.
        const std::size_t list = json.out.find("\"standardErrors\": [");
        ASSERT_NE(list, std::string::npos) << json.out;
        const std::string first = read(json.out.substr(list), "[");
        const std::string second = read(json.out.substr(list), ", ");
        expectNumber(first, c.standardErrors[0]);
        expectNumber(second, c.standardErrors[1]);
        expectNumber(read(json.out, "\"residualStd\": "), c.residualStd);
        expectNumber(read(json.out, "\"rSquared\": "), c.rSquared);

        const RunResult text = Run({"fit", c.file, "1", "x"});
        EXPECT_EQ(text.status, 0) << text.err;
        expectNumber(read(text.out, "se0 = "), c.standardErrors[0]);
        expectNumber(read(text.out, "se1 = "), c.standardErrors[1]);
        expectNumber(read(text.out, "residual std = "), c.residualStd);
        expectNumber(read(text.out, "R^2 = "), c.rSquared);
    }
}

TEST_F(Cli, FitCommandFunctionWritesJson) {
    ::testing::internal::CaptureStdout();
    // Called in-process with options between file and basis. The basis x, x is linearly dependent,
    // so the fit fails: status 1, zero coefficients and null statistics, yet still one JSON line.
    const int status = RunFit({P("line.csv"), "--json", "x", "x"});
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 1);
    EXPECT_EQ(out,
              "{\"coefficients\": [0, 0], \"error\": 0, \"failed\": true, \"points\": 3, "
              "\"standardErrors\": [null, null], \"residualStd\": null, \"rSquared\": null}\n");
}

TEST_F(Cli, FailedFitAndUsageErrors) {
    // zero.csv has x = 0, where ln x cannot be evaluated. In empty.csv, each "1," row leaves its
    // series-1 cell undefined.
    WriteFile(dir / "zero.csv", "0,1\n1,2\n2,4\n");
    WriteFile(dir / "empty.csv", "1,\n2,\n");
    // Status 1 means a fit that ran and failed. Status 2 means a usage error caught before
    // fitting. Both leave stdout empty and stderr a single exact line.
    const struct {
        std::vector<std::string> args;
        int status;
        const char* message; // the whole stderr
    } cases[] = {
        {{"fit", "line.csv", "x", "x"},
         1,
         "ornel-cli: line.csv: fit of series 1 failed: the normal system is singular (basis "
         "functions dependent on these points, or too few points)\n"},
        {{"fit", "zero.csv", "1", "ln x"},
         1,
         "ornel-cli: zero.csv: fit of series 1 failed: basis function 2 'ln x' cannot be "
         "evaluated at x = 0\n"},
        {{"fit", "empty.csv", "1"},
         1,
         "ornel-cli: empty.csv: fit of series 1 failed: series 1 has no defined cells\n"},
        {{"fit", "line.csv"},
         2,
         "ornel-cli: fit: no basis functions given (1 to 10 formulas in x), and no "
         "approximations saved beside line.csv\n"},
        {{"fit", "line.csv", "1", "x", "x^2", "x^3", "x^4", "x^5", "x^6", "x^7", "x^8", "x^9",
          "x^10"},
         2,
         "ornel-cli: fit: 11 basis functions given, at most 10 are allowed\n"},
        {{"fit", "line.csv", "--series", "2", "1"},
         2,
         "ornel-cli: line.csv: there is no series 2 (the table has 1)\n"},
        {{"fit", "line.csv", "--series", "0", "1"},
         2,
         "ornel-cli: fit: --series needs a series number from 1, not '0'\n"},
        {{"fit", "line.csv", "--bogus", "1"}, 2, "ornel-cli: fit: unknown option '--bogus'\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const RunResult r = Run(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(r.out, "");
    }
    // A failed fit still answers in JSON.
    const RunResult json = Run({"fit", "--json", "zero.csv", "ln x"});
    EXPECT_EQ(json.status, 1);
    EXPECT_EQ(json.out, "{\"coefficients\": [0], \"error\": 0, \"failed\": true, \"points\": 3, "
                        "\"standardErrors\": [null], \"residualStd\": null, \"rSquared\": null}\n");
    EXPECT_EQ(std::count(json.err.begin(), json.err.end(), '\n'), 1);
}

// A formula the window marks as read otherwise than written is fitted as the language reads
// it, with the window's warning on standard error; --strict refuses it.
TEST_F(Cli, FormulasTheWindowWarnsAboutAreSaidAndRefusedWhenStrict) {
    for (const char* formula : {"Sin(x)", "log(x+1)", "exp(-x/2e1)"}) {
        SCOPED_TRACE(formula);
        const RunResult loose = Run({"fit", "line.csv", "1", formula});
        EXPECT_EQ(loose.status, 0);
        EXPECT_NE(loose.out, "");
        // Position 0 requires the warning to be the very start of stderr. It names the basis
        // function by its 1-based place, 2 here after "1", and quotes the formula as typed.
        EXPECT_EQ(
            loose.err.find("ornel-cli: fit: basis function 2 '" + std::string(formula) + "': зна"),
            0u)
            << loose.err;
        // With --strict the same formula stops the run before any output, and the message names
        // the option.
        const RunResult strict = Run({"fit", "--strict", "line.csv", "1", formula});
        EXPECT_EQ(strict.status, 1);
        EXPECT_EQ(strict.out, "");
        EXPECT_NE(strict.err.find("--strict"), std::string::npos) << strict.err;
#ifdef ORNEL_CLI_RENDERS
        WriteFile(dir / "data.csv", "1,1\n2,3\n");
        const RunResult render =
            Run({"render", "line.csv", "--out", "p.png", "--strict", "--fit", "1", formula});
        // Refused before drawing, so no image file appears.
        EXPECT_EQ(render.status, 1);
        EXPECT_NE(render.err.find("ornel-cli: render: basis function 1"), std::string::npos)
            << render.err;
        EXPECT_FALSE(fs::exists(dir / "p.png"));
#endif
    }
    // What reads as written is fitted without a word, strict or not.
    const RunResult clean = Run({"fit", "--strict", "line.csv", "1", "sin(x)", "x pwr 2"});
    EXPECT_EQ(clean.status, 0);
    EXPECT_EQ(clean.err, "");
    // A formula longer than the compiled form holds says so when its fit fails.
    std::string tooLong = "x";
    for (int k = 0; k < 300; ++k)
        tooLong += "+x";
    const RunResult longer = Run({"fit", "line.csv", tooLong});
    EXPECT_EQ(longer.status, 1);
    EXPECT_NE(longer.err.find("fit of series 1 failed: basis function 1 'x+x"), std::string::npos)
        << longer.err;
    EXPECT_NE(longer.err.find("слишком длинная"), std::string::npos) << longer.err;
    EXPECT_EQ(longer.err.find("cannot be evaluated"), std::string::npos) << longer.err;
}

TEST_F(Cli, ConvertWritesDashToStandardOutputAndNoNumberItCannotReadBack) {
    // "-" means standard output. The text must equal the in-process WriteTextTable of the same
    // table, and no file named "-" may appear.
    const RunResult dash = Run({"convert", "line.csv", "-"});
    EXPECT_EQ(dash.status, 0) << dash.err;
    EXPECT_EQ(dash.out, WriteTextTable(ReadTableArgument(P("line.csv"))));
    EXPECT_FALSE(fs::exists(dir / "-"));

    // A table file can store NaN or an infinite x, but the text reader rejects nan and inf. Text
    // output is refused with the 1-based point number, and no partial bad.csv is left.
    for (const double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        TQuorTable t;
        t.SetPointCount(2);
        t.SetX(1, 1.0);
        t.SetX(2, bad);
        t.SaveToFile(P("bad.quor"));
        const RunResult r = Run({"convert", "bad.quor", "bad.csv"});
        SCOPED_TRACE(r.err);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.rfind("ornel-cli: bad.quor: point 2: x is ", 0), 0u);
        EXPECT_FALSE(fs::exists(dir / "bad.csv"));
        // A table file holds them as they are.
        EXPECT_EQ(Run({"convert", "bad.quor", "copy.quor"}).status, 0);
    }
}

// The approximations saved beside a table: listed by show, fitted by fit without a basis; a
// binding to a series the table lacks, or a .fit that cannot be read, is said and passed by.
TEST_F(Cli, TheSavedApproximationsAreListedAndFitted) {
    // The saved approximations sit in a file named after the table plus ".fit". F0 binds series 1
    // with basis 1, x. F1 binds series 4, which this one-series table lacks. The document section
    // sets the legend and the name of series 1.
    ASSERT_EQ(Run({"convert", "line.csv", "line.quor"}).status, 0);
    WriteFile(dir / "line.quor.fit", "ornel-fit 1\n[F0]\nseries = 1\nfunctions = 2\nf0 = 1\n"
                                     "f1 = x\nfitted = yes\n[F1]\nseries = 4\nf0 = 1\n"
                                     "[document]\nlegend = yes\nname-1 = y, мм\n");
    const RunResult shown = Run({"show", "line.quor"});
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_NE(shown.out.find("names: 1 \"y, мм\"\nlegend: on\n"), std::string::npos) << shown.out;
    // The count includes F1 even though its series is missing. F1 is reported on stderr rather
    // than dropped silently.
    EXPECT_NE(shown.out.find("approximations: 2\nF0: series 1, basis \"1\" \"x\", colour #C0C0C0"),
              std::string::npos)
        << shown.out;
    // Fitted again: the coefficients of the line through the points.
    const TQuorTable table = ReadTableArgument(P("line.quor"));
    const TFunctionRecord line = Fitted(table, 1, {"1", "x"});
    // show refits the saved basis and prints the coefficients indented on one line, separated by
    // spaces, before the error.
    EXPECT_NE(shown.out.find("  c0 = " + RoundTripNumber(line.Coef[0]) +
                             " c1 = " + RoundTripNumber(line.Coef[1]) + ", error = "),
              std::string::npos)
        << shown.out;
    EXPECT_NE(shown.err.find("F1: в таблице нет ряда Y4"), std::string::npos) << shown.err;

    // Without a basis, fit uses the saved approximations, each headed by its name and 1-based
    // series. The comparison stops before "error", so the error digits are not fixed.
    const RunResult fitted = Run({"fit", "line.quor"});
    EXPECT_EQ(fitted.status, 0) << fitted.err;
    EXPECT_EQ(fitted.out.substr(0, fitted.out.find("error")),
              "F0 (series 1):\nc0 = " + RoundTripNumber(line.Coef[0]) +
                  "\nc1 = " + RoundTripNumber(line.Coef[1]) + "\n");
    const RunResult json = Run({"fit", "--json", "line.quor"});
    const std::string start = "[{\"name\": \"F0\", \"series\": 1, \"coefficients\": [";
    EXPECT_EQ(json.out.substr(0, start.size()), start);

    // A header the reader rejects does not fail show. The approximations section disappears, and
    // stderr names the ignored file.
    WriteFile(dir / "line.quor.fit", "ornel-fit 9\n");
    const RunResult bad = Run({"show", "line.quor"});
    EXPECT_EQ(bad.status, 0);
    EXPECT_EQ(bad.out.find("approximations"), std::string::npos);
    EXPECT_NE(bad.err.find("line.quor.fit: ignored: строка 1: файл другой версии"),
              std::string::npos)
        << bad.err;
}

TEST_F(Cli, ShowConvertsTextsAndListsEveryCell) {
    TQuorTable t;
    t.SetPointCount(2);
    t.SetSeriesCount(1);
    t.SetParamStart(1.0);
    t.SetParamStep(1.0);
    t.SetParamMode(gmLinear);
    t.SetX(1, 1.0);
    t.SetX(2, 0.1);
    t.Title = "\xD2\xE0\xE1\xEB\xE8\xF6\xE0 \"1\""; // "Таблица "1"" in cp1251
    t.XFormulaText = "x+1";
    // Two measured values in one cell. show lists their sum 5.5 as the aggregate first, then 5 and
    // 0.5.
    t.AddValue(1, 1, 5.0);
    t.AddValue(1, 1, 0.5);
    t.SaveToFile(P("t.quor"));

    const RunResult text = Run({"show", "t.quor"});
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out, "title: \"Таблица \\\"1\\\"\"\n"
                        "points: 2\n"
                        "series: 1\n"
                        "x mode: 0 (manual)\n"
                        "parameter mode: 1 (linear)\n"
                        "aggregate mode: 0 (sum)\n"
                        "x step: 0\n"
                        "parameter step: 1\n"
                        "x formula: \"x+1\"\n"
                        "parameter formula: \"\"\n"
                        "x: 1 0.1\n"
                        "parameters: 1\n"
                        "cells (point series: aggregate, then the measured values):\n"
                        "1 1: 5.5 5 0.5\n"
                        "2 1: undefined\n");

    const RunResult json = Run({"show", "--json", "t.quor"});
    EXPECT_EQ(json.status, 0) << json.err;
    // The JSON mirrors the text form. Each cell is a list of aggregate then measured values, and
    // the undefined cell at point 2 is an empty list.
    EXPECT_EQ(json.out, "{\n"
                        "  \"title\": \"Таблица \\\"1\\\"\",\n"
                        "  \"pointCount\": 2,\n"
                        "  \"seriesCount\": 1,\n"
                        "  \"xMode\": 0,\n"
                        "  \"paramMode\": 1,\n"
                        "  \"aggregateMode\": 0,\n"
                        "  \"xStep\": 0,\n"
                        "  \"paramStep\": 1,\n"
                        "  \"xFormula\": \"x+1\",\n"
                        "  \"paramFormula\": \"\",\n"
                        "  \"x\": [1, 0.1],\n"
                        "  \"parameters\": [1],\n"
                        "  \"cells\": [\n"
                        "    [[5.5, 5, 0.5], []]\n"
                        "  ]\n"
                        "}\n");
}

TEST_F(Cli, ConvertRoundTripsTextThroughTableFile) {
    // The input mixes a comment, a ';'-separated header, empty fields, -0 and extreme or inexact
    // doubles. All of these must survive text to table file to text.
    const std::string original = "# measured\n"
                                 "x;a;b\n"
                                 "0.1;1e-300;\n"
                                 "-2.5;;0.30000000000000004\n"
                                 "1e+300;-0;7\n";
    WriteFile(dir / "in.txt", original);
    const RunResult toTable = Run({"convert", "in.txt", "mid.QUOR"});
    EXPECT_EQ(toTable.status, 0) << toTable.err;
    const RunResult toText = Run({"convert", "mid.QUOR", "out.csv"});
    EXPECT_EQ(toText.status, 0) << toText.err;
    // The header names are not kept: the output has a commented "x,Y1,Y2" header. Every number is
    // written back byte for byte, and empty fields stay empty.
    EXPECT_EQ(ReadFile(dir / "out.csv"), "# x,Y1,Y2\n"
                                         "0.1,1e-300,\n"
                                         "-2.5,,0.30000000000000004\n"
                                         "1e+300,-0,7\n");
    // No temporary or extra files remain after either conversion.
    EXPECT_EQ(Listing(), (std::set<std::string>{"line.csv", "in.txt", "mid.QUOR", "out.csv"}));

    const TQuorTable mid = ReadTableArgument(P("mid.QUOR"));
    // The title comes from the input's stem. A text read back from mid.QUOR would be titled "mid",
    // so the upper-case extension still produced a table file.
    EXPECT_EQ(mid.Title, "in");
    EXPECT_EQ(mid.ParamMode, gmLinear);
    // A defined cell's line is the aggregate followed by its measured values. Point 3 of series 2
    // holds the single value 7, so the line is {7, 7}.
    EXPECT_EQ(mid.GetLine(3, 2), (TDataLine{7.0, 7.0}));
}

TEST_F(Cli, BadInputGivesOneLineAndNoOutputFile) {
    TQuorTable t;
    t.SetPointCount(3);
    t.SetSeriesCount(2);
    t.AddValue(2, 2, 4.0);
    const TDataSet good = t.SaveToData();
    // The data set's elements are 8 bytes each, so size() * 8 is its length in bytes.
    const std::string bytes(reinterpret_cast<const char*>(good.data()), good.size() * 8);
    // Dropping a whole 8-byte element still gives a length that is a multiple of 8, and the table
    // is reported invalid. Dropping 3 bytes breaks that multiple and is reported as truncated.
    WriteFile(dir / "cut8.quor", bytes.substr(0, bytes.size() - 8));
    WriteFile(dir / "cut3.quor", bytes.substr(0, bytes.size() - 3));
    WriteFile(dir / "long.quor", bytes + std::string(8, '\0'));
    // Replacing the first four bytes leaves the rest intact but the magic unmatched.
    WriteFile(dir / "magic.quor", "KVEX" + bytes.substr(4));
    WriteFile(dir / "bad.csv", "x,y\n1,2\n2,2..5\n");
    // Binary data after a text problem: the file is no text at all.
    WriteFile(dir / "late.bin", "1,2\n2,x\n" + std::string(1, '\0'));
    fs::create_directory(dir / "folder");
    // A FIFO would block any reader until a writer appears. The tool must reject it as not a
    // regular file, and Run's timeout bounds a hang.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);

    const struct {
        std::vector<std::string> args;
        const char* message; // stderr starts with it
    } cases[] = {
        {{"convert", "missing.csv", "out.quor"}, "ornel-cli: missing.csv: cannot open: "},
        {{"fit", "missing.csv", "1"}, "ornel-cli: missing.csv: cannot open: "},
        {{"convert", "bad.csv", "out.quor"},
         "ornel-cli: bad.csv:3: unreadable number '2..5' in column 2"},
        {{"show", "magic.quor"},
         "ornel-cli: magic.quor: neither a table file (no \"KVEL\" magic) nor a text table"},
        {{"fit", "late.bin", "1"},
         "ornel-cli: late.bin: neither a table file (no \"KVEL\" magic) nor a text table"},
        {{"convert", "cut8.quor", "out.csv"}, "ornel-cli: cut8.quor: not a valid table file"},
        {{"convert", "cut3.quor", "out.csv"},
         "ornel-cli: cut3.quor: truncated table file (length "},
        {{"convert", "long.quor", "out.csv"}, "ornel-cli: long.quor: not a valid table file"},
        {{"show", "folder"}, "ornel-cli: folder: not a regular file"},
        {{"show", "fifo"}, "ornel-cli: fifo: not a regular file"}, // never waits for a writer
        {{"fit", "/dev/null", "1"}, "ornel-cli: /dev/null: not a regular file"},
        {{"convert", "line.csv", "out.quor", "--force"},
         "ornel-cli: convert: unknown option '--force'"},
        {{"convert", "line.csv"}, "ornel-cli: convert: give an input and an output file"},
        {{"show", "line.csv", "--all"}, "ornel-cli: show: unknown option '--all'"},
        {{"convert", "line.csv", "folder/none/out.csv"}, "ornel-cli: folder/none/out.csv: "},
        {{"convert", "line.csv", "folder/none/out.quor"}, "ornel-cli: "},
        {{"frobnicate"}, "ornel-cli: unknown command 'frobnicate'"},
    };
    // Each case must leave the directory exactly as before: no output, temporary or partial file.
    // folder/none is never created, so folder stays empty.
    const std::set<std::string> before = Listing();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
        const RunResult r = Run(c.args);
        EXPECT_NE(r.status, 0);
        // The messages are prefixes: errno texts, the truncated length and the write-error details
        // vary.
        EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(Listing(), before);
        EXPECT_TRUE(fs::is_empty(dir / "folder"));
    }
}

// Output that cannot be written is a failure, never a success with nothing written.
TEST_F(Cli, AFailedWriteToStandardOutputIsAnError) {
    // Writing to /dev/full fails with ENOSPC, which exercises the check on flushing standard
    // output.
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full here";
    for (const std::vector<std::string>& args : {std::vector<std::string>{"show", "line.csv"},
                                                 {"show", "line.csv", "--json"},
                                                 {"fit", "line.csv", "1", "x"},
                                                 {"--help"}}) {
        SCOPED_TRACE(args[0]);
        // stdout goes to /dev/full, so stdout.txt is never created and only the exit status and
        // stderr can be checked.
        const RunResult r = Run(args, "/dev/full");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "ornel-cli: standard output: cannot write: " +
                             std::string(std::strerror(ENOSPC)) + "\n");
    }
}

} // namespace
