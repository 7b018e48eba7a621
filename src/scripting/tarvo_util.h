// TarvoUtil: what scripts need around message data. Integers, byte arrays,
// texts and host timestamps cut out of the byte arrays TarvoComm returns;
// ASCII/EBCDIC conversion; the file-system and shell objects; creation of
// other objects; a file-open dialog; and the PIN, DES and DUKPT tools.
//
// No member raises a script error: bad input gives False (or nothing) and
// leaves the by-reference arguments as they were.
//
// CreateObject and GetObject reach only the interpreter's own runtime
// classes and this system's own services, never whatever else a ProgID
// might name.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "keytools/key_tools.h"
#include "keytools/random_source.h"
#include "scripting/script_events.h"
#include "vbscript/dispatch.h"

namespace tarvo::scripting {

// An automation service of this system that scripts may create or bind to
// by its ProgID (compared without regard to case).
struct OwnService {
  std::string_view progid;
  vbs::ObjectRef (*create)();
};

// The services this system serves to scripts. None yet.
[[nodiscard]] std::span<const OwnService> OwnServices();

class TarvoUtil final : public vbs::TableObject<TarvoUtil> {
 public:
  explicit TarvoUtil(ScriptUi& ui, RandomSource& random = SecureRandomSource(),
                     std::span<const OwnService> services = OwnServices());
  ~TarvoUtil() override;

  static const vbs::DispatchTable<TarvoUtil>& Table();
  std::string_view TypeName() const override { return "TarvoUtil"; }

  // The host is going away: dialogs are cancelled from now on.
  void Detach() noexcept { ui_ = &HeadlessScriptUi(); }

  // A new object of a runtime class or an own service; null otherwise.
  [[nodiscard]] vbs::ObjectRef CreateObject(std::string_view progid) const;
  // The own service the name stands for; null otherwise.
  [[nodiscard]] vbs::ObjectRef GetObject(std::string_view name) const;

 private:
  const OwnService* FindService(std::string_view progid) const;
  // The object, made on first use (most scripts never ask for it).
  static const vbs::ObjectRef& Made(vbs::ObjectRef& object, std::string_view progid);

  ScriptUi* ui_;
  KeyTools keys_;
  std::vector<OwnService> services_;
  vbs::ObjectRef fso_;     // null until asked for, or when it could not be made
  vbs::ObjectRef wshell_;  // likewise
};

}  // namespace tarvo::scripting
