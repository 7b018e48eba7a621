/*
 * Implements MessageEditor, the controller behind the message definition page. The pickers and
 * ListAll copy names out of the document's maps. The capture list is kept in case-blind sorted
 * order; the replace list keeps the order names were added. Working() turns the inputs into a
 * definition, and CheckForStore() checks it before Add or Update. shown_ remembers the definition
 * last read or stored, which HasUnsavedEdits and DocumentChanged compare against. storing_ is held
 * around each store the editor makes, so that DocumentChanged does not treat that store as a
 * change made elsewhere.
 */
#include "rules/message_editor.h"

#include <algorithm>

#include "document/tarvo_doc.h"
#include "model/notifier.h"
#include "rules/description.h"

namespace tarvo {
namespace {

// Every text the message definition editor shows.
constexpr std::string_view kEnterName = " Please enter the Message Name ";
constexpr std::string_view kInvalidTemplate = " Invalid Template, Please pick a valid one ";
constexpr std::string_view kReplyNeedsCondition = " You must select Condition if Reply is selected ";
constexpr std::string_view kAdded = "Message was Added Successfully";
constexpr std::string_view kNotAdded = "Message was not Added ";
constexpr std::string_view kExists = "Message Already exist  s, Add Failed !  ";
constexpr std::string_view kUpdated = "Message was Updated Successfully";
constexpr std::string_view kNotUpdated = "Message was not Updated ";
constexpr std::string_view kMissingUpdate = "Message does not exist  , Update Failed !  ";
constexpr std::string_view kRead = "Message was Read Successfully";
constexpr std::string_view kReadNext = "Message was read Successfully";
constexpr std::string_view kNotRead = "Message was not Read ";
constexpr std::string_view kMissingRead = "Message does not exist  , Read Failed !  ";
constexpr std::string_view kNameToDelete = "Fill in the Message name ";
constexpr std::string_view kDeleteAsk = " Are you sure to delete Message ";
constexpr std::string_view kDeleted = "Message was Deleted Successfully";
constexpr std::string_view kNotDeleted = "Message was not Deleted ";
constexpr std::string_view kMissingDelete = "Message does not exist  , Delete Failed !  ";

// Ok carries only a status text; Failed carries the error text and, when given, a status text as
// well, with ok false.
EditorOutcome Ok(std::string_view status) { return {true, std::string(status), {}}; }
EditorOutcome Failed(std::string_view error, std::string_view status = {}) {
  return {false, std::string(status), std::string(error)};
}

// Folds ASCII A to Z only; every other byte, including non-ASCII bytes, compares as itself.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Compares byte by byte after folding, so "alpha" sorts before "Beta", and "ABC" and "abc" are
// neither less than the other.
bool LessIgnoringCase(std::string_view a, std::string_view b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return Lower(x) < Lower(y); });
}

// Collects the map's keys in its own iteration order, which is the order the pickers show.
template <typename Map>
std::vector<std::string> Names(const Map& map) {
  std::vector<std::string> out;
  out.reserve(map.size());
  for (const auto& [n, v] : map) out.push_back(n);
  return out;
}

// The match is exact and case-sensitive, so "Grp" and "grp" can both be in one list.
bool Contains(const std::vector<std::string>& list, std::string_view group) {
  return std::find(list.begin(), list.end(), group) != list.end();
}

void RemoveAt(std::vector<std::string>& list, std::size_t index) {
  if (index < list.size()) list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
}

}  // namespace

std::vector<std::string> MessageEditor::TemplateChoices() const { return Names(doc_.Templates()); }
std::vector<std::string> MessageEditor::ConditionChoices() const { return Names(doc_.Conditions()); }
std::vector<std::string> MessageEditor::ReplyChoices() const { return Names(doc_.Messages()); }
std::vector<std::string> MessageEditor::AvailableFieldGroups() const { return Names(doc_.FieldGroups()); }
std::vector<std::string> MessageEditor::ListAll() const { return Names(doc_.Messages()); }

// Empty names and exact duplicates are refused with false. For example, adding "beta" to {"alpha",
// "Gamma"} inserts it before "Gamma", and adding "ALPHA" lands after "alpha".
bool MessageEditor::AddToCaptureList(std::string_view group) {
  if (group.empty() || Contains(capture_, group)) return false;
  // After any name that differs only in case, so that equal names keep the
  // order they were added in.
  auto at = std::upper_bound(capture_.begin(), capture_.end(), group,
                             [](std::string_view a, const std::string& b) { return LessIgnoringCase(a, b); });
  capture_.insert(at, std::string(group));
  return true;
}

