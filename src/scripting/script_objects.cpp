#include "scripting/script_objects.h"

#include "scripting/guardian_object.h"
#include "scripting/tarvo_timer.h"
#include "scripting/tarvo_util.h"

namespace tarvo::scripting {

ScriptObjects MakeScriptObjects(ScriptEventSink& sink, ScriptUi& ui, const MachineCommsSettings& machine,
                                std::shared_ptr<TlsContext> tls) {
  ScriptObjects objects;
  const vbs::Ref<TarvoTimer> timer = vbs::MakeObject<TarvoTimer>(sink);
  const vbs::Ref<TarvoUtil> util = vbs::MakeObject<TarvoUtil>(ui);
  const vbs::Ref<Guardian> guardian = vbs::MakeObject<Guardian>(machine, ui, std::move(tls));
  objects.timer = timer;
  objects.util = util;
  objects.guardian = guardian;
  // The script may keep either object beyond its host: neither reaches the
  // host once the script has stopped.
  objects.onStop.push_back([timer] { timer->Shutdown(); });
  objects.onStop.push_back([util] { util->Detach(); });
  // A file wait in progress ends at once; its connection goes.
  objects.onStop.push_back([guardian] { guardian->Abort(); });
  objects.pendingTimers = [timer] { return timer->pendingCount(); };
  return objects;
}

}  // namespace tarvo::scripting
