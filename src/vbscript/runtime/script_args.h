// Argument handling shared by the runtime objects' Invoke implementations.
#pragma once

#include <cstddef>
#include <span>
#include <memory>
#include <string>
#include <vector>

#include "vbscript/object.h"

namespace tarvo::vbs::rt {

// An argument the caller left out: past the end, or an omitted one in the
// middle of the list ("f a, , c"), which arrives as an Error value.
inline bool Missing(std::span<Variant> args, size_t i) {
  return i >= args.size() || args[i].type() == VT::Error;
}

// 450 unless the call has between min and max arguments.
inline bool ArgCount(std::span<Variant> args, size_t min, size_t max, ScriptError& err) {
  if (args.size() >= min && args.size() <= max) return true;
  err = ScriptError::Make(kErrWrongArgumentCount);
  return false;
}

// The value of a property assignment (the last argument) and the indexes
// before it.
inline bool SplitAssignment(std::span<Variant> args, std::span<Variant>& index, Variant*& value,
                            ScriptError& err) {
  if (args.empty()) {
    err = ScriptError::Make(kErrWrongArgumentCount);
    return false;
  }
  index = args.first(args.size() - 1);
  value = &args.back();
  return true;
}

inline bool IsGet(InvokeKind kind) { return kind == InvokeKind::Method || kind == InvokeKind::PropertyGet; }
inline bool IsPut(InvokeKind kind) { return kind == InvokeKind::PropertyLet || kind == InvokeKind::PropertySet; }

// Fills err with a number and its standard text; returns false for chaining.
inline bool Fail(ScriptError& err, int32_t number) {
  err = ScriptError::Make(number);
  return false;
}
inline bool Fail(ScriptError& err, int32_t number, std::string description) {
  err.number = number;
  err.description = std::move(description);
  return false;
}

// 438 for a member used the wrong way (assigning to a method and the like).
inline bool WrongUse(ScriptError& err) { return Fail(err, kErrNoSuchMember); }

// Text and flag arguments with VBScript's defaults for a missing one.
inline std::string StrArg(std::span<Variant> args, size_t i, ScriptError& err, std::string def = {}) {
  if (Missing(args, i)) return def;
  return ToString(args[i], err);
}
inline bool BoolArg(std::span<Variant> args, size_t i, ScriptError& err, bool def) {
  if (Missing(args, i)) return def;
  return ToBool(args[i], err);
}
inline int32_t LongArg(std::span<Variant> args, size_t i, ScriptError& err, int32_t def) {
  if (Missing(args, i)) return def;
  return ToLong(args[i], err);
}

// A property without parameters that the script indexes at once
// (m.SubMatches(0), folder.Files("a.txt")): the index goes to the default
// member of the object the property returned.
inline bool IndexDefault(Variant& result, std::span<Variant> args, ScriptError& err) {
  if (args.empty()) return true;
  if (!result.IsObject() || !result.Obj()) return Fail(err, kErrWrongArgumentCount);
  Variant holder = result;
  Variant inner;
  if (!holder.Obj()->Invoke(kDefaultMember, InvokeKind::PropertyGet, args, inner, err)) return false;
  result = std::move(inner);
  return true;
}

// For Each over a snapshot taken when the loop starts.
class VectorEnumerator : public Enumerator {
 public:
  explicit VectorEnumerator(std::vector<Variant> items) : items_(std::move(items)) {}
  bool Next(Variant& out) override {
    if (next_ >= items_.size()) return false;
    out = items_[next_++];
    return true;
  }

 private:
  std::vector<Variant> items_;
  size_t next_ = 0;
};

}  // namespace tarvo::vbs::rt
