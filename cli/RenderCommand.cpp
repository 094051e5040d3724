// ornel-cli render TABLE --out FILE [--presets FILE] [--size WxH] [--fit-view] [--legend]
// [--title-x TEXT] [--title-y TEXT] [--palette contrast] [--fit SERIES BASIS...]... [--strict]: the
// plot of a table drawn headless by the program's own repaint routine, as a picture or an SVG or
// PDF page.

#include "app/state/AppState.h"
#include "cli/Commands.h"
#include "cli/ToolIo.h"
#include "plot/GraphField2D.h"
#include "plot/ImageFile.h"
#include "plot/PlotRender.h"
#include "settings/PlotSettings.h"
#include "table/FileError.h"

#include <QGuiApplication>
#include <QImage>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ornel::cli {

namespace {

// One --fit occurrence. series is 1-based as typed: it is checked to be at least 1 while parsing,
// and at most the table's SeriesCount in RunRender. basis holds between 1 and kMaxBasisFunctions
// formula texts, in command-line order.
struct FitRequest {
    int series = 0;
    std::vector<std::string> basis;
};

// Filled only by ParseRenderArguments. format comes from the extension of out, and figure collects
// the legend and titles given as options.
struct RenderOptions {
    std::string table;
    std::string out;
    TImageType format = TImageType::Png;
    std::string presets;
    std::string size; // WxH: pixels, or millimetres for SVG and PDF; empty: 1200 x 900 pixels
    TFigureOptions figure;
    bool titleX = false; // given, over what the table's .fit says
    bool titleY = false;
    // Set only by "--palette contrast"; any other palette name is a usage error.
    bool contrast = false;
    bool fitView = false;
    bool strict = false; // a formula the check warns about is an error
    bool thin = false;   // one marker a pixel, shape and colour (SVG)
    // Kept in the order given. Each request becomes an approximation placed after the ones saved
    // in the table's .fit.
    std::vector<FitRequest> fits;
};

// Only a leading "--" makes an option. A formula or number beginning with a single '-' such as
// "-x" stays an ordinary argument, so it can be a basis formula.
bool IsOption(const std::string& arg) {
    return arg.size() >= 2 && arg.compare(0, 2, "--") == 0;
}

// Succeeds only when the whole text is consumed. "3x" and "" both fail, and from_chars also
// rejects leading whitespace and a '+' sign.
bool ParseInt(std::string_view text, int& value) {
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && ptr == text.data() + text.size();
}

// Changes only ASCII A–Z and keeps the length. Positions found in the result therefore hold in the
// original text, which is how ParseSize uses it.
std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// from_chars reads '.' as the decimal point whatever the locale. It also accepts "inf" and "nan";
// the range checks in ParseSize then reject those.
bool ParseDouble(std::string_view text, double& value) {
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && ptr == text.data() + text.size();
}

// The size of --size: whole pixels up to the largest picture, or millimetres for a page.
void ParseSize(const std::string& text, bool vector, double& w, double& h) {
    // The first 'x' or 'X' splits the text: "1200X900" gives x = 4, w = 1200, h = 900. With
    // "1x2x3", the height text "2x3" fails to parse.
    const std::size_t x = Lower(text).find('x');
    const bool read = x != std::string::npos &&
                      ParseDouble(std::string_view(text).substr(0, x), w) &&
                      ParseDouble(std::string_view(text).substr(x + 1), h);
    if (vector) {
        // The range test is negated as a whole so that a NaN, which fails every comparison, is
        // rejected too.
        if (!read || !(w >= kMinPageMm && w <= kMaxPageMm && h >= kMinPageMm && h <= kMaxPageMm))
            throw UsageError("render: --size needs WIDTHxHEIGHT in millimetres from 10 to 2000 "
                             "for an SVG or PDF page, not '" +
                             text + "'");
        // Millimetres may be fractional, so a page of "210.5x297" is accepted.
        return;
    }
    // Pixels must be whole. "800.5x600" fails the floor test, and "0x600" fails w < 1.
    if (!read || w != std::floor(w) || h != std::floor(h) || w < 1 || h < 1 ||
        w > kMaxPictureSide || h > kMaxPictureSide)
        throw UsageError("render: --size needs WIDTHxHEIGHT in whole pixels from 1 to " +
                         std::to_string(kMaxPictureSide) + ", not '" + text + "'");
}

// Options take their value as the next argument or after '='. The basis formulas of --fit
// run up to the next argument that starts with "--".
RenderOptions ParseRenderArguments(const Arguments& args) {
    RenderOptions options;
    std::vector<std::string> positional;
    // "--out=a.png" yields "a.png" and leaves k alone. "--out a.png" advances k past the value, so
    // the main loop does not see it again. The next argument is taken even if it starts with "--",
    // and "--out=" gives an empty value.
    const auto value = [&](std::size_t& k, const std::string& name) -> std::string {
        const std::string& arg = args[k];
        if (arg.size() > name.size() && arg[name.size()] == '=')
            return arg.substr(name.size() + 1);
        if (k + 1 == args.size())
            throw UsageError("render: " + name + " needs a value");
        return args[++k];
    };
    // Matches the exact name or the name followed by '=', so "--outfile" does not match "--out".
    const auto is = [](const std::string& arg, const std::string& name) {
        return arg == name || arg.compare(0, name.size() + 1, name + "=") == 0;
    };
    for (std::size_t k = 0; k < args.size(); ++k) {
        const std::string& arg = args[k];
        if (!IsOption(arg)) {
            positional.push_back(arg);
        } else if (is(arg, "--out")) {
            options.out = value(k, "--out");
        } else if (is(arg, "--presets")) {
            options.presets = value(k, "--presets");
        } else if (is(arg, "--size")) {
            options.size = value(k, "--size");
        } else if (arg == "--legend") {
            options.figure.Legend = true;
        } else if (is(arg, "--title-x")) {
            options.figure.TitleX = value(k, "--title-x");
            options.titleX = true;
        } else if (is(arg, "--title-y")) {
            options.figure.TitleY = value(k, "--title-y");
            options.titleY = true;
        } else if (is(arg, "--palette")) {
            const std::string palette = value(k, "--palette");
            if (palette != "contrast")
                throw UsageError("render: --palette knows only 'contrast', not '" + palette + "'");
            options.contrast = true;
        } else if (arg == "--strict") {
            options.strict = true;
        } else if (arg == "--thin") {
            options.thin = true;
        } else if (arg == "--fit-view") {
            options.fitView = true;
        } else if (arg == "--fit") {
            // "--fit" accepts no '=' form. In "--fit 2 1 x x^2 --legend", series is 2 and basis is
            // {"1", "x", "x^2"}; the formulas end at "--legend" or at the last argument.
            FitRequest fit;
            if (k + 1 == args.size() || !ParseInt(args[k + 1], fit.series) || fit.series < 1)
                throw UsageError("render: --fit needs a series number from 1, then 1 to 10 "
                                 "basis formulas");
            // Steps past the series number, so that the loop below reads only formulas.
            ++k;
            while (k + 1 < args.size() && !IsOption(args[k + 1]))
                fit.basis.push_back(args[++k]);
            if (fit.basis.empty() ||
                fit.basis.size() > static_cast<std::size_t>(kMaxBasisFunctions))
                throw UsageError("render: --fit " + std::to_string(fit.series) + " needs 1 to 10 " +
                                 "basis formulas, " + std::to_string(fit.basis.size()) + " given");
            options.fits.push_back(std::move(fit));
        } else {
            throw UsageError("render: unknown option '" + arg + "'");
        }
    }
    // Exactly one table. Positional arguments may appear anywhere among the options.
    if (positional.size() != 1)
        throw UsageError(positional.empty() ? "render: no table given (usage: ornel-cli render "
                                              "TABLE --out FILE [--presets FILE] [--size WxH] "
                                              "[--fit-view] [--legend] [--title-x TEXT] "
                                              "[--title-y TEXT] [--palette contrast] "
                                              "[--fit SERIES BASIS...]... [--strict] [--thin])"
                                            : "render: more than one table given");
    options.table = positional.front();
    if (options.out.empty())
        throw UsageError("render: --out FILE is required (a .png, .bmp, .gif, .svg or .pdf file)");
    // The output format is chosen only by the extension of the --out name.
    const std::optional<TImageType> type = ImageTypeOfName(QString::fromLocal8Bit(options.out));
    if (!type)
        throw UsageError("render: " + options.out +
                         ": the output must end in .png, .bmp, .gif, .svg or .pdf");
    options.format = *type;
    // The size is checked here only so that a bad --size exits with code 2 before any reading or
    // drawing. The numbers are discarded and RunRender parses the text again.
    if (!options.size.empty()) {
        double w = 0, h = 0;
        ParseSize(options.size, IsVectorType(options.format), w, h);
    }
    return options;
}

// Qt's notes about the session (no runtime directory and the like) are not ours to show.
void QuietQtMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    // Only critical and fatal messages reach stderr; warnings, info and debug messages are
    // dropped.
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "ornel-cli: %s\n", message.toLocal8Bit().constData());
}

