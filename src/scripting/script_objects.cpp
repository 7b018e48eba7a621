#include "scripting/script_objects.h"

namespace tarvo::scripting {

ScriptObjects MakeScriptObjects(ScriptEventSink& sink, ScriptUi& ui, const MachineCommsSettings& machine,
                                std::shared_ptr<TlsContext> tls) {
  (void)sink, (void)ui, (void)machine, (void)tls;
  ScriptObjects objects;
  objects.pendingTimers = [] { return std::size_t{0}; };
  return objects;
}

}  // namespace tarvo::scripting
