/*
 * Holds a message in memory as a tree of MessageInstance levels, whose field instances, and the
 * embedded levels under container fields, come from the root's arena. Lookups by name go through a
 * per-level open-addressing NameIndex that is built lazily and updated as fields are added, or
 * through a short reverse scan while a level is seldom searched. Dotted paths are resolved level
 * by level from the root. Setting a value re-encodes it through a copy of its definition, then
 * re-runs the finish steps on the root and restores the old bytes if they fail. The root also owns
 * the shared state: the arena, the cached plan, the error list, the trace and the cached
 * token-buffer list.
 */
#include "engine/message_instance.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <ctime>
#include <new>

#include "document/tarvo_doc.h"
#include "engine/engine_plan.h"
#include "engine/field_path.h"
#include "engine/message_finish.h"
#include "engine/pseudo_field.h"
#include "utils/hex.h"
#include "utils/text.h"

namespace tarvo {
namespace {

// Returned by options() when the root has no document, so it always has a reference to give.
const DocumentOptions kNoOptions{};

// A '[' or '.' marks the name as a path to parse rather than a plain field name.
bool HasPathCharacters(std::string_view name) noexcept {
  return std::memchr(name.data(), '[', name.size()) != nullptr ||
         std::memchr(name.data(), '.', name.size()) != nullptr;
}

// Token groups are named "Token ID" when a build adds them and "Tkn ID" when
// they are decoded; a lookup by either spelling finds the group, so that one
// path reaches a token in a request and in its echo.
bool OtherTokenSpelling(std::string_view name, std::string& out) {
  constexpr std::string_view kShort = "TKN ";
  constexpr std::string_view kLong = "TOKEN ";
  auto startsWith = [&](std::string_view p) {
    // The name must be longer than the prefix, so "TKN " alone is not taken for a group name.
    return name.size() > p.size() && EqualsIgnoreCase(name.substr(0, p.size()), p);
  };
  // Example: "Tkn 05" gives "TOKEN 05" and "Token 05" gives "TKN 05"; the prefix is matched
  // case-insensitively, but the replacement is written in upper case.
  if (startsWith(kShort)) {
    out.assign(kLong).append(name.substr(kShort.size()));
    return true;
  }
  if (startsWith(kLong)) {
    out.assign(kShort).append(name.substr(kLong.size()));
    return true;
  }
  return false;
}

// Names compared with every blank left out (paths drop their blanks, token
// group names hold one).
bool EqualsIgnoringBlanks(std::string_view a, std::string_view b) noexcept {
  std::size_t i = 0, j = 0;
  while (true) {
    while (i < a.size() && a[i] == ' ') ++i;
    while (j < b.size() && b[j] == ' ') ++j;
    // The names are equal only if both run out of non-blank characters together; "TKNID" matches
    // "Tkn ID".
    if (i == a.size() || j == b.size()) return i == a.size() && j == b.size();
    if (UpperAscii(a[i]) != UpperAscii(b[j])) return false;
    ++i;
    ++j;
  }
}

// One path component in one level: by key, then by the other token-group
// spelling, then with blanks ignored (the path lost the blanks of a token
// group's name).
FieldInstance* FindPathComponent(const NameIndex& index, std::string_view name, int at) {
  // Hashed lookup first; the linear walk below runs only when both spellings miss.
  if (FieldInstance* f = index.Find(name, at)) return f;
  std::string other;
  if (OtherTokenSpelling(name, other))
    if (FieldInstance* f = index.Find(other, at)) return f;
  FieldInstance* found = nullptr;
  index.ForEach([&](FieldInstance* f) {
    // Only the first match is kept, and entries at another repetition index are skipped.
    if (found || f->index != at) return;
    if (EqualsIgnoringBlanks(f->name, name)) found = f;
    else if (OtherTokenSpelling(f->name, other) && EqualsIgnoringBlanks(other, name)) found = f;
  });
  return found;
}

}  // namespace

namespace {

// Finishes the message; a failure carries the error the finish reported.
Status Settle(MessageInstance& root) {
  // Counting errors first means a failure returns only an error this finish added, never an older
  // one.
  const std::size_t before = root.errors().size();
  if (FinishMessage(root)) return Status::Ok();
  if (root.errors().size() > before) return Status::Fail(root.errors().back());
  return Status::Fail(std::string_view("Error: The message could not be settled"));
}

}  // namespace

// Primary and variable bitmaps both fill part 0, secondary part 1 and tertiary part 2; -1 tells
// TakeRole to ignore the field.
int BitmapPart(FieldType type) noexcept {
  switch (type) {
    case FieldType::PRIBITMAP:
    case FieldType::VARBITMAP: return 0;
    case FieldType::SECBITMAP: return 1;
    case FieldType::TRIBITMAP: return 2;
    default: return -1;
  }
}

// ---- FieldInstance ----------------------------------------------------------

std::string FieldInstance::Key() const { return MakeFieldKey(name, index); }

void FieldShape::CopyDefinition(const FieldDef& d) {
  def = &d;
  name = d.name;
  // Cleared so that AddField hashes the copied name again.
  nameHash = 0;
  type = d.type;
  representation = d.representation;
  variableLength = d.variableLength;
  numeric = d.numeric;
  lengthFieldType = d.lengthFieldType;
  lengthIncluded = d.lengthIncluded;
  // A fixed-length definition leaves the instance's lengthField as it was.
  if (d.variableLength) lengthField = d.lengthField;
}

// ---- NameIndex -------------------------------------------------------------

// Hashes the name case-insensitively: bit 5 of every byte is cleared (which
// folds a-z onto A-Z, and a few other pairs too; equality is checked exactly
// afterwards), eight bytes at a time.
std::uint32_t NameIndex::HashName(std::string_view name) noexcept {
  constexpr std::uint64_t kFold = 0xDFDFDFDFDFDFDFDFull;
  constexpr std::uint64_t kMul = 0x9E3779B97F4A7C15ull;
  // The tail word is zero-padded, so seeding with the size keeps "AB" and "AB" followed by a zero
  // byte apart.
  std::uint64_t h = name.size() * kMul;
  std::size_t i = 0;
  for (; i + 8 <= name.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, name.data() + i, 8);
    h = (h ^ (w & kFold)) * kMul;
    h ^= h >> 29;
  }
  // The last 1 to 7 bytes go into a zeroed word.
  if (i < name.size()) {
    std::uint64_t w = 0;
    std::memcpy(&w, name.data() + i, name.size() - i);
    h = (h ^ (w & kFold)) * kMul;
    h ^= h >> 29;
  }
  return static_cast<std::uint32_t>(h ^ (h >> 32));
}

