#include "scripting/script_objects.h"

#include "scripting/tarvo_timer.h"
#include "scripting/tarvo_util.h"

namespace tarvo::scripting {

ScriptObjects MakeScriptObjects(ScriptEventSink& sink, ScriptUi& ui, const MachineCommsSettings& machine,
                                std::shared_ptr<TlsContext> tls) {
  (void)machine, (void)tls;
  ScriptObjects objects;
  const vbs::Ref<TarvoTimer> timer = vbs::MakeObject<TarvoTimer>(sink);
  const vbs::Ref<TarvoUtil> util = vbs::MakeObject<TarvoUtil>(ui);
  objects.timer = timer;
  objects.util = util;
  // The script may keep either object beyond its host: neither reaches the
  // host once the script has stopped.
  objects.onStop.push_back([timer] { timer->Shutdown(); });
  objects.onStop.push_back([util] { util->Detach(); });
  objects.pendingTimers = [timer] { return timer->pendingCount(); };
  return objects;
}

}  // namespace tarvo::scripting
