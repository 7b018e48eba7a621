#include "workbench/companion_controls.h"

#include <dlfcn.h>

namespace tarvo {

namespace {

// The controls this build ships, with the texts shown when one is missing
// or will not register.
constexpr CompanionControl kShippedControls[] = {
    {"libvistrel.so",
     "Loading Vistrel.Ocx Failed\n Make Sure that the File is in the same Directory as Tarvo.exe",
     "Registering Vistrel.ocx Failed\nPlease Contact Technical Support"},
};

}  // namespace

std::span<const CompanionControl> ShippedCompanionControls() { return kShippedControls; }

std::vector<std::string> RegisterCompanionControls(const std::filesystem::path& folder,
                                                   std::span<const CompanionControl> controls) {
  std::vector<std::string> texts;
  for (const CompanionControl& control : controls) {
    // Only the program's own folder: never a library found on the search path.
    const std::filesystem::path path = folder / std::filesystem::path(std::string(control.file));
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      if (!control.loadFailText.empty()) texts.emplace_back(control.loadFailText);
      continue;
    }
    using Register = long (*)();
    auto entry = reinterpret_cast<Register>(::dlsym(handle, kCompanionRegisterSymbol));
    if (entry)
      (void)entry();  // its result is not examined
    else
      texts.emplace_back(control.registerFailText);
    ::dlclose(handle);
  }
  return texts;
}

}  // namespace tarvo
