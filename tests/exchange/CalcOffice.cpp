/*
 * Runs a private headless Calc for the exchange tests. The constructor makes a scratch folder and
 * a pipe name. Start launches the office in its own process group with its own profile, home and
 * temp folders, forks a watchdog, and polls up to 60 s for a UNO connection. NewSheet must come
 * before the cell helpers, which take 1-based rows and columns and work on the sheet it made.
 * Kill, also run by the destructor, drops the references, kills the group and reaps the watchdog.
 */
#include "tests/exchange/CalcOffice.h"

#include "exchange/calc/CalcAutomation.h"
#include "exchange/calc/CalcUno.h"

#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/connection/NoConnectException.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/XComponentLoader.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XFrame.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/table/CellContentType.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <com/sun/star/view/XSelectionSupplier.hpp>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace ornel::test {

using css::uno::Reference;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;
using rtl::OUString;

namespace {

OUString U(const std::string& s) {
    // Converts UTF-8 text to an OUString; only the bytes before the first NUL are taken.
    return rtl::OStringToOUString(rtl::OString(s.c_str()), RTL_TEXTENCODING_UTF8);
}

} // namespace

TCalcOffice::TCalcOffice() {
    // The pid plus a per-process counter keeps pipe names distinct between offices in one test
    // process and between concurrent test processes.
    static int counter = 0;
    char templ[] = "/tmp/ornel-calc-XXXXXX";
    // If mkdtemp fails, dir_ stays empty and Start refuses to launch.
    if (const char* d = mkdtemp(templ))
        dir_ = d;
    pipe_ = "ornel_test_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
}

