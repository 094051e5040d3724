// ornel-cli convert IN OUT: text columns <-> table file, by the extension of OUT.

#include "cli/Commands.h"
#include "cli/ToolIo.h"
#include "table/FileError.h"

#include "table/TextTable.h"

#include <algorithm>
#include <cctype>
#include <cmath>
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

// The first number text columns could not hold (a nan or an infinity read back is refused),
// as "point 3: x is nan"; empty when there is none.
std::string NumberTextCannotHold(const TQuorTable& table) {
    const auto said = [](int point, const std::string& what, double value) {
        return "point " + std::to_string(point) + ": " + what + " is " + RoundTripNumber(value);
    };
    for (int i = 1; i <= table.PointCount; ++i) {
        if (!std::isfinite(table.GetX(i)))
            return said(i, "x", table.GetX(i));
        for (int s = 1; s <= table.SeriesCount; ++s)
            if (table.IsDefined(i, s) && !std::isfinite(table.GetValue(i, s)))
                return said(i, "series " + std::to_string(s), table.GetValue(i, s));
    }
    return {};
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
        return 0;
    }
    if (const std::string problem = NumberTextCannotHold(table); !problem.empty()) {
        std::fprintf(stderr, "ornel-cli: %s: %s, which text columns cannot hold; nothing written\n",
                     in.c_str(), problem.c_str());
        return 1;
    }
    if (out == "-") {
        // "-" is standard output, as on any command line.
        TTextOutput text([](const char* data, std::size_t size) { WriteOutput({data, size}); });
        ornel::WriteTextTable(table, '.', ',', TTextNumbers::RoundTrip, text);
        FinishOutput();
    } else {
        WriteTextTableFile(out, table);
    }
    return 0;
}

} // namespace ornel::cli
