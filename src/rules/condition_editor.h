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
#include "model/shown_component.h"
#include "utils/result.h"

namespace tarvo {

class CTarvoDoc;
class Notifier;

// Leaving the editor with unsaved edits asks this.
inline constexpr std::string_view kConditionNotSavedQuestion = "Condition was not saved !!!\nExit anyway?";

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

  // The name or the entries differ from what the last command left.
  [[nodiscard]] bool HasUnsavedChanges() const;
  // Whether the editor may close: asks when edits are unsaved.
  [[nodiscard]] bool CanLeave();
  // An empty condition with nothing on screen from the document.
  void Clear();
  // Reads the first condition in name order; nothing when there is none.
  void ShowFirst();
  // The document changed (through this editor or elsewhere). A condition
  // read from the document that is gone while `name` still names it is taken
  // off the screen, so that it is never written back; one that changed
  // elsewhere is read again unless there are unsaved edits.
  ShownChange DocumentChanged();

 private:
  void Show(const Condition& c);
  // What the last command left on screen: name as shown, entries.
  void Saved();
  [[nodiscard]] Status Insert(ConditionEntry e);
  // The name the condition is stored under (blanks trimmed), or the message
  // that refuses the store.
  [[nodiscard]] Result<std::string> CheckForStore() const;

  CTarvoDoc& doc_;
  Notifier& notifier_;
  std::vector<ConditionEntry> entries_;
  Condition saved_;
  // The stored condition the screen was read from (or stored as).
  ShownComponent<Condition> shown_;
};

}  // namespace tarvo
