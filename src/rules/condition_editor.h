// The condition editor's rules as a UI-free controller: the working entry
// list with its selection, the entry inputs and their checks, the list's
// display lines, and add, read, read next, update and delete against the
// document with the editor's texts.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/editor_outcome.h"
#include "model/condition.h"
#include "utils/result.h"

namespace tarvo {

class CTarvoDoc;
class Notifier;

class ConditionEditor {
 public:
  ConditionEditor(CTarvoDoc& doc, Notifier& notifier) : doc_(doc), notifier_(notifier) {}

  std::string name;
  [[nodiscard]] const std::vector<ConditionEntry>& entries() const noexcept { return entries_; }
  void SetEntries(std::vector<ConditionEntry> entries);
  // The selected line, or none.
  std::optional<std::size_t> selection;

  // One line per entry, indented three blanks per open bracket.
  [[nodiscard]] std::vector<std::string> Lines() const;
  // The text of one entry: field, operator display and value; a nested
  // condition's name; "AND", "OR", "NOT", "[", "]".
  [[nodiscard]] static std::string EntryText(const ConditionEntry& e);

  // Entry inputs; each inserts after the selected line (the first entry of
  // an empty list needs no selection) and selects the new line. A failure
  // carries the message shown and leaves the list as it was.
  [[nodiscard]] Status AddFieldComparison(std::string_view field, std::optional<ConditionOperator> op,
                                          std::string_view value);
  [[nodiscard]] Status AddNestedCondition(std::string_view condition);
  [[nodiscard]] Status AddWord(ConditionKind kind);
  // Removes the selected entry.
  void RemoveSelected();

  EditorOutcome Add();
  EditorOutcome Update();
  EditorOutcome Read(std::string_view conditionName);
  EditorOutcome ReadNext();
  EditorOutcome Delete();

 private:
  [[nodiscard]] Status Insert(ConditionEntry e);
  // The name the condition is stored under (blanks trimmed), or the message
  // that refuses the store.
  [[nodiscard]] Result<std::string> CheckForStore() const;

  CTarvoDoc& doc_;
  Notifier& notifier_;
  std::vector<ConditionEntry> entries_;
};

}  // namespace tarvo
