#include "exchange/calc/CalcAutomation.h"
#include "exchange/calc/CalcUno.h"

#include <com/sun/star/awt/XTopWindow2.hpp>
#include <com/sun/star/awt/XWindow.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/bridge/UnoUrlResolver.hpp>
#include <com/sun/star/bridge/XUnoUrlResolver.hpp>
#include <com/sun/star/connection/NoConnectException.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/frame/XFrame.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/lang/IndexOutOfBoundsException.hpp>
#include <com/sun/star/sheet/FormulaResult.hpp>
#include <com/sun/star/sheet/XCellRangeAddressable.hpp>
#include <com/sun/star/sheet/XSheetCellCursor.hpp>
#include <com/sun/star/sheet/XSheetCellRanges.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetView.hpp>
#include <com/sun/star/sheet/XUsedAreaCursor.hpp>
#include <com/sun/star/table/CellContentType.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <com/sun/star/view/XSelectionSupplier.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <rtl/bootstrap.hxx>
#include <rtl/ustring.hxx>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace ornel {

namespace uno = css::uno;
using css::uno::Reference;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;
using rtl::OString;
using rtl::OUString;

namespace {

constexpr const char* kProgramDir = ORNEL_OFFICE_PROGRAM_DIR;

std::string Utf8(const OUString& s) {
    return rtl::OUStringToOString(s, RTL_TEXTENCODING_UTF8).getStr();
}

OUString Ustr(const std::string& s) {
    return rtl::OStringToOUString(OString(s.c_str()), RTL_TEXTENCODING_UTF8);
}

// Every UNO call of the backend goes through here: a disposed bridge means the office is
// gone; any other UNO exception is a refused call.
template <class F> auto Call(F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (const css::lang::DisposedException& e) {
        throw TAutomationDisconnected(Utf8(e.Message));
    } catch (const uno::Exception& e) {
        throw TAutomationError(Utf8(e.Message));
    }
}

// The component context of this process, created on first use and kept for the whole run:
// the UNO runtime does not survive being torn down by static destructors.
} // namespace

Reference<uno::XComponentContext> CalcLocalContext() {
    static Reference<uno::XComponentContext>* context = [] {
        // A dead office must not kill us through a write on its pipe.
        std::signal(SIGPIPE, SIG_IGN);
        const std::string dir = kProgramDir;
        OUString value;
        if (!rtl::Bootstrap::get("URE_BOOTSTRAP", value))
            rtl::Bootstrap::set("URE_BOOTSTRAP",
                                Ustr("vnd.sun.star.pathname:" + dir + "/fundamentalrc"));
        return new Reference<uno::XComponentContext>(
            cppu::defaultBootstrap_InitialComponentContext(Ustr("file://" + dir + "/unorc")));
    }();
    return *context;
}

Reference<uno::XComponentContext> ResolveCalc(const std::string& pipe) {
    Reference<css::bridge::XUnoUrlResolver> resolver =
        css::bridge::UnoUrlResolver::create(CalcLocalContext());
    return Reference<uno::XComponentContext>(resolver->resolve(Ustr(CalcConnectString(pipe))),
                                             UNO_QUERY_THROW);
}

namespace {

class TCalcSheet : public TAutoWorksheet {
public:
    explicit TCalcSheet(Reference<css::sheet::XSpreadsheet> sheet) : sheet_(std::move(sheet)) {}

    TUsedRange UsedRange() override {
        return Call([&] {
            Reference<css::sheet::XSheetCellCursor> cursor = sheet_->createCursor();
            Reference<css::sheet::XUsedAreaCursor> used(cursor, UNO_QUERY_THROW);
            used->gotoStartOfUsedArea(false);
            used->gotoEndOfUsedArea(true);
            Reference<css::sheet::XCellRangeAddressable> range(cursor, UNO_QUERY_THROW);
            const css::table::CellRangeAddress a = range->getRangeAddress();
            return TUsedRange{a.StartRow + 1, a.StartColumn + 1, a.EndRow - a.StartRow + 1,
                              a.EndColumn - a.StartColumn + 1};
        });
    }

    TAutoValue GetCell(int row, int column) override {
        return Call([&] {
            Reference<css::table::XCell> cell = sheet_->getCellByPosition(column - 1, row - 1);
            switch (cell->getType()) {
            case css::table::CellContentType_EMPTY:
                return TAutoValue::Empty();
            case css::table::CellContentType_VALUE:
                return TAutoValue::Num(cell->getValue());
            case css::table::CellContentType_TEXT:
                return TAutoValue::Text(Text(cell));
            case css::table::CellContentType_FORMULA:
                break;
            default:
                return TAutoValue::Err();
            }
            if (cell->getError() != 0)
                return TAutoValue::Err();
            Reference<css::beans::XPropertySet> props(cell, UNO_QUERY_THROW);
            sal_Int32 result = 0;
            props->getPropertyValue("FormulaResultType2") >>= result;
            if (result == css::sheet::FormulaResult::VALUE)
                return TAutoValue::Num(cell->getValue());
            if (result == css::sheet::FormulaResult::STRING)
                return TAutoValue::Text(Text(cell));
            return TAutoValue::Err();
        });
    }

