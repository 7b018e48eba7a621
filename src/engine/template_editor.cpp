/*
 * Implements the template editor's controller. BuildEntry turns the raw input texts into a field
 * or delimiter entry. The list commands edit working_ and keep selection on a valid index. Store,
 * Read, ReadNext and Delete move whole templates between working_ and the document, returning
 * texts for the caller to show. Show records what the screen was loaded from in saved_ and shown_,
 * so HasUnsavedChanges compares OnScreen() with saved_, and DocumentChanged gives shown_ the
 * callbacks it needs to follow changes made elsewhere.
 */
#include "engine/template_editor.h"

#include <cstdio>
#include <utility>

#include "document/tarvo_doc.h"
#include "engine/template_check.h"
#include "model/notifier.h"
#include "utils/hex.h"

namespace tarvo {
namespace {

// Accepts only plain digits once spaces are trimmed, so " 12 " gives 12 while "-1", "1a" or ""
// give nullopt; the nine-digit cap keeps the value within a 32-bit long.
std::optional<long> ReadNumber(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.empty() || text.size() > 9) return std::nullopt;
  long v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

}  // namespace

Result<std::unique_ptr<TemplateEntry>> TemplateEditor::BuildEntry(const TemplateEntryInput& in) {
  const auto bit = ReadNumber(in.bitNumber);
  // Bit 0 passes here, and Row shows it as a blank column.
  if (!bit || *bit > kMaxBitNumber) return Status::Fail(" Invalid Bit Number Value");
  std::uint16_t occurs = 0;
  // When the count comes from a field, occurs stays 0 and the walker reads the count from that
  // field's value instead.
  if (in.occursFromField) {
    if (in.occursField.empty()) return Status::Fail("Please Select A Field that will contain the Occurs Count ");
  } else {
    const auto n = ReadNumber(in.occurs);
    if (!n || *n < 1 || *n > 99) return Status::Fail("Invalid Occurs Value, Expecting a value between 1 and 99 ");
    occurs = static_cast<std::uint16_t>(*n);
  }
  std::unique_ptr<TemplateEntry> entry;
  if (!in.delimiter) {
    if (in.field.empty()) return Status::Fail("Please Select a Field from the list ");
    entry = std::make_unique<TemplateFieldEntry>(in.field);
  } else {
    if (!in.representation) return Status::Fail("Please Select The Delimiter Representation from the list ");
    if (in.delimiterText.empty()) return Status::Fail("Please Enter the Delimiter Value");
    // Hex delimiters need whole bytes: "0D0A" passes, while "0D0" fails on its odd length.
    if (*in.representation == DelimiterRepresentation::HEX &&
        (in.delimiterText.size() % 2 != 0 || !IsHexText(in.delimiterText)))
      return Status::Fail("Invalid Hex. Value");
    entry = std::make_unique<TemplateDelimiterEntry>(in.delimiterText, *in.representation);
  }
  // The shared settings are set after the kind is chosen, so both entry kinds get them alike;
  // occursField is cleared when the count is fixed.
  entry->bitNumber = static_cast<std::uint16_t>(*bit);
  entry->occurs = occurs;
  entry->occursField = in.occursFromField ? in.occursField : std::string();
  entry->condition = in.condition;
  entry->optional = in.optional;
  return entry;
}

Status TemplateEditor::Append(const TemplateEntryInput& input) {
  auto built = BuildEntry(input);
  if (!built) return built.status();
  working_.Append(std::move(built).value());
  selection = working_.size() - 1;
  return Status::Ok();
}

Status TemplateEditor::InsertBeforeSelection(const TemplateEntryInput& input) {
  if (!selection || *selection >= working_.size())
    return Status::Fail("Please Select An Entry in the ListBox to Insert Before It");
  auto built = BuildEntry(input);
  if (!built) return built.status();
  working_.InsertBefore(*selection, std::move(built).value());
  return Status::Ok();
}

void TemplateEditor::RemoveSelected() {
  if (!selection || *selection >= working_.size()) return;
  (void)working_.RemoveAt(*selection);
  // The index is kept, so the following entry becomes selected; removing the last of three (index
  // 2) moves the selection to 1, and emptying the list clears it.
  if (working_.empty()) selection.reset();
  else if (*selection >= working_.size()) selection = working_.size() - 1;
}

bool TemplateEditor::CanMoveUp() const noexcept { return selection && *selection > 0 && *selection < working_.size(); }
// selection+1 < size also proves the selection is valid, so no separate bound check is needed.
bool TemplateEditor::CanMoveDown() const noexcept { return selection && *selection + 1 < working_.size(); }

void TemplateEditor::MoveUp() {
  if (!CanMoveUp()) return;
  working_.Swap(*selection, *selection - 1);
  --*selection;
}

void TemplateEditor::MoveDown() {
  if (!CanMoveDown()) return;
  working_.Swap(*selection, *selection + 1);
  ++*selection;
}

std::array<std::string, 5> TemplateEditor::Row(const TemplateEntry& e) {
  std::array<std::string, 5> row;
  if (e.bitNumber != 0) {
    char buf[16];
    // Pads to three digits, so bit 7 becomes "007"; the buffer holds any 16-bit value.
    std::snprintf(buf, sizeof buf, "%03d", static_cast<int>(e.bitNumber));
    row[0] = buf;
  } else {
    row[0] = " ";
  }
  row[1] = e.DisplayText();
  // A field-driven count shows the field's name instead of the stored 0.
  row[2] = e.occursField.empty() ? std::to_string(e.occurs) : e.occursField;
  row[3] = e.condition;
  row[4] = e.optional ? "True" : "False";
  return row;
}

EditorOutcome TemplateEditor::Store(bool update) {
  const char* notDone = update ? "Template was not Updated " : "Template was not Added ";
  if (name.empty()) return {false, notDone, "Fill in the Template name "};
  if (working_.empty()) return {false, notDone, "Template is empty, Add failed "};
  Template t(working_);
  t.name = name;
  // A refused template leaves both the document and the screen unchanged.
  if (const Status checked = CheckTemplate(doc_, t); !checked) return {false, notDone, checked.text()};
  // t is moved into the document below, so a copy is kept for the screen.
  Template stored(t);
  if (update) {
    // Update needs an existing template of this name, while Add below needs the name to be free.
    if (!doc_.UpdateTemplate(std::move(t))) return {false, notDone, "Template does not exist  , Update Failed !  "};
    ShowStored(stored);
    return {true, "Template was Updated Successfully", {}};
  }
  if (!doc_.AddTemplate(std::move(t))) return {false, notDone, "Template Already exist  s, Add Failed !  "};
  ShowStored(stored);
  return {true, "Template was Added Successfully", {}};
}

EditorOutcome TemplateEditor::Add() { return Store(false); }
EditorOutcome TemplateEditor::Update() { return Store(true); }

EditorOutcome TemplateEditor::Read(std::string_view templateName) {
  const Template* t = doc_.FindTemplate(templateName);
  if (!t) return {false, {}, "Template does not exist  , Read Failed !"};
  Show(*t);
  return {true, {}, {}};
}

EditorOutcome TemplateEditor::ReadNext() {
  const auto& all = doc_.Templates();
  // Templates() is ordered by name, so upper_bound gives the name after the current one; with an
  // empty name, as after Clear, it gives the first.
  const auto next = all.upper_bound(name);
  if (next == all.end()) return {false, {}, "Template does not exist  , Read Failed !"};
  return Read(next->first);
}

Template TemplateEditor::OnScreen() const {
  Template t(working_);
  t.name = name;
  return t;
}

void TemplateEditor::Show(const Template& t) {
  // Setting saved_ to the same template makes HasUnsavedChanges false right after a read or store.
  working_ = t;
  name = t.name;
  saved_ = t;
  shown_.Remember(t, t);
  selection.reset();
}

void TemplateEditor::ShowStored(const Template& t) {
  const auto kept = selection;
  Show(t);
  selection = kept;
}

bool TemplateEditor::HasUnsavedChanges() const { return !(OnScreen() == saved_); }

bool TemplateEditor::CanLeave() {
  if (!HasUnsavedChanges()) return true;
  return notifier_.Ask(kTemplateNotSavedQuestion) == Notifier::Answer::Yes;
}

void TemplateEditor::Clear() {
  working_ = Template();
  name.clear();
  saved_ = Template();
  shown_.Forget();
  selection.reset();
}

void TemplateEditor::ShowFirst() {
  if (doc_.Templates().empty()) return;
  // Clearing empties name, so ReadNext lands on the first template.
  Clear();
  (void)ReadNext();
}

ShownChange TemplateEditor::DocumentChanged() {
  // FollowDocument receives the key of a template, a lookup in the document, the current screen,
  // and the callbacks that reread or clear it.
  return shown_.FollowDocument(
      [](const Template& t) { return t.name; }, [this](const std::string& name) { return doc_.FindTemplate(name); },
      [this] { return OnScreen(); }, [this](const Template& t) { Show(t); }, [this] { Clear(); });
}

EditorOutcome TemplateEditor::Delete() {
  if (name.empty()) return {false, {}, "Fill in the Template name "};
  // Declining returns a default outcome and changes nothing.
  if (notifier_.Ask("Are you sure to delete Template " + name) != Notifier::Answer::Yes) return {};
  // The screen keeps the deleted template, which no longer stands for a
  // stored one.
  const ShownComponent<Template> was = std::exchange(shown_, {});
  // After a failed delete the earlier shown_ is put back, so the screen still follows the stored
  // template.
  if (!doc_.DeleteTemplate(name)) {
    shown_ = was;
    return {false, "Template was not Deleted", {}};
  }
  // The kept entries now count as saved, so leaving after a delete does not ask about unsaved
  // changes.
  saved_ = OnScreen();
  return {true, "Template was Deleted Successfully", {}};
}

}  // namespace tarvo
