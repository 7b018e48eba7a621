// The message definition editor's rules as a UI-free controller: the
// definition's inputs and checks, the capture and replace field-group lists,
// and add, read, read next, update and delete against the document with the
// editor's texts.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/editor_outcome.h"
#include "model/message_def.h"
#include "model/shown_component.h"
#include "utils/result.h"

namespace tarvo {

class CTarvoDoc;
class Notifier;

class MessageEditor {
 public:
  MessageEditor(CTarvoDoc& doc, Notifier& notifier) : doc_(doc), notifier_(notifier) {}

  // Inputs of the definition page; empty means none chosen.
  std::string name;
  std::string templateName;
  std::string condition;
  std::string reply;

  // What the pickers offer, each in name order.
  [[nodiscard]] std::vector<std::string> TemplateChoices() const;
  [[nodiscard]] std::vector<std::string> ConditionChoices() const;
  [[nodiscard]] std::vector<std::string> ReplyChoices() const;
  [[nodiscard]] std::vector<std::string> AvailableFieldGroups() const;

  // The capture list is kept in alphabetical order ignoring case; the
  // replace list in the order the names were added. Each is the order the
  // groups run in. A name already in the list is not added again (false).
  [[nodiscard]] const std::vector<std::string>& captureList() const noexcept { return capture_; }
  [[nodiscard]] const std::vector<std::string>& replaceList() const noexcept { return replace_; }
  bool AddToCaptureList(std::string_view group);
  bool AddToReplaceList(std::string_view group);
  // Remove entry `index`; an index past the end removes nothing.
  void RemoveFromCaptureList(std::size_t index);
  void RemoveFromReplaceList(std::size_t index);

  // Every definition name, in order.
  [[nodiscard]] std::vector<std::string> ListAll() const;

  EditorOutcome Add();
  EditorOutcome Update();
  EditorOutcome Read(std::string_view messageName);
  EditorOutcome ReadNext();
  // Asks first; a "No" changes nothing (ok false, no texts). Definitions
  // naming the deleted one as their reply keep naming it.
  EditorOutcome Delete();

  // Follows a change of the document made elsewhere (see ShownComponent);
  // the editor's own stores are not a change elsewhere.
  ShownChange DocumentChanged();
  // Whether the inputs or lists differ from the definition last read or
  // stored.
  [[nodiscard]] bool HasUnsavedEdits() const { return shown_.Edited(Working()); }
  // Empties the inputs and both lists.
  void Clear();

 private:
  // The definition as it would be stored, or the message that refuses it.
  [[nodiscard]] Result<MessageDef> CheckForStore() const;
  // The inputs as a definition, unchecked.
  [[nodiscard]] MessageDef Working() const;
  void Load(const MessageDef& def);

  CTarvoDoc& doc_;
  Notifier& notifier_;
  std::vector<std::string> capture_;
  std::vector<std::string> replace_;
  ShownComponent<MessageDef> shown_;
  bool storing_ = false;
};

}  // namespace tarvo
