/*
 * Keeps a working condition (a name and an entry list with a selected line) and stores it in the
 * document after the syntax check. Entries are inserted after the selection, and a field
 * comparison is checked against the field's definition first. saved_ is a snapshot of name and
 * entries taken after each command and decides whether edits are unsaved. shown_ remembers which
 * stored condition the screen came from, so DocumentChanged can follow changes made elsewhere.
 */
#include "rules/condition_editor.h"

#include <utility>

#include "document/tarvo_doc.h"
#include "engine/condition_eval.h"
#include "model/notifier.h"
#include "rules/condition_check.h"

namespace tarvo {
namespace {

// Only space characters are removed; tabs and other blanks stay.
std::string Trim(std::string_view t) {
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  return std::string(t);
}

}  // namespace

void ConditionEditor::SetEntries(std::vector<ConditionEntry> entries) {
  entries_ = std::move(entries);
  // Old indexes name positions in the previous list, so the selection is dropped.
  selection.reset();
}

std::string ConditionEditor::EntryText(const ConditionEntry& e) {
  switch (e.kind) {
    case ConditionKind::COND_FLD_COMP: {
      std::string out = e.fieldName;
      out += OperatorDisplayText(e.op);
      if (e.op != ConditionOperator::OPER_FIELD_EXISTS) out += e.value;
      return out;
    }
    case ConditionKind::COND_COND: return e.fieldName;
    case ConditionKind::COND_AND: return "AND";
    case ConditionKind::COND_OR: return "OR";
    case ConditionKind::COND_NOT: return "NOT";
    case ConditionKind::COND_LEFT_BR: return "[";
    case ConditionKind::COND_RIGHT_BR: return "]";
    default: return {};
  }
}

std::vector<std::string> ConditionEditor::Lines() const {
  std::vector<std::string> out;
  int open = 0;
  for (const auto& e : entries_) {
    // The closing bracket is unindented before its line is built, so it lines up with its "[":
    // "[", "A", "]" gives "[", "   A", "]". A "]" with no open bracket stays at zero indent.
    if (e.kind == ConditionKind::COND_RIGHT_BR && open > 0) --open;
    out.push_back(std::string(static_cast<std::size_t>(open) * 3, ' ') + EntryText(e));
    if (e.kind == ConditionKind::COND_LEFT_BR) ++open;
  }
  return out;
}

Status ConditionEditor::Insert(ConditionEntry e) {
  if (!entries_.empty() && (!selection || *selection >= entries_.size()))
    return Status::Fail(" Please Select an entry in the conditions to insert the new entry after ");
  // With selection 2 the entry goes to index 3 and becomes the selection, so repeated inserts
  // follow one another in order.
  const std::size_t at = entries_.empty() ? 0 : *selection + 1;
  entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(at), std::move(e));
  selection = at;
  return Status::Ok();
}

Status ConditionEditor::AddFieldComparison(std::string_view field, std::optional<ConditionOperator> op,
                                           std::string_view value) {
  const FieldDef* def = doc_.FindField(field);
  if (!def) return Status::Fail(" Field does not exist  , pick a field from the list");
  if (!op) return Status::Fail(" Please Select the Comparison Operator ");
  if (*op != ConditionOperator::OPER_FIELD_EXISTS) {
    if (value.empty()) return Status::Fail(" Please Enter Field Value ");
    // The value is checked by validating a copy of the definition with the value as its default;
    // the stored definition is left unchanged.
    FieldDef copy = *def;
    copy.defaultValue.assign(value);
    if (Status problem = copy.Validate(doc_.Options()); !problem) return problem;
  }
  return Insert({ConditionKind::COND_FLD_COMP, std::string(field), *op,
                 *op == ConditionOperator::OPER_FIELD_EXISTS ? std::string() : std::string(value)});
}

Status ConditionEditor::AddNestedCondition(std::string_view condition) {
  if (!doc_.FindCondition(condition))
    return Status::Fail(" Condition does not exist  , pick a Condition from the list");
  return Insert({ConditionKind::COND_COND, std::string(condition), ConditionOperator::OPER_EQUAL, {}});
}

Status ConditionEditor::AddWord(ConditionKind kind) {
  return Insert({kind, {}, ConditionOperator::OPER_EQUAL, {}});
}

