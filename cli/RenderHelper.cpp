// render draws with Qt, which the other subcommands do without: it runs in the helper
// program ornel-cli-render installed beside this one, so that only render loads Qt.

#include "cli/Commands.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace ornel::cli {

int RunRender(const Arguments& args) {
    // The helper is found beside the running program itself, never through PATH or the
    // current directory.
    char self[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        std::fprintf(stderr, "ornel-cli: render: cannot find the program's own folder: %s\n",
                     std::strerror(errno));
        return 1;
    }
    std::string helper(self, static_cast<std::size_t>(length));
    helper.erase(helper.find_last_of('/') + 1);
    helper += "ornel-cli-render";

    std::vector<char*> argv;
    argv.push_back(helper.data());
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::fflush(stdout);
    std::fflush(stderr);
    ::execv(helper.c_str(), argv.data());
    std::fprintf(stderr, "ornel-cli: render: cannot start %s: %s\n", helper.c_str(),
                 std::strerror(errno));
    return 1;
}

} // namespace ornel::cli