void NameIndex::Clear() noexcept {
  // Every slot is emptied but the table keeps its size, so a rebuild reuses it.
  std::fill(slots_.begin(), slots_.end(), Slot{});
  size_ = 0;
}

void NameIndex::Reserve(std::size_t count) {
  // Keeps the load at most one half.
  if (count * 2 <= slots_.size()) return;
  // The table size is the smallest power of two, at least 16, that is at least twice the count, so
  // masking can replace modulo; a count of 20 gives 64. Entries are then reinserted, and Insert
  // recounts size_.
  std::size_t want = 16;
  while (want < count * 2) want *= 2;
  std::pmr::vector<Slot> old(std::move(slots_));
  slots_ = std::pmr::vector<Slot>(want, Slot{}, old.get_allocator());
  size_ = 0;
  for (const auto& s : old)
    if (s.field) Insert(s.field);
}

// Reserving the current size doubles the table; an empty table gets 16 slots.
void NameIndex::Grow() { Reserve(slots_.empty() ? 8 : slots_.size()); }

FieldInstance** NameIndex::SlotFor(FieldInstance* field) {
  // Growing before probing keeps an empty slot in the table, so the probe always ends; it grows
  // even when the key is already present.
  if ((size_ + 1) * 2 > slots_.size()) Grow();
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = field->keyHash & mask;
  // Linear probing; a slot with an equal key (hash, index and name case-insensitively) is returned
  // as it is.
  while (slots_[i].field) {
    FieldInstance* other = slots_[i].field;
    if (slots_[i].hash == field->keyHash && other->index == field->index &&
        EqualsIgnoreCase(other->name, field->name))
      return &slots_[i].field;
    i = (i + 1) & mask;
  }
  // A fresh slot is claimed and counted here; the caller stores the pointer.
  slots_[i].hash = field->keyHash;
  ++size_;
  return &slots_[i].field;
}