void ConditionEditor::RemoveSelected() {
  if (!selection || *selection >= entries_.size()) return;
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(*selection));
  // The selection keeps its index, which now names the entry after the removed one; removing the
  // last of three entries (index 2) moves it to 1.
  if (entries_.empty()) selection.reset();
  else if (*selection >= entries_.size()) selection = entries_.size() - 1;
}

Result<std::string> ConditionEditor::CheckForStore() const {
  std::string key = Trim(name);
  if (key.empty()) return Status::Fail(" Please Enter the Condition Name ");
  if (Status syntax = CheckConditionSyntax(entries_); !syntax) return syntax;
  return key;
}

EditorOutcome ConditionEditor::Add() {
  const auto key = CheckForStore();
  if (!key) return {false, {}, key.text()};
  if (!doc_.AddCondition(Condition{*key, entries_}))
    return {false, "Condition was not Added ", "Condition Already exist  s, Add Failed !  "};
  // saved_ must be refreshed first because it is what shown_ records as the screen state.
  Saved();
  shown_.Remember(Condition{*key, entries_}, saved_);
  return {true, "Condition was Added Successfully", {}};
}

EditorOutcome ConditionEditor::Update() {
  const auto key = CheckForStore();
  if (!key) return {false, {}, key.text()};
  if (!doc_.UpdateCondition(Condition{*key, entries_}))
    return {false, "Condition was not Updated ", "Condition Does not exist  , Update Failed !  "};
  Saved();
  shown_.Remember(Condition{*key, entries_}, saved_);
  return {true, "Condition was Updated Successfully", {}};
}

EditorOutcome ConditionEditor::Read(std::string_view conditionName) {
  const Condition* c = doc_.FindCondition(conditionName);
  if (!c) return {false, "Condition was not Read ", "Condition Does not exist  , Read Failed !  "};
  Show(*c);
  return {true, "Condition was Read Successfully", {}};
}

void ConditionEditor::Show(const Condition& c) {
  name = c.name;
  SetEntries(c.entries);
  Saved();
  shown_.Remember(c, saved_);
}

void ConditionEditor::Saved() { saved_ = Condition{name, entries_}; }

// Compares the name as typed, blanks included, against the snapshot.
bool ConditionEditor::HasUnsavedChanges() const { return !(Condition{name, entries_} == saved_); }

bool ConditionEditor::CanLeave() {
  if (!HasUnsavedChanges()) return true;
  return notifier_.Ask(kConditionNotSavedQuestion) == Notifier::Answer::Yes;
}

void ConditionEditor::Clear() {
  name.clear();
  SetEntries({});
  shown_.Forget();
  // Taking the snapshot after clearing makes an empty editor count as unchanged.
  Saved();
}

void ConditionEditor::ShowFirst() {
  if (doc_.Conditions().empty()) return;
  // Clear empties the name, so ReadNext's upper_bound gives the first stored name.
  Clear();
  (void)ReadNext();
}

ShownChange ConditionEditor::DocumentChanged() {
  return shown_.FollowDocument(
      [](const Condition& c) { return std::string(Trim(c.name)); },
      [this](const std::string& key) { return doc_.FindCondition(key); },
      [this] { return Condition{name, entries_}; }, [this](const Condition& c) { Show(c); }, [this] { Clear(); });
}

EditorOutcome ConditionEditor::ReadNext() {
  const auto& all = doc_.Conditions();
  // The next name strictly after the one in the input, untrimmed: with "A", "B", "C" stored and
  // "B" shown, "C" is read.
  auto it = all.upper_bound(name);
  if (it == all.end()) return {false, "Condition was not Read ", "Condition Does not exist  , Read Failed !  "};
  return Read(it->first);
}

EditorOutcome ConditionEditor::Delete() {
  const std::string key = Trim(name);
  if (key.empty()) return {false, {}, "Fill in the Condition name "};
  // Answering anything but Yes returns a default outcome and leaves the document and the screen
  // unchanged.
  if (notifier_.Ask(" Are you sure to delete This Condition " + key) != Notifier::Answer::Yes) return {};
  // The screen keeps the deleted condition, which no longer stands for a
  // stored one.
  const ShownComponent<Condition> was = std::exchange(shown_, {});
  if (!doc_.DeleteCondition(key)) {
    // A refused delete puts back what the screen stood for.
    shown_ = was;
    return {false, "Condition was not Deleted ", "Condition does not exist  , Read Failed !  "};
  }
  // The snapshot now holds the kept entries, so leaving right after a delete does not ask.
  Saved();
  return {true, "Condition was Deleted Successfully", {}};
}

}  // namespace tarvo
