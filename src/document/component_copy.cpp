/*
 * Copies definitions of one kind from one open document to another and records what happened to
 * each name. The `Collection` template binds one document collection's list, find, delete and add
 * members. The `kKindOps` table maps each `CopyKind` to a lister and a per-name copier; a null
 * copier marks the field group category kind, which `CopyCategory` expands into field groups.
 * `CopyComponents` walks the requested lines, dispatches each through that table and sorts each
 * `Outcome` into a `CopyReport`. `ComponentCopy` keeps the dialog's state: `ChooseSource` must
 * come before `ChooseKind` fills the list, and `Copy` hands the selected lines to
 * `CopyComponents`.
 */
#include "document/component_copy.h"

#include <algorithm>
#include <utility>

#include "document/tarvo_doc.h"

namespace tarvo {
namespace {

// The result of copying one name. `CopyComponents` and `CopyCategory` file each result under the
// report's copied, clashes or missing list.
enum class Outcome { Copied, Clash, Missing };

// How one collection of the document is listed and copied from: its map,
// lookup, delete and add. The kinds differ in nothing else.
template <typename T, const NamedMap<T>& (CTarvoDoc::*All)() const noexcept,
          const T* (CTarvoDoc::*Find)(std::string_view) const, bool (CTarvoDoc::*Delete)(std::string_view),
          bool (CTarvoDoc::*Add)(T)>
struct Collection {
  // Keys come in the map's iteration order. For tokens the keys are the "BUFFER ID" keys, not the
  // token names.
  static std::vector<std::string> Names(const CTarvoDoc& doc) {
    std::vector<std::string> names;
    names.reserve((doc.*All)().size());
    for (const auto& [key, value] : (doc.*All)()) names.push_back(key);
    return names;
  }