// An equal key is overwritten, so the last instance inserted wins.
void NameIndex::Insert(FieldInstance* field) { *SlotFor(field) = field; }

bool NameIndex::InsertNew(FieldInstance* field) {
  FieldInstance** slot = SlotFor(field);
  // Another instance with the same key is left in place; storing the same pointer again counts as
  // success.
  if (*slot && *slot != field) return false;
  *slot = field;
  return true;
}

// h must equal Hash(name, index), as keyHash does; the probe stops at the first empty slot.
FieldInstance* NameIndex::Find(std::string_view name, int index, std::uint32_t h) const noexcept {
  if (slots_.empty()) return nullptr;
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = h & mask;
  while (slots_[i].field) {
    FieldInstance* f = slots_[i].field;
    if (slots_[i].hash == h && f->index == index && EqualsIgnoreCase(f->name, name)) return f;
    i = (i + 1) & mask;
  }
  return nullptr;
}

FieldInstance* NameIndex::Find(std::string_view name, int index) const noexcept {
  if (slots_.empty()) return nullptr;
  return Find(name, index, Hash(name, index));
}

// ---- CombinedBitmap --------------------------------------------------------

void CombinedBitmap::Set(int bit, bool on) noexcept {
  // Bits are numbered 1 to 192 from the top bit of word 0; bit 65 is the top bit of word 1, and
  // bit 130 is mask 1<<62 in word 2. Bits out of range are ignored.
  if (bit < 1 || bit > 192) return;
  auto& w = words_[static_cast<std::size_t>((bit - 1) / 64)];
  const std::uint64_t mask = std::uint64_t{1} << (63 - (bit - 1) % 64);
  w = on ? (w | mask) : (w & ~mask);
}

namespace {

// Hexadecimal digit values, 0 for every other byte.
constexpr std::array<std::uint8_t, 256> kHexValues = [] {
  // Built at compile time so that SetPart maps bytes without branches.
  std::array<std::uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) {
    const int d = HexDigitValue(static_cast<char>(c));
    t[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(d < 0 ? 0 : d);
  }
  return t;
}();

}  // namespace

void CombinedBitmap::SetPart(int part, std::string_view hexDigits) noexcept {
  std::uint64_t v = 0;
  // At most 16 digits are read and left-aligned: "F2" becomes 0xF2 shifted by 56 bits, so a short
  // bitmap value fills the part from bit 1 on. The part must be 0 to 2; this is not checked.
  const std::size_t n = hexDigits.size() < 16 ? hexDigits.size() : 16;
  for (std::size_t i = 0; i < n; ++i) v = (v << 4) | kHexValues[static_cast<unsigned char>(hexDigits[i])];
  if (n < 16) v = n == 0 ? 0 : v << (4 * (16 - n));
  words_[static_cast<std::size_t>(part)] = v;
}

std::string CombinedBitmap::PartHex(int part) const {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  // Always 16 upper-case digits, most significant first.
  std::string out(16, '0');
  const std::uint64_t w = words_[static_cast<std::size_t>(part)];
  for (int i = 0; i < 16; ++i) out[static_cast<std::size_t>(i)] = kDigits[(w >> (60 - 4 * i)) & 0xF];
  return out;
}

// 48 digits; parts that no bitmap fills are zeros.
std::string CombinedBitmap::Hex() const { return PartHex(0) + PartHex(1) + PartHex(2); }

