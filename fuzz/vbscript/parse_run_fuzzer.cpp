// Feeds arbitrary text to the compiler and runs every script that compiles,
// with a step limit and a small call depth so that endless loops and deep
// recursion end quickly. CreateObject is kept away from the file system and
// processes: only Scripting.Dictionary and RegExp may be created.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "vbscript/engine.h"

namespace {

class FuzzHost : public tarvo::vbs::Host {
 public:
  int MsgBox(const std::string&, int, const std::string&) override { return 1; }
  std::optional<std::string> InputBox(const std::string&, const std::string&,
                                      const std::string& d) override {
    return d;
  }
  tarvo::vbs::ObjectRef CreateObject(const std::string& progid) override {
    if (tarvo::vbs::EqualsNoCase(progid, "Scripting.Dictionary") ||
        tarvo::vbs::EqualsNoCase(progid, "VBScript.RegExp"))
      return tarvo::vbs::ObjectRegistry::Global().Create(progid);
    return nullptr;
  }
  bool UseObjectRegistry() const override { return false; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  tarvo::vbs::ErrorInfo error;
  auto program = tarvo::vbs::Compile(text, &error);
  if (!program) return 0;
  FuzzHost host;
  tarvo::vbs::Instance script(program, &host);
  script.SetStepLimit(5000);
  script.SetMaxDepth(64);
  script.Run(&error);
  tarvo::vbs::Variant args[1] = {tarvo::vbs::Variant::String("x")};
  script.FireEvent("Fuzz", "Event", args, &error);
  return 0;
}
