// ornel-cli fit TABLE [--series N] [--json] BASIS...: the fit of the approximation dialog.
// Without a basis, the approximations saved beside the table (TABLE.fit) are fitted.

#include "approx/Approximation.h"
#include "cli/Commands.h"
#include "cli/ToolIo.h"
#include "formula/FormulaCheck.h"

#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace ornel::cli {

namespace {

struct FitOptions {
    std::string table;
    std::vector<std::string> basis;
    int series = 1;
    bool json = false;
    bool strict = false; // a formula the check warns about is an error
};

int ParseSeriesNumber(const std::string& text) {
    int value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || ptr != text.data() + text.size() || value < 1)
        throw UsageError("fit: --series needs a series number from 1, not '" + text + "'");
    return value;
}

// Options may stand anywhere; "--" ends them, so that a basis such as "--x" can be given.
// A single '-' starts a formula ("-x"), not an option.
FitOptions ParseFitArguments(const Arguments& args) {
    FitOptions options;
    std::vector<std::string> positional;
    bool optionsEnded = false;
    for (std::size_t k = 0; k < args.size(); ++k) {
        const std::string& arg = args[k];
        if (optionsEnded || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
            positional.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--json") {
            options.json = true;
        } else if (arg == "--strict") {
            options.strict = true;
        } else if (arg == "--series") {
            if (k + 1 == args.size())
                throw UsageError("fit: --series needs a series number");
            options.series = ParseSeriesNumber(args[++k]);
        } else if (arg.compare(0, 9, "--series=") == 0) {
            options.series = ParseSeriesNumber(arg.substr(9));
        } else {
            throw UsageError("fit: unknown option '" + arg + "'");
        }
    }
    if (positional.empty())
        throw UsageError("fit: no table given (usage: ornel-cli fit TABLE [--series N] [--json] "
                         "[--strict] BASIS...)");
    options.table = positional.front();
    options.basis.assign(positional.begin() + 1, positional.end());
    if (options.basis.size() > static_cast<std::size_t>(kMaxBasisFunctions))
        throw UsageError("fit: " + std::to_string(options.basis.size()) +
                         " basis functions given, at most 10 are allowed");
    return options;
}

// Why a fit failed, found by repeating what the fit evaluates.
std::string FailureReason(const TFunctionRecord& record, const TQuorTable& table, int series,
                          int points) {
    if (points == 0)
        return "series " + std::to_string(series) + " has no defined cells";
    for (int i = 1; i <= table.PointCount; ++i) {
        if (!table.IsDefined(i, series))
            continue;
        const double x = table.GetX(i);
        for (int k = 0; k < record.FuncCount; ++k) {
            double a = 0.0;
            double b = 0.0;
            if (!EvaluateFormula(record.Funcs[k], a, b, x, x, 0.0, 0.0)) {
                std::string text = ShortenedForMessage(record.Texts[k]);
                for (char& c : text)
                    if (static_cast<unsigned char>(c) < 0x20)
                        c = ' '; // the message stays on one line
                const std::string function =
                    "basis function " + std::to_string(k + 1) + " '" + text + "'";
                // A formula longer than the compiled form holds has no value anywhere.
                for (const TFormulaProblem& problem : CheckFormulaText(record.Texts[k]))
                    if (problem.Kind == TFormulaProblemKind::TooLong)
                        return function + ": " + problem.Message;
                return function + " cannot be evaluated at x = " + RoundTripNumber(x);
            }
        }
    }
    return "the normal system is singular (basis functions dependent on these points, or "
           "too few points)";
}

// A statistic that a fit may leave undetermined (no scatter to estimate when the points are
// as many as the functions).
std::string JsonStatistic(const std::optional<double>& value) {
    return value ? JsonNumber(*value) : "null";
}

std::string TextStatistic(const std::optional<double>& value) {
    return value ? RoundTripNumber(*value) : "none";
}

