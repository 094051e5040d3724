#pragma once
// The subcommands of ornel-cli. Each takes the arguments after its own name and returns the
// process exit status; messages go to stderr as one line naming the file and the problem.

#include <string>
#include <vector>

namespace ornel::cli {

using Arguments = std::vector<std::string>;

int RunFit(const Arguments& args);
int RunShow(const Arguments& args);
int RunConvert(const Arguments& args);
int RunRender(const Arguments& args);

} // namespace ornel::cli
