/*
 * Edits one description table: a key-ordered map of entries with a selected line, three text
 * inputs, and commands that store, read or delete the table in the document. shown_ remembers the
 * stored table the screen came from and follows changes made elsewhere through DocumentChanged.
 * Each document write runs inside an OwnStore on storing_, the flag DocumentChanged checks first.
 */
#include "rules/description_table_editor.h"

#include <iterator>

#include "document/tarvo_doc.h"
#include "model/notifier.h"
#include "rules/description.h"

namespace tarvo {
namespace {

// Every text the description table editor shows.
constexpr std::string_view kEntryExists = " Entry Already Exists ";
constexpr std::string_view kSelectEntry = " Please Select An Entry From The List  ";
constexpr std::string_view kEnterName = " Please enter the Description Table Name ";
constexpr std::string_view kEmptyTable = " You can not add an empty Description Table. ";
constexpr std::string_view kAdded = "Description Table was Added Successfully";
constexpr std::string_view kNotAdded = "Description Table was not Added ";
constexpr std::string_view kExists = "Description Table Already exist  s, Add Failed !  ";
constexpr std::string_view kUpdated = "Description Table was Updated Successfully";
constexpr std::string_view kNotUpdated = "Description Table was not Updated ";
constexpr std::string_view kMissingUpdate = "Description Table does not exist  , Update Failed !  ";
constexpr std::string_view kRead = "Description Table was read Successfully";
constexpr std::string_view kNotRead = "Description Table was not Read ";
constexpr std::string_view kMissingRead = "Description Table does not exist  , Read Failed !  ";
constexpr std::string_view kNameToDelete = "Fill in the Description Table name ";
constexpr std::string_view kDeleteAsk = " Are you sure to delete Description Table ";
constexpr std::string_view kDeleted = "Description Table was Deleted Successfully";
constexpr std::string_view kNotDeleted = "Description Table was not Deleted ";

// A list line's key column is this wide.
constexpr std::size_t kKeyColumn = 20;

EditorOutcome Ok(std::string_view status) { return {true, std::string(status), {}}; }
// Note the argument order: the error text first, the optional status second.
EditorOutcome Failed(std::string_view error, std::string_view status = {}) {
  return {false, std::string(status), std::string(error)};
}

}  // namespace

std::vector<std::string> DescriptionTableEditor::Lines() const {
  std::vector<std::string> out;
  out.reserve(entries_.size());
  for (const auto& [k, d] : entries_) {
    std::string line = k;
    // Keys shorter than 20 are padded and longer ones are not cut: "01" gets 18 blanks before its
    // description.
    if (line.size() < kKeyColumn) line.append(kKeyColumn - line.size(), ' ');
    out.push_back(line + d);
  }
  return out;
}

void DescriptionTableEditor::SelectLine(std::size_t index) {
  if (index >= entries_.size()) {
    selection_.reset();
    return;
  }
  // The map has no random access, so the line index is walked from the start in key order,
  // matching Lines.
  auto it = std::next(entries_.begin(), static_cast<std::ptrdiff_t>(index));
  selection_ = index;
  key = it->first;
  description = it->second;
}

Status DescriptionTableEditor::AddEntry() {
  std::string k = DescriptionKey(key);
  std::string d(TrimBlanks(description));
  // An empty key or description returns success without adding, so the caller shows nothing.
  if (k.empty() || d.empty()) return Status::Ok();
  if (entries_.contains(k)) return Status::Fail(kEntryExists);
  entries_.emplace(std::move(k), std::move(d));
  // Lines move when a key is put between them; the old index would name
  // another entry.
  selection_.reset();
  return Status::Ok();
}

Status DescriptionTableEditor::DeleteEntry() {
  // An index past the end counts as no selection.
  if (!selection_ || *selection_ >= entries_.size()) return Status::Fail(kSelectEntry);
  entries_.erase(std::next(entries_.begin(), static_cast<std::ptrdiff_t>(*selection_)));
  selection_.reset();
  return Status::Ok();
}

std::vector<std::string> DescriptionTableEditor::ListAll() const {
  std::vector<std::string> out;
  // Names come in the order of the document's map.
  for (const auto& [n, t] : doc_.DescriptionTables()) out.push_back(n);
  return out;
}

Result<std::string> DescriptionTableEditor::CheckForStore() const {
  std::string stored(TrimBlanks(name));
  if (stored.empty()) return Status::Fail(kEnterName);
  // A table with no entries is refused, so Add and Update never store an empty table.
  if (entries_.empty()) return Status::Fail(kEmptyTable);
  return stored;
}

// The trimmed name is used, so blanks around the name input alone do not count as an unsaved edit.
DescriptionTable DescriptionTableEditor::Working() const { return {std::string(TrimBlanks(name)), entries_}; }

void DescriptionTableEditor::Load(const DescriptionTable& table) {
  name = table.name;
  entries_ = table.entries;
  selection_.reset();
  key.clear();
  description.clear();
  // Recorded after the inputs are filled, so the working copy matches what was read.
  shown_.Remember(table, Working());
}

void DescriptionTableEditor::Clear() {
  name.clear();
  key.clear();
  description.clear();
  entries_.clear();
  selection_.reset();
  shown_.Forget();
}

EditorOutcome DescriptionTableEditor::Add() {
  const auto stored = CheckForStore();
  // A refused store reports its message as the error, with no status text.
  if (!stored) return Failed(stored.text());
  const DescriptionTable table{*stored, entries_};
  {
    OwnStore own(storing_);
    if (!doc_.AddDescriptionTable(table)) return Failed(kExists, kNotAdded);
  }
  // The stored table is recorded as both the document's and the screen's state.
  shown_.Remember(table, table);
  return Ok(kAdded);
}

EditorOutcome DescriptionTableEditor::Update() {
  const auto stored = CheckForStore();
  if (!stored) return Failed(stored.text());
  const DescriptionTable table{*stored, entries_};
  {
    OwnStore own(storing_);
    if (!doc_.UpdateDescriptionTable(table)) return Failed(kMissingUpdate, kNotUpdated);
  }
  shown_.Remember(table, table);
  return Ok(kUpdated);
}

EditorOutcome DescriptionTableEditor::Read(std::string_view tableName) {
  const DescriptionTable* t = doc_.FindDescriptionTable(tableName);
  // An unknown name gives only the status text, no error text.
  if (!t) return Failed({}, kNotRead);
  Load(*t);
  return Ok(kRead);
}

EditorOutcome DescriptionTableEditor::ReadNext() {
  const auto& all = doc_.DescriptionTables();
  // upper_bound uses the name input untrimmed and gives the next table strictly after it in name
  // order.
  auto it = all.upper_bound(name);
  if (it == all.end()) return Failed(kMissingRead, kNotRead);
  Load(it->second);
  return Ok(kRead);
}

EditorOutcome DescriptionTableEditor::Delete() {
  const std::string stored(TrimBlanks(name));
  if (stored.empty()) return Failed(kNameToDelete);
  if (notifier_.Ask(std::string(kDeleteAsk) + stored) != Notifier::Answer::Yes) return {};
  {
    OwnStore own(storing_);
    if (!doc_.DeleteDescriptionTable(stored)) return Failed(kMissingRead, kNotDeleted);
  }
  // The inputs and entries stay on screen but no longer stand for a stored table.
  shown_.Forget();
  return Ok(kDeleted);
}

ShownChange DescriptionTableEditor::DocumentChanged() {
  // Returns None without consulting shown_ while storing_ is set.
  if (storing_) return ShownChange::None;
  return shown_.FollowDocument(
      [](const DescriptionTable& t) { return t.name; },
      [this](const std::string& name) { return doc_.FindDescriptionTable(name); }, [this] { return Working(); },
      [this](const DescriptionTable& t) { Load(t); }, [this] { Clear(); });
}

}  // namespace tarvo
