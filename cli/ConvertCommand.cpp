// ornel-cli convert IN OUT: text columns <-> table file, by the extension of OUT.

#include "cli/Commands.h"
#include "cli/ToolIo.h"
#include "table/FileError.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>

namespace ornel::cli {

namespace {

bool IsTableFileName(const std::string& path) {
    static const std::string kExtension = ".quor";
    if (path.size() < kExtension.size())
        return false;
    return std::equal(
        kExtension.begin(), kExtension.end(), path.end() - kExtension.size(),
        [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

} // namespace

int RunConvert(const Arguments& args) {
    std::vector<std::string> positional;
    for (const std::string& arg : args) {
        if (arg.size() >= 2 && arg.compare(0, 2, "--") == 0) {
            std::fprintf(stderr, "ornel-cli: convert: unknown option '%s'\n", arg.c_str());
            return 2;
        }
        positional.push_back(arg);
    }
    if (positional.size() != 2) {
        std::fputs("ornel-cli: convert: give an input and an output file (usage: ornel-cli "
                   "convert IN OUT)\n",
                   stderr);
        return 2;
    }
    const std::string& in = positional[0];
    const std::string& out = positional[1];
    // The whole input is read before anything is written, so IN may equal OUT.
    const TQuorTable table = ReadTableArgument(in);
    if (IsTableFileName(out)) {
        try {
            table.SaveToFile(out); // atomic: a temporary file renamed into place
        } catch (const TFileError& e) {
            std::fprintf(stderr, "ornel-cli: %s: %s\n", e.FileName.c_str(), e.Description.c_str());
            return 1;
        }
    } else {
        WriteTextTableFile(out, table);
    }
    return 0;
}

} // namespace ornel::cli
