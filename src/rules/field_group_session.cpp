/*
 * Runs field groups against message instances and keeps the selection of online groups. A session
 * holds, for each group, a working copy of the document's entries made on first use. Capture fills
 * that copy from a reference message (values, bit states, token ids, inner leaf fields), and Apply
 * writes captured or fixed values into another message, so capture-based actions need a Capture on
 * the same working copy first. Rebuild drops the copies and reconciles the online selection with
 * the document.
 */
#include "rules/field_group_session.h"

#include <algorithm>

#include "document/tarvo_doc.h"
#include "engine/field_path.h"
#include "engine/message_instance.h"
#include "rules/token_buffer.h"
#include "utils/hex.h"

namespace tarvo {
namespace {

// These messages go to the message instance's error reporting, and each "%s" takes one argument of
// Fill.
constexpr std::string_view kNoFieldGroup = "Error: Unable to Find Field Group %s";
constexpr std::string_view kInvalidAction = "Warning: Invalid Action in Field Group %s";
constexpr std::string_view kInvalidBit = "Error: Invalid Bit Number %s";
constexpr std::string_view kNoFieldDef = "Error: Unable to find field %s";
constexpr std::string_view kNotTokenBuffer = "Error: Field %s must be a Token Buffer";

// Holds two wordings per action: a short list text, and a display pattern whose "%s" marks are
// filled by EntryDisplayText.
struct ActionText {
  std::string_view list;
  std::string_view display;
};

// Indexed by the action's stored value.
constexpr ActionText kActionTexts[] = {
    {"Capture/Replace Field", "Capture And Replace %s"},
    {"Replace Field", "Replace %s With [%s]"},
    {"Replace With Default Field Value", "Replace %s With Default Value"},
    {"Include Field", "Include Field %s "},
    {"Exclude Field", "Exclude Field %s "},
    {"Capture/Replace Bit", "Capture Replace Bit %s in Field %s "},
    {"Turn Bit On", "Turn Bit %s On in Field %s "},
    {"Turn Bit Off", "Turn Bit %s Off in Field %s "},
    {"Add Token", "Add Token %s"},
    {"Remove Token", "Remove Token %s"},
    {"Save To Variable", "Save Field %s To Variable %s "},
    {"Restore From Variable", "Restore Field %s From Variable %s "},
    {"", "Capture And Replace All Fields %s "},
};

// Fills at most two "%s" marks in order. An argument without a mark is ignored, and a second mark
// with no b gets empty text; for example, "Replace %s With [%s]" with F and V gives "Replace F
// With [V]".
std::string Fill(std::string_view pattern, std::string_view a, std::string_view b = {}) {
  std::string out;
  std::size_t from = 0;
  for (std::string_view arg : {a, b}) {
    const auto at = pattern.find("%s", from);
    if (at == std::string_view::npos) break;
    out.append(pattern.substr(from, at - from));
    out.append(arg);
    from = at + 2;
  }
  out.append(pattern.substr(from));
  return out;
}

// Only fields that carry an embedded message and are of template or token-buffer type are
// containers; their values are handled leaf by leaf.
bool IsContainer(const FieldInstance& f) {
  return f.embedded && (f.type == FieldType::TEMPLATEFIELD || f.type == FieldType::TOKENBUFFER);
}

// Every present leaf field below a container, depth first, with its steps.
void CaptureLeaves(const FieldInstance& container, std::vector<CaptureStep>& steps, std::vector<CapturedField>& out) {
  // In a token buffer, each embedded child is a token group, recorded by its value as a token
  // step; the header group and children without an embedded message are skipped. Elsewhere,
  // token-structure and delimiter fields are skipped, and each other field becomes a step of its
  // name and index.
  const bool buffer = container.type == FieldType::TOKENBUFFER;
  for (const auto& f : container.embedded->fields()) {
    if (!f->IsPresent() || f->notInData) continue;
    if (buffer) {
      if (!f->embedded || f->name == kHeaderGroupName) continue;
      steps.push_back({std::string(f->value), 0, true});
      CaptureLeaves(*f, steps, out);
      steps.pop_back();
      continue;
    }
    if (IsTokenStructureField(*f) || f->kind == FieldInstanceKind::Delimiter) continue;
    // steps works as a stack, pushed before descending and popped after, so each captured leaf
    // copies the full path from the top container.
    steps.push_back({std::string(f->name), f->index, false});
    if (IsContainer(*f)) CaptureLeaves(*f, steps, out);
    else out.push_back({steps, std::string(f->name), std::string(f->value)});
    steps.pop_back();
  }
}

// The field a captured inner field names below `container` in another
// message, or null.
FieldInstance* Resolve(FieldInstance& container, const std::vector<CaptureStep>& steps) {
  // Follows the steps from the container. A token step needs a token buffer and its group of that
  // name; other steps need the child with the same index and a name equal ignoring case. Any step
  // that fails gives null, so the caller skips that field.
  FieldInstance* current = &container;
  for (const auto& s : steps) {
    if (!current->embedded) return nullptr;
    if (s.token) {
      current = current->type == FieldType::TOKENBUFFER ? FindTokenGroup(*current, s.name) : nullptr;
      if (!current) return nullptr;
      continue;
    }
    FieldInstance* next = nullptr;
    for (const auto& f : current->embedded->fields())
      if (f->index == s.index && !IsTokenStructureField(*f) && EqualsIgnoreCase(f->name, s.name)) {
        next = f.get();
        break;
      }
    if (!next) return nullptr;
    current = next;
  }
  return current;
}

// The message instance level that holds `field`, searched from `m`.
MessageInstance* OwnerOf(MessageInstance& m, const FieldInstance* field) {
  // Searches depth first by pointer identity, so it finds this exact instance rather than one with
  // the same name.
  for (const auto& f : m.fields()) {
    if (f.get() == field) return &m;
    if (f->embedded)
      if (MessageInstance* o = OwnerOf(*f->embedded, field)) return o;
  }
  return nullptr;
}

void EncodeInto(MessageInstance& m, FieldInstance& f, const FieldDef& def, std::string_view text) {
  // The text may be the field's own value: encode from a copy.
  FieldText bytes(f.bytes.get_allocator());
  // The stored value is then decoded back from the new bytes, so it shows the encoded form rather
  // than the input text.
  def.AppendEncoded(bytes, text, -1, m.clock());
  f.bytes = std::move(bytes);
  f.value.clear();
  def.AppendDecoded(f.value, f.bytes, m.options());
}

// The definition a field instance was placed from, else the document's.
const FieldDef* DefinitionOf(const MessageInstance& m, const FieldInstance& f) {
  // Prefers the definition recorded at placement, then the message's lookup by name; it is null
  // when neither gives one.
  return f.def ? f.def : m.FindDefinition(f.name);
}

void Include(FieldInstance& f) {
  f.included = true;
  // Raises a Never inclusion mode to Computed alongside setting the flag; other modes are kept.
  if (f.inclusionMode == InclusionMode::Never) f.inclusionMode = InclusionMode::Computed;
}

// Sets bit k in the bitmaps of the level that owns `field`. False when that
// level has no bitmap for the bit.
bool SetBitAtLevel(MessageInstance& root, const FieldInstance& field, int bit, bool on) {
  MessageInstance* level = OwnerOf(root, &field);
  if (!level) return false;
  // Bit numbers count from 1, and each run of 64 selects a bitmap part, so bit 70 gives part 1.
  // The owning level must have a bitmap field for that part and a definition for it.
  const int part = (bit - 1) / 64;
  FieldInstance* target = level->bitmapField(part);
  if (!target) return false;
  const FieldDef* def = DefinitionOf(*level, *target);
  if (!def) return false;
  CombinedBitmap current;
  // The current hex value is loaded into that part, changed by one bit, and read back out as hex.
  current.SetPart(part, target->value);
  current.Set(bit, on);
  std::string digits = current.PartHex(part);
  // A variable bitmap shorter than 16 hex digits keeps its length, and a bit past its digits
  // fails. With 8 digits, bit 33 gives (33 - 1) / 4 = 8, which is not below 8.
  if (target->type == FieldType::VARBITMAP && !target->value.empty() && target->value.size() < 16) {
    if (static_cast<std::size_t>((bit - 1) / 4) >= target->value.size()) return false;
    digits.resize(target->value.size());
  }
  EncodeInto(*level, *target, *def, digits);
  return true;
}

// Writes each captured leaf into the matching field under this container. Paths that no longer
// resolve, or that lead to a container, are skipped silently; a leaf without a definition is
// reported and skipped.
void ReplaceInner(MessageInstance& m, FieldInstance& container, const std::vector<CapturedField>& inner) {
  for (const auto& c : inner) {
    FieldInstance* f = Resolve(container, c.steps);
    if (!f || f->embedded) continue;
    const FieldDef* def = DefinitionOf(m, *f);
    if (!def) {
      m.ReportError(Fill(kNoFieldDef, c.name));
      continue;
    }
    EncodeInto(m, *f, *def, c.value);
    if (m.tracing()) m.trace().AddLine(TracePattern::ReplacingFieldValue, {f->Key(), f->value});
  }
}

}  // namespace

// ---- Texts ----------------------------------------------------------------------------

std::string_view ActionListText(FieldGroupAction action) noexcept {
  // Out-of-range actions get an empty text.
  const auto i = static_cast<std::size_t>(action);
  return i < std::size(kActionTexts) ? kActionTexts[i].list : std::string_view();
}

std::string EntryDisplayText(const FieldGroupEntry& e) {
  const auto i = static_cast<std::size_t>(e.action);
  // An action past the end of the table shows only the field name.
  if (i >= std::size(kActionTexts)) return e.fieldName;
  const std::string_view pattern = kActionTexts[i].display;
  // Bit actions put the bit number first; for example, Turn Bit On with value 5 on F gives "Turn
  // Bit 5 On in Field F ". Token actions show only the value.
  switch (e.action) {
    case FieldGroupAction::CAPTUREREPLACEBIT:
    case FieldGroupAction::TURNBITON:
    case FieldGroupAction::TURNBITOFF: return Fill(pattern, e.value, e.fieldName);
    case FieldGroupAction::ADDTOKEN:
    case FieldGroupAction::REMOVETOKEN: return Fill(pattern, e.value);
    default: return Fill(pattern, e.fieldName, e.value);
  }
}

std::optional<int> ParseBitNumber(std::string_view text) noexcept {
  // Accepts one to three decimal digits giving a value from 1 to 192. So "007" gives 7, while "0",
  // "193", "1000" and "+5" give no value.
  if (text.empty() || text.size() > 3) return std::nullopt;
  int v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  if (v < 1 || v > 192) return std::nullopt;
  return v;
}

bool BitFromBitmapText(std::string_view text, int bit) noexcept {
  if (bit < 1 || bit > 192) return false;
  // The text holds the bits of its own bitmap: 1-64, 65-128 or 129-192.
  const int first = ((bit - 1) / 64) * 64;
  // Each hex digit holds four bits, most significant first. For bit 70, first is 64, the digit is
  // (69 - 64) / 4 = 1 and the shift is 3 - 69 % 4 = 2. Text that is too short, or not hex up to
  // that digit, reads as off.
  const std::size_t digit = static_cast<std::size_t>((bit - 1 - first) / 4);
  for (std::size_t i = 0; i <= digit; ++i) {
    if (i >= text.size() || HexDigitValue(text[i]) < 0) return false;
  }
  const int d = HexDigitValue(text[digit]);
  return ((d >> (3 - (bit - 1) % 4)) & 1) != 0;
}

// ---- Session ----------------------------------------------------------------------------

FieldGroupSession::FieldGroupSession(const CTarvoDoc& document, VariableStore& variables)
    : document_(document), variables_(variables) {
  // The online selection is built at construction, while the working copies of groups are made
  // later, on first use.
  Rebuild();
}

// Dropping the working copies discards any captured state, so groups read the document afresh.
// Selections survive for groups still online, groups removed or no longer online leave the map,
// and new online groups start unselected.
void FieldGroupSession::Rebuild() {
  groups_.clear();
  for (auto it = online_.begin(); it != online_.end();) {
    const FieldGroup* g = DocumentGroup(it->first);
    if (!g || !g->online) it = online_.erase(it);
    else ++it;
  }
  for (const auto& [name, g] : document_.FieldGroups())
    if (g.online) online_.try_emplace(name, false);
}

const FieldGroup* FieldGroupSession::DocumentGroup(std::string_view group) const {
  const auto& groups = document_.FieldGroups();
  auto it = groups.find(group);
  return it == groups.end() ? nullptr : &it->second;
}

const WorkingGroup* FieldGroupSession::Find(std::string_view group) const { return FindMutable(group); }

WorkingGroup* FieldGroupSession::FindMutable(std::string_view group) const {
  if (auto it = groups_.find(group); it != groups_.end()) return &it->second;
  // The first time the group is needed since the last rebuild: its working
  // copy is made from the document now.
  const FieldGroup* g = DocumentGroup(group);
  if (!g) return nullptr;
  // Only the entries are copied in, and capture state comes from WorkingEntry's defaults. Later
  // captures change only this copy, never the document.
  WorkingGroup w;
  w.name = g->name;
  w.category = g->category;
  w.online = g->online;
  w.doNotResetOthers = g->doNotResetOthers;
  w.entries.reserve(g->entries.size());
  for (const auto& e : g->entries) {
    WorkingEntry we;
    we.entry = e;
    w.entries.push_back(std::move(we));
  }
  return &groups_.emplace(std::string(group), std::move(w)).first->second;
}

// Checks the document itself, not the working copies.
bool FieldGroupSession::Contains(std::string_view group) const { return DocumentGroup(group) != nullptr; }

// Returns false only when the group does not exist. Problems with entries are reported through the
// message, capture continues, and the result is true.
bool FieldGroupSession::Capture(std::string_view group, MessageInstance& r) {
  WorkingGroup* g = FindMutable(group);
  if (!g) {
    r.ReportError(Fill(kNoFieldGroup, group));
    return false;
  }
  for (auto& w : g->entries) {
    // A field the reference does not carry (absent from the data, or built
    // but not present) is not found.
    FieldInstance* f = r.FindFieldInstance(w.entry.fieldName);
    if (!f || !f->IsPresent()) {
      w.captured = false;
      continue;
    }
    switch (w.entry.action) {
      case FieldGroupAction::CAPTUREANDREPLACE: {
        // Stale token ids and leaves are cleared first. Containers capture their token ids (token
        // buffers only) and every present leaf with its path; other fields capture their value
        // into the working entry.
        w.capturedTokenIds.clear();
        w.capturedInnerFields.clear();
        if (IsContainer(*f)) {
          if (f->type == FieldType::TOKENBUFFER) w.capturedTokenIds = TokenIds(*f);
          std::vector<CaptureStep> steps;
          CaptureLeaves(*f, steps, w.capturedInnerFields);
        } else {
          w.entry.value = f->value;
        }
        w.captured = true;
        break;
      }
      case FieldGroupAction::CAPTUREREPLACEALLFIELDS:
        w.entry.value = f->value;
        w.captured = true;
        break;
      case FieldGroupAction::CAPTUREREPLACEBIT: {
        // Here the entry's value is the bit number, and the captured state is read from the
        // field's text in the reference.
        const auto bit = ParseBitNumber(w.entry.value);
        if (!bit) {
          r.ReportError(Fill(kInvalidBit, w.entry.value));
          w.captured = false;
          break;
        }
        w.capturedBit = BitFromBitmapText(f->value, *bit);
        w.captured = true;
        break;
      }
      case FieldGroupAction::SAVETOVAR:
        // Writes into the variable store shared with the caller at capture time, keyed by the
        // entry's value.
        variables_.Set(w.entry.value, f->value);
        w.captured = true;
        break;
      case FieldGroupAction::ADDTOKEN:
      // Token actions have nothing to capture and are reported as invalid during a capture.
      case FieldGroupAction::REMOVETOKEN: r.ReportError(Fill(kInvalidAction, g->name)); break;
      default:
        if (static_cast<std::uint16_t>(w.entry.action) > 12) r.ReportError(Fill(kInvalidAction, g->name));
        break;
    }
  }
  return true;
}

// Entries whose field the message lacks are skipped silently, while those without a definition are
// reported. Capture-based actions do nothing unless the last Capture on this session found the
// field.
void FieldGroupSession::Apply(std::string_view group, MessageInstance& m) {
  WorkingGroup* g = FindMutable(group);
  if (!g) {
    m.ReportError(Fill(kNoFieldGroup, group));
    return;
  }
  const bool tracing = m.tracing();
  if (tracing) {
    m.trace().AddLine(TracePattern::ApplyingFieldGroup, {g->name});
    m.trace().OpenLevel();
  }
  for (auto& w : g->entries) {
    const FieldGroupEntry& e = w.entry;
    FieldInstance* f = m.FindFieldInstance(e.fieldName);
    if (!f) continue;
    const FieldDef* def = DefinitionOf(m, *f);
    if (!def) {
      m.ReportError(Fill(kNoFieldDef, e.fieldName));
      continue;
    }
    switch (e.action) {
      case FieldGroupAction::CAPTUREANDREPLACE:
      case FieldGroupAction::CAPTUREREPLACEALLFIELDS:
        if (!w.captured) break;
        if (IsContainer(*f)) {
          // The captured token ids are added back first so that the token steps of the captured
          // leaves can resolve; the container is then included and its leaves replaced.
          if (f->type == FieldType::TOKENBUFFER) {
            for (const auto& id : w.capturedTokenIds) (void)AddToken(*f, id);
          }
          Include(*f);
          ReplaceInner(m, *f, w.capturedInnerFields);
          break;
        }
        EncodeInto(m, *f, *def, e.value);
        if (tracing) m.trace().AddLine(TracePattern::ReplacingFieldValue, {f->Key(), f->value});
        break;
      case FieldGroupAction::REPLACE:
        // Replace on a container only includes it; no value is encoded.
        if (IsContainer(*f)) {
          Include(*f);
          break;
        }
        EncodeInto(m, *f, *def, e.value);
        if (tracing) m.trace().AddLine(TracePattern::ReplacingFieldValue, {f->Key(), f->value});
        break;
      case FieldGroupAction::REPLACEWITHDEFAULT:
        if (IsContainer(*f)) break;
        EncodeInto(m, *f, *def, def->defaultValue);
        if (tracing) m.trace().AddLine(TracePattern::ReplacingFieldDefault, {f->Key(), f->value});
        break;
      case FieldGroupAction::INCLUDEFIELD:
        Include(*f);
        if (tracing) m.trace().AddLine(TracePattern::IncludeField, {f->Key()});
        break;
      case FieldGroupAction::EXCLUDEFIELD:
        f->included = false;
        if (tracing) m.trace().AddLine(TracePattern::ExcludeField, {f->Key()});
        break;
      case FieldGroupAction::CAPTUREREPLACEBIT:
      case FieldGroupAction::TURNBITON:
      case FieldGroupAction::TURNBITOFF: {
        // The bit comes from the capture for capture-replace and is fixed on or off otherwise. A
        // bad number and a missing bitmap both give the same invalid-bit error.
        if (e.action == FieldGroupAction::CAPTUREREPLACEBIT && !w.captured) break;
        const auto bit = ParseBitNumber(e.value);
        const bool on = e.action == FieldGroupAction::CAPTUREREPLACEBIT ? w.capturedBit
                                                                         : e.action == FieldGroupAction::TURNBITON;
        if (!bit || !SetBitAtLevel(m.Root(), *f, *bit, on)) m.ReportError(Fill(kInvalidBit, e.value));
        break;
      }
      case FieldGroupAction::ADDTOKEN:
      case FieldGroupAction::REMOVETOKEN:
        if (f->type != FieldType::TOKENBUFFER || !f->embedded) {
          m.ReportError(Fill(kNotTokenBuffer, e.fieldName));
          break;
        }
        if (e.action == FieldGroupAction::ADDTOKEN) (void)AddToken(*f, e.value);
        else (void)RemoveToken(*f, e.value);
        break;
      case FieldGroupAction::RESTOREFROMVAR:
        if (IsContainer(*f)) break;
        // An unknown variable leaves the field unchanged and reports no error.
        if (const std::string* v = variables_.Find(e.value)) EncodeInto(m, *f, *def, *v);
        break;
      default: break;
    }
  }
  if (tracing) m.trace().CloseLevel();
}

// ---- Online groups ----------------------------------------------------------------------

bool FieldGroupSession::SelectOnlineGroup(std::string_view group) {
  // Clears every online group of the same category before selecting, so after a successful call
  // this is the only selected group of its category. The category is cleared before the group's
  // own online entry is looked up.
  const FieldGroup* g = DocumentGroup(group);
  if (!g) return false;
  for (auto& [name, selected] : online_) {
    const FieldGroup* other = DocumentGroup(name);
    if (other && other->category == g->category) selected = false;
  }
  auto it = online_.find(group);
  if (it == online_.end()) return false;
  it->second = true;
  return true;
}

// Turning a group off touches nothing else. Turning it on clears the other selections in its
// category unless the group is marked doNotResetOthers, and groups that are not online are
// ignored.
void FieldGroupSession::ToggleOnlineGroup(std::string_view group) {
  auto it = online_.find(group);
  if (it == online_.end()) return;
  if (it->second) {
    it->second = false;
    return;
  }
  const FieldGroup* g = DocumentGroup(group);
  if (g && !g->doNotResetOthers) {
    for (auto& [name, selected] : online_) {
      const FieldGroup* other = DocumentGroup(name);
      if (other && other->category == g->category) selected = false;
    }
  }
  it->second = true;
}

void FieldGroupSession::ResetAll() {
  for (auto& [name, selected] : online_) selected = false;
}

bool FieldGroupSession::IsSelected(std::string_view group) const {
  auto it = online_.find(group);
  return it != online_.end() && it->second;
}

std::vector<std::string> FieldGroupSession::SelectedGroups() const {
  std::vector<std::string> out;
  for (const auto& [name, selected] : online_)
    if (selected) out.push_back(name);
  return out;
}

// Gives the distinct categories of the online groups, sorted; a group the document no longer has
// contributes none.
std::vector<std::string> FieldGroupSession::Categories() const {
  std::vector<std::string> out;
  for (const auto& [name, selected] : online_) {
    const FieldGroup* g = DocumentGroup(name);
    if (g && std::find(out.begin(), out.end(), g->category) == out.end()) out.push_back(g->category);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Gives the online groups of the category, in the order the selection map iterates.
std::vector<std::string> FieldGroupSession::OnlineGroups(std::string_view category) const {
  std::vector<std::string> out;
  for (const auto& [name, selected] : online_) {
    const FieldGroup* g = DocumentGroup(name);
    if (g && g->category == category) out.push_back(name);
  }
  return out;
}

}  // namespace tarvo