// ---- MessageInstance: structure ------------------------------------------------

MessageInstance::MessageInstance(CTarvoDoc* document, const Clock& clock, EngineHooks hooks)
    : createdUtcMillis(clock.UtcMillisNow()),
      document_(document),
      clock_(&clock),
      hooks_(hooks),
      fields_(&arena_),
      index_(&arena_) {
  // Names the block sizes the arena hands out most; FieldInstance comes first, and
  // AllocateFirstSize in NewField depends on that.
  arena_.Recycle(sizeof(FieldInstance));
  arena_.Recycle(sizeof(MessageInstance));
  // The index is built on the first lookup that needs it.
  indexValid_ = false;
}

MessageInstance::MessageInstance(EmbeddedTag, MessageInstance& parent, const FieldInstance* container)
    : createdUtcMillis(parent.createdUtcMillis),
      parent_(&parent),
      root_(parent.root_),
      depth_(parent.depth_ + 1),
      fields_(&parent.root_->arena_),
      index_(&parent.root_->arena_) {
  indexValid_ = false;
  // Without a container, indexPath_ stays empty.
  if (!container) return;
  char buf[16];
  // Sixteen characters hold any int, so the error code is not needed.
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, container->index);
  (void)ec;
  const std::string_view number(buf, static_cast<std::size_t>(p - buf));
  // indexPath_ lists the containers' repetition indexes from the top down: index 3 under a level
  // whose path is "1" gives "1.3". It is interned in the root arena so the view outlives the local
  // string.
  if (parent.indexPath_.empty()) {
    indexPath_ = root_->arena_.Intern(number);
    return;
  }
  std::string path;
  path.reserve(parent.indexPath_.size() + 1 + number.size());
  path.append(parent.indexPath_).append(1, '.').append(number);
  indexPath_ = root_->arena_.Intern(path);
}

MessageInstance::~MessageInstance() {
  // Field instances first: they may hold embedded instances whose blocks go
  // back to the arena, which is destroyed after them.
  fields_.clear();
}

const DocumentOptions& MessageInstance::options() const noexcept {
  const CTarvoDoc* doc = root_->document_;
  // Embedded levels read the root's document.
  return doc ? doc->Options() : kNoOptions;
}

const DocumentPlan* MessageInstance::plan() const {
  MessageInstance& r = *root_;
  if (!r.document_) return nullptr;
  // The plan is cached on the root and rebuilt when the document's revision changes.
  if (r.plan_ && r.plan_->revision() == r.document_->Revision()) return r.plan_.get();
  // The old plan is kept in retiredPlans_ rather than destroyed, so pointers taken from it stay
  // valid.
  if (r.plan_) r.retiredPlans_.push_back(std::move(r.plan_));
  r.plan_ = DocumentPlan::For(*r.document_);
  // The first block is sized for the largest template plus eight more instances, each with 48
  // extra bytes; this happens only while the root has no fields.
  if (r.fields_.empty())
    r.arena_.ReserveFirst((r.plan_->largestTemplate() + 8) * (sizeof(FieldInstance) + 48));
  return r.plan_.get();
}

FieldPtr MessageInstance::NewField() {
  // The root names the field instance size first (see the constructor).
  MessageArena& arena = root_->arena_;
  return FieldPtr(new (arena.AllocateFirstSize()) FieldInstance(&arena), ArenaDelete{&arena});
}

FieldPtr MessageInstance::NewField(std::string_view fieldName, int at) {
  FieldPtr f = NewField();
  f->name = Intern(fieldName);
  f->index = at;
  return f;
}

EmbeddedPtr MessageInstance::NewEmbedded(const FieldInstance& container) {
  MessageArena& arena = root_->arena_;
  void* p = arena.allocate(sizeof(MessageInstance), alignof(MessageInstance));
  // The new level's parent is this level; it becomes attached only when its container is passed to
  // AddField.
  return EmbeddedPtr(new (p) MessageInstance(EmbeddedTag{}, *this, &container), ArenaDelete{&arena});
}

