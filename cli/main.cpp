// ornel-cli: the computing core of ORNEL+ from the command line, for scripting and batch work.

#include "cli/Commands.h"
#include "formula/NumberText.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

namespace {

// Printed to standard error with exit status 2 when no command is given, and to standard output
// with status 0 for --help, -h or help.
const char* const kUsage =
    "usage: ornel-cli COMMAND [ARGS]\n"
    "\n"
    "commands:\n"
    "  fit TABLE [--series N] [--json] [--strict] BASIS...\n"
    "                                             least-squares fit of series N (default 1)\n"
    "                                             with 1 to 10 basis formulas in x\n"
    "  show TABLE [--json]                        print the whole table\n"
    "  convert IN OUT                             text columns <-> table file (.quor)\n"
    "  render TABLE --out FILE [--presets FILE] [--size WxH] [--fit-view] [--legend]\n"
    "         [--title-x TEXT] [--title-y TEXT] [--palette contrast]\n"
    "         [--fit SERIES BASIS...]... [--strict] [--thin]\n"
    "                                             draw the plot to a PNG, BMP, GIF, SVG or PDF\n"
    "                                             file (SVG and PDF sizes in millimetres)\n"
    "\n"
    "TABLE is a table file or a text file of columns: x, then one column per series.\n"
    "Numbers on the command line and in text files use '.' as the decimal separator.\n"
    "A basis formula that will not read as written is warned about on standard error, as the\n"
    "window marks it; --strict makes such a formula an error (exit status 1).\n"
    "render --thin leaves out SVG markers that fall on a pixel their shape and colour cover.\n";

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 ||
        std::strcmp(argv[1], "help") == 0) {
        std::fputs(kUsage, argc < 2 ? stderr : stdout);
        // Help went to standard output, so a failed flush (a closed pipe, a full disk) turns the
        // help request into exit status 1, with the reason fflush left in errno.
        if (argc >= 2 && (std::fflush(stdout) != 0 || std::ferror(stdout))) {
            std::fprintf(stderr, "ornel-cli: standard output: cannot write: %s\n",
                         std::strerror(errno));
            return 1;
        }
        return argc < 2 ? 2 : 0;
    }
    // Formulas and text columns on the command line are written with '.'.
    ornel::SetDecimalSeparator('.');
    const std::string command = argv[1];
    // Every word after the command is handed to the subcommand, which parses its own options.
    const ornel::cli::Arguments args(argv + 2, argv + argc);
    // A subcommand's return value is the exit status; an unknown command leaves the try without
    // returning and reaches the message below.
    try {
        if (command == "fit")
            return ornel::cli::RunFit(args);
        if (command == "show")
            return ornel::cli::RunShow(args);
        if (command == "convert")
            return ornel::cli::RunConvert(args);
        if (command == "render")
            return ornel::cli::RunRender(args);
    } catch (const std::bad_alloc&) {
        std::fputs("ornel-cli: not enough memory\n", stderr);
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ornel-cli: %s\n", e.what());
        return 1;
    }
    // An unknown command is a usage error, so it exits with 2 like a missing command.
    std::fprintf(stderr, "ornel-cli: unknown command '%s' (see ornel-cli --help)\n",
                 command.c_str());
    return 2;
}
