#include "vbscript/runtime/dictionary_object.h"

#include <vector>

#include "vbscript/runtime/script_args.h"

namespace tarvo::vbs::rt {

namespace {

enum Member { kItem = kDefaultMember, kAdd, kExists, kKeys, kItems, kRemove, kRemoveAll, kCount, kCompareMode, kKey };

const MemberTable kMembers{{"Item", kItem},     {"Add", kAdd},         {"Exists", kExists},
                           {"Keys", kKeys},     {"Items", kItems},     {"Remove", kRemove},
                           {"RemoveAll", kRemoveAll}, {"Count", kCount}, {"CompareMode", kCompareMode},
                           {"Key", kKey}};


}  // namespace

bool MakeDictKey(const Variant& v, DictKey& key, ScriptError& err) {
  switch (v.type()) {
    case VT::Empty: key = DictKey{}; return true;
    case VT::Null: key = DictKey::Null(); return true;
    case VT::String: key = DictKey::String(std::string(v.Str())); return true;
    case VT::Object: key = DictKey::Object(v.Obj()); return true;
    case VT::Array: return Fail(err, kErrTypeMismatch);
    default: {
      double d = ToDouble(v, err);
      if (err) return false;
      key = DictKey::Number(d);
      return true;
    }
  }
}

int DictionaryObject::FindMember(std::string_view name) const { return kMembers.Find(name); }

bool DictionaryObject::Invoke(int id, InvokeKind kind, std::span<Variant> args, Variant& result,
                              ScriptError& err) {
  DictKey key;
  switch (id) {
    case kItem: {
      if (IsPut(kind)) {
        if (!ArgCount(args, 2, 2, err) || !MakeDictKey(args[0], key, err)) return false;
        Slot& slot = map_.GetOrAdd(key);
        if (slot.key.IsEmpty() && !args[0].IsEmpty()) slot.key = args[0];
        slot.value = args[1];
        return true;
      }
      if (!ArgCount(args, 1, 1, err) || !MakeDictKey(args[0], key, err)) return false;
      // Reading a missing key adds it with an Empty item, as scripts expect.
      Slot& slot = map_.GetOrAdd(key);
      if (slot.key.IsEmpty() && !args[0].IsEmpty()) slot.key = args[0];
      result = slot.value;
      return true;
    }
    case kAdd:
      if (!IsGet(kind)) return WrongUse(err);
      if (!ArgCount(args, 2, 2, err) || !MakeDictKey(args[0], key, err)) return false;
      if (!map_.Add(key, Slot{args[0], args[1]})) return Fail(err, kErrKeyExists);
      return true;
    case kExists:
      if (!IsGet(kind)) return WrongUse(err);
      if (!ArgCount(args, 1, 1, err) || !MakeDictKey(args[0], key, err)) return false;
      result = Variant::Bool(map_.Contains(key));
      return true;
    case kKeys:
    case kItems: {
      if (!IsGet(kind)) return WrongUse(err);
      if (!ArgCount(args, 0, 0, err)) return false;
      std::vector<Variant> out;
      out.reserve(map_.size());
      for (const auto& e : map_.entries()) out.push_back(id == kKeys ? e.value.key : e.value.value);
      result = Variant::FromArray(ArrayData::Make1D(std::move(out)));
      return true;
    }
    case kRemove:
      if (!IsGet(kind)) return WrongUse(err);
      if (!ArgCount(args, 1, 1, err) || !MakeDictKey(args[0], key, err)) return false;
      if (!map_.Remove(key)) return Fail(err, kErrElementNotFound);
      return true;
    case kRemoveAll:
      if (!IsGet(kind)) return WrongUse(err);
      map_.Clear();
      return true;
    case kCount:
      if (!IsGet(kind)) return WrongUse(err);
      if (!ArgCount(args, 0, 0, err)) return false;
      result = Variant::Long(static_cast<int32_t>(map_.size()));
      return true;
    case kCompareMode: {
      if (IsGet(kind)) {
        if (!ArgCount(args, 0, 0, err)) return false;
        result = Variant::Long(static_cast<int32_t>(map_.compare()));
        return true;
      }
      if (!ArgCount(args, 1, 1, err)) return false;
      int32_t mode = ToLong(args[0], err);
      if (err) return false;
      if (mode < 0 || mode > 2) return Fail(err, kErrInvalidCall);
      if (!map_.SetCompare(static_cast<DictCompare>(mode))) return Fail(err, kErrInvalidCall);
      return true;
    }
    case kKey: {
      // Key(old) = new renames an entry; reading Key is not supported.
      if (!IsPut(kind)) return WrongUse(err);
      if (!ArgCount(args, 2, 2, err) || !MakeDictKey(args[0], key, err)) return false;
      DictKey to;
      if (!MakeDictKey(args[1], to, err)) return false;
      Slot* slot = map_.Find(key);
      if (!slot) return Fail(err, kErrElementNotFound);
      Variant new_key = args[1];
      switch (map_.Rename(key, std::move(to))) {
        case OrderedKeyMap<Slot>::RenameResult::kMissing: return Fail(err, kErrElementNotFound);
        case OrderedKeyMap<Slot>::RenameResult::kDuplicate: return Fail(err, kErrKeyExists);
        case OrderedKeyMap<Slot>::RenameResult::kOk: break;
      }
      slot->key = std::move(new_key);
      return true;
    }
    default:
      return Fail(err, kErrNoSuchMember);
  }
}

bool DictionaryObject::NewEnum(std::unique_ptr<Enumerator>& out, ScriptError&) {
  std::vector<Variant> keys;
  keys.reserve(map_.size());
  for (const auto& e : map_.entries()) keys.push_back(e.value.key);
  out = std::make_unique<VectorEnumerator>(std::move(keys));
  return true;
}

}  // namespace tarvo::vbs::rt