void MessageInstance::TakeRole(FieldInstance* field) noexcept {
  const int part = BitmapPart(field->type);
  if (part < 0) return;
  // The last bitmap field of a part wins its role.
  bitmaps_[static_cast<std::size_t>(part)] = field;
  // While decoding, the bits read so far decide which entries follow.
  bitmap.SetPart(part, field->value);
}

void MessageInstance::DropRole(const FieldInstance* field) noexcept {
  for (std::size_t part = 0; part < bitmaps_.size(); ++part) {
    // Must run before the field is destroyed, because bitmaps_ holds raw pointers.
    if (bitmaps_[part] != field) continue;
    bitmaps_[part] = nullptr;
    bitmap.ClearPart(static_cast<int>(part));
  }
}

void MessageInstance::StructureChanged() noexcept {
  root_->tokenBuffersValid_ = false;
  // Attached ancestors index the keys of their lower levels, so their indexes go stale too; the
  // walk stops at the first unattached level.
  for (MessageInstance* m = this; m; m = m->attached_ ? m->parent_ : nullptr) m->indexValid_ = false;
}

// The keys of a field instance in message order: those of the level it
// embeds first, then its own. A level below that has no index of its own is
// walked; nothing builds indexes that nobody looks up.
template <typename Add>
void ForEachKey(FieldInstance* field, Add&& add) {
  // Contents are added before their container, so with Insert the container wins a shared key, as
  // in ScanLevel.
  if (const MessageInstance* below = field->embedded.get()) {
    if (below->HasIndex()) {
      below->nameIndex().ForEach(add);
    } else {
      for (const auto& f : below->fields()) ForEachKey(f.get(), add);
    }
  }
  add(field);
}

void MessageInstance::IndexField(FieldInstance* field) {
  ForEachKey(field, [this](FieldInstance* f) { index_.Insert(f); });
}

void MessageInstance::BuildIndex() const {
  // The index is a lazy cache, so a const lookup may build it.
  auto* self = const_cast<MessageInstance*>(this);
  self->index_.Clear();
  // Sized from the capacity so that later additions rarely regrow the table; nested keys can still
  // make it grow.
  self->index_.Reserve(std::max(fields_.size(), fields_.capacity()) + 4);
  for (const auto& f : fields_) self->IndexField(f.get());
  indexValid_ = true;
}

const NameIndex& MessageInstance::nameIndex() const {
  if (!indexValid_) BuildIndex();
  return index_;
}

FieldInstance& MessageInstance::AddField(FieldPtr field) {
  FieldInstance* raw = field.get();
  // nameHash is reused when the shape already holds it.
  if (raw->nameHash == 0) raw->nameHash = NameIndex::HashName(raw->name);
  raw->keyHash = NameIndex::Hash(raw->nameHash, raw->index);
  // A field instance without its own path takes the level's path.
  if (raw->indexPath.empty()) raw->indexPath = indexPath_;
  if (raw->embedded) {
    // An attached level passes its later additions up through KeysAddedBelow.
    raw->embedded->attached_ = true;
    root_->tokenBuffersValid_ = false;
  }
  if (raw->type == FieldType::TOKENBUFFER) root_->tokenBuffersValid_ = false;
  fields_.push_back(std::move(field));
  TakeRole(raw);
  // An index that is not yet built is left for BuildIndex.
  if (indexValid_) IndexField(raw);
  // Levels above see the new keys at the place of this level.
  if (attached_) {
    root_->tokenBuffersValid_ = false;
    for (MessageInstance* m = parent_; m; m = m->attached_ ? m->parent_ : nullptr) m->KeysAddedBelow(raw);
  }
  return *raw;
}

// InsertNew keeps an upper level's existing key; a clash marks the index invalid, and a full
// rebuild then restores message-order precedence.
void MessageInstance::KeysAddedBelow(FieldInstance* field) noexcept {
  if (!indexValid_) return;
  bool clash = false;
  auto add = [&](FieldInstance* f) {
    if (!clash && !index_.InsertNew(f)) clash = true;
  };
  ForEachKey(field, add);
  if (clash) indexValid_ = false;
}