    void SetCell(int row, int column, double value) override {
        Call([&] { sheet_->getCellByPosition(column - 1, row - 1)->setValue(value); });
    }

private:
    static std::string Text(const Reference<css::table::XCell>& cell) {
        Reference<css::text::XText> text(cell, UNO_QUERY_THROW);
        return Utf8(text->getString());
    }

    Reference<css::sheet::XSpreadsheet> sheet_;
};

class TCalcApplication : public TAutoApplication {
public:
    TCalcApplication(Reference<uno::XComponentContext> context, std::string pipe,
                     std::optional<bool> headless)
        : context_(std::move(context)), desktop_(css::frame::Desktop::create(context_)),
          pipe_(std::move(pipe)), headless_(headless) {}

    void SetVisible(bool visible) override {
        if (Headless())
            return;
        Call([&] {
            Reference<css::awt::XWindow> window = Window();
            if (window.is())
                window->setVisible(visible);
        });
    }

    int GetWindowState() override {
        if (Headless())
            return xlNormal;
        return Call([&] {
            Reference<css::awt::XTopWindow2> top(Window(), UNO_QUERY);
            return top.is() && top->getIsMinimized() ? xlMinimized : xlNormal;
        });
    }

    void SetWindowState(int state) override {
        if (Headless())
            return;
        Call([&] {
            Reference<css::awt::XTopWindow2> top(Window(), UNO_QUERY);
            if (top.is())
                top->setIsMinimized(state == xlMinimized);
        });
    }

    // Calc has no application-wide switch; its drawing stops while a document's
    // controllers are locked.
    void SetScreenUpdating(bool on) override {
        Call([&] {
            Reference<css::frame::XModel> model(desktop_->getCurrentComponent(), UNO_QUERY);
            if (!model.is())
                return;
            if (!on) {
                model->lockControllers();
                return;
            }
            for (int guard = 0; guard < 1000 && model->hasControllersLocked(); ++guard)
                model->unlockControllers();
        });
    }

    std::shared_ptr<TAutoWorksheet> ActiveSheet() override {
        return Call([&]() -> std::shared_ptr<TAutoWorksheet> {
            Reference<css::sheet::XSpreadsheetView> view(Controller(), UNO_QUERY);
            if (!view.is())
                return nullptr;
            Reference<css::sheet::XSpreadsheet> sheet = view->getActiveSheet();
            if (!sheet.is())
                return nullptr;
            return std::make_shared<TCalcSheet>(sheet);
        });
    }

    // The selected cell; of a selected range, its top-left cell.
    TCellPos ActiveCell() override {
        return Call([&] {
            Reference<css::view::XSelectionSupplier> selection(Controller(), UNO_QUERY);
            if (!selection.is())
                throw TAutomationError("no spreadsheet view");
            const uno::Any selected = selection->getSelection();
            css::table::CellRangeAddress a;
            Reference<css::sheet::XCellRangeAddressable> range(selected, UNO_QUERY);
            Reference<css::sheet::XSheetCellRanges> ranges(selected, UNO_QUERY);
            if (range.is()) {
                a = range->getRangeAddress();
            } else if (ranges.is() && ranges->getRangeAddresses().hasElements()) {
                a = ranges->getRangeAddresses()[0];
            } else {
                throw TAutomationError("the selection is not a cell range");
            }
            return TCellPos{a.StartRow + 1, a.StartColumn + 1};
        });
    }

private:
    Reference<css::frame::XController> Controller() {
        Reference<css::frame::XModel> model(desktop_->getCurrentComponent(), UNO_QUERY);
        if (model.is())
            return model->getCurrentController();
        Reference<css::frame::XFrame> frame = desktop_->getCurrentFrame();
        return frame.is() ? frame->getController() : nullptr;
    }

    Reference<css::awt::XWindow> Window() {
        Reference<css::frame::XFrame> frame = desktop_->getCurrentFrame();
        if (!frame.is()) {
            Reference<css::frame::XController> controller = Controller();
            if (controller.is())
                frame = controller->getFrame();
        }
        return frame.is() ? frame->getContainerWindow() : nullptr;
    }

    bool Headless() {
        if (!headless_)
            headless_ = DetectHeadless();
        return *headless_;
    }

    bool DetectHeadless();

