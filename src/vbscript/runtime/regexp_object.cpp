/*
 * Implements the script-facing RegExp object and the Match and collection objects it returns.
 * Pattern, IgnoreCase and Multiline feed a compiled RegexProgram that Program builds lazily and
 * caches until one of them changes. Test, Replace and Execute turn their arguments into strings,
 * get that program, and run Search. Replace and Execute loop over successive matches while sharing
 * one step budget. Execute wraps each match as a MatchObject inside a ListObject collection, which
 * its Item, Count and enumeration then serve to the script.
 */
#include "vbscript/runtime/regexp_object.h"

#include "vbscript/runtime/script_args.h"

namespace tarvo::vbs::rt {

namespace {

// A pattern whose matching would run away is stopped rather than left to
// hang the script.
bool TooComplex(ScriptError& err) { return Fail(err, kErrOutOfStackSpace, "Out of stack space: 'regular expression too complex'"); }

}  // namespace

const DispatchTable<RegExpObject>& RegExpObject::Table() {
  using R = RegExpObject;
  static const DispatchTable<R> table{
      {1, "Pattern", Arity(0), Arity(1),
       [](R& self, Call& c) {
         if (!c.assigning()) return c.Return(Variant::String(self.pattern_));
         std::string p = ToString(c.value(), c.err);
         if (c.err) return false;
         self.pattern_ = std::move(p);
         // Dropping the compiled program makes the next Test, Replace or Execute compile the new
         // pattern, so a malformed pattern is reported when it is used, not when it is assigned.
         self.program_.reset();
         return true;
       }},
      {2, "Global", Arity(0), Arity(1), [](R& self, Call& c) { return self.Flag(self.global_, c, false); }},
      {3, "IgnoreCase", Arity(0), Arity(1), [](R& self, Call& c) { return self.Flag(self.ignore_case_, c, true); }},
      {4, "Multiline", Arity(0), Arity(1), [](R& self, Call& c) { return self.Flag(self.multiline_, c, true); }},
      {5, "Test", Arity(1), kNoAssignment, [](R& self, Call& c) { return self.Test(c); }},
      {6, "Replace", Arity(2), kNoAssignment, [](R& self, Call& c) { return self.Replace(c); }},
      {7, "Execute", Arity(1), kNoAssignment, [](R& self, Call& c) { return self.Execute(c); }},
  };
  return table;
}

// The getter returns the flag. The setter leaves the flag unchanged when the value does not
// convert. `recompile` is true for IgnoreCase and Multiline, which are compiled into the program,
// and false for Global, which only the Replace and Execute loops read.
bool RegExpObject::Flag(bool& flag, Call& c, bool recompile) {
  if (!c.assigning()) return c.Return(Variant::Bool(flag));
  const bool v = ToBool(c.value(), c.err);
  if (c.err) return false;
  flag = v;
  if (recompile) program_.reset();
  return true;
}

// On a compile failure `program_` stays null, so every later call compiles again and reports the
// same syntax error.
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

bool RegExpObject::Test(Call& c) {
  std::string text = ToString(c.args[0], c.err);
  if (c.err) return false;
  const RegexProgram* re = Program(c.err);
  if (!re) return false;
  std::vector<RegexSpan> groups;
  // Test makes a single search from the start of the text, so Global has no effect on it.
  RegexStatus st = re->Search(text, 0, groups);
  if (st == RegexStatus::kTooComplex) return TooComplex(c.err);
  c.result = Variant::Bool(st == RegexStatus::kMatch);
  return true;
}

bool RegExpObject::Replace(Call& c) {
  std::string text = ToString(c.args[0], c.err);
  if (c.err) return false;
  std::string replacement = ToString(c.args[1], c.err);
  if (c.err) return false;
  const RegexProgram* re = Program(c.err);
  if (!re) return false;
  std::string out;
  std::vector<RegexSpan> g;
  // `pos` is where the next search begins and `copied` is how much of `text` is already in `out`.
  // With "aXbX", pattern "X" and Global set, the first match 1..2 appends "a" and the replacement,
  // and `copied` becomes 2. The second match 3..4 appends "b" and the replacement, and `copied`
  // becomes 4.
  size_t pos = 0, copied = 0;
  uint64_t steps = 0;  // one budget for the whole call
  // Using `<=` lets an empty match be found at the very end of the text.
  while (pos <= text.size()) {
    RegexStatus st = re->Search(text, pos, g, steps);
    if (st == RegexStatus::kTooComplex) return TooComplex(c.err);
    if (st == RegexStatus::kNoMatch) break;
    size_t start = static_cast<size_t>(g[0].start), end = static_cast<size_t>(g[0].end);
    // Here `start >= copied` holds, because each search begins at `pos`, and `pos` is never below
    // `copied`.
    out.append(text, copied, start - copied);
    RegexExpandReplacement(replacement, text, g, out);
    copied = end;
    if (!global_) break;
    // After an empty match, move on one character so the loop advances.
    pos = end == start ? end + 1 : end;
  }
  // Copies the rest of the text after the last match. When nothing matched, this copies the whole
  // text unchanged.
  out.append(text, copied, std::string::npos);
  c.result = Variant::String(std::move(out));
  return true;
}

bool RegExpObject::Execute(Call& c) {
  std::string text = ToString(c.args[0], c.err);
  if (c.err) return false;
  const RegexProgram* re = Program(c.err);
  if (!re) return false;
  std::vector<Variant> matches;
  std::vector<RegexSpan> g;
  size_t pos = 0;
  uint64_t steps = 0;  // one budget for the whole call
  while (pos <= text.size()) {
    RegexStatus st = re->Search(text, pos, g, steps);
    if (st == RegexStatus::kTooComplex) return TooComplex(c.err);
    if (st == RegexStatus::kNoMatch) break;
    MatchData m;
    size_t start = static_cast<size_t>(g[0].start), end = static_cast<size_t>(g[0].end);
    m.value = text.substr(start, end - start);
    m.first_index = g[0].start;
    // Each capture group gets one entry. A group that took no part gets a default-constructed
    // Variant, not an empty string.
    for (size_t i = 1; i < g.size(); ++i) {
      if (g[i].matched())
        m.submatches.push_back(Variant::String(
            text.substr(static_cast<size_t>(g[i].start), static_cast<size_t>(g[i].end - g[i].start))));
      else
        m.submatches.emplace_back();
    }
    matches.push_back(Variant::FromObject(MakeObject<MatchObject>(std::move(m))));
    if (!global_) break;
    // Pattern "a*" on "b" first matches empty at 0..0, then empty at 1..1, and then `pos` 2 ends
    // the loop, which gives two matches.
    pos = end == start ? end + 1 : end;
  }
  // A collection is returned even when nothing matched, and its Count is then 0.
  c.result = Variant::FromObject(MakeObject<ListObject>("IMatchCollection2", std::move(matches)));
  return true;
}

const DispatchTable<MatchObject>& MatchObject::Table() {
  using M = MatchObject;
  static const DispatchTable<M> table{
      {kDefaultMember, "Value", Arity(0), kNoAssignment,
       [](M& self, Call& c) { return c.Return(Variant::String(self.data_.value)); }},
      {1, "FirstIndex", Arity(0), kNoAssignment,
       [](M& self, Call& c) { return c.Return(Variant::Long(static_cast<int32_t>(self.data_.first_index))); }},
      {2, "Length", Arity(0), kNoAssignment,
       [](M& self, Call& c) { return c.Return(Variant::Long(static_cast<int32_t>(self.data_.value.size()))); }},
      // m.SubMatches(i) indexes the list at once.
      {3, "SubMatches", Arity(0, 1), kNoAssignment,
       [](M& self, Call& c) {
         c.result = Variant::FromObject(MakeObject<ListObject>("ISubMatches", self.data_.submatches));
         // With no argument the collection itself is the result. With one argument, IndexDefault
         // applies it, which is what makes m.SubMatches(i) work.
         return IndexDefault(c.result, c.args, c.err);
       }},
  };
  return table;
}

const DispatchTable<ListObject>& ListObject::Table() {
  using L = ListObject;
  static const DispatchTable<L> table{
      {kDefaultMember, "Item", Arity(1), kNoAssignment,
       [](L& self, Call& c) {
         const int32_t i = ToLong(c.args[0], c.err);
         if (c.err) return false;
         // Indexes are zero-based. A negative or too-large index fails with kErrInvalidCall.
         if (i < 0 || static_cast<size_t>(i) >= self.items_.size()) return c.Fail(kErrInvalidCall);
         return c.Return(self.items_[static_cast<size_t>(i)]);
       }},
      {1, "Count", Arity(0), kNoAssignment,
       [](L& self, Call& c) { return c.Return(Variant::Long(static_cast<int32_t>(self.items_.size()))); }},
  };
  return table;
}

bool ListObject::NewEnum(std::unique_ptr<Enumerator>& out, ScriptError&) {
  // Backs For Each over the collection.
  out = std::make_unique<VectorEnumerator>(items_);
  return true;
}

}  // namespace tarvo::vbs::rt
