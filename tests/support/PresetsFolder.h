#pragma once
// A scratch folder for a test of the main window, holding a "Presets.pr" of the default
// settings that the state is pointed at: the window then starts without its scales dialog.

#include "app/state/AppState.h"
#include "settings/PlotSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace ornel::test {

// Makes the folder afresh, named after tag, the process and the running test; the caller
// removes it.
inline std::filesystem::path PresetsFolder(TAppState& state, const std::string& tag) {
    std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(test.begin(), test.end(), '/', '-'); // a parameterised test's "Name/3"
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() /
        ("ornel-" + tag + "-" + std::to_string(::getpid()) + "-" + test);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    state.PresetsFileName = (dir / "Presets.pr").string();
    SavePresets(DefaultPlotSettings(), state.PresetsFileName);
    return dir;
}

} // namespace ornel::test