  // The source is read before anything is deleted, so a name that vanished
  // from the source never costs the destination its own definition.
  static Outcome CopyOne(const CTarvoDoc& source, CTarvoDoc& destination, std::string_view name, bool overwrite) {
    const T* found = (source.*Find)(name);
    if (found == nullptr) return Outcome::Missing;
    T copy = *found;
    // Delete's result is ignored: when the destination lacks the name there is nothing to remove,
    // and Add alone decides the outcome.
    if (overwrite) (void)(destination.*Delete)(name);
    // Add returning false is reported as a clash. With overwrite on, the earlier delete normally
    // leaves room for the add.
    return (destination.*Add)(std::move(copy)) ? Outcome::Copied : Outcome::Clash;
  }
};

using Fields = Collection<FieldDef, &CTarvoDoc::Fields, &CTarvoDoc::FindField, &CTarvoDoc::DeleteField,
                          &CTarvoDoc::AddField>;
using Templates = Collection<Template, &CTarvoDoc::Templates, &CTarvoDoc::FindTemplate,
                             &CTarvoDoc::DeleteTemplate, &CTarvoDoc::AddTemplate>;
using FieldGroups = Collection<FieldGroup, &CTarvoDoc::FieldGroups, &CTarvoDoc::FindFieldGroup,
                               &CTarvoDoc::DeleteFieldGroup, &CTarvoDoc::AddFieldGroup>;
using Conditions = Collection<Condition, &CTarvoDoc::Conditions, &CTarvoDoc::FindCondition,
                              &CTarvoDoc::DeleteCondition, &CTarvoDoc::AddCondition>;
using Messages = Collection<MessageDef, &CTarvoDoc::Messages, &CTarvoDoc::FindMessage,
                            &CTarvoDoc::DeleteMessage, &CTarvoDoc::AddMessage>;
using DescriptionTables =
    Collection<DescriptionTable, &CTarvoDoc::DescriptionTables, &CTarvoDoc::FindDescriptionTable,
               &CTarvoDoc::DeleteDescriptionTable, &CTarvoDoc::AddDescriptionTable>;
// Tokens are listed and found by their key, "BUFFER ID".
using Tokens = Collection<TokenDef, &CTarvoDoc::Tokens,
                          static_cast<const TokenDef* (CTarvoDoc::*)(std::string_view) const>(&CTarvoDoc::FindToken),
                          &CTarvoDoc::DeleteToken, &CTarvoDoc::AddToken>;

// Collects the distinct non-empty categories in the order the field group map yields them. For
// example, groups A "X", B "", C "Y" and D "X" give ["X", "Y"]. The duplicate check is a linear
// search over the categories found so far.
std::vector<std::string> Categories(const CTarvoDoc& doc) {
  std::vector<std::string> categories;
  for (const auto& [name, group] : doc.FieldGroups()) {
    if (group.category.empty()) continue;
    if (std::find(categories.begin(), categories.end(), group.category) == categories.end())
      categories.push_back(group.category);
  }
  return categories;
}

// A category line copies every source field group of exactly that category
// (case counts); each group clashes or is copied by its own name.
void CopyCategory(const CTarvoDoc& source, CTarvoDoc& destination, std::string_view category, bool overwrite,
                  CopyReport& report) {
  // Stays false when no source group has this category; the category text itself is then reported
  // missing.
  bool any = false;
  for (const auto& [name, group] : source.FieldGroups()) {
    // The empty test keeps an empty category line from picking up every group that has no
    // category.
    if (group.category.empty() || group.category != category) continue;
    any = true;
    // Each matching group is copied by its own name, so clashes and missing entries name groups,
    // not the category.
    switch (FieldGroups::CopyOne(source, destination, name, overwrite)) {
      case Outcome::Copied: report.copied.push_back(name); break;
      case Outcome::Clash: report.clashes.push_back(name); break;
      case Outcome::Missing: report.missing.push_back(name); break;
    }
  }
  if (!any) report.missing.emplace_back(category);
}

struct KindOps {
  CopyKind kind;
  std::vector<std::string> (*list)(const CTarvoDoc&);
  // Null for the category, which copies field groups by their category.
  Outcome (*copyOne)(const CTarvoDoc&, CTarvoDoc&, std::string_view, bool);
};

// One row per `CopyKind`, in enum order; `OpsOf` finds a row by linear search.
constexpr KindOps kKindOps[] = {
    {CopyKind::DescriptionTables, &DescriptionTables::Names, &DescriptionTables::CopyOne},
    {CopyKind::Fields, &Fields::Names, &Fields::CopyOne},
    {CopyKind::FieldGroups, &FieldGroups::Names, &FieldGroups::CopyOne},
    {CopyKind::FieldGroupCategory, &Categories, nullptr},
    {CopyKind::Templates, &Templates::Names, &Templates::CopyOne},
    {CopyKind::Conditions, &Conditions::Names, &Conditions::CopyOne},
    {CopyKind::Messages, &Messages::Names, &Messages::CopyOne},
    {CopyKind::Tokens, &Tokens::Names, &Tokens::CopyOne},
};

const KindOps& OpsOf(CopyKind kind) {
  for (const auto& ops : kKindOps)
    if (ops.kind == kind) return ops;
  return kKindOps[0];  // unreachable: every kind is in the table
}

}  // namespace

// Returns an empty view for a kind that has no label.
std::string_view CopyKindText(CopyKind kind) noexcept {
  for (const auto& entry : kCopyKindLabels)
    if (entry.kind == kind) return entry.label;
  return {};
}

// Matching is exact, case included.
std::optional<CopyKind> CopyKindFromText(std::string_view label) noexcept {
  for (const auto& entry : kCopyKindLabels)
    if (entry.label == label) return entry.kind;
  return std::nullopt;
}

// Only the first "%s" is replaced. The name "F1" gives " Error Copying F1\n Use Overwrite Check
// Box ".
std::string CopyClashText(std::string_view name) {
  std::string text(kCopyClashFormat);
  const auto at = text.find("%s");
  text.replace(at, 2, name);
  return text;
}

std::vector<std::string> ListComponents(const CTarvoDoc& source, CopyKind kind) {
  return OpsOf(kind).list(source);
}

CopyReport CopyComponents(const CTarvoDoc& source, CTarvoDoc& destination, CopyKind kind,
                          std::span<const std::string> lines, bool overwrite) {
  CopyReport report;
  // Copying a document onto itself with overwrite would delete what it reads.
  if (&source == &destination) return report;
  const KindOps& ops = OpsOf(kind);
  for (const std::string& line : lines) {
    // A null copier marks the category kind, where one line can copy several field groups.
    if (ops.copyOne == nullptr) {
      CopyCategory(source, destination, line, overwrite, report);
      continue;
    }
    switch (ops.copyOne(source, destination, line, overwrite)) {
      case Outcome::Copied: report.copied.push_back(line); break;
      case Outcome::Clash: report.clashes.push_back(line); break;
      case Outcome::Missing: report.missing.push_back(line); break;
    }
  }
  return report;
}

// The indexes taken by `ChooseSource` and `ChooseDestination` refer to positions in this vector.
ComponentCopy::ComponentCopy(std::vector<OpenDocument> documents) : documents_(std::move(documents)) {}

std::vector<std::string> ComponentCopy::DocumentTitles() const {
  std::vector<std::string> titles;
  titles.reserve(documents_.size());
  for (const auto& d : documents_) titles.push_back(d.title);
  return titles;
}

// An index out of range leaves the earlier choice unchanged. A new source does not refresh
// `lines_`; that happens only in `ChooseKind`.
void ComponentCopy::ChooseSource(std::size_t index) {
  if (index < documents_.size()) source_ = index;
}

void ComponentCopy::ChooseDestination(std::size_t index) {
  if (index < documents_.size()) destination_ = index;
}

// `selected_` is resized to match `lines_`, so every list index can be selected and all start
// deselected.
void ComponentCopy::ChooseKind(CopyKind kind) {
  if (!source_) return;
  kind_ = kind;
  lines_ = ListComponents(*documents_[*source_].doc, kind);
  selected_.assign(lines_.size(), false);
}

void ComponentCopy::Select(std::size_t index, bool selected) {
  if (index < selected_.size()) selected_[index] = selected;
}

bool ComponentCopy::IsSelected(std::size_t index) const noexcept {
  return index < selected_.size() && selected_[index];
}

bool ComponentCopy::CopyEnabled() const noexcept {
  if (!source_ || !destination_) return false;
  // Documents are compared by pointer, so two entries that point to one document also disable
  // copying.
  if (documents_[*source_].doc == documents_[*destination_].doc) return false;
  if (lines_.empty()) return false;
  return std::find(selected_.begin(), selected_.end(), true) != selected_.end();
}

// The lines are those listed when the kind was last chosen. A name the current source no longer
// holds comes back under missing.
CopyReport ComponentCopy::Copy() {
  if (!CopyEnabled() || !kind_) return {};
  std::vector<std::string> chosen;
  for (std::size_t i = 0; i < lines_.size(); ++i)
    if (selected_[i]) chosen.push_back(lines_[i]);
  return CopyComponents(*documents_[*source_].doc, *documents_[*destination_].doc, *kind_, chosen, overwrite_);
}

}  // namespace tarvo