TCalcOffice::~TCalcOffice() {
    // Kill sets each handle to -1 after use, so a second call after a test's own Kill does nothing
    // more.
    Kill();
    if (!dir_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
}

bool TCalcOffice::Start() {
    if (dir_.empty()) {
        error_ = "no temporary folder";
        return false;
    }
    // The office gets its own home, temp and profile folders, so it never shares settings or locks
    // with an office of the user's.
    for (const char* sub : {"/home", "/tmp", "/profile"})
        std::filesystem::create_directories(dir_ + sub);
    TOfficeLaunch launch;
    launch.Pipe = pipe_;
    launch.ExtraArgs = {"--headless", "--invisible", "--norestore", "--nologo",
                        "-env:UserInstallation=file://" + dir_ + "/profile"};
    launch.Environment = {{"HOME", dir_ + "/home"}, {"TMPDIR", dir_ + "/tmp"}};
    group_ = LaunchOffice(launch);
    // LaunchOffice signals failure with a negative value. A positive group_ is later passed
    // negated to kill so the whole process group is signalled.
    if (group_ < 0) {
        error_ = "soffice could not be started";
        return false;
    }
    // A watchdog kills the office when this process ends in any way, a crash included: it
    // waits for the end of a pipe whose only writer is this process.
    int lifeline[2];
    // Close-on-exec keeps the write end out of programs this process starts later. The watchdog
    // drops its inherited copy at once, so the pipe only ends when this process closes it.
    if (pipe2(lifeline, O_CLOEXEC) == 0) {
        watchdog_ = fork();
        if (watchdog_ == 0) {
            close(lifeline[1]);
            char byte;
            // read returns 0 once every write end is closed, that is when this process ends or
            // Kill closes lifeline_; a read interrupted by a signal is retried.
            while (read(lifeline[0], &byte, 1) != 0 && errno == EINTR) {
            }
            kill(-group_, SIGKILL);
            // _exit keeps the forked child from running the test process's exit handlers and
            // destructors.
            _exit(0);
        }
        close(lifeline[0]);
        lifeline_ = lifeline[1];
    }
    // NoConnectException means the office is not listening yet and is retried every 100 ms. Other
    // UNO errors are kept in error_ and appended to the timeout message.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        try {
            context_ = ResolveCalc(pipe_);
            return true;
        } catch (const css::connection::NoConnectException&) {
        } catch (const css::uno::Exception& e) {
            error_ = rtl::OUStringToOString(e.Message, RTL_TEXTENCODING_UTF8).getStr();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    error_ = "the office did not accept on " + pipe_ + " within 60 s " + error_;
    return false;
}

void TCalcOffice::Kill() {
    // The UNO references are dropped before the process dies, so no later call goes through a dead
    // bridge.
    sheet_.clear();
    context_.clear();
    if (group_ > 0) {
        kill(-group_, SIGKILL);
        group_ = -1;
    }
    if (lifeline_ >= 0) {
        close(lifeline_); // the watchdog kills the group once more and ends
        lifeline_ = -1;
    }
    if (watchdog_ > 0) {
        // Reaping the watchdog after it has killed the group leaves no zombie behind.
        waitpid(watchdog_, nullptr, 0);
        watchdog_ = -1;
    }
}

Reference<css::sheet::XSpreadsheet> TCalcOffice::NewSheet() {
    Reference<css::frame::XComponentLoader> loader(css::frame::Desktop::create(context_),
                                                   UNO_QUERY_THROW);
    // A headless office aborts on showing a window: load hidden, then make the document's
    // frame the active one so that it is the current document.
    css::uno::Sequence<css::beans::PropertyValue> args(1);
    // The Hidden load property asks for no window, which the headless office needs.
    args.getArray()[0].Name = "Hidden";
    args.getArray()[0].Value <<= true;
    Reference<css::frame::XModel> model(
        loader->loadComponentFromURL("private:factory/scalc", "_blank", 0, args), UNO_QUERY_THROW);
    model->getCurrentController()->getFrame()->activate();
    Reference<css::sheet::XSpreadsheetDocument> doc(model, UNO_QUERY_THROW);
    Reference<css::container::XIndexAccess> sheets(doc->getSheets(), UNO_QUERY_THROW);
    // The first sheet of the new document becomes sheet_, which SelectCell and the cell helpers
    // use.
    sheet_.set(sheets->getByIndex(0), UNO_QUERY_THROW);
    return sheet_;
}

void TCalcOffice::CloseDocuments() {
    sheet_.clear();
    Reference<css::frame::XDesktop2> desktop = css::frame::Desktop::create(context_);
    Reference<css::container::XEnumeration> docs = desktop->getComponents()->createEnumeration();
    while (docs->hasMoreElements()) {
        // A plain query, not a throwing one, so a component that cannot be closed is skipped.
        Reference<css::util::XCloseable> doc(docs->nextElement(), UNO_QUERY);
        if (doc.is())
            doc->close(true);
    }
}

void TCalcOffice::SelectCell(int row, int column) {
    // Selection acts on the current component, the document NewSheet activated, while the cell
    // comes from sheet_; both must refer to the same document.
    Reference<css::frame::XModel> model(
        css::frame::Desktop::create(context_)->getCurrentComponent(), UNO_QUERY_THROW);
    Reference<css::view::XSelectionSupplier> view(model->getCurrentController(), UNO_QUERY_THROW);
    // getCellByPosition takes the column first and counts from 0, so SelectCell(2, 2) selects B2.
    view->select(css::uno::Any(sheet_->getCellByPosition(column - 1, row - 1)));
}

void TCalcOffice::SetNumber(int row, int column, double value) {
    sheet_->getCellByPosition(column - 1, row - 1)->setValue(value);
}

void TCalcOffice::SetText(int row, int column, const std::string& text) {
    // Writing through XText stores a text cell even when the text looks like a number, so "2.5"
    // stays text.
    Reference<css::text::XText> cell(sheet_->getCellByPosition(column - 1, row - 1),
                                     UNO_QUERY_THROW);
    cell->setString(U(text));
}

void TCalcOffice::SetFormula(int row, int column, const std::string& formula) {
    sheet_->getCellByPosition(column - 1, row - 1)->setFormula(U(formula));
}

double TCalcOffice::Number(int row, int column) {
    Reference<css::table::XCell> cell = sheet_->getCellByPosition(column - 1, row - 1);
    // Text, empty and formula cells all give NaN; only a plain value cell yields its number.
    if (cell->getType() != css::table::CellContentType_VALUE)
        return std::numeric_limits<double>::quiet_NaN();
    return cell->getValue();
}

bool TCalcOffice::IsEmpty(int row, int column) {
    return sheet_->getCellByPosition(column - 1, row - 1)->getType() ==
           css::table::CellContentType_EMPTY;
}

} // namespace ornel::test
