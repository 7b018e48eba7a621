// The token editor's and the field group editor's rules as UI-free
// controllers: their inputs, checks and texts, and add, read, read next,
// update and delete against the document.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/editor_outcome.h"
#include "model/field_group.h"
#include "model/token_def.h"
#include "model/shown_component.h"
#include "utils/result.h"

namespace tarvo {

class CTarvoDoc;
class Notifier;

class TokenEditor {
 public:
  TokenEditor(CTarvoDoc& doc, Notifier& notifier) : doc_(doc), notifier_(notifier) {}

  // Inputs.
  std::string bufferField;
  std::string id;
  std::string name;
  std::string templateName;

  // The fields offered as buffers (TOKENBUFFER fields only) and templates.
  [[nodiscard]] std::vector<std::string> BufferFieldChoices() const;
  [[nodiscard]] std::vector<std::string> TemplateChoices() const;
  // Every token key ("BUFFER ID"), in order.
  [[nodiscard]] std::vector<std::string> ListAll() const;

  EditorOutcome Add();
  EditorOutcome Update();
  // Reads the token of `bufferField` and `id` into the inputs.
  EditorOutcome Read();
  // Reads the token whose key follows the current one.
  EditorOutcome ReadNext();
  // Asks first; a "No" changes nothing (ok false, no texts).
  EditorOutcome Delete();

  // Follows a change of the document made elsewhere (see ShownComponent);
  // the editor's own stores are not a change elsewhere.
  ShownChange DocumentChanged();
  // Whether the inputs differ from the token last read or stored.
  [[nodiscard]] bool HasUnsavedEdits() const { return shown_.Edited(Working()); }
  // Empties the inputs.
  void Clear();

 private:
  [[nodiscard]] Status Check() const;
  [[nodiscard]] TokenDef Working() const { return {bufferField, id, name, templateName}; }
  void Load(const TokenDef& t);

  CTarvoDoc& doc_;
  Notifier& notifier_;
  ShownComponent<TokenDef> shown_;
  bool storing_ = false;
};

class FieldGroupEditor {
 public:
  FieldGroupEditor(CTarvoDoc& doc, Notifier& notifier) : doc_(doc), notifier_(notifier) {}

  // Group inputs.
  std::string name;
  std::string category;
  bool online = false;
  bool doNotResetOthers = false;
  [[nodiscard]] const std::vector<FieldGroupEntry>& entries() const noexcept { return entries_; }

  // The fields an entry may name, in order.
  [[nodiscard]] std::vector<std::string> FieldChoices() const;

  // The actions the editor lists (every action but CAPTUREREPLACEALLFIELDS),
  // in stored-value order.
  [[nodiscard]] static std::vector<FieldGroupAction> ListedActions();

  // Adds an entry from the inputs; a failure carries the message and adds
  // nothing. The value is checked and normalised by action; actions without
  // a value get an empty one. `action` null means none was chosen.
  [[nodiscard]] Status AddEntry(std::string_view field, const FieldGroupAction* action, std::string_view value);
  // Removes entry `index`; replacing an entry is remove then AddEntry.
  void RemoveEntry(std::size_t index);
  // The list text of each entry.
  [[nodiscard]] std::vector<std::string> EntryTexts() const;

  EditorOutcome Add();
  EditorOutcome Update();
  EditorOutcome Read(std::string_view groupName);
  EditorOutcome ReadNext();
  EditorOutcome Delete();

  // Follows a change of the document made elsewhere (see ShownComponent);
  // the editor's own stores are not a change elsewhere.
  ShownChange DocumentChanged();
  // Whether the inputs differ from the group last read or stored.
  [[nodiscard]] bool HasUnsavedEdits() const { return shown_.Edited(Working()); }
  // Empties the inputs and the entry list.
  void Clear();

 private:
  [[nodiscard]] Status CheckGroup() const;
  FieldGroup Working() const;
  void Load(const FieldGroup& g);

  CTarvoDoc& doc_;
  Notifier& notifier_;
  std::vector<FieldGroupEntry> entries_;
  ShownComponent<FieldGroup> shown_;
  bool storing_ = false;
};

}  // namespace tarvo
