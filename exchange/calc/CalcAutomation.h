#pragma once
// The spreadsheet automation layer over a LibreOffice Calc reached through UNO.

#include "exchange/Automation.h"

#include <string>
#include <utility>
#include <vector>

namespace ornel {

// The one pipe the program and the office meet at: an office started by the program, or a
// running office that took the accept over, listens here.
inline constexpr const char* kCalcPipeName = "ornel_calc";

// "pipe,name=<pipe>;urp;StarOffice.ComponentContext", the office's --accept argument.
std::string CalcAcceptString(const std::string& pipe);
// "uno:pipe,name=<pipe>;urp;StarOffice.ComponentContext", resolved to attach.
std::string CalcConnectString(const std::string& pipe);

struct TOfficeLaunch {
    std::string Pipe = kCalcPipeName;
    std::vector<std::string> ExtraArgs; // after --accept, e.g. "--headless"
    // Variables set (or replaced) in the office's environment.
    std::vector<std::pair<std::string, std::string>> Environment;
};

// Starts soffice with --accept on the pipe, in a process group of its own, with its standard
// streams on /dev/null. Returns the process group id, or -1 when soffice cannot be run.
int LaunchOffice(const TOfficeLaunch& launch);

struct TCalcOptions {
    TOfficeLaunch Launch;         // how CreateNew starts an office; Launch.Pipe is also attached to
    int ConnectTimeoutMs = 60000; // how long CreateNew waits for the office to accept
    bool AllowStart = true;       // false: CreateNew starts nothing and gives nullptr
    // Skip window calls that a headless office cannot take (Visible, WindowState).
    // Detected from the office when unset.
    std::optional<bool> Headless;
};

std::unique_ptr<TAutoConnector> MakeCalcConnector(TCalcOptions options = {});

} // namespace ornel
