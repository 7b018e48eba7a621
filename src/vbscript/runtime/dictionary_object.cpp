/*
 * Implements the script-visible members of the Dictionary object as one static dispatch table.
 * Each entry turns its script arguments into a DictKey through MakeDictKey and then acts on the
 * ordered map. Each Slot keeps the key as the script gave it next to the item, so lookups use the
 * normalized DictKey while Keys, Items and enumeration give back the original values in insertion
 * order.
 */
#include "vbscript/runtime/dictionary_object.h"

#include <vector>

#include "vbscript/runtime/script_args.h"

namespace tarvo::vbs::rt {

bool MakeDictKey(const Variant& v, DictKey& key, ScriptError& err) {
  switch (v.type()) {
    case VT::Empty: key = DictKey{}; return true;
    case VT::Null: key = DictKey::Null(); return true;
    case VT::String: key = DictKey::String(std::string(v.Str())); return true;
    case VT::Object: key = DictKey::Object(v.Obj()); return true;
    case VT::Array: return Fail(err, kErrTypeMismatch);
    default: {
      double d = ToDouble(v, err);
      // When the conversion fails, err is already set and key is left untouched.
      if (err) return false;
      key = DictKey::Number(d);
      return true;
    }
  }
}

const DispatchTable<DictionaryObject>& DictionaryObject::Table() {
  using D = DictionaryObject;
  static const DispatchTable<D> table{
      {kDefaultMember, "Item", Arity(1), Arity(2),
       [](D& self, Call& c) {
         DictKey key;
         if (!MakeDictKey(c.args[0], key, c.err)) return false;
         // Reading a missing key adds it with an Empty item, as scripts expect.
         Slot& slot = self.map_.GetOrAdd(key);
         // A slot that was just added holds an Empty key, so the script's key is stored to let
         // Keys return it. When the script key is Empty the stored one already matches. Assigning
         // to a missing key also adds it, through the same GetOrAdd.
         if (slot.key.IsEmpty() && !c.args[0].IsEmpty()) slot.key = c.args[0];
         if (c.assigning()) slot.value = c.value();
         else c.result = slot.value;
         return true;
       }},
      {1, "Add", Arity(2), kNoAssignment,
       [](D& self, Call& c) {
         DictKey key;
         if (!MakeDictKey(c.args[0], key, c.err)) return false;
         // Add returns false when the key is already present, and the `||` turns that into
         // kErrKeyExists.
         return self.map_.Add(key, Slot{c.args[0], c.args[1]}) || c.Fail(kErrKeyExists);
       }},
      {2, "Exists", Arity(1), kNoAssignment,
       [](D& self, Call& c) {
         DictKey key;
         // A key that fails to convert short-circuits the return, leaving err set.
         return MakeDictKey(c.args[0], key, c.err) && c.Return(Variant::Bool(self.map_.Contains(key)));
       }},
      {3, "Keys", Arity(0), kNoAssignment, [](D& self, Call& c) { return c.Return(self.List(true)); }},
      {4, "Items", Arity(0), kNoAssignment, [](D& self, Call& c) { return c.Return(self.List(false)); }},
      {5, "Remove", Arity(1), kNoAssignment,
       [](D& self, Call& c) {
         DictKey key;
         if (!MakeDictKey(c.args[0], key, c.err)) return false;
         return self.map_.Remove(key) || c.Fail(kErrElementNotFound);
       }},
      {6, "RemoveAll", Arity(0), kNoAssignment,
       [](D& self, Call&) {
         self.map_.Clear();
         return true;
       }},
      {7, "Count", Arity(0), kNoAssignment,
       [](D& self, Call& c) { return c.Return(Variant::Long(static_cast<int32_t>(self.map_.size()))); }},
      {8, "CompareMode", Arity(0), Arity(1),
       [](D& self, Call& c) {
         // Reading gives the current mode; the rest of this body only runs on assignment.
         if (!c.assigning()) return c.Return(Variant::Long(static_cast<int32_t>(self.map_.compare())));
         const int32_t mode = ToLong(c.value(), c.err);
         if (c.err) return false;
         // Values outside 0..2 and any mode that SetCompare refuses are both reported as an
         // invalid call.
         if (mode < 0 || mode > 2 || !self.map_.SetCompare(static_cast<DictCompare>(mode)))
           return c.Fail(kErrInvalidCall);
         return true;
       }},
      // Key(old) = new renames an entry; reading Key is not supported.
      {9, "Key", kNoRead, Arity(2),
       [](D& self, Call& c) {
         // Both the old key and the new key must convert before anything is changed.
         DictKey key, to;
         if (!MakeDictKey(c.args[0], key, c.err) || !MakeDictKey(c.args[1], to, c.err)) return false;
         Slot* slot = self.map_.Find(key);
         if (!slot) return c.Fail(kErrElementNotFound);
         // The new key is copied here because `to` is moved into Rename on the next line.
         Variant new_key = c.args[1];
         switch (self.map_.Rename(key, std::move(to))) {
           case OrderedKeyMap<Slot>::RenameResult::kMissing: return c.Fail(kErrElementNotFound);
           case OrderedKeyMap<Slot>::RenameResult::kDuplicate: return c.Fail(kErrKeyExists);
           case OrderedKeyMap<Slot>::RenameResult::kOk: break;
         }
         // After a successful rename, the stored script key is replaced as well, so Keys and
         // enumeration show the new name.
         slot->key = std::move(new_key);
         return true;
       }},
  };
  return table;
}

// Takes each slot's stored key or item in insertion order and returns them as a one-dimensional
// array.
Variant DictionaryObject::List(bool keys) const {
  std::vector<Variant> out;
  out.reserve(map_.size());
  for (const auto& e : map_.entries()) out.push_back(keys ? e.value.key : e.value.value);
  return Variant::FromArray(ArrayData::Make1D(std::move(out)));
}

// The enumerator receives its own copy of the keys as they are at this call. Adding or removing
// entries inside a For Each loop therefore does not change what the loop visits.
bool DictionaryObject::NewEnum(std::unique_ptr<Enumerator>& out, ScriptError&) {
  std::vector<Variant> keys;
  keys.reserve(map_.size());
  for (const auto& e : map_.entries()) keys.push_back(e.value.key);
  out = std::make_unique<VectorEnumerator>(std::move(keys));
  return true;
}

}  // namespace tarvo::vbs::rt