// Fits record to its series and gives its report (JSON or text) in out; the reason on
// standard error and false when the fit fails.
bool FitAndReport(TFunctionRecord& record, const TQuorTable& table, const FitOptions& options,
                  std::string& out) {
    const int series = record.Series + 1;
    // The fit gives its statistics from its own pass, and the error measure with them; only a
    // fit without statistics needs its own walk for it.
    TFitStatistics stats;
    const double error =
        FitRecord(record, table, stats) ? stats.ErrorMeasure : RecordError(record, table);

    int points = 0;
    for (int i = 1; i <= table.PointCount; ++i)
        if (table.IsDefined(i, series))
            ++points;

    if (options.json) {
        out = "{\"coefficients\": [";
        for (int k = 0; k < record.FuncCount; ++k)
            out += (k ? ", " : "") + JsonNumber(record.Coef[k]);
        out += "], \"error\": " + JsonNumber(error) +
               ", \"failed\": " + (record.Failed ? "true" : "false") +
               ", \"points\": " + std::to_string(points) + ", \"standardErrors\": [";
        for (int k = 0; k < record.FuncCount; ++k)
            out += (k ? ", " : "") + JsonStatistic(stats.StandardErrors[k]);
        out += "], \"residualStd\": " + JsonStatistic(stats.ResidualStd) +
               ", \"rSquared\": " + JsonStatistic(stats.RSquared) + "}\n";
    } else if (!record.Failed) {
        for (int k = 0; k < record.FuncCount; ++k)
            out += "c" + std::to_string(k) + " = " + RoundTripNumber(record.Coef[k]) + "\n";
        out += "error = " + RoundTripNumber(error) + "\n";
        out += "points = " + std::to_string(points) + "\n";
        for (int k = 0; k < record.FuncCount; ++k)
            out += "se" + std::to_string(k) + " = " + TextStatistic(stats.StandardErrors[k]) + "\n";
        out += "residual std = " + TextStatistic(stats.ResidualStd) + "\n";
        out += "R^2 = " + TextStatistic(stats.RSquared) + "\n";
    }
    if (record.Failed) {
        std::fprintf(stderr, "ornel-cli: %s: fit of series %d failed: %s\n", options.table.c_str(),
                     series, FailureReason(record, table, series, points).c_str());
        return false;
    }
    return true;
}

// The approximations of TABLE.fit, each fitted and reported after an "F<k>" line of its own
// (in JSON an array of the reports, each with its "name" and "series").
int FitSaved(const FitOptions& options, const TQuorTable& table) {
    TFitDocument fit;
    if (!ReadFitArgument(options.table, table, fit) || fit.Approximations.empty()) {
        std::fprintf(stderr,
                     "ornel-cli: fit: no basis functions given (1 to 10 formulas in x), "
                     "and no approximations saved beside %s\n",
                     options.table.c_str());
        return 2;
    }
    std::string out = options.json ? "[" : "";
    bool failed = false;
    bool first = true;
    for (std::size_t k = 0; k < fit.Approximations.size(); ++k) {
        TFunctionRecord& record = fit.Approximations[k].Record;
        const std::string name = "F" + std::to_string(k);
        if (record.Series < 0) {
            std::fprintf(stderr, "ornel-cli: %s: %s is bound to no series; not fitted\n",
                         options.table.c_str(), name.c_str());
            continue;
        }
        std::string report;
        failed = !FitAndReport(record, table, options, report) || failed;
        if (options.json) {
            // {"name": "F0", "series": 1, ...the report's members}
            out += (first ? "" : ",\n ") + std::string("{\"name\": \"") + name +
                   "\", \"series\": " + std::to_string(record.Series + 1) + ", " +
                   report.substr(1, report.size() - 3) + "}";
        } else {
            out += name + " (series " + std::to_string(record.Series + 1) + "):\n" + report;
        }
        first = false;
    }
    if (options.json)
        out += "]\n";
    WriteOutput(out);
    FinishOutput();
    return failed ? 1 : 0;
}

} // namespace

int RunFit(const Arguments& args) {
    FitOptions options;
    try {
        options = ParseFitArguments(args);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "ornel-cli: %s\n", e.what());
        return 2;
    }
    const TQuorTable table = ReadTableArgument(options.table);
    if (options.basis.empty())
        return FitSaved(options, table);
    if (options.series > table.SeriesCount) {
        std::fprintf(stderr, "ornel-cli: %s: there is no series %d (the table has %d)\n",
                     options.table.c_str(), options.series, table.SeriesCount);
        return 2;
    }

    if (WarnAboutBasis("fit", options.basis) && options.strict) {
        std::fprintf(stderr, "ornel-cli: fit: --strict: a basis formula has warnings; nothing "
                             "fitted\n");
        return 1;
    }
    TFunctionRecord record;
    record.Series = options.series - 1;
    SetBasis(record, options.basis);
    std::string out;
    const bool fitted = FitAndReport(record, table, options, out);
    WriteOutput(out);
    FinishOutput();
    return fitted ? 0 : 1;
}

} // namespace ornel::cli
