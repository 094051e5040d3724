// render needs the plot subsystem, which this build leaves out.

#include "cli/Commands.h"

#include <cstdio>

namespace ornel::cli {

int RunRender(const Arguments&) {
    std::fputs("ornel-cli: render is not available in this build (built without Qt)\n", stderr);
    return 2;
}

} // namespace ornel::cli
