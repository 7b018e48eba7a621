/*
 * Implements the token editor and the field group editor as controllers over the document. Each
 * keeps its inputs as public fields, checks them, and then adds, updates, reads, steps to the next
 * record or deletes in the document, returning an EditorOutcome with a status text and an error
 * text. Every document call that stores runs inside an OwnStore scope on storing_, and
 * DocumentChanged returns None while storing_ is set, so only changes made elsewhere are followed
 * through ShownComponent. After a successful store or read, shown_ remembers the record that
 * HasUnsavedEdits compares the inputs against; Delete and Clear make it forget.
 */
#include "rules/rule_editors.h"

#include <algorithm>

#include "document/tarvo_doc.h"
#include "model/notifier.h"
#include "rules/description.h"
#include "rules/field_group_session.h"
#include "model/token_def.h"

namespace tarvo {
namespace {

// ---- Token editor texts ----
constexpr std::string_view kSelectBuffer = "Please Select Token Buffer";
constexpr std::string_view kTokenIdLength = "Please Enter the Token ID at least one byte long and not more than 10 bytes";
constexpr std::string_view kTokenName = "Please Enter the Token Name";
constexpr std::string_view kTokenTemplate = "Please Select The Token Template";
constexpr std::string_view kTokenExists = "Token ID Already exists  , Add Failed !  ";
constexpr std::string_view kTokenMissingUpdate = "Token ID Does Not exist  , Update Failed !  ";
constexpr std::string_view kTokenMissingRead = "Token does not exist  , Read Failed !  ";
constexpr std::string_view kTokenMissingDelete = "Token does not exist  , Delete Failed !  ";
constexpr std::string_view kTokenDeleteAsk =
    "Are you sure that you want to delete this Token\nNote : This Token will be deleted from any message using it ";
constexpr std::string_view kRecordAdded = "Record was added Successfully";
constexpr std::string_view kRecordUpdated = "Record was updated Successfully";
constexpr std::string_view kRecordRead = "Record was read Successfully";
constexpr std::string_view kRecordDeleted = "Record was deleted Successfully";

// ---- Field group editor texts ----
constexpr std::string_view kNoSuchField = " Field does not exist \n pick a field from the list";
constexpr std::string_view kNoAction = "Please Select an action";
constexpr std::string_view kInvalidBit = "Invalid Bit Number";
constexpr std::string_view kMustBeBitmap = " Field Must be a Bitmap Field";
constexpr std::string_view kMustBeBuffer = " Field Must Be of Type Token Buffer";
constexpr std::string_view kTokenIdShort = "Token ID is at least 1 byte byte long";
constexpr std::string_view kGroupName = " Please enter the Field Group Name ";
constexpr std::string_view kEmptyGroup = " You can not add an empty field group. ";
constexpr std::string_view kGroupAdded = "Field Group was Added Successfully";
constexpr std::string_view kGroupNotAdded = "Field Group was not Added ";
constexpr std::string_view kGroupExists = "Field group Already exists, Add Failed !  ";
constexpr std::string_view kGroupUpdated = "Field Group was Updated Successfully";
constexpr std::string_view kGroupNotUpdated = "Field Group was not Updated ";
constexpr std::string_view kGroupMissingUpdate = "Field group does not exist  , Update Failed !  ";
constexpr std::string_view kGroupRead = "Field group was read Successfully";
constexpr std::string_view kGroupNotRead = "Field group was not Read ";
constexpr std::string_view kGroupMissingRead = "Field group does not exist  , Read Failed !  ";
constexpr std::string_view kGroupDeleteAsk = " Are you sure to delete Field group ";
constexpr std::string_view kGroupNameToDelete = "Fill in the Field group name ";
constexpr std::string_view kGroupDeleted = "Field group was Deleted Successfully";
constexpr std::string_view kGroupNotDeleted = "Field group was not Deleted ";

// A success outcome: ok true, the text as the status line, no error text.
EditorOutcome Ok(std::string_view status) { return {true, std::string(status), {}}; }
// A failure outcome: `error` is the error text and `status` an optional second line. Group
// failures fill both, and a failed group Read fills only the status.
EditorOutcome Failed(std::string_view error, std::string_view status = {}) {
  return {false, std::string(status), std::string(error)};
}

// Upper-cases ASCII letters only and leaves every other byte as it is, so the result does not
// depend on the locale.
std::string ToUpper(std::string_view t) {
  std::string out(t);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

}  // namespace

// ---- TokenEditor ---------------------------------------------------------------------

std::vector<std::string> TokenEditor::BufferFieldChoices() const {
  // Keeps only TOKENBUFFER fields, in the order doc_.Fields() iterates.
  std::vector<std::string> out;
  for (const auto& [n, f] : doc_.Fields())
    if (f.type == FieldType::TOKENBUFFER) out.push_back(n);
  return out;
}

std::vector<std::string> TokenEditor::TemplateChoices() const {
  std::vector<std::string> out;
  for (const auto& [n, t] : doc_.Templates()) out.push_back(n);
  return out;
}

// Lists the keys of the token map in map order rather than the token names.
std::vector<std::string> TokenEditor::ListAll() const {
  std::vector<std::string> out;
  for (const auto& [k, t] : doc_.Tokens()) out.push_back(k);
  return out;
}

// The checks run in this order and the first one that fails gives the text. The ID length is
// counted in bytes from 1 to 10, so an 11-character ID such as "12345678901" fails with
// kTokenIdLength. The template must exist in the document, not merely be non-empty.
Status TokenEditor::Check() const {
  const FieldDef* f = doc_.FindField(bufferField);
  if (!f || f->type != FieldType::TOKENBUFFER) return Status::Fail(kSelectBuffer);
  if (id.empty() || id.size() > 10) return Status::Fail(kTokenIdLength);
  if (name.empty()) return Status::Fail(kTokenName);
  if (templateName.empty() || !doc_.FindTemplate(templateName)) return Status::Fail(kTokenTemplate);
  return Status::Ok();
}

// Copies the token into the inputs, then hands shown_ both the token and the inputs as they now
// stand. That pair is the baseline HasUnsavedEdits compares with.
void TokenEditor::Load(const TokenDef& t) {
  bufferField = t.tokenBuffer;
  id = t.id;
  name = t.name;
  templateName = t.templateName;
  shown_.Remember(t, Working());
}

void TokenEditor::Clear() {
  bufferField.clear();
  id.clear();
  name.clear();
  templateName.clear();
  shown_.Forget();
}

// Check runs before anything is stored. A false result from AddToken means the key is already
// taken, and the inputs are then left as they were.
EditorOutcome TokenEditor::Add() {
  if (const Status checked = Check(); !checked) return Failed(checked.text());
  const TokenDef t = Working();
  {
    // The scope covers only the document call, so a DocumentChanged raised by this store returns
    // None. shown_ is updated after the scope ends and only on success.
    OwnStore own(storing_);
    if (!doc_.AddToken(t)) return Failed(kTokenExists);
  }
  shown_.Remember(t, t);
  return Ok(kRecordAdded);
}

// Same sequence as Add. A false result from UpdateToken means no token has that key, so Update
// never creates one.
EditorOutcome TokenEditor::Update() {
  if (const Status checked = Check(); !checked) return Failed(checked.text());
  const TokenDef t = Working();
  {
    OwnStore own(storing_);
    if (!doc_.UpdateToken(t)) return Failed(kTokenMissingUpdate);
  }
  shown_.Remember(t, t);
  return Ok(kRecordUpdated);
}

// Looks the token up by the bufferField and id inputs. On failure the inputs and shown_ are
// unchanged.
EditorOutcome TokenEditor::Read() {
  const TokenDef* t = doc_.FindToken(bufferField, id);
  if (!t) return Failed(kTokenMissingRead);
  Load(*t);
  return Ok(kRecordRead);
}

// upper_bound gives the first key strictly after the current buffer and ID. This works even when
// that key is not in the map, so a partly typed ID still steps forward. Past the last token it
// fails with the read error.
EditorOutcome TokenEditor::ReadNext() {
  const auto& tokens = doc_.Tokens();
  auto it = tokens.upper_bound(TokenDef::Key(bufferField, id));
  if (it == tokens.end()) return Failed(kTokenMissingRead);
  Load(it->second);
  return Ok(kRecordRead);
}

// Any answer other than Yes returns a default outcome with no texts and touches nothing. The key
// comes from the inputs, not from the last token read.
EditorOutcome TokenEditor::Delete() {
  if (notifier_.Ask(kTokenDeleteAsk) != Notifier::Answer::Yes) return {};
  {
    OwnStore own(storing_);
    if (!doc_.DeleteToken(TokenDef::Key(bufferField, id))) return Failed(kTokenMissingDelete);
  }
  shown_.Forget();
  return Ok(kRecordDeleted);
}

// Gives FollowDocument what it needs to recognise, look up, compare, reload or clear the shown
// token. The work is skipped while one of this editor's own stores is running.
ShownChange TokenEditor::DocumentChanged() {
  if (storing_) return ShownChange::None;
  return shown_.FollowDocument(
      [](const TokenDef& t) { return t.Key(); }, [this](const std::string& key) { return doc_.FindToken(key); },
      [this] { return Working(); }, [this](const TokenDef& t) { Load(t); }, [this] { Clear(); });
}

// ---- FieldGroupEditor ------------------------------------------------------------------

std::vector<FieldGroupAction> FieldGroupEditor::ListedActions() {
  // Casts the stored values 0 to 11 in order, so the list follows the enum's numbering.
  std::vector<FieldGroupAction> out;
  for (std::uint16_t v = 0; v < 12; ++v) out.push_back(static_cast<FieldGroupAction>(v));
  return out;
}

// Fails on the first problem: unknown field, then no action, then the action-specific checks.
// Nothing is added unless every check passes.
Status FieldGroupEditor::AddEntry(std::string_view field, const FieldGroupAction* action, std::string_view value) {
  const FieldDef* def = doc_.FindField(field);
  if (!def) return Status::Fail(kNoSuchField);
  if (!action) return Status::Fail(kNoAction);
  // The entry takes the name as the document spells it, not as it was typed.
  FieldGroupEntry e{def->name, *action, {}};
  switch (*action) {
    case FieldGroupAction::REPLACE: {
      // Checks the value by setting it as the default value of a copy of the field definition and
      // running that field's Validate with the document options. The real definition is not
      // changed.
      FieldDef probe = *def;
      probe.defaultValue.assign(value);
      if (Status problem = probe.Validate(doc_.Options()); !problem) return problem;
      e.value.assign(value);
      break;
    }
    case FieldGroupAction::CAPTUREREPLACEBIT:
    case FieldGroupAction::TURNBITON:
    case FieldGroupAction::TURNBITOFF: {
      // The digit check comes before the bitmap-type check, so "abc" on a non-bitmap field reports
      // an invalid bit, not the wrong field type.
      if (value.empty() || !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return Status::Fail(kInvalidBit);
      if (!IsBitmapType(def->type)) return Status::Fail(kMustBeBitmap);
      const auto bit = ParseBitNumber(value);
      int first = 1;
      int last = 64;
      // The valid range depends on the bitmap: 1 to 64 for the primary, 65 to 128 for SECBITMAP
      // and 129 to 192 for TRIBITMAP. For example, "70" passes on a SECBITMAP field and fails on a
      // primary bitmap.
      if (def->type == FieldType::SECBITMAP) first = 65, last = 128;
      if (def->type == FieldType::TRIBITMAP) first = 129, last = 192;
      // A value that ParseBitNumber does not accept also fails as an invalid bit.
      if (!bit || *bit < first || *bit > last) return Status::Fail(kInvalidBit);
      e.value.assign(value);
      break;
    }
    case FieldGroupAction::ADDTOKEN:
    case FieldGroupAction::REMOVETOKEN:
      if (def->type != FieldType::TOKENBUFFER) return Status::Fail(kMustBeBuffer);
      // Only emptiness is checked here; the ID is not looked up among the document's tokens.
      if (value.empty()) return Status::Fail(kTokenIdShort);
      e.value.assign(value);
      break;
    case FieldGroupAction::SAVETOVAR:
    // Variable names are stored trimmed and upper-cased. An empty name is not rejected.
    case FieldGroupAction::RESTOREFROMVAR: e.value = ToUpper(TrimBlanks(value)); break;
    // Any other action stores an empty value, whatever was typed.
    default: break;
  }
  entries_.push_back(std::move(e));
  return Status::Ok();
}

void FieldGroupEditor::RemoveEntry(std::size_t index) {
  // An index past the end is ignored rather than reported.
  if (index < entries_.size()) entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
}

std::vector<std::string> FieldGroupEditor::EntryTexts() const {
  std::vector<std::string> out;
  out.reserve(entries_.size());
  for (const auto& e : entries_) out.push_back(EntryDisplayText(e));
  return out;
}

// The group must have a name and at least one entry.
Status FieldGroupEditor::CheckGroup() const {
  if (name.empty()) return Status::Fail(kGroupName);
  if (entries_.empty()) return Status::Fail(kEmptyGroup);
  return Status::Ok();
}

FieldGroup FieldGroupEditor::Working() const { return {name, category, online, doNotResetOthers, entries_}; }

// The entries are copied, so editing entries_ does not touch the document's group until Update.
void FieldGroupEditor::Load(const FieldGroup& g) {
  name = g.name;
  category = g.category;
  online = g.online;
  doNotResetOthers = g.doNotResetOthers;
  entries_ = g.entries;
  shown_.Remember(g, Working());
}

void FieldGroupEditor::Clear() {
  name.clear();
  category.clear();
  online = false;
  doNotResetOthers = false;
  entries_.clear();
  shown_.Forget();
}

std::vector<std::string> FieldGroupEditor::FieldChoices() const {
  std::vector<std::string> out;
  out.reserve(doc_.Fields().size());
  for (const auto& [n, f] : doc_.Fields()) out.push_back(n);
  return out;
}

// A duplicate name fails with the "exists" text as the error and a "not added" status.
EditorOutcome FieldGroupEditor::Add() {
  if (const Status checked = CheckGroup(); !checked) return Failed(checked.text());
  const FieldGroup g = Working();
  {
    OwnStore own(storing_);
    if (!doc_.AddFieldGroup(g)) return Failed(kGroupExists, kGroupNotAdded);
  }
  shown_.Remember(g, g);
  return Ok(kGroupAdded);
}

EditorOutcome FieldGroupEditor::Update() {
  if (const Status checked = CheckGroup(); !checked) return Failed(checked.text());
  const FieldGroup g = Working();
  {
    OwnStore own(storing_);
    if (!doc_.UpdateFieldGroup(g)) return Failed(kGroupMissingUpdate, kGroupNotUpdated);
  }
  shown_.Remember(g, g);
  return Ok(kGroupUpdated);
}

// Reads the group named by the argument, not the `name` input. On failure only a status is
// returned, with no error text, and the inputs are kept.
EditorOutcome FieldGroupEditor::Read(std::string_view groupName) {
  const FieldGroup* g = doc_.FindFieldGroup(groupName);
  if (!g) return Failed({}, kGroupNotRead);
  Load(*g);
  return Ok(kGroupRead);
}

EditorOutcome FieldGroupEditor::ReadNext() {
  const auto& groups = doc_.FieldGroups();
  // Steps to the first group name after the current `name` input in map order. That name need not
  // exist.
  auto it = groups.upper_bound(name);
  if (it == groups.end()) return Failed(kGroupMissingRead, kGroupNotRead);
  Load(it->second);
  return Ok(kGroupRead);
}

EditorOutcome FieldGroupEditor::Delete() {
  // Deleting needs a name in the input; no question is asked without one.
  if (name.empty()) return Failed(kGroupNameToDelete);
  if (notifier_.Ask(std::string(kGroupDeleteAsk) + name) != Notifier::Answer::Yes) return {};
  {
    OwnStore own(storing_);
    // A name the document does not hold reuses the "does not exist, Read Failed" text as the
    // error.
    if (!doc_.DeleteFieldGroup(name)) return Failed(kGroupMissingRead, kGroupNotDeleted);
  }
  shown_.Forget();
  return Ok(kGroupDeleted);
}

// Same as the token editor: the key is the group name, and the editor's own stores are skipped.
ShownChange FieldGroupEditor::DocumentChanged() {
  if (storing_) return ShownChange::None;
  return shown_.FollowDocument(
      [](const FieldGroup& g) { return g.name; }, [this](const std::string& key) { return doc_.FindFieldGroup(key); },
      [this] { return Working(); }, [this](const FieldGroup& g) { Load(g); }, [this] { Clear(); });
}

}  // namespace tarvo
