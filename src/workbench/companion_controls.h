// Companion controls: the widget libraries the workbench's views host, each
// a shared library in the program's folder with a self-registration entry
// point. At every start each one this build ships is loaded, registered and
// unloaded again; one that is missing or will not register is reported and
// start-up goes on without it (the views that host it simply lack it).
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo {

struct CompanionControl {
  std::string_view file;             // library file name in the program's folder
  std::string_view loadFailText;     // shown when it cannot be loaded; empty: say nothing
  std::string_view registerFailText; // shown when it has no registration entry point
};

// The entry point every companion library exports (extern "C", no
// arguments, returning a status the workbench does not examine).
inline constexpr const char* kCompanionRegisterSymbol = "DllRegisterServer";

// The companion controls this build ships: the raw data viewer. The printer
// control comes with its own library and adds its line with its texts.
std::span<const CompanionControl> ShippedCompanionControls();

// Loads, registers and unloads each control found in `folder`; returns the
// texts to show, in order, one per control that failed.
[[nodiscard]] std::vector<std::string> RegisterCompanionControls(const std::filesystem::path& folder,
                                                                 std::span<const CompanionControl> controls);

}  // namespace tarvo