void MessageInstance::RemoveLastField() {
  if (fields_.empty()) return;
  DropRole(fields_.back().get());
  fields_.pop_back();
  StructureChanged();
}

void MessageInstance::ReserveFields(std::size_t count) { fields_.reserve(fields_.size() + count); }

bool MessageInstance::RemoveField(const FieldInstance* field) {
  auto it = std::find_if(fields_.begin(), fields_.end(), [field](const auto& f) { return f.get() == field; });
  if (it == fields_.end()) return false;
  DropRole(field);
  fields_.erase(it);
  StructureChanged();
  return true;
}

void MessageInstance::ClearFields() {
  // The scan budget starts over with the new contents.
  scans_ = 0;
  fields_.clear();
  index_.Clear();
  bitmaps_ = {};
  bitmap.Reset();
  StructureChanged();
}

// A root-wide list of TOKENBUFFER fields that carry an embedded level, depth first, inner ones
// before their containers; it is rebuilt only after a change marks it invalid.
const std::vector<FieldInstance*>& MessageInstance::TokenBuffers() const {
  MessageInstance& r = *root_;
  if (r.tokenBuffersValid_) return r.tokenBuffers_;
  r.tokenBuffers_.clear();
  struct Walk {
    static void Level(const MessageInstance& m, std::vector<FieldInstance*>& out) {
      for (const auto& f : m.fields_) {
        if (!f->embedded) continue;
        Level(*f->embedded, out);
        if (f->type == FieldType::TOKENBUFFER) out.push_back(f.get());
      }
    }
  };
  Walk::Level(r, r.tokenBuffers_);
  r.tokenBuffersValid_ = true;
  return r.tokenBuffers_;
}

// ---- Lookups ---------------------------------------------------------------

namespace {

bool SameKey(const FieldInstance& f, std::string_view name, int at) noexcept {
  // Comparing sizes first is cheap, and interned names often share a pointer.
  return f.index == at && f.name.size() == name.size() &&
         (f.name.data() == name.data() || EqualsIgnoreCase(f.name, name));
}

// The instance the level's index would give for the key: the last one in
// message order, where a container comes after its contents.
FieldInstance* ScanLevel(const std::pmr::vector<FieldPtr>& fields, std::string_view name, int at) {
  // Walked backwards so it returns the instance the index would: the container before its
  // contents, later fields before earlier ones.
  for (auto it = fields.rbegin(); it != fields.rend(); ++it) {
    FieldInstance* f = it->get();
    if (SameKey(*f, name, at)) return f;
    if (f->embedded)
      if (FieldInstance* inner = ScanLevel(f->embedded->fields(), name, at)) return inner;
  }
  return nullptr;
}

}  // namespace

FieldInstance* MessageInstance::FindInLevel(std::string_view fieldName, int at, std::uint32_t h) const {
  // A few lookups in a level without an index are cheaper as a scan than
  // building the index; a level looked up often gets its index.
  if (!indexValid_ && fields_.size() <= kScanLimit && scans_ < kScanBudget) {
    ++scans_;
    return ScanLevel(fields_, fieldName, at);
  }
  return nameIndex().Find(fieldName, at, h);
}

FieldInstance* MessageInstance::FindFieldInstance(std::string_view fieldName, int at) const {
  const std::uint32_t h = NameIndex::Hash(fieldName, at);
  // Searched from this level up to the root; the nearest match wins.
  for (const MessageInstance* m = this; m; m = m->parent_)
    if (FieldInstance* f = m->FindInLevel(fieldName, at, h)) return f;
  std::string other;
  // The other token spelling is tried only after every level missed, and it always uses the index.
  if (OtherTokenSpelling(fieldName, other)) {
    for (const MessageInstance* m = this; m; m = m->parent_)
      if (FieldInstance* f = m->nameIndex().Find(other, at)) return f;
  }
  return nullptr;
}

