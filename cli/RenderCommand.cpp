// ornel-cli render TABLE --out FILE [--presets FILE] [--size WxH] [--fit-view]
//                  [--fit SERIES BASIS...]...:
// the plot of a table drawn headless by the program's own repaint routine.

#include "app/state/AppState.h"
#include "cli/Commands.h"
#include "cli/TextTable.h"
#include "plot/GraphField2D.h"
#include "plot/ImageFile.h"
#include "plot/PlotRender.h"
#include "plot/SystemColors.h"
#include "settings/PlotSettings.h"
#include "table/FileError.h"

#include <QGuiApplication>
#include <QImage>
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace ornel::cli {

namespace {

struct FitRequest {
    int series = 0;
    std::vector<std::string> basis;
};

struct RenderOptions {
    std::string table;
    std::string out;
    TImageType format = TImageType::Png;
    std::string presets;
    int width = kFieldWidth;
    int height = kFieldHeight;
    bool fitView = false;
    std::vector<FitRequest> fits;
};

bool IsOption(const std::string& arg) {
    return arg.size() >= 2 && arg.compare(0, 2, "--") == 0;
}

bool ParseInt(std::string_view text, int& value) {
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && ptr == text.data() + text.size();
}

std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

void ParseSize(const std::string& text, RenderOptions& options) {
    const std::size_t x = Lower(text).find('x');
    int w = 0, h = 0;
    if (x == std::string::npos || !ParseInt(std::string_view(text).substr(0, x), w) ||
        !ParseInt(std::string_view(text).substr(x + 1), h) || w < 1 || h < 1)
        throw UsageError("render: --size needs WIDTHxHEIGHT in pixels, not '" + text + "'");
    if (w > kFieldWidth || h > kFieldHeight)
        throw UsageError("render: --size " + text + " is larger than the plot surface (" +
                         std::to_string(kFieldWidth) + "x" + std::to_string(kFieldHeight) + ")");
    options.width = w;
    options.height = h;
}

// Options take their value as the next argument or after '='. The basis formulas of --fit
// run up to the next argument that starts with "--".
RenderOptions ParseRenderArguments(const Arguments& args) {
    RenderOptions options;
    std::vector<std::string> positional;
    const auto value = [&](std::size_t& k, const std::string& name) -> std::string {
        const std::string& arg = args[k];
        if (arg.size() > name.size() && arg[name.size()] == '=')
            return arg.substr(name.size() + 1);
        if (k + 1 == args.size())
            throw UsageError("render: " + name + " needs a value");
        return args[++k];
    };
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
            ParseSize(value(k, "--size"), options);
        } else if (arg == "--fit-view") {
            options.fitView = true;
        } else if (arg == "--fit") {
            FitRequest fit;
            if (k + 1 == args.size() || !ParseInt(args[k + 1], fit.series) || fit.series < 1)
                throw UsageError("render: --fit needs a series number from 1, then 1 to 10 "
                                 "basis formulas");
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
    if (positional.size() != 1)
        throw UsageError(positional.empty() ? "render: no table given (usage: ornel-cli render "
                                              "TABLE --out FILE [--presets FILE] [--size WxH] "
                                              "[--fit-view] [--fit SERIES BASIS...]...)"
                                            : "render: more than one table given");
    options.table = positional.front();
    if (options.out.empty())
        throw UsageError("render: --out FILE is required (a .png, .bmp or .gif file)");
    const std::size_t dot = options.out.find_last_of("./");
    const std::string ext =
        dot == std::string::npos || options.out[dot] != '.' ? "" : Lower(options.out.substr(dot));
    if (ext == ".png")
        options.format = TImageType::Png;
    else if (ext == ".bmp")
        options.format = TImageType::Bmp;
    else if (ext == ".gif")
        options.format = TImageType::Gif;
    else
        throw UsageError("render: " + options.out + ": the output must end in .png, .bmp or .gif");
    return options;
}

// Qt's notes about the session (no runtime directory and the like) are not ours to show.
void QuietQtMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "ornel-cli: %s\n", message.toLocal8Bit().constData());
}

// The platform the drawing needs; offscreen unless the caller chose one.
std::unique_ptr<QGuiApplication> StartGui() {
    if (QCoreApplication::instance())
        return nullptr;
    qInstallMessageHandler(QuietQtMessages);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "ornel-cli";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QGuiApplication>(argc, argv);
}

} // namespace

int RunRender(const Arguments& args) {
    RenderOptions options;
    try {
        options = ParseRenderArguments(args);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "ornel-cli: %s\n", e.what());
        return 2;
    }

    TQuorTable table = ReadTableArgument(options.table);
    for (const FitRequest& fit : options.fits)
        if (fit.series > table.SeriesCount) {
            std::fprintf(stderr, "ornel-cli: %s: there is no series %d (the table has %d)\n",
                         options.table.c_str(), fit.series, table.SeriesCount);
            return 2;
        }

    TAppState state;
    state.AdoptTable(table);
    if (options.presets.empty()) {
        state.PlotSettings = DefaultPlotSettings();
    } else {
        state.PresetsFileName = options.presets;
        if (!state.ReadPresetsFile()) {
            std::fprintf(stderr,
                         "ornel-cli: %s: cannot read the presets file (missing, unreadable "
                         "or shorter than 176 bytes)\n",
                         options.presets.c_str());
            return 1;
        }
    }

    for (const FitRequest& fit : options.fits) {
        const int index = state.AddApproximation();
        TFunctionRecord& record = state.Approximations[static_cast<std::size_t>(index)];
        record.FuncCount = static_cast<std::int32_t>(fit.basis.size());
        for (int k = 0; k < record.FuncCount; ++k) {
            record.Texts[k] = fit.basis[static_cast<std::size_t>(k)];
            CompileFormula(record.Funcs[k], record.Texts[k]);
        }
        state.BindApproximation(index, fit.series);
        state.FitApproximation(index);
        if (record.Failed)
            std::fprintf(stderr, "ornel-cli: %s: fit of series %d failed; its curve is not drawn\n",
                         options.table.c_str(), fit.series);
    }

    // The window and steps of "Вписать данные", after the fits, as the window does it.
    if (options.fitView)
        state.FitViewToData();

    const auto gui = StartGui();
    TGraphField2D field;
    RedrawPlot(field, state.Scene(), options.width, options.height);
    // The whole surface is the canvas's own picture, shared rather than copied.
    const bool whole =
        options.width == field.Canvas().Width() && options.height == field.Canvas().Height();
    const QImage image = whole ? field.Canvas().Image()
                               : PanelPicture(field, options.width, options.height,
                                              ResolveColor(state.PlotSettings.ColorBG));

    // Written beside the target and renamed into place: a failed write leaves no file, and
    // an existing one as it was.
    try {
        SaveImageFile(options.out, image, options.format);
    } catch (const TFileError& e) {
        std::fprintf(stderr, "ornel-cli: %s: cannot write the image: %s\n", options.out.c_str(),
                     e.Description.c_str());
        return 1;
    }
    return 0;
}

} // namespace ornel::cli
