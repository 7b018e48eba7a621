// The field editor's rules, without a screen: the definition being edited,
// its commands (add, update, read, read next, delete), the texts it reports
// and the questions it asks. A widget shows `form()` and the status text,
// forwards typed names through FilterName and calls the commands.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "model/field_def.h"
#include "model/shown_component.h"
#include "utils/result.h"

namespace tarvo {

class CTarvoDoc;
class Notifier;

// Labels the editor lists, in enumeration order (index = stored value).
extern const std::array<std::string_view, 11> kFieldTypeLabels;
extern const std::array<std::string_view, 7> kRepresentationLabels;
extern const std::array<std::string_view, 2> kLengthFieldTypeLabels;
extern const std::array<std::string_view, 2> kTokenTypeLabels;
inline constexpr std::string_view kFieldLengthLabel = "Field Length ( Bytes )";

// Hints shown while a box is being edited.
inline constexpr std::string_view kFieldNameHint = "Enter the Field Name ( A-Z,0-9, _ ^ - )";
inline constexpr std::string_view kFieldValueHint = "Enter the field value up to 99 characters ";
inline constexpr std::string_view kFieldLengthHint = "Enter the Field Length, 0 - 99 ";

// Status texts of the commands.
inline constexpr std::string_view kFillInFieldName = "Fill in the Field  Name";
inline constexpr std::string_view kFieldAlreadyExists = "Field Already exists  , Add Failed !";
inline constexpr std::string_view kFieldUpdateMissing = "Field does not exist  , Update Failed !";
inline constexpr std::string_view kFieldReadMissing = "Field does not exist  , Read Failed !";
inline constexpr std::string_view kFieldDeleteMissing = "Field does not exist  , Delete Failed !";
inline constexpr std::string_view kFieldAdded = "Record was added Successfully";
inline constexpr std::string_view kFieldUpdated = "Record was updated Successfully";
inline constexpr std::string_view kFieldRead = "Record was read Successfully";
inline constexpr std::string_view kFieldDeleted = "Record was deleted Successfully";
inline constexpr std::string_view kNoNextField = "There is no next record, Read Next Failed !";
inline constexpr std::string_view kNextFieldRead = "Next Record was read Successfully";

// Questions.
inline constexpr std::string_view kDeleteFieldQuestion =
    "Are you sure that you want to delete this field\nNote : This field will be deleted from any "
    "message using it";
inline constexpr std::string_view kFieldNotSavedQuestion = "Field was not saved !!!\nExit anyway?";

// A character the name box keeps: A-Z, 0-9, "-", "^" and "_".
[[nodiscard]] bool IsFieldNameChar(char c) noexcept;

class FieldEditor {
 public:
  enum class Box { Name, Value, Length };

  // The editor works on `doc` for as long as it lives; questions and the
  // messages of broken rules go to `notifier`.
  FieldEditor(CTarvoDoc& doc, Notifier& notifier);

  // The definition on screen. Changing it makes the editor "unsaved" until
  // the next add, update, read or delete.
  [[nodiscard]] const FieldDef& form() const noexcept { return form_; }
  [[nodiscard]] FieldDef& form() noexcept { return form_; }
  void SetForm(FieldDef def) { form_ = std::move(def); }

  // The name box's filter: the characters it keeps, in order; `rejected` is
  // set when any character was dropped (the widget beeps).
  [[nodiscard]] static std::string FilterName(std::string_view typed, bool* rejected = nullptr);
  [[nodiscard]] static std::string_view HintFor(Box box) noexcept;

  // Commands. Each sets the status text, and a failure carries it too. Add
  // and Update run the definition's checks first: a broken rule is shown
  // through the notifier, nothing is stored, and the failure carries the
  // rule's text (the status text stays as it was).
  Status Add();
  Status Update();
  Status Read(std::string_view name);
  Status ReadNext();
  // Asks first; a user who declines gets a failure with no text.
  Status Delete();

  [[nodiscard]] const std::string& status() const noexcept { return status_; }
  [[nodiscard]] bool HasUnsavedChanges() const { return !(form_ == saved_); }
  // Whether the editor may close: true when nothing is unsaved or the user
  // agrees to lose the changes.
  [[nodiscard]] bool CanLeave();

  // An empty form with nothing on screen from the document.
  void Clear();
  // Reads the first definition in name order, as a first Read Next does;
  // nothing when the document has none.
  void ShowFirst();
  // The document changed (through this editor or elsewhere). A definition
  // read from the document that is gone while the form still carries its
  // name is taken off the screen, so that it is never written back; one that
  // changed elsewhere is read again unless the form holds unsaved edits.
  ShownChange DocumentChanged();

 private:
  Status Fail(std::string_view status);
  Status Succeed(std::string_view status);
  // Runs the definition's checks; a broken rule goes to the notifier.
  Status Check();
  // The definition as it is stored: DATE and TIME keep no default value, and
  // a hexadecimal default value is kept in upper case.
  [[nodiscard]] FieldDef StoredForm() const;
  void Show(const FieldDef& def);

  CTarvoDoc& doc_;
  Notifier& notifier_;
  FieldDef form_;
  FieldDef saved_;  // what the form held after the last command
  // The stored definition the form was read from (or stored as); none
  // after a delete or a clear.
  ShownComponent<FieldDef> shown_;
  std::string status_;
};

}  // namespace tarvo