FieldInstance* MessageInstance::FindFieldInstance(std::string_view name) const {
  // The index hashes and compares names case-insensitively, so the name is
  // looked up as given, without an upper-case copy.
  std::string_view key;
  int at = 0;
  // A dotted name that does not resolve as a key is resolved as a path from the root.
  if (SplitLookupKeyView(name, key, at))
    if (FieldInstance* f = FindFieldInstance(key, at)) return f;
  if (name.find('.') != std::string_view::npos) return root_->FindPath(name);
  return nullptr;
}

FieldInstance* MessageInstance::FindPath(std::string_view path) const {
  auto comps = ParseFieldPath(path);
  if (!comps) return nullptr;
  const MessageInstance* level = this;
  FieldInstance* found = nullptr;
  // Each component is looked up in the level reached so far; a component with no embedded level
  // ends the walk unless it is the last.
  for (const auto& c : *comps) {
    if (!level) return nullptr;
    found = FindPathComponent(level->nameIndex(), c.name, c.index);
    if (!found) return nullptr;
    level = found->embedded.get();
  }
  return found;
}

const FieldDef* MessageInstance::FindDefinition(std::string_view fieldName) const {
  std::string_view lookup = fieldName;
  std::string last;
  // Only the last component of a path names a definition.
  if (HasPathCharacters(fieldName)) {
    auto comps = ParseFieldPath(fieldName);
    if (!comps) return nullptr;
    last = std::move(comps->back().name);
    lookup = last;
  }
  // Pseudo fields take precedence over the document's fields.
  if (const FieldDef* p = FindPseudoField(lookup)) return p;
  const DocumentPlan* pl = plan();
  return pl ? pl->FindField(lookup) : nullptr;
}

// ---- Values ------------------------------------------------------------

void MessageInstance::AppendBytes(std::string& out) const {
  for (const auto& f : fields_) {
    // Excluded and absent instances add nothing; a container adds its level's bytes in place of
    // its own.
    if (f->notInData || !f->IsPresent()) continue;
    if (f->embedded) {
      f->embedded->AppendBytes(out);
      continue;
    }
    out += f->bytes;
  }
}

std::string MessageInstance::Bytes() const {
  std::string out;
  // length is only a size hint here.
  out.reserve(length);
  AppendBytes(out);
  return out;
}

// Must count exactly what AppendBytes writes.
std::size_t MessageInstance::ByteSize() const {
  std::size_t n = 0;
  for (const auto& f : fields_) {
    if (f->notInData || !f->IsPresent()) continue;
    n += f->embedded ? f->embedded->ByteSize() : f->bytes.size();
  }
  return n;
}

Status MessageInstance::SetValue(FieldInstance* field, std::string_view text, bool recompute) {
  if (!field) return Status::Fail("Field Not Found");
  const FieldDef* def = FindDefinition(field->name);
  if (!def) return Status::Fail(FormatPattern("Error: Unabel to find Field %s", field->name));
  // Validating a copy with the text as its default leaves the document's definition untouched.
  FieldDef copy = *def;
  // Hexadecimal values are kept in upper case, whatever case they were
  // typed in.
  const bool hex = copy.representation == Representation::BINARY ||
                   copy.representation == Representation::HEXINASCII || IsBitmapType(copy.type);
  if (hex) copy.defaultValue = ToUpperAscii(text);
  else copy.defaultValue.assign(text);
  if (Status problem = copy.Validate(options()); !problem) return problem;
  FieldText oldBytes = std::move(field->bytes);
  FieldText oldValue = std::move(field->value);
  field->bytes.clear();
  // Encoded with no explicit length; decoding the bytes back stores the value in normalized form.
  copy.AppendEncoded(field->bytes, copy.defaultValue, -1, clock());
  field->value.clear();
  copy.AppendDecoded(field->value, field->bytes, options());
  // Without a recompute the message is not settled; the caller must settle it later.
  if (!recompute) return Status::Ok();
  Status settled = root_->Recompute();
  if (settled) return settled;
  // A value whose message can no longer be written (a length that outgrew
  // its length field) is refused and the message stays as it was.
  field->bytes = std::move(oldBytes);
  field->value = std::move(oldValue);
  (void)root_->Recompute();
  return settled;
}

