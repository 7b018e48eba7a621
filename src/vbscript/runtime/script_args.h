// What the runtime objects' member handlers share besides their dispatch
// tables: errors with their texts, indexing a returned collection at once,
// and For Each over a snapshot.
#pragma once

#include <cstddef>
#include <span>
#include <memory>
#include <string>
#include <vector>

#include "vbscript/object.h"

namespace tarvo::vbs::rt {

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
