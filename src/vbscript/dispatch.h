// The members of an automation object as one table: each member's dispatch
// id, name, how many arguments a call or read takes and how many an
// assignment takes (or that it cannot be used that way), and its handler.
// The table finds members by name without regard to case, checks the use
// and the argument count before the handler runs (438 for a use the member
// does not have, 450 for a wrong count), and dispatches by id.
//
//   class Thing : public TableObject<Thing> {
//    public:
//     static const DispatchTable<Thing>& Table();
//     ...
//   };
//   const DispatchTable<Thing>& Thing::Table() {
//     static const DispatchTable<Thing> t{
//         {kDefaultMember, "Item", Arity(1), Arity(2), [](Thing& self, Call& c) { ... }},
//         {1, "Count", Arity(0), kNoAssignment, [](Thing& self, Call& c) { ... }},
//     };
//     return t;
//   }
//
// Handlers defined inside a member function of the object see its private
// members.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "vbscript/object.h"

namespace tarvo::vbs {

// How many arguments a use of a member takes: [min, max]; a member without
// that use has `absent` set.
struct ArgRange {
  uint8_t min = 0;
  uint8_t max = 0;
  bool absent = false;
};
constexpr ArgRange Arity(uint8_t n) { return {n, n, false}; }
constexpr ArgRange Arity(uint8_t min, uint8_t max) { return {min, max, false}; }
// A member that cannot be called or read / cannot be assigned.
inline constexpr ArgRange kNoRead{0, 0, true};
inline constexpr ArgRange kNoAssignment{0, 0, true};

// One use of a member, as the handler sees it.
struct Call {
  InvokeKind kind;
  std::span<Variant> args;
  Variant& result;
  ScriptError& err;

  [[nodiscard]] bool assigning() const noexcept {
    return kind == InvokeKind::PropertyLet || kind == InvokeKind::PropertySet;
  }
  // An argument the caller left out: past the end, or omitted in the middle
  // of the list ("f a, , c"), which arrives as an Error value.
  [[nodiscard]] bool missing(size_t i) const { return i >= args.size() || args[i].type() == VT::Error; }
  // The value of an assignment (the last argument).
  [[nodiscard]] Variant& value() const { return args.back(); }
  // Conversions of argument i with VBScript's defaults for a missing one;
  // a failed conversion fills err.
  std::string Str(size_t i, std::string def = {}) const {
    return missing(i) ? def : ToString(args[i], err);
  }
  bool Bool(size_t i, bool def) const { return missing(i) ? def : ToBool(args[i], err); }
  int32_t Long(size_t i, int32_t def) const { return missing(i) ? def : ToLong(args[i], err); }
  double Double(size_t i, double def) const { return missing(i) ? def : ToDouble(args[i], err); }
  // Fills err with the number and its standard text; false for chaining.
  bool Fail(int32_t number) const {
    err = ScriptError::Make(number);
    return false;
  }
  bool Fail(int32_t number, std::string description) const {
    err.number = number;
    err.description = std::move(description);
    return false;
  }
  // The result of a call or a read.
  bool Return(Variant v) const {
    result = std::move(v);
    return true;
  }
};

template <class Obj>
struct MemberDef {
  int id;
  std::string_view name;
  ArgRange read;    // a call or a read
  ArgRange assign;  // an assignment, its value included
  bool (*handler)(Obj& self, Call& call);
};

template <class Obj>
class DispatchTable {
 public:
  // Ids are small (0 up to a few hundred); each appears once.
  DispatchTable(std::initializer_list<MemberDef<Obj>> members) : members_(members) {
    for (size_t i = 0; i < members_.size(); ++i) {
      const MemberDef<Obj>& m = members_[i];
      names_.emplace(FoldCase(m.name), m.id);
      if (static_cast<size_t>(m.id) >= byId_.size()) byId_.resize(static_cast<size_t>(m.id) + 1, kNone);
      byId_[static_cast<size_t>(m.id)] = static_cast<int16_t>(i);
    }
  }

  [[nodiscard]] int Find(std::string_view name) const {
    const auto it = names_.find(FoldCase(name));
    return it == names_.end() ? kNoMember : it->second;
  }

  bool Invoke(Obj& self, int id, InvokeKind kind, std::span<Variant> args, Variant& result,
              ScriptError& err) const {
    const MemberDef<Obj>* m = Lookup(id);
    if (!m) {
      err = ScriptError::Make(kErrNoSuchMember);
      return false;
    }
    Call call{kind, args, result, err};
    const ArgRange& range = call.assigning() ? m->assign : m->read;
    if (range.absent) {
      err = ScriptError::Make(kErrNoSuchMember);
      return false;
    }
    if (args.size() < range.min || args.size() > range.max) {
      err = ScriptError::Make(kErrWrongArgumentCount);
      return false;
    }
    return m->handler(self, call);
  }

  [[nodiscard]] const std::vector<MemberDef<Obj>>& members() const noexcept { return members_; }

 private:
  static constexpr int16_t kNone = -1;
  const MemberDef<Obj>* Lookup(int id) const {
    if (id < 0 || static_cast<size_t>(id) >= byId_.size() || byId_[static_cast<size_t>(id)] == kNone) return nullptr;
    return &members_[static_cast<size_t>(byId_[static_cast<size_t>(id)])];
  }

  std::vector<MemberDef<Obj>> members_;
  std::unordered_map<std::string, int> names_;
  std::vector<int16_t> byId_;
};

// An object whose members are its table: `Derived::Table()` (public, static)
// answers FindMember and Invoke.
template <class Derived>
class TableObject : public Object {
 public:
  int FindMember(std::string_view name) const override { return Derived::Table().Find(name); }
  bool Invoke(int id, InvokeKind kind, std::span<Variant> args, Variant& result, ScriptError& err) override {
    return Derived::Table().Invoke(static_cast<Derived&>(*this), id, kind, args, result, err);
  }
};

}  // namespace tarvo::vbs
