// The template editor's rules as a UI-free controller: building an entry
// from the editor's inputs, the working entry list with its selection and
// moves, the five list columns, and add, read, update and delete against the
// document with the editor's texts.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/editor_outcome.h"
#include "model/shown_component.h"
#include "model/template.h"
#include "utils/result.h"

namespace tarvo {

class CTarvoDoc;
class Notifier;

struct TemplateEntryInput {
  bool delimiter = false;
  std::string bitNumber = "0";       // as typed
  bool occursFromField = false;
  std::string occursField;
  std::string occurs = "1";          // as typed
  std::string field;                 // field entries
  std::optional<DelimiterRepresentation> representation;  // delimiter entries
  std::string delimiterText;
  std::string condition;
  bool optional = false;
};

// Leaving the editor with unsaved edits asks this.
inline constexpr std::string_view kTemplateNotSavedQuestion = "Template was not saved !!!\nExit anyway?";

// The column headers of the entry list.
inline constexpr std::array<std::string_view, 5> kTemplateColumns = {"Bit ", "Entry", "Occurs  ", "Condition ",
                                                                      "Optional  "};

class TemplateEditor {
 public:
  TemplateEditor(CTarvoDoc& doc, Notifier& notifier) : doc_(doc), notifier_(notifier) {}

  // The entry the inputs describe, or a failure with the message that
  // refuses them.
  [[nodiscard]] static Result<std::unique_ptr<TemplateEntry>> BuildEntry(const TemplateEntryInput& input);

  std::string name;
  [[nodiscard]] const Template& working() const noexcept { return working_; }
  std::optional<std::size_t> selection;

  // A failure carries the message shown; the list is then unchanged.
  [[nodiscard]] Status Append(const TemplateEntryInput& input);
  [[nodiscard]] Status InsertBeforeSelection(const TemplateEntryInput& input);
  void RemoveSelected();
  [[nodiscard]] bool CanMoveUp() const noexcept;
  [[nodiscard]] bool CanMoveDown() const noexcept;
  void MoveUp();
  void MoveDown();

  // Bit ("%03d" or blank), entry display text, occurs count or field,
  // condition, "True"/"False".
  [[nodiscard]] static std::array<std::string, 5> Row(const TemplateEntry& e);

  EditorOutcome Add();
  EditorOutcome Update();
  EditorOutcome Read(std::string_view templateName);
  // Reads the template whose name follows `name`.
  EditorOutcome ReadNext();
  EditorOutcome Delete();

  // The name or the entries differ from what the last command left.
  [[nodiscard]] bool HasUnsavedChanges() const;
  // Whether the editor may close: asks when edits are unsaved.
  [[nodiscard]] bool CanLeave();
  // An empty template with nothing on screen from the document.
  void Clear();
  // Reads the first template in name order; nothing when there is none.
  void ShowFirst();
  // The document changed (through this editor or elsewhere). A template read
  // from the document that is gone while `name` still names it is taken off
  // the screen, so that it is never written back; one that changed elsewhere
  // is read again unless there are unsaved edits.
  ShownChange DocumentChanged();

 private:
  EditorOutcome Store(bool update);
  [[nodiscard]] Template OnScreen() const;
  void Show(const Template& t);
  // Show, keeping the selected entry (after the editor's own add or update).
  void ShowStored(const Template& t);

  CTarvoDoc& doc_;
  Notifier& notifier_;
  Template working_;
  Template saved_;  // name and entries as the last command left them
  // The stored template the screen was read from (or stored as).
  ShownComponent<Template> shown_;
};

}  // namespace tarvo
