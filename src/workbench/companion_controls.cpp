#include "workbench/companion_controls.h"

#include <dlfcn.h>

namespace tarvo {

std::span<const CompanionControl> ShippedCompanionControls() { return {}; }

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
