// ornel-cli-render: the render subcommand of ornel-cli, which starts it with the arguments
// that follow "render". A program of its own so that the other subcommands load no Qt.

#include "cli/Commands.h"
#include "formula/NumberText.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    // Formulas on the command line are written with '.'.
    ornel::SetDecimalSeparator('.');
    try {
        return ornel::cli::RunRender(ornel::cli::Arguments(argv + 1, argv + argc));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ornel-cli: %s\n", e.what());
        return 1;
    }
}
