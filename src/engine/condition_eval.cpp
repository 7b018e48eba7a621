/*
 * Evaluates a named condition from the document plan against a message instance, and supplies the
 * operator texts and the bracket check that go with it. Evaluate looks the condition up, rejects
 * self-reference and unbalanced brackets, then walks the entries once. In that walk it computes
 * every field comparison through CompareField and every nested condition by recursion, and gives
 * each entry the bracket depth it sits at. The entries are then reduced level by level, from the
 * deepest bracket outward, by ReduceGroup. A Chain passed down the recursion holds the conditions
 * being evaluated, and trace lines are written only while the message is tracing.
 */
#include "engine/condition_eval.h"

#include <algorithm>
#include <array>
#include <vector>

#include "document/tarvo_doc.h"
#include "engine/engine_plan.h"
#include "engine/field_path.h"
#include "engine/message_instance.h"
#include "utils/hex.h"

namespace tarvo {
namespace {

struct OperatorTexts {
  std::string_view list;
  std::string_view display;
  std::string_view trace;
};

// Texts indexes this table by the ConditionOperator value, so the rows must stay in the enum's
// order; a value past the last row gives null, which the public accessors turn into an empty view.
constexpr std::array<OperatorTexts, 10> kOperators = {{
    {"EQUAL", " = ", "Equal "},
    {"NOT EQUAL", " <> ", "Not Equal "},
    {"GREATER THAN", " > ", "Greater Than "},
    {"GREATER THAN EQUAL", " >= ", "Greater Than Equal "},
    {"LESS THAN", " < ", "Less Than "},
    {"LESS THAN EQUAL", " <= ", "Less Than Equal "},
    {"BEGINS WITH", " Begins With ", "Begins With "},
    {"FIELD EXISTS", " Field Exists", "Field Exists "},
    {"Binary AND", " Binary AND ", "Binary And "},
    {"Match", " Match ", "Match "},
}};

const OperatorTexts* Texts(ConditionOperator op) noexcept {
  const auto i = static_cast<std::size_t>(op);
  return i < kOperators.size() ? &kOperators[i] : nullptr;
}

// The conditions being evaluated, outermost first: a condition that is
// already on the chain refers to itself.
struct Chain {
  // Only the first depth slots are in use; Evaluate refuses to push once depth reaches
  // kMaxConditionNesting, so the index stays in range.
  std::array<std::string_view, kMaxConditionNesting> names;
  int depth = 0;
  [[nodiscard]] bool Holds(std::string_view name) const noexcept {
    for (int i = 0; i < depth; ++i)
      if (names[static_cast<std::size_t>(i)] == name) return true;
    return false;
  }
};

// Working state of one entry: depth is its bracket level, or -1 once a group has consumed it, and
// result holds the operand's value or, after reduction, the value of a whole group.
struct Element {
  int depth = 0;
  bool result = false;
  const ConditionEntry* entry = nullptr;
};

// Only the ordering operators call this, after CompareField has rejected operands of unequal
// length; bytes compare unsigned, so 0x7F against 0x80 gives -1.
int Compare(std::string_view a, std::string_view b) noexcept {
  // Unsigned byte order; the caller has made the lengths equal.
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool HexBytes(std::string_view text, std::string& out) {
  if (!IsHexText(text)) return false;
  out.clear();
  return HexToBytesLenient(text, out);
}

// Only positions within the shorter operand are tested, so "\x01\x02" against "\x02" shares no bit
// (1 & 2 = 0).
bool CommonBit(std::string_view a, std::string_view b) noexcept {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i)
    if ((static_cast<unsigned char>(a[i]) & static_cast<unsigned char>(b[i])) != 0) return true;
  return false;
}

FieldInstance* FindConditionField(std::string_view name, MessageInstance& m) {
  // Same rule as the engine's lookups: upper case, "[0]" when no index, this
  // instance then its parents, then a dotted path from the outermost one.
  return m.FindFieldInstance(name);
}

}  // namespace

std::string_view OperatorListText(ConditionOperator op) noexcept {
  const auto* t = Texts(op);
  return t ? t->list : std::string_view{};
}
std::string_view OperatorDisplayText(ConditionOperator op) noexcept {
  const auto* t = Texts(op);
  return t ? t->display : std::string_view{};
}
std::string_view OperatorTraceText(ConditionOperator op) noexcept {
  const auto* t = Texts(op);
  return t ? t->trace : std::string_view{};
}

// A ']' that takes the count below zero fails at once, so "] [" fails on its first entry although
// the totals match; a count left above zero at the end fails with the other text.
Status CheckBrackets(std::span<const ConditionEntry> entries) {
  int depth = 0;
  for (const auto& e : entries) {
    if (e.kind == ConditionKind::COND_LEFT_BR) ++depth;
    if (e.kind == ConditionKind::COND_RIGHT_BR && --depth < 0) return Status::Fail(" Missing '[' , not Balanced ");
  }
  if (depth != 0) return Status::Fail(" '[' and ']' are not Balanced ");
  return Status::Ok();
}

bool WildcardMatch(std::string_view text, std::string_view pattern) {
  auto trim = [](std::string_view t) {
    while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
    while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
    return t;
  };
  text = trim(text);
  pattern = trim(pattern);
  // An empty text can still match a lone '*'; the loop below never runs on empty text.
  if (text.empty() && pattern == "*") return true;
  while (!pattern.empty() && !text.empty()) {
    if (pattern.front() == '*') {
      if (pattern == "*") return true;
      // Consecutive stars collapse: drop this one and look again at the next.
      if (pattern.size() > 1 && pattern[1] == '*') {
        pattern.remove_prefix(1);
        continue;
      }
      pattern.remove_prefix(1);
      // The literal run reaches up to the next wildcard; before a '?' the run is empty, find
      // returns 0, and the star matches nothing.
      const auto end = pattern.find_first_of("*?");
      const std::string_view run = pattern.substr(0, end);
      // The first occurrence is taken and never retried: for text "ABCBD" and pattern "*B?", the
      // star stops before the first B, '?' takes C, and "BD" is left over, so the result is false.
      const auto at = text.find(run);
      if (at == std::string_view::npos) return false;
      text.remove_prefix(at + run.size());
      pattern.remove_prefix(run.size());
      continue;
    }
    if (pattern.front() == '?') {
      pattern.remove_prefix(1);
      text.remove_prefix(1);
      continue;
    }
    if (pattern.front() != text.front()) return false;
    pattern.remove_prefix(1);
    text.remove_prefix(1);
  }
  // Leftover text fails, while leftover pattern passes only as a single '*'; text "AB" with
  // pattern "AB*" is true.
  return text.empty() && (pattern.empty() || pattern == "*");
}

// Encodes the entry's value with the field's own definition and compares the encoded bytes with
// the field's bytes; Match and non-numeric Binary AND work on text instead.
bool CompareField(const ConditionEntry& e, MessageInstance& m) {
  const ConditionOperator op = e.op;
  FieldInstance* f = FindConditionField(e.fieldName, m);
  bool result = false;
  std::string_view aText;
  // Every return goes through trace, so one comparing line with the outcome is written while
  // tracing; aText stays empty until the field is found.
  auto trace = [&](bool r) {
    if (!m.tracing()) return r;
    m.trace().AddLine(TracePattern::ComparingField,
                      {e.fieldName, aText, OperatorTraceText(op), e.value, r ? "True" : "False"});
    return r;
  };
  // A missing or absent field is false for every operator, Field Exists included.
  if (!f || !f->IsPresent()) return trace(false);
  aText = f->value;
  const FieldDef* def = f->def ? f->def : m.FindDefinition(f->name);
  if (!def) {
    m.ReportError("Error : Can not find Field " + e.fieldName);
    return trace(false);
  }
  // For a template field, only Field Exists gives true; every other operator is false.
  if (def->type == FieldType::TEMPLATEFIELD) return trace(op == ConditionOperator::OPER_FIELD_EXISTS);
  if (op == ConditionOperator::OPER_FIELD_EXISTS) return trace(true);

  const bool prefixOp = op == ConditionOperator::OPER_BEGINS_WITH || op == ConditionOperator::OPER_MATCH;
  std::string b;
  std::string bText;
  if (prefixOp) {
    // The prefix operators encode on a copy with variableLength set, leaving the plan's definition
    // unchanged.
    FieldDef copy = *def;
    copy.variableLength = true;
    b = copy.Encode(e.value, -1, m.clock());
  } else {
    b = def->Encode(e.value, -1, m.clock());
    // bText, the value decoded back from its own encoding, is used only by Binary AND on
    // non-numeric fields.
    bText = def->Decode(b, m.options());
  }
  const std::string_view a = f->bytes;
  // Every other operator needs equal lengths: a 4-byte field against a value encoding to 3 bytes
  // is false, even for Not Equal.
  if (!prefixOp && a.size() != b.size()) return trace(false);

  switch (op) {
    case ConditionOperator::OPER_EQUAL: result = a == b; break;
    case ConditionOperator::OPER_NOT_EQUAL: result = a != b; break;
    case ConditionOperator::OPER_GREATER: result = Compare(a, b) > 0; break;
    case ConditionOperator::OPER_GREATER_EQUAL: result = Compare(a, b) >= 0; break;
    case ConditionOperator::OPER_LESS: result = Compare(a, b) < 0; break;
    case ConditionOperator::OPER_LESS_EQUAL: result = Compare(a, b) <= 0; break;
    case ConditionOperator::OPER_BEGINS_WITH: result = b.size() <= a.size() && a.substr(0, b.size()) == b; break;
    case ConditionOperator::OPER_BINARY_AND:
      // Numeric fields AND their bytes directly; for other fields, both texts are first converted
      // from hex, and text that is not hex gives false.
      if (f->representation == Representation::NUMERIC) {
        result = CommonBit(a, b);
      } else {
        std::string x, y;
        result = HexBytes(f->value, x) && HexBytes(bText, y) && CommonBit(x, y);
      }
      break;
    case ConditionOperator::OPER_MATCH: result = WildcardMatch(f->value, e.value); break;
    default: result = false; break;
  }
  return trace(result);
}

namespace {

// Reduces the group that starts at s with depth level; returns its result.
bool ReduceGroup(std::span<Element> work, std::size_t s, int level) {
  // AND and OR have equal weight and fold left to right onto the first operand, so A OR B AND C
  // computes (A OR B) AND C; a group with no operand is true.
  bool acc = true;
  bool first = true;
  bool negate = false;
  bool orPending = false;
  std::size_t resultIndex = s;
  for (std::size_t i = s; i < work.size(); ++i) {
    Element& el = work[i];
    // Consumed entries are skipped, so a reduced inner group shows up as one operand at this
    // level.
    if (el.depth < 0) continue;
    // The first entry at another depth ends the group.
    if (el.depth != level) break;
    switch (el.entry->kind) {
      case ConditionKind::COND_AND: orPending = false; break;
      case ConditionKind::COND_OR: orPending = true; break;
      // NOT applies only to the next operand and is cleared once used; a reduced inner group
      // counts as that operand, because its result entry keeps its comparison or condition kind.
      case ConditionKind::COND_NOT: negate = true; break;
      case ConditionKind::COND_FLD_COMP:
      case ConditionKind::COND_COND:
        if (negate) {
          el.result = !el.result;
          negate = false;
        }
        if (first) {
          acc = el.result;
          resultIndex = i;
          first = false;
        } else {
          acc = orPending ? (acc || el.result) : (acc && el.result);
        }
        break;
      default: break;
    }
    el.depth = -1;
  }
  // The value lands on the group's first operand (or its first entry) and drops one level so the
  // enclosing group reads it; at level 0 it drops to -1.
  work[resultIndex].result = acc;
  work[resultIndex].depth = level - 1;
  return acc;
}

}  // namespace

namespace {

bool Evaluate(std::string_view name, MessageInstance& m, Chain& chain) {
  const DocumentPlan* plan = m.plan();
  const Condition* c = plan ? plan->FindCondition(name) : nullptr;
  if (!c) {
    m.ReportError("Error : Can not find Condition  " + std::string(name));
    return false;
  }
  // A name already on the chain, or a full chain, makes this operand false while the enclosing
  // condition carries on.
  if (chain.Holds(name) || chain.depth >= kMaxConditionNesting) {
    m.ReportError("Error : Condition " + std::string(name) + " refers to itself");
    return false;
  }
  // These checks run before anything is pushed or traced, so the early returns leave the chain
  // unchanged.
  if (const Status balanced = CheckBrackets(c->entries); !balanced) {
    m.ReportError("Error : Condition " + std::string(name) + ":" + balanced.text());
    return false;
  }
  // The name is popped again at the end, so two sibling references to the same condition are not
  // taken for a cycle.
  chain.names[static_cast<std::size_t>(chain.depth++)] = c->name;
  const bool tracing = m.tracing();
  if (tracing) {
    m.trace().AddLine(TracePattern::CheckingCondition, {name});
    m.trace().OpenLevel();
  }

  // Conditions of up to 16 entries work in the stack array; longer ones use the vector.
  std::array<Element, 16> small;
  std::vector<Element> large;
  std::span<Element> work;
  if (c->entries.size() <= small.size()) {
    work = std::span<Element>(small.data(), c->entries.size());
  } else {
    large.resize(c->entries.size());
    work = large;
  }
  int d = 0;
  int maxDepth = 0;
  // Every operand is evaluated here, before any AND or OR is applied, so none is skipped and all
  // are traced.
  for (std::size_t i = 0; i < c->entries.size(); ++i) {
    const ConditionEntry& e = c->entries[i];
    Element& el = work[i];
    // '[' raises the depth and takes the new value, while ']' keeps it and lowers the depth
    // afterwards, so both brackets belong to their group: A AND [ B OR C ] gives depths 0 0 1 1 1
    // 1 1.
    el = Element{d, false, &e};
    switch (e.kind) {
      case ConditionKind::COND_FLD_COMP: el.result = CompareField(e, m); break;
      case ConditionKind::COND_LEFT_BR:
        ++d;
        el.depth = d;
        maxDepth = std::max(maxDepth, d);
        break;
      case ConditionKind::COND_RIGHT_BR: --d; break;
      case ConditionKind::COND_COND: el.result = Evaluate(e.fieldName, m, chain); break;
      default: break;
    }
  }
  bool result = true;
  // Deepest level first: for that example, level 1 folds B OR C onto B at depth 0, then level 0
  // yields A AND (B OR C); an empty condition stays true.
  for (int level = maxDepth; level >= 0; --level) {
    for (std::size_t i = 0; i < work.size(); ++i) {
      if (work[i].depth == level) result = ReduceGroup(work, i, level);
    }
  }
  --chain.depth;
  if (tracing) {
    m.trace().CloseLevel();
    m.trace().AddLine(TracePattern::ConditionResult, {name, result ? "TRUE" : "FALSE"});
  }
  return result;
}

}  // namespace

bool EvaluateCondition(std::string_view name, MessageInstance& m) {
  Chain chain;
  return Evaluate(name, m, chain);
}

}  // namespace tarvo