// The platform the drawing needs; offscreen unless the caller chose one.
std::unique_ptr<QGuiApplication> StartGui() {
    // When an application object already exists, none is created and null is returned; drawing
    // then uses the existing one.
    if (QCoreApplication::instance())
        return nullptr;
    qInstallMessageHandler(QuietQtMessages);
    // A non-empty QT_QPA_PLATFORM set by the caller is kept as it is.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Static because QGuiApplication requires argc and argv to stay valid for as long as it lives.
    static int argc = 1;
    static char name[] = "ornel-cli";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QGuiApplication>(argc, argv);
}

} // namespace

// Exit code 2 means bad usage or a series the table lacks. Exit code 1 means a --strict warning,
// an unreadable presets file, or a failed draw or write. Exit code 0 means the file was written.
// Exceptions from the reading calls are not caught here.
int RunRender(const Arguments& args) {
    RenderOptions options;
    try {
        options = ParseRenderArguments(args);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "ornel-cli: %s\n", e.what());
        return 2;
    }

    // The call comes before "|| warned" so that short-circuiting never skips it. Every request's
    // formulas are therefore checked and their warnings printed.
    bool warned = false;
    for (const FitRequest& fit : options.fits)
        warned = WarnAboutBasis("render", fit.basis) || warned;
    // Without --strict, warnings are only reported and drawing goes on.
    if (warned && options.strict) {
        std::fprintf(stderr, "ornel-cli: render: --strict: a basis formula has warnings; nothing "
                             "drawn\n");
        return 1;
    }

    TColumnNames names;
    TQuorTable table = ReadTableArgument(options.table, &names);
    TFitDocument fit;
    const bool hasFit = ReadFitArgument(options.table, table, fit);
    // Every requested series is checked against the table before any state is built, so a bad
    // number draws nothing.
    for (const FitRequest& fit : options.fits)
        if (fit.series > table.SeriesCount) {
            std::fprintf(stderr, "ornel-cli: %s: there is no series %d (the table has %d)\n",
                         options.table.c_str(), fit.series, table.SeriesCount);
            return 2;
        }

    TAppState state;
    state.AdoptTable(table);
    // Without --presets, the built-in settings are used; with it, a file that cannot be read stops
    // the command.
    if (options.presets.empty()) {
        state.PlotSettings = DefaultPlotSettings();
    } else {
        state.PresetsFileName = options.presets;
        if (!state.ReadPresetsFile()) {
            std::fprintf(stderr,
                         "ornel-cli: %s: cannot read the presets file (missing, unreadable, "
                         "not a regular file or shorter than 176 bytes)\n",
                         options.presets.c_str());
            return 1;
        }
    }

    // The approximations saved with the table first, drawn as the window draws them.
    for (TFitApproximation& saved : fit.Approximations) {
        // Record.Series is stored 0-based, with a negative value meaning unbound.
        // BindApproximation takes a 1-based series, hence the + 1.
        const int index = state.AddApproximation();
        state.Approximations[static_cast<std::size_t>(index)] = saved.Record;
        if (saved.Record.Series >= 0)
            state.BindApproximation(index, saved.Record.Series + 1);
    }
    for (const FitRequest& fit : options.fits) {
        const int index = state.AddApproximation();
        TFunctionRecord& record = state.Approximations[static_cast<std::size_t>(index)];
        // Order matters: the basis is set, then bound to its series, then fitted. A failed fit is
        // reported but does not stop the drawing.
        SetBasis(record, fit.basis);
        state.BindApproximation(index, fit.series);
        state.FitApproximation(index);
        if (record.Failed)
            std::fprintf(stderr, "ornel-cli: %s: fit of series %d failed; its curve is not drawn\n",
                         options.table.c_str(), fit.series);
    }

    // The window and steps of "Вписать данные", after the fits, as the window does it.
    if (options.fitView)
        state.FitViewToData();
    // Contrast colours cover every series and every approximation, including the ones from the
    // .fit, and override the presets' colours.
    if (options.contrast)
        ApplyContrastColors(state.SeriesDisplay, state.Approximations);
    // The table's legend, titles and names, and the options over them.
    if (hasFit) {
        // The .fit's legend and titles replace what the presets set. Its x name replaces the
        // header's x name even when empty.
        state.Figure.Legend = fit.Legend;
        state.Figure.TitleX = fit.TitleX;
        state.Figure.TitleY = fit.TitleY;
        names.X = fit.XName;
        // Only the series the .fit names are overwritten, and the vector grows to the largest
        // number. With header names {"a", "b"} and .fit names {3: "c"}, the result is {"a", "b",
        // "c"}.
        for (const auto& [series, name] : fit.SeriesNames) {
            names.Series.resize(std::max(names.Series.size(), static_cast<std::size_t>(series)));
            names.Series[static_cast<std::size_t>(series - 1)] = name;
        }
    }
    state.Figure.Names = names;
    // --legend can only turn the legend on, never off.
    state.Figure.Legend = state.Figure.Legend || options.figure.Legend;
    // A title given as an option wins over the .fit's, even when it is empty.
    if (options.titleX)
        state.Figure.TitleX = options.figure.TitleX;
    if (options.titleY)
        state.Figure.TitleY = options.figure.TitleY;

    // Qt starts only after parsing, reading and fitting, just before drawing. gui keeps the
    // application alive until RunRender returns.
    const auto gui = StartGui();
    const bool vector = IsVectorType(options.format);
    // The default size is the field size: in pixels for a picture, or converted to millimetres for
    // an SVG or PDF page.
    double w = vector ? kFieldWidth * kMmPerPixel : kFieldWidth;
    double h = vector ? kFieldHeight * kMmPerPixel : kFieldHeight;
    // The text was already validated while parsing, so this cannot throw; it only replaces the
    // defaults.
    if (!options.size.empty())
        ParseSize(options.size, vector, w, h);

    // Written beside the target and renamed into place: a failed write leaves no file, and
    // an existing one as it was.
    try {
        if (options.format == TImageType::Svg) {
            // --thin has effect only here; the PDF and picture paths ignore it.
            SaveSvgFile(options.out, state.Scene(), w, h, options.thin);
        } else if (options.format == TImageType::Pdf) {
            const QByteArray pdf = EncodePdf(state.Scene(), w, h);
            SaveEncodedFile(options.out, pdf.constData(), static_cast<std::size_t>(pdf.size()));
        } else {
            // For a picture, ParseSize accepted only whole numbers, so the casts to int are exact.
            SaveImageFile(options.out,
                          RenderPicture(state.Scene(), static_cast<int>(w), static_cast<int>(h)),
                          options.format);
        }
    } catch (const TFileError& e) {
        std::fprintf(stderr, "ornel-cli: %s: cannot write the image: %s\n", options.out.c_str(),
                     e.Description.c_str());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ornel-cli: %s: cannot draw the image: %s\n", options.out.c_str(),
                     e.what());
        return 1;
    }
    return 0;
}

} // namespace ornel::cli
