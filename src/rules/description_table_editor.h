// The description table editor's rules as a UI-free controller: the working
// entry list with its selection and display lines, the key and description
// inputs, and add, read, read next, update and delete against the document
// with the editor's texts.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/editor_outcome.h"
#include "model/description_table.h"
#include "model/shown_component.h"
#include "utils/result.h"

namespace tarvo {

class CTarvoDoc;
class Notifier;

class DescriptionTableEditor {
 public:
  DescriptionTableEditor(CTarvoDoc& doc, Notifier& notifier) : doc_(doc), notifier_(notifier) {}

  // Inputs.
  std::string name;
  std::string key;
  std::string description;

  [[nodiscard]] const std::map<std::string, std::string, std::less<>>& entries() const noexcept {
    return entries_;
  }
  // The selected line, or none.
  [[nodiscard]] std::optional<std::size_t> selection() const noexcept { return selection_; }

  // One line per entry in key order: the key padded with blanks to 20
  // characters, then the description.
  [[nodiscard]] std::vector<std::string> Lines() const;
  // Selects line `index` and fills the key and description inputs from it;
  // an index past the end clears the selection.
  void SelectLine(std::size_t index);

  // Adds the key and description inputs as an entry, both without their
  // blanks and the key cut to its 16 characters. An empty input adds nothing
  // and says nothing; a key already in the list is refused and the entry
  // there stays.
  [[nodiscard]] Status AddEntry();
  // Removes the selected entry.
  [[nodiscard]] Status DeleteEntry();

  // Every table name, in order.
  [[nodiscard]] std::vector<std::string> ListAll() const;

  EditorOutcome Add();
  EditorOutcome Update();
  EditorOutcome Read(std::string_view tableName);
  EditorOutcome ReadNext();
  // Asks first; a "No" changes nothing (ok false, no texts).
  EditorOutcome Delete();

  // Follows a change of the document made elsewhere (see ShownComponent);
  // the editor's own stores are not a change elsewhere.
  ShownChange DocumentChanged();
  // Whether the name or the entries differ from the table last read or
  // stored.
  [[nodiscard]] bool HasUnsavedEdits() const { return shown_.Edited(Working()); }
  // Empties the inputs and the entry list.
  void Clear();

 private:
  // The name the table is stored under (blanks trimmed), or the message
  // that refuses the store.
  [[nodiscard]] Result<std::string> CheckForStore() const;
  [[nodiscard]] DescriptionTable Working() const;
  void Load(const DescriptionTable& table);

  CTarvoDoc& doc_;
  Notifier& notifier_;
  std::map<std::string, std::string, std::less<>> entries_;
  std::optional<std::size_t> selection_;
  ShownComponent<DescriptionTable> shown_;
  bool storing_ = false;
};

}  // namespace tarvo
