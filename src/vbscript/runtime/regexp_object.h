// `New RegExp` ("VBScript.RegExp") with its Matches, Match and SubMatches.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "vbscript/dispatch.h"
#include "vbscript/object.h"
#include "vbscript/runtime/regex_engine.h"

namespace tarvo::vbs::rt {

class RegExpObject : public TableObject<RegExpObject> {
 public:
  static const DispatchTable<RegExpObject>& Table();
  std::string_view TypeName() const override { return "IRegExp2"; }

 private:
  // A flag property: its value, or a new one (which, for the flags that
  // change how the pattern compiles, drops the compiled pattern).
  bool Flag(bool& flag, Call& c, bool recompile);
  bool Test(Call& c);
  bool Replace(Call& c);
  bool Execute(Call& c);
  // The compiled pattern for the current settings, compiled on first use.
  const RegexProgram* Program(ScriptError& err);

  std::string pattern_;
  bool global_ = false;
  bool ignore_case_ = false;
  bool multiline_ = false;
  std::unique_ptr<RegexProgram> program_;  // null when settings changed
};

// One match of Execute: its text, position and captured groups.
struct MatchData {
  std::string value;
  int64_t first_index = 0;
  std::vector<Variant> submatches;  // Empty for a group that took no part
};

class MatchObject : public TableObject<MatchObject> {
 public:
  static const DispatchTable<MatchObject>& Table();
  explicit MatchObject(MatchData data) : data_(std::move(data)) {}
  std::string_view TypeName() const override { return "IMatch2"; }

 private:
  MatchData data_;
};

// Matches and SubMatches: a read-only list with Count, Item(i) and For Each.
class ListObject : public TableObject<ListObject> {
 public:
  static const DispatchTable<ListObject>& Table();
  ListObject(std::string_view type_name, std::vector<Variant> items)
      : type_name_(type_name), items_(std::move(items)) {}
  std::string_view TypeName() const override { return type_name_; }
  bool NewEnum(std::unique_ptr<Enumerator>& out, ScriptError& err) override;

 private:
  std::string_view type_name_;
  std::vector<Variant> items_;
};

}  // namespace tarvo::vbs::rt
