// The ProgIDs of the runtime objects, for CreateObject and `New RegExp`.
#include "vbscript/object.h"
#include "vbscript/runtime/dictionary_object.h"
#include "vbscript/runtime/fso_object.h"
#include "vbscript/runtime/regexp_object.h"
#include "vbscript/runtime/shell_object.h"

namespace tarvo::vbs {

// Maps each ProgID to a factory that makes a new object every time it is called, so separate
// CreateObject or `New RegExp` calls never share an instance, and each shell object copies the
// environment when it is made.
void RegisterRuntimeObjects(ObjectRegistry& registry) {
  registry.Register("Scripting.Dictionary", [] { return ObjectRef(MakeObject<rt::DictionaryObject>()); });
  registry.Register("Scripting.FileSystemObject", [] { return ObjectRef(MakeObject<rt::FileSystemObject>()); });
  registry.Register("WScript.Shell", [] { return ObjectRef(MakeObject<rt::ShellObject>()); });
  registry.Register("VBScript.RegExp", [] { return ObjectRef(MakeObject<rt::RegExpObject>()); });
}

}  // namespace tarvo::vbs
