#include "vbscript/runtime/regexp_object.h"

#include "vbscript/runtime/script_args.h"

namespace tarvo::vbs::rt {

namespace {

enum RegExpMember { kPattern = 1, kGlobal, kIgnoreCase, kMultiline, kTest, kReplace, kExecute };
const MemberTable kRegExpMembers{{"Pattern", kPattern}, {"Global", kGlobal},   {"IgnoreCase", kIgnoreCase},
                                 {"Multiline", kMultiline}, {"Test", kTest}, {"Replace", kReplace},
                                 {"Execute", kExecute}};

enum MatchMember { kValue = kDefaultMember, kFirstIndex, kLength, kSubMatches };
const MemberTable kMatchMembers{{"Value", kValue}, {"FirstIndex", kFirstIndex}, {"Length", kLength},
                                {"SubMatches", kSubMatches}};

enum ListMember { kItem = kDefaultMember, kCount };
const MemberTable kListMembers{{"Item", kItem}, {"Count", kCount}};

// A pattern whose matching would run away is stopped rather than left to
// hang the script.
bool TooComplex(ScriptError& err) { return Fail(err, kErrOutOfStackSpace, "Out of stack space: 'regular expression too complex'"); }

bool FlagProperty(bool& flag, InvokeKind kind, std::span<Variant> args, Variant& result, ScriptError& err) {
  if (IsGet(kind)) {
    if (!ArgCount(args, 0, 0, err)) return false;
    result = Variant::Bool(flag);
    return true;
  }
  if (!ArgCount(args, 1, 1, err)) return false;
  bool v = ToBool(args[0], err);
  if (err) return false;
  flag = v;
  return true;
}

}  // namespace

int RegExpObject::FindMember(std::string_view name) const { return kRegExpMembers.Find(name); }

const RegexProgram* RegExpObject::Program(ScriptError& err) {
  if (program_) return program_.get();
  auto program = std::make_unique<RegexProgram>();
  RegexSyntaxError syntax;
  if (!program->Compile(pattern_, {ignore_case_, multiline_}, &syntax)) {
    Fail(err, syntax.number, syntax.description);
    return nullptr;
  }
  program_ = std::move(program);
  return program_.get();
}

bool RegExpObject::Invoke(int id, InvokeKind kind, std::span<Variant> args, Variant& result,
                          ScriptError& err) {
  switch (id) {
    case kPattern:
      if (IsGet(kind)) {
        if (!ArgCount(args, 0, 0, err)) return false;
        result = Variant::String(pattern_);
        return true;
      }
      if (!ArgCount(args, 1, 1, err)) return false;
      {
        std::string p = ToString(args[0], err);
        if (err) return false;
        pattern_ = std::move(p);
      }
      program_.reset();
      return true;
    case kGlobal:
      return FlagProperty(global_, kind, args, result, err);
    case kIgnoreCase:
    case kMultiline:
      // Both change how the pattern compiles.
      if (IsPut(kind)) program_.reset();
      return FlagProperty(id == kIgnoreCase ? ignore_case_ : multiline_, kind, args, result, err);
    case kTest: {
      if (!IsGet(kind)) return WrongUse(err);
      if (!ArgCount(args, 1, 1, err)) return false;
      std::string text = ToString(args[0], err);
      if (err) return false;
      const RegexProgram* re = Program(err);
      if (!re) return false;
      std::vector<RegexSpan> groups;
      RegexStatus st = re->Search(text, 0, groups);
      if (st == RegexStatus::kTooComplex) return TooComplex(err);
      result = Variant::Bool(st == RegexStatus::kMatch);
      return true;
    }
    case kReplace: {
      if (!IsGet(kind)) return WrongUse(err);
      if (!ArgCount(args, 2, 2, err)) return false;
      std::string text = ToString(args[0], err);
      if (err) return false;
      std::string replacement = ToString(args[1], err);
      if (err) return false;
      const RegexProgram* re = Program(err);
      if (!re) return false;
      std::string out;
      std::vector<RegexSpan> g;
      size_t pos = 0, copied = 0;
      uint64_t steps = 0;  // one budget for the whole call
      while (pos <= text.size()) {
        RegexStatus st = re->Search(text, pos, g, steps);
        if (st == RegexStatus::kTooComplex) return TooComplex(err);
        if (st == RegexStatus::kNoMatch) break;
        size_t start = static_cast<size_t>(g[0].start), end = static_cast<size_t>(g[0].end);
        out.append(text, copied, start - copied);
        RegexExpandReplacement(replacement, text, g, out);
        copied = end;
        if (!global_) break;
        // After an empty match, move on one character so the loop advances.
        pos = end == start ? end + 1 : end;
      }
      out.append(text, copied, std::string::npos);
      result = Variant::String(std::move(out));
      return true;
    }
    case kExecute: {
      if (!IsGet(kind)) return WrongUse(err);
      if (!ArgCount(args, 1, 1, err)) return false;
      std::string text = ToString(args[0], err);
      if (err) return false;
      const RegexProgram* re = Program(err);
      if (!re) return false;
      std::vector<Variant> matches;
      std::vector<RegexSpan> g;
      size_t pos = 0;
      uint64_t steps = 0;  // one budget for the whole call
      while (pos <= text.size()) {
        RegexStatus st = re->Search(text, pos, g, steps);
        if (st == RegexStatus::kTooComplex) return TooComplex(err);
        if (st == RegexStatus::kNoMatch) break;
        MatchData m;
        size_t start = static_cast<size_t>(g[0].start), end = static_cast<size_t>(g[0].end);
        m.value = text.substr(start, end - start);
        m.first_index = g[0].start;
        for (size_t i = 1; i < g.size(); ++i) {
          if (g[i].matched())
            m.submatches.push_back(Variant::String(
                text.substr(static_cast<size_t>(g[i].start), static_cast<size_t>(g[i].end - g[i].start))));
          else
            m.submatches.emplace_back();
        }
        matches.push_back(Variant::FromObject(MakeObject<MatchObject>(std::move(m))));
        if (!global_) break;
        pos = end == start ? end + 1 : end;
      }
      result = Variant::FromObject(MakeObject<ListObject>("IMatchCollection2", std::move(matches)));
      return true;
    }
    default:
      return Fail(err, kErrNoSuchMember);
  }
}

int MatchObject::FindMember(std::string_view name) const { return kMatchMembers.Find(name); }

bool MatchObject::Invoke(int id, InvokeKind kind, std::span<Variant> args, Variant& result,
                         ScriptError& err) {
  if (!IsGet(kind)) return WrongUse(err);
  if (id == kSubMatches) {
    result = Variant::FromObject(MakeObject<ListObject>("ISubMatches", data_.submatches));
    return IndexDefault(result, args, err);
  }
  if (!ArgCount(args, 0, 0, err)) return false;
  switch (id) {
    case kValue: result = Variant::String(data_.value); return true;
    case kFirstIndex: result = Variant::Long(static_cast<int32_t>(data_.first_index)); return true;
    case kLength: result = Variant::Long(static_cast<int32_t>(data_.value.size())); return true;
    default: return Fail(err, kErrNoSuchMember);
  }
}

int ListObject::FindMember(std::string_view name) const { return kListMembers.Find(name); }

bool ListObject::Invoke(int id, InvokeKind kind, std::span<Variant> args, Variant& result,
                        ScriptError& err) {
  if (!IsGet(kind)) return WrongUse(err);
  switch (id) {
    case kItem: {
      if (!ArgCount(args, 1, 1, err)) return false;
      int32_t i = ToLong(args[0], err);
      if (err) return false;
      if (i < 0 || static_cast<size_t>(i) >= items_.size()) return Fail(err, kErrInvalidCall);
      result = items_[static_cast<size_t>(i)];
      return true;
    }
    case kCount:
      if (!ArgCount(args, 0, 0, err)) return false;
      result = Variant::Long(static_cast<int32_t>(items_.size()));
      return true;
    default: return Fail(err, kErrNoSuchMember);
  }
}

bool ListObject::NewEnum(std::unique_ptr<Enumerator>& out, ScriptError&) {
  out = std::make_unique<VectorEnumerator>(items_);
  return true;
}

}  // namespace tarvo::vbs::rt