    Reference<uno::XComponentContext> context_;
    Reference<css::frame::XDesktop2> desktop_;
    std::string pipe_;
    std::optional<bool> headless_;
};

// The office tells nothing about headless mode through UNO, but the pipe is local: look for
// the process that accepts on it. An office that took the accept over from another start has
// its own command line and is taken as one with windows.
bool TCalcApplication::DetectHeadless() {
    const std::string accept = "--accept=" + CalcAcceptString(pipe_);
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream in(entry.path() / "cmdline", std::ios::binary);
        bool accepts = false;
        bool headless = false;
        for (std::string arg; std::getline(in, arg, '\0');) {
            accepts = accepts || arg == accept;
            headless = headless || arg == "--headless" || arg == "-headless";
        }
        if (accepts)
            return headless;
    }
    return false;
}

class TCalcConnector : public TAutoConnector {
public:
    explicit TCalcConnector(TCalcOptions options) : options_(std::move(options)) {}

    std::shared_ptr<TAutoApplication> GetActive() override {
        try {
            return Make(ResolveCalc(options_.Launch.Pipe));
        } catch (const css::connection::NoConnectException&) {
            return nullptr;
        } catch (const uno::Exception& e) {
            throw TAutomationError(Utf8(e.Message));
        }
    }

    // Starts an office accepting on the pipe and waits for the accept. A running office
    // under the same user profile takes the accept over from the new start, so this also
    // reaches a Calc the user has open.
    std::shared_ptr<TAutoApplication> CreateNew() override {
        if (!options_.AllowStart)
            return nullptr;
        const int group = LaunchOffice(options_.Launch);
        if (group < 0)
            return nullptr;
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(options_.ConnectTimeoutMs);
        for (;;) {
            // A starting office may refuse a connection it has half set up (a first start
            // restarts itself once): that is a reason to wait, not to give up.
            try {
                if (auto app = GetActive())
                    return app;
            } catch (const TAutomationError&) {
            }
            // Out of time, or the user gave up: we report that there is no spreadsheet, and
            // the office we started must not stay behind, unseen, with its accept pending.
            if (std::chrono::steady_clock::now() >= deadline || !KeepWaiting()) {
                kill(-group, SIGTERM);
                return nullptr;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

private:
    std::shared_ptr<TAutoApplication> Make(const Reference<uno::XComponentContext>& context) {
        return Call([&] {
            return std::make_shared<TCalcApplication>(context, options_.Launch.Pipe,
                                                      options_.Headless);
        });
    }

    TCalcOptions options_;
};

} // namespace

std::string CalcAcceptString(const std::string& pipe) {
    return "pipe,name=" + pipe + ";urp;StarOffice.ComponentContext";
}

std::string CalcConnectString(const std::string& pipe) {
    return "uno:" + CalcAcceptString(pipe);
}

int LaunchOffice(const TOfficeLaunch& launch) {
    // Everything the child needs is built before fork: our process has UNO threads, so the
    // child may only make async-signal-safe calls until exec.
    const std::string path = std::string(kProgramDir) + "/soffice";
    std::vector<std::string> args{path, "--accept=" + CalcAcceptString(launch.Pipe)};
    args.insert(args.end(), launch.ExtraArgs.begin(), launch.ExtraArgs.end());
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const auto& [key, value] : launch.Environment)
            replaced = replaced || key == name;
        if (!replaced)
            env.push_back(entry);
    }
    for (const auto& [key, value] : launch.Environment)
        env.push_back(key + "=" + value);
    std::vector<char*> argv, envp;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    const int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
    int report[2]; // the grandchild reports a failed exec here
    if (devNull < 0 || pipe2(report, O_CLOEXEC) != 0) {
        if (devNull >= 0)
            close(devNull);
        return -1;
    }
    // The office runs as a grandchild in the group of the intermediate child, which exits
    // at once: init reaps the office, and the group id stays valid for a kill.
    const pid_t child = fork();
    if (child == 0) {
        setpgid(0, 0);
        const pid_t office = fork();
        if (office == 0) {
            dup2(devNull, 0);
            dup2(devNull, 1);
            dup2(devNull, 2);
            execve(argv[0], argv.data(), envp.data());
            const int error = errno;
            [[maybe_unused]] auto n = write(report[1], &error, sizeof error);
            _exit(127);
        }
        _exit(office < 0 ? 1 : 0);
    }
    close(devNull);
    close(report[1]);
    int status = 0;
    pid_t waited = -1;
    if (child > 0) {
        do {
            waited = waitpid(child, &status, 0);
        } while (waited < 0 && errno == EINTR);
    }
    // The intermediate child exits with 1 when it could not fork the office.
    if (waited != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        close(report[0]);
        return -1;
    }
    int error = 0;
    ssize_t got;
    do {
        got = read(report[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    close(report[0]);
    return got > 0 ? -1 : child;
}

std::unique_ptr<TAutoConnector> MakeCalcConnector(TCalcOptions options) {
    return std::make_unique<TCalcConnector>(std::move(options));
}

} // namespace ornel
