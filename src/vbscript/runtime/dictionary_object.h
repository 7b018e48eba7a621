// "Scripting.Dictionary": keyed items in insertion order.
#pragma once

#include "vbscript/dispatch.h"
#include "vbscript/object.h"
#include "vbscript/runtime/ordered_key_map.h"

namespace tarvo::vbs::rt {

class DictionaryObject : public TableObject<DictionaryObject> {
 public:
  static const DispatchTable<DictionaryObject>& Table();
  std::string_view TypeName() const override { return "Dictionary"; }
  bool NewEnum(std::unique_ptr<Enumerator>& out, ScriptError& err) override;

 private:
  // The keys or the items, in order, as an array.
  [[nodiscard]] Variant List(bool keys) const;
  struct Slot {
    Variant key;  // the key as given, holding an object key alive
    Variant value;
  };
  OrderedKeyMap<Slot> map_;
};

// The lookup key for a script value; false (13 Type mismatch) for arrays.
bool MakeDictKey(const Variant& v, DictKey& key, ScriptError& err);

}  // namespace tarvo::vbs::rt
