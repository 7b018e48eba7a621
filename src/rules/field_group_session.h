// Field groups at work: the per-session working copies that hold what a
// capture took from a received message, the capture and apply phases of the
// thirteen actions, the online groups with their categories and selection
// rules, and the per-document variable store.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine_hooks.h"
#include "model/field_group.h"

namespace tarvo {

class CTarvoDoc;
class FieldInstance;
class MessageInstance;

// Variables saved by SAVETOVAR and read by RESTOREFROMVAR: one store per
// open document, shared by all of its sessions. Names compare exactly.
class VariableStore {
 public:
  void Set(std::string_view name, std::string_view value) { values_[std::string(name)] = std::string(value); }
  [[nodiscard]] const std::string* Find(std::string_view name) const {
    auto it = values_.find(name);
    return it == values_.end() ? nullptr : &it->second;
  }
  void Clear() noexcept { values_.clear(); }
  [[nodiscard]] const std::map<std::string, std::string, std::less<>>& values() const noexcept { return values_; }

 private:
  std::map<std::string, std::string, std::less<>> values_;
};

// Where a captured inner field sits below the captured template field or
// token buffer: one step per level, a token step naming the token by ID.
// Keeping the repetition index and the token lets repeated fields and
// same-named fields of different tokens come back to their own places.
struct CaptureStep {
  std::string name;  // field name, or the token ID of a token step
  int index = 0;
  bool token = false;

  friend bool operator==(const CaptureStep&, const CaptureStep&) = default;
};

struct CapturedField {
  std::vector<CaptureStep> steps;
  std::string name;   // the field's definition name
  std::string value;  // its display text

  friend bool operator==(const CapturedField&, const CapturedField&) = default;
};

struct WorkingEntry {
  FieldGroupEntry entry;
  bool captured = false;
  bool capturedBit = false;
  std::vector<std::string> capturedTokenIds;
  std::vector<CapturedField> capturedInnerFields;
};

struct WorkingGroup {
  std::string name;
  std::string category;
  bool online = false;
  bool doNotResetOthers = false;
  std::vector<WorkingEntry> entries;
};

// The field groups of one communication session.
class FieldGroupSession final : public FieldGroupSet {
 public:
  FieldGroupSession(const CTarvoDoc& document, VariableStore& variables);

  // Discards every working copy (and so every captured value); new ones are
  // made from the document as they are needed. Keeps the selection of groups
  // that stay online. The session calls it whenever the document changes.
  void Rebuild();

  // Capture phase against a reference message. False (after reporting
  // "Error: Unable to Find Field Group %s" on the message) without a working
  // copy of that name.
  bool Capture(std::string_view group, MessageInstance& reference);
  // Apply phase on a message being built.
  void Apply(std::string_view group, MessageInstance& message) override;
  [[nodiscard]] bool Contains(std::string_view group) const override;

  // The group's working copy, made from the document the first time it is
  // needed (a session, or a load generator's station, uses few of its
  // document's groups); null when the document has no such group.
  [[nodiscard]] const WorkingGroup* Find(std::string_view group) const;

  // ---- Online groups -------------------------------------------------------------
  // Deselects every online group of the group's category, then selects it when
  // it is online. False when there is no such working copy or it is not online.
  bool SelectOnlineGroup(std::string_view group);
  // A click in the session's list: toggles the group; a group that becomes
  // selected deselects the other selected groups of its category unless it
  // has its do-not-reset-others flag.
  void ToggleOnlineGroup(std::string_view group);
  void ResetAll();
  [[nodiscard]] bool IsSelected(std::string_view group) const;
  // Selected online groups by name: the order in which a build applies them.
  [[nodiscard]] std::vector<std::string> SelectedGroups() const;
  // The categories of the online groups (the empty category included when
  // used), and the online groups of one category, by name.
  [[nodiscard]] std::vector<std::string> Categories() const;
  [[nodiscard]] std::vector<std::string> OnlineGroups(std::string_view category) const;

  [[nodiscard]] VariableStore& variables() noexcept { return variables_; }

 private:
  WorkingGroup* FindMutable(std::string_view group) const;
  const FieldGroup* DocumentGroup(std::string_view group) const;

  const CTarvoDoc& document_;
  VariableStore& variables_;
  // The working copies made so far (a cache: looking a group up may add it).
  mutable std::map<std::string, WorkingGroup, std::less<>> groups_;
  std::map<std::string, bool, std::less<>> online_;  // name -> selected
};

// ---- Texts -----------------------------------------------------------------------
// Editor list text ("Capture/Replace Field", ...; empty for
// CAPTUREREPLACEALLFIELDS) and entry display text ("Capture And Replace %s").
[[nodiscard]] std::string_view ActionListText(FieldGroupAction action) noexcept;
[[nodiscard]] std::string EntryDisplayText(const FieldGroupEntry& entry);

// The bit of a bitmap display text, read as the capture of CAPTUREREPLACEBIT
// reads it: the text is placed where its bitmap's bits start (1, 65 or 129 by
// the bit number asked for), most significant bit first, up to the first
// character that is not a hexadecimal digit.
[[nodiscard]] bool BitFromBitmapText(std::string_view text, int bit) noexcept;
// A decimal bit number 1 to 192, else nullopt.
[[nodiscard]] std::optional<int> ParseBitNumber(std::string_view text) noexcept;

}  // namespace tarvo
