/*
 * Carries out the field editor's commands against the document and keeps three copies in step: the
 * form being edited, the baseline that decides "unsaved", and the stored definition being
 * followed. Each successful command passes the stored definition back through Show, which resets
 * all three. Fail and Succeed set the status text and the returned Status together. A broken rule
 * from Check goes to the notifier instead and leaves the status text alone.
 */
#include "document/field_editor.h"

#include <utility>

#include "document/tarvo_doc.h"
#include "model/notifier.h"
#include "utils/text.h"

namespace tarvo {

const std::array<std::string_view, 11> kFieldTypeLabels = {
    "Constant",       "Date",          "Time",         "Counter",
    "Primary Bitmap", "Secondry Bitmap", "Field Length", "Template Field",
    "Token Buffer",   "Tertiary Bitmap", " Variable Bitmap",
};

const std::array<std::string_view, 7> kRepresentationLabels = {
    "ASCII",  "EBCDIC",      "PACKED DECIMAL",      "SIGNED NUMERIC",
    "BINARY DATA", "ASCII EXPANDED HEX", "HEX IN ASCII",
};

const std::array<std::string_view, 2> kLengthFieldTypeLabels = {"Bytes Count", "Digits Count"};

const std::array<std::string_view, 2> kTokenTypeLabels = {"Base24 Token",
                                                          "Other Tokens ( Including NYCE EMS )"};

// Only upper-case letters are accepted, so FilterName turns "ab-1" into "-1".
bool IsFieldNameChar(char c) noexcept {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '^' || c == '_';
}

FieldEditor::FieldEditor(CTarvoDoc& doc, Notifier& notifier) : doc_(doc), notifier_(notifier) {}

// Bad characters are dropped rather than stopping the filter: "A b?C" gives "AC" with `rejected`
// set.
std::string FieldEditor::FilterName(std::string_view typed, bool* rejected) {
  std::string kept;
  kept.reserve(typed.size());
  bool dropped = false;
  for (char c : typed) {
    if (IsFieldNameChar(c)) {
      kept.push_back(c);
    } else {
      dropped = true;
    }
  }
  if (rejected != nullptr) *rejected = dropped;
  return kept;
}

std::string_view FieldEditor::HintFor(Box box) noexcept {
  switch (box) {
    case Box::Name: return kFieldNameHint;
    case Box::Value: return kFieldValueHint;
    case Box::Length: return kFieldLengthHint;
  }
  // Reached only for a Box value outside the enumeration, giving an empty hint.
  return {};
}

Status FieldEditor::Fail(std::string_view status) {
  status_ = status;
  return Status::Fail(status);
}

Status FieldEditor::Succeed(std::string_view status) {
  status_ = status;
  return Status::Ok();
}

Status FieldEditor::Check() {
  Status valid = form_.Validate(doc_.Options());
  if (!valid) notifier_.Message(valid.text());
  return valid;
}

FieldDef FieldEditor::StoredForm() const {
  FieldDef def = form_;
  // A date or time field takes the current date or time when it is built.
  if (def.type == FieldType::DATE || def.type == FieldType::TIME) def.defaultValue.clear();
  if (HasHexValue(def)) def.defaultValue = ToUpperAscii(def.defaultValue);
  return def;
}

void FieldEditor::Show(const FieldDef& def) {
  form_ = def;
  saved_ = def;
  shown_.Remember(def, def);
}

Status FieldEditor::Add() {
  if (form_.name.empty()) return Fail(kFillInFieldName);
  if (Status valid = Check(); !valid) return valid;
  // AddField can still refuse the definition, and that refusal reports the same duplicate text.
  if (doc_.FindField(form_.name) != nullptr) return Fail(kFieldAlreadyExists);
  FieldDef def = StoredForm();
  if (!doc_.AddField(def)) return Fail(kFieldAlreadyExists);
  Show(def);
  return Succeed(kFieldAdded);
}

Status FieldEditor::Update() {
  if (Status valid = Check(); !valid) return valid;
  // Update changes only a definition that already exists, so a form whose name was edited fails
  // here instead of adding a second definition.
  if (doc_.FindField(form_.name) == nullptr) return Fail(kFieldUpdateMissing);
  FieldDef def = StoredForm();
  if (!doc_.UpdateField(def)) return Fail(kFieldUpdateMissing);
  Show(def);
  return Succeed(kFieldUpdated);
}

Status FieldEditor::Read(std::string_view name) {
  const FieldDef* def = doc_.FindField(name);
  if (def == nullptr) return Fail(kFieldReadMissing);
  Show(*def);
  return Succeed(kFieldRead);
}

Status FieldEditor::ReadNext() {
  const auto& fields = doc_.Fields();
  // upper_bound finds the first name after the form's name in the map's key order. With "A", "B"
  // and "C" stored and "B" on screen, it reads "C". After Clear the empty name sorts first, so the
  // first field is read.
  const auto next = fields.upper_bound(form_.name);
  if (next == fields.end()) return Fail(kNoNextField);
  Show(next->second);
  return Succeed(kNextFieldRead);
}

Status FieldEditor::Delete() {
  // Declining sets no status text.
  if (notifier_.Ask(kDeleteFieldQuestion) != Notifier::Answer::Yes) return Status::Fail(std::string());
  // The form stays on screen after its own delete, but it no longer stands
  // for a stored definition.
  const ShownComponent<FieldDef> was = std::exchange(shown_, {});
  if (!doc_.DeleteField(form_.name)) {
    // The earlier shown_ is put back, so a definition that is still stored stays followed.
    shown_ = was;
    return Fail(kFieldDeleteMissing);
  }
  // The form left on screen now counts as saved, so closing asks nothing.
  saved_ = form_;
  return Succeed(kFieldDeleted);
}

void FieldEditor::Clear() {
  form_ = FieldDef();
  saved_ = form_;
  shown_.Forget();
  status_.clear();
}

void FieldEditor::ShowFirst() {
  // The check comes before Clear, so an empty document leaves the current form as it is.
  if (doc_.Fields().empty()) return;
  Clear();
  (void)ReadNext();
}

ShownChange FieldEditor::DocumentChanged() {
  // The callbacks give the followed key, look it up, supply the current form, and then show again
  // or clear.
  return shown_.FollowDocument(
      [](const FieldDef& f) { return f.name; }, [this](const std::string& name) { return doc_.FindField(name); },
      [this] { return form_; }, [this](const FieldDef& f) { Show(f); }, [this] { Clear(); });
}

bool FieldEditor::CanLeave() {
  if (!HasUnsavedChanges()) return true;
  return notifier_.Ask(kFieldNotSavedQuestion) == Notifier::Answer::Yes;
}

}  // namespace tarvo
