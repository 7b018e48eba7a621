// The objects every script gets besides its session's: timers, utilities
// and host file access, made in one place with what each needs done when
// the script stops.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "comms/session_endpoint.h"
#include "scripting/script_events.h"
#include "vbscript/object.h"

namespace tarvo {
class TlsContext;
}

namespace tarvo::scripting {

struct ScriptObjects {
  vbs::ObjectRef timer;     // TarvoTimer
  vbs::ObjectRef util;      // TarvoUtil
  vbs::ObjectRef guardian;  // Guardian
  // Run when the script stops: no timer reports any more, a file wait ends.
  std::vector<std::function<void()>> onStop;
  std::function<std::size_t()> pendingTimers;
};

[[nodiscard]] ScriptObjects MakeScriptObjects(ScriptEventSink& sink, ScriptUi& ui, const MachineCommsSettings& machine,
                                              std::shared_ptr<TlsContext> tls);

}  // namespace tarvo::scripting