// Names are appended at the end, because the replace list runs in the order the groups were added.
bool MessageEditor::AddToReplaceList(std::string_view group) {
  if (group.empty() || Contains(replace_, group)) return false;
  replace_.emplace_back(group);
  return true;
}

void MessageEditor::RemoveFromCaptureList(std::size_t index) { RemoveAt(capture_, index); }
void MessageEditor::RemoveFromReplaceList(std::size_t index) { RemoveAt(replace_, index); }

// Only the name is trimmed; the other inputs and both lists are copied exactly as they are held.
MessageDef MessageEditor::Working() const {
  return {std::string(TrimBlanks(name)), templateName, condition, reply, capture_, replace_};
}

// The checks run in a fixed order, and the first failure is the message returned. Only the
// template is looked up in the document; condition and reply are stored as given, and a reply must
// be paired with some condition.
Result<MessageDef> MessageEditor::CheckForStore() const {
  MessageDef def = Working();
  if (def.name.empty()) return Status::Fail(kEnterName);
  if (templateName.empty() || !doc_.FindTemplate(templateName)) return Status::Fail(kInvalidTemplate);
  if (!reply.empty() && condition.empty()) return Status::Fail(kReplyNeedsCondition);
  return def;
}

void MessageEditor::Clear() {
  name.clear();
  templateName.clear();
  condition.clear();
  reply.clear();
  capture_.clear();
  replace_.clear();
  shown_.Forget();
}

// The inputs are copied untrimmed.
void MessageEditor::Load(const MessageDef& def) {
  name = def.name;
  templateName = def.templateName;
  condition = def.condition;
  reply = def.reply;
  // A file may hold the capture groups in any order; the list shows and
  // stores them in its own order.
  capture_.clear();
  // Rebuilding through the add functions sorts the capture list and drops empty and duplicate
  // names from both lists.
  for (const auto& g : def.incomingFieldGroups) AddToCaptureList(g);
  replace_.clear();
  for (const auto& g : def.outgoingFieldGroups) AddToReplaceList(g);
  // shown_ is given both the definition as read and the inputs as they now stand, after the lists
  // were reordered.
  shown_.Remember(def, Working());
}

EditorOutcome MessageEditor::Add() {
  auto def = CheckForStore();
  // A refused check gives only the error text, with no status.
  if (!def) return Failed(def.text());
  {
    // storing_ is held only for the document call, so the later Remember is not affected by it.
    OwnStore own(storing_);
    if (!doc_.AddMessage(*def)) return Failed(kExists, kNotAdded);
  }
  // The stored definition is both what was read and what is shown.
  shown_.Remember(*def, *def);
  return Ok(kAdded);
}

EditorOutcome MessageEditor::Update() {
  auto def = CheckForStore();
  if (!def) return Failed(def.text());
  {
    OwnStore own(storing_);
    if (!doc_.UpdateMessage(*def)) return Failed(kMissingUpdate, kNotUpdated);
  }
  shown_.Remember(*def, *def);
  return Ok(kUpdated);
}

// On a failed lookup the inputs stay as they were.
EditorOutcome MessageEditor::Read(std::string_view messageName) {
  const MessageDef* def = doc_.FindMessage(messageName);
  if (!def) return Failed(kMissingRead, kNotRead);
  Load(*def);
  return Ok(kRead);
}

// upper_bound uses the untrimmed name, so an empty name loads the first definition. With names
// {"A", "B"}, name "A" loads "B", while name "B" fails because no definition follows it.
EditorOutcome MessageEditor::ReadNext() {
  const auto& all = doc_.Messages();
  auto it = all.upper_bound(name);
  if (it == all.end()) return Failed(kMissingRead, kNotRead);
  Load(it->second);
  return Ok(kReadNext);
}

// An empty trimmed name fails before the user is asked. A successful delete forgets the shown
// definition but leaves the inputs filled.
EditorOutcome MessageEditor::Delete() {
  const std::string stored(TrimBlanks(name));
  if (stored.empty()) return Failed(kNameToDelete);
  if (notifier_.Ask(std::string(kDeleteAsk) + stored) != Notifier::Answer::Yes) return {};
  {
    OwnStore own(storing_);
    if (!doc_.DeleteMessage(stored)) return Failed(kMissingDelete, kNotDeleted);
  }
  shown_.Forget();
  return Ok(kDeleted);
}

// While the editor is storing, the change is ignored.
ShownChange MessageEditor::DocumentChanged() {
  if (storing_) return ShownChange::None;
  return shown_.FollowDocument(
      [](const MessageDef& d) { return d.name; }, [this](const std::string& name) { return doc_.FindMessage(name); },
      [this] { return Working(); }, [this](const MessageDef& d) { Load(d); }, [this] { Clear(); });
}

}  // namespace tarvo