Status MessageInstance::SetValue(std::string_view fieldName, std::string_view text, bool recompute) {
  return SetValue(FindFieldInstance(fieldName), text, recompute);
}

Status MessageInstance::SetBit(int bit, bool on) {
  static constexpr std::string_view kInvalid = "Invalid Bit Number";
  if (bit < 1 || bit > 192) return Status::Fail(kInvalid);
  int part = 0;
  // Bits above 128 need a tertiary bitmap, and bits above 64 a secondary one.
  if (bit > 128) {
    if (!tertiaryBitmap()) return Status::Fail(kInvalid);
    part = 2;
  } else if (bit > 64) {
    if (!secondaryBitmap()) return Status::Fail(kInvalid);
    part = 1;
  }
  FieldInstance* target = bitmapField(part);
  if (!target) return Status::Fail("Field Not Found");
  CombinedBitmap current;
  // Built from the bitmap fields' current values; only the target part is written back, through
  // SetValue, so validation and a recompute follow. Setting bit 3 on an empty primary part gives
  // "2000000000000000".
  for (int p = 0; p < 3; ++p)
    if (const FieldInstance* b = bitmapField(p)) current.SetPart(p, b->value);
  current.Set(bit, on);
  std::string digits = current.PartHex(part);
  // A variable bitmap holds as many digits as its value has.
  if (target->type == FieldType::VARBITMAP && !target->value.empty() && target->value.size() < 16) {
    // A 4-digit variable bitmap covers bits 1 to 16: bit 17 is refused, and bit 5 on an empty
    // value gives "0800".
    if (static_cast<std::size_t>((bit - 1) / 4) >= target->value.size()) return Status::Fail(kInvalid);
    digits.resize(target->value.size());
  }
  return SetValue(target, digits, true);
}

Status MessageInstance::ForceInclusion(std::string_view fieldName, bool include) {
  FieldInstance* f = FindFieldInstance(fieldName);
  if (!f) return Status::Fail("Field Not Found");
  // Unlike Recompute, the included flags are not reset before settling.
  f->inclusionMode = include ? InclusionMode::Always : InclusionMode::Never;
  return Settle(*root_);
}

Status MessageInstance::Recompute() {
  struct Reset {
    static void Run(MessageInstance& m) {
      for (auto& f : m.fields_) {
        // Every instance counts as included again, so conditions are evaluated afresh; the finish
        // always runs on the root.
        f->included = true;
        if (f->embedded) Run(*f->embedded);
      }
    }
  };
  Reset::Run(*root_);
  return Settle(*root_);
}

void MessageInstance::ReportError(std::string text) {
  MessageInstance& r = *root_;
  // Errors from any level are collected on the root.
  if (r.traceOn_) r.trace_.AddLine(TracePattern::ErrorText, {text});
  r.errors_.push_back(std::move(text));
}

std::string MessageInstance::CreatedText() const { return LocalTimestampText(createdUtcMillis); }

std::string LocalTimestampText(std::int64_t utcMillis) {
  const std::time_t secs = static_cast<std::time_t>(utcMillis / 1000);
  std::tm tm{};
  localtime_r(&secs, &tm);
  char buf[48];
  std::strftime(buf, sizeof buf, "%Y/%m/%d %H:%M:%S.", &tm);
  std::string out = buf;
  // Hundredths are truncated: 1234 ms gives ".23".
  const int hundredths = static_cast<int>((utcMillis % 1000) / 10);
  out += static_cast<char>('0' + hundredths / 10);
  out += static_cast<char>('0' + hundredths % 10);
  return out;
}

}  // namespace tarvo
