#include "engine/message_instance.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <ctime>

#include "document/tarvo_doc.h"
#include "engine/field_path.h"
#include "engine/message_finish.h"
#include "model/template.h"
#include "engine/pseudo_field.h"
#include "utils/hex.h"

namespace tarvo {
namespace {

const DocumentOptions kNoOptions{};

// Hashes the name case-insensitively: bit 5 of every byte is cleared (which
// folds a-z onto A-Z, and a few other pairs too; equality is checked exactly
// afterwards), eight bytes at a time.
std::uint32_t HashName(std::string_view name) noexcept {
  constexpr std::uint64_t kFold = 0xDFDFDFDFDFDFDFDFull;
  constexpr std::uint64_t kMul = 0x9E3779B97F4A7C15ull;
  std::uint64_t h = name.size() * kMul;
  std::size_t i = 0;
  for (; i + 8 <= name.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, name.data() + i, 8);
    h = (h ^ (w & kFold)) * kMul;
    h ^= h >> 29;
  }
  if (i < name.size()) {
    std::uint64_t w = 0;
    std::memcpy(&w, name.data() + i, name.size() - i);
    h = (h ^ (w & kFold)) * kMul;
    h ^= h >> 29;
  }
  return static_cast<std::uint32_t>(h ^ (h >> 32));
}

bool HasPathCharacters(std::string_view name) noexcept {
  return std::memchr(name.data(), '[', name.size()) != nullptr ||
         std::memchr(name.data(), '.', name.size()) != nullptr;
}

// Field and message instances are made and freed by the dozen for every
// message built or decoded; recycling their blocks on this thread keeps that
// off the general allocator. Sanitizer builds use the allocator directly so
// that use after free is still caught.
#if defined(__SANITIZE_ADDRESS__)
#define TARVO_ENGINE_NO_POOL 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define TARVO_ENGINE_NO_POOL 1
#endif
#endif

template <std::size_t Size>
class BlockPool {
 public:
  static void* Get() {
#ifndef TARVO_ENGINE_NO_POOL
    Local& l = local();
    if (l.top) {
      Node* n = l.top;
      l.top = n->next;
      --l.count;
      return n;
    }
#endif
    return ::operator new(Size);
  }
  static void Put(void* p) noexcept {
    if (!p) return;
#ifndef TARVO_ENGINE_NO_POOL
    Local& l = local();
    if (l.count < kKeep) {
      auto* n = static_cast<Node*>(p);
      n->next = l.top;
      l.top = n;
      ++l.count;
      return;
    }
#endif
    ::operator delete(p);
  }

 private:
  struct Node {
    Node* next;
  };
  static constexpr std::size_t kKeep = 4096;
  struct Local {
    Node* top = nullptr;
    std::size_t count = 0;
    ~Local() {
      while (top) {
        Node* n = top;
        top = n->next;
        ::operator delete(n);
      }
    }
  };
  static Local& local() {
    thread_local Local l;
    return l;
  }
};

}  // namespace

// ---- FieldInstance ----------------------------------------------------------

void* FieldInstance::operator new(std::size_t size) {
  if (size != sizeof(FieldInstance)) return ::operator new(size);
  return BlockPool<sizeof(FieldInstance)>::Get();
}
void FieldInstance::operator delete(void* p, std::size_t size) noexcept {
  if (size != sizeof(FieldInstance)) return ::operator delete(p);
  BlockPool<sizeof(FieldInstance)>::Put(p);
}

void* MessageInstance::operator new(std::size_t size) {
  if (size != sizeof(MessageInstance)) return ::operator new(size);
  return BlockPool<sizeof(MessageInstance)>::Get();
}
void MessageInstance::operator delete(void* p, std::size_t size) noexcept {
  if (size != sizeof(MessageInstance)) return ::operator delete(p);
  BlockPool<sizeof(MessageInstance)>::Put(p);
}

FieldInstance::FieldInstance() = default;
FieldInstance::~FieldInstance() = default;

std::string FieldInstance::Key() const { return MakeFieldKey(name, index); }

void FieldInstance::PlaceFrom(const FieldDef& def, const TemplateEntry& e, int repetition) {
  CopyDefinition(def);
  index = repetition;
  bitNumber = e.bitNumber;
  condition = e.condition;
  occursField = e.occursField;
  optional = e.optional;
}

void FieldInstance::CopyDefinition(const FieldDef& def) {
  name = def.name;
  type = def.type;
  representation = def.representation;
  variableLength = def.variableLength;
  numeric = def.numeric;
  lengthFieldType = def.lengthFieldType;
  lengthIncluded = def.lengthIncluded;
  if (def.variableLength) lengthField = def.lengthField;
}

// ---- NameIndex -------------------------------------------------------------

std::uint32_t NameIndex::Hash(std::string_view name, int index) noexcept {
  std::uint32_t h = HashName(name);
  h ^= static_cast<std::uint32_t>(index) * 0x9E3779B1u;
  h ^= h >> 15;
  return h;
}

void NameIndex::Clear() noexcept {
  for (auto& s : slots_) s = Slot{};
  size_ = 0;
}

void NameIndex::Reserve(std::size_t count) {
  if (count * 2 <= slots_.size()) return;
  std::size_t want = 16;
  while (want < count * 2) want *= 2;
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(want, Slot{});
  size_ = 0;
  for (const auto& s : old)
    if (s.field) Insert(s.field);
}

void NameIndex::Grow() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(old.empty() ? 16 : old.size() * 2, Slot{});
  size_ = 0;
  for (const auto& s : old)
    if (s.field) Insert(s.field);
}

void NameIndex::Insert(FieldInstance* field) {
  if ((size_ + 1) * 2 > slots_.size()) Grow();
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = field->keyHash & mask;
  while (slots_[i].field) {
    FieldInstance* other = slots_[i].field;
    if (slots_[i].hash == field->keyHash && other->index == field->index &&
        EqualsIgnoreCase(other->name, field->name)) {
      slots_[i].field = field;
      return;
    }
    i = (i + 1) & mask;
  }
  slots_[i] = {field->keyHash, field};
  ++size_;
}

FieldInstance* NameIndex::Find(std::string_view upperName, int index) const noexcept {
  if (slots_.empty()) return nullptr;
  const std::uint32_t h = Hash(upperName, index);
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = h & mask;
  while (slots_[i].field) {
    FieldInstance* f = slots_[i].field;
    if (slots_[i].hash == h && f->index == index && EqualsIgnoreCase(f->name, upperName)) return f;
    i = (i + 1) & mask;
  }
  return nullptr;
}

void NameIndex::Erase(const FieldInstance* field) noexcept {
  if (slots_.empty()) return;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    if (slots_[i].field != field) continue;
    // Backward-shift deletion keeps every probe chain unbroken.
    std::size_t hole = i;
    std::size_t j = (i + 1) & mask;
    while (slots_[j].field) {
      const std::size_t home = slots_[j].hash & mask;
      const bool movable = (hole <= j) ? (home <= hole || home > j) : (home <= hole && home > j);
      if (movable) {
        slots_[hole] = slots_[j];
        hole = j;
      }
      j = (j + 1) & mask;
    }
    slots_[hole] = Slot{};
    --size_;
    return;
  }
}

// ---- CombinedBitmap --------------------------------------------------------

void CombinedBitmap::Set(int bit, bool on) noexcept {
  if (bit < 1 || bit > 192) return;
  auto& w = words_[static_cast<std::size_t>((bit - 1) / 64)];
  const std::uint64_t mask = std::uint64_t{1} << (63 - (bit - 1) % 64);
  w = on ? (w | mask) : (w & ~mask);
}

void CombinedBitmap::SetPart(int part, std::string_view hexDigits) noexcept {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < 16; ++i) {
    int d = i < hexDigits.size() ? HexDigitValue(hexDigits[i]) : 0;
    if (d < 0) d = 0;
    v = (v << 4) | static_cast<std::uint64_t>(d);
  }
  words_[static_cast<std::size_t>(part)] = v;
}

std::string CombinedBitmap::PartHex(int part) const {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out(16, '0');
  const std::uint64_t w = words_[static_cast<std::size_t>(part)];
  for (int i = 0; i < 16; ++i) out[static_cast<std::size_t>(i)] = kDigits[(w >> (60 - 4 * i)) & 0xF];
  return out;
}

std::string CombinedBitmap::Hex() const { return PartHex(0) + PartHex(1) + PartHex(2); }

// ---- MessageInstance ---------------------------------------------------------

MessageInstance::MessageInstance(CTarvoDoc* document, const Clock& clock, EngineHooks hooks)
    : createdUtcMillis(clock.UtcMillisNow()), document_(document), clock_(&clock), hooks_(hooks) {}

MessageInstance::MessageInstance(MessageInstance& parent, const FieldInstance* container)
    : createdUtcMillis(parent.createdUtcMillis),
      document_(parent.document_),
      parent_(&parent),
      clock_(parent.clock_),
      hooks_(parent.hooks_),
      depth_(parent.depth_ + 1),
      root_(parent.root_) {
  if (container) {
    // The container takes this level's path when it is added to `parent`.
    indexPath_ = parent.indexPath_;
    if (!indexPath_.empty()) indexPath_ += '.';
    indexPath_ += std::to_string(container->index);
  }
}

MessageInstance::~MessageInstance() = default;

const DocumentOptions& MessageInstance::options() const noexcept {
  return document_ ? document_->Options() : kNoOptions;
}

void MessageInstance::AddToIndex(FieldInstance* field) {
  if (field->embedded) field->embedded->index_.ForEach([this](FieldInstance* f) { index_.Insert(f); });
  index_.Insert(field);
}

FieldInstance& MessageInstance::AddField(std::unique_ptr<FieldInstance> field) {
  field->keyHash = NameIndex::Hash(field->name, field->index);
  if (!indexPath_.empty() && field->indexPath.empty()) field->indexPath = indexPath_;
  FieldInstance* raw = field.get();
  fields_.push_back(std::move(field));
  AddToIndex(raw);
  return *raw;
}

void MessageInstance::RemoveLastField() {
  if (fields_.empty()) return;
  FieldInstance* last = fields_.back().get();
  if (primaryBitmap == last) primaryBitmap = nullptr;
  if (secondaryBitmap == last) secondaryBitmap = nullptr;
  if (tertiaryBitmap == last) tertiaryBitmap = nullptr;
  ForgetTokenBuffers(*last);
  fields_.pop_back();
  RebuildIndex();
}

void MessageInstance::ReserveFields(std::size_t count) {
  fields_.reserve(fields_.size() + count);
  index_.Reserve(index_.size() + count);
}

bool MessageInstance::RemoveField(const FieldInstance* field) {
  auto it = std::find_if(fields_.begin(), fields_.end(), [field](const auto& f) { return f.get() == field; });
  if (it == fields_.end()) return false;
  if (primaryBitmap == field) primaryBitmap = nullptr;
  if (secondaryBitmap == field) secondaryBitmap = nullptr;
  if (tertiaryBitmap == field) tertiaryBitmap = nullptr;
  ForgetTokenBuffers(*field);
  fields_.erase(it);
  root_->RebuildIndex();
  return true;
}

void MessageInstance::ForgetTokenBuffers(const FieldInstance& field) {
  auto& buffers = root_->tokenBuffers;
  if (buffers.empty()) return;
  std::erase(buffers, &field);
  if (!field.embedded) return;
  for (const auto& f : field.embedded->fields_) ForgetTokenBuffers(*f);
}

void MessageInstance::ClearFields() {
  fields_.clear();
  index_.Clear();
  primaryBitmap = secondaryBitmap = tertiaryBitmap = nullptr;
  bitmap.Reset();
  if (root_ == this) tokenBuffers.clear();
}

void MessageInstance::RebuildIndex() {
  index_.Clear();
  for (auto& f : fields_) {
    if (f->embedded) f->embedded->RebuildIndex();
    AddToIndex(f.get());
  }
}

FieldInstance* MessageInstance::FindFieldInstance(std::string_view name) const {
  // The index hashes and compares names case-insensitively, so the name is
  // looked up as given, without an upper-case copy.
  std::string_view key;
  int index = 0;
  if (SplitLookupKeyView(name, key, index)) {
    for (const MessageInstance* m = this; m; m = m->parent_)
      if (FieldInstance* f = m->index_.Find(key, index)) return f;
  }
  if (name.find('.') != std::string_view::npos) return root_->FindPath(name);
  return nullptr;
}

FieldInstance* MessageInstance::FindPath(std::string_view path) const {
  auto comps = ParseFieldPath(path);
  if (!comps) return nullptr;
  const MessageInstance* level = this;
  FieldInstance* found = nullptr;
  for (const auto& c : *comps) {
    if (!level) return nullptr;
    found = level->index_.Find(c.name, c.index);
    if (!found) return nullptr;
    level = found->embedded.get();
  }
  return found;
}

const FieldDef* MessageInstance::FindDefinition(std::string_view name) const {
  std::string_view lookup = name;
  std::string last;
  if (HasPathCharacters(name)) {
    auto comps = ParseFieldPath(name);
    if (!comps) return nullptr;
    last = std::move(comps->back().name);
    lookup = last;
  }
  if (const FieldDef* p = FindPseudoField(lookup)) return p;
  return document_ ? document_->FindField(lookup) : nullptr;
}

void MessageInstance::AppendBytes(std::string& out) const {
  for (const auto& f : fields_) {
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
  out.reserve(length);
  AppendBytes(out);
  return out;
}

std::size_t MessageInstance::ByteSize() const {
  std::size_t n = 0;
  for (const auto& f : fields_) {
    if (f->notInData || !f->IsPresent()) continue;
    n += f->embedded ? f->embedded->ByteSize() : f->bytes.size();
  }
  return n;
}

std::string MessageInstance::SetValue(FieldInstance* field, std::string_view text, bool recompute) {
  if (!field) return "Field Not Found";
  const FieldDef* def = FindDefinition(field->name);
  if (!def) return "Error: Unabel to find Field " + field->name;
  FieldDef copy = *def;
  copy.defaultValue.assign(text);
  if (Status problem = copy.Validate(options()); !problem) return problem.text();
  field->bytes = copy.Encode(text, -1, *clock_);
  field->value = copy.Decode(field->bytes, options());
  if (recompute) root_->Recompute();
  return {};
}

std::string MessageInstance::SetValue(std::string_view name, std::string_view text, bool recompute) {
  return SetValue(FindFieldInstance(name), text, recompute);
}

std::string MessageInstance::SetBit(int bit, bool on) {
  static constexpr std::string_view kInvalid = "Invalid Bit Number";
  if (bit < 1 || bit > 192) return std::string(kInvalid);
  FieldInstance* target = primaryBitmap;
  int part = 0;
  if (bit > 128) {
    if (!tertiaryBitmap) return std::string(kInvalid);
    target = tertiaryBitmap;
    part = 2;
  } else if (bit > 64) {
    if (!secondaryBitmap) return std::string(kInvalid);
    target = secondaryBitmap;
    part = 1;
  }
  if (!target) return "Field Not Found";
  CombinedBitmap current;
  if (primaryBitmap) current.SetPart(0, primaryBitmap->value);
  if (secondaryBitmap) current.SetPart(1, secondaryBitmap->value);
  if (tertiaryBitmap) current.SetPart(2, tertiaryBitmap->value);
  current.Set(bit, on);
  std::string digits = current.PartHex(part);
  // A variable bitmap holds as many digits as its value has.
  if (target->type == FieldType::VARBITMAP && !target->value.empty() && target->value.size() < 16) {
    if (static_cast<std::size_t>((bit - 1) / 4) >= target->value.size()) return std::string(kInvalid);
    digits.resize(target->value.size());
  }
  return SetValue(target, digits, true);
}

std::string MessageInstance::ForceInclusion(std::string_view fieldName, bool include) {
  FieldInstance* f = FindFieldInstance(fieldName);
  if (!f) return "Field Not Found";
  f->inclusionMode = include ? InclusionMode::Always : InclusionMode::Never;
  FinishMessage(*root_);
  return {};
}

void MessageInstance::Recompute() {
  struct Reset {
    static void Run(MessageInstance& m) {
      for (auto& f : m.fields_) {
        f->included = true;
        if (f->embedded) Run(*f->embedded);
      }
    }
  };
  Reset::Run(*root_);
  FinishMessage(*root_);
}

void MessageInstance::ReportError(std::string text) {
  if (root_->traceOn_) root_->trace_.AddLine(TracePattern::ErrorText, {text});
  root_->errors_.push_back(std::move(text));
}

std::string MessageInstance::CreatedText() const {
  const std::time_t secs = static_cast<std::time_t>(createdUtcMillis / 1000);
  std::tm tm{};
  localtime_r(&secs, &tm);
  char buf[48];
  std::strftime(buf, sizeof buf, "%Y/%m/%d %H:%M:%S.", &tm);
  std::string out = buf;
  const int hundredths = static_cast<int>((createdUtcMillis % 1000) / 10);
  out += static_cast<char>('0' + hundredths / 10);
  out += static_cast<char>('0' + hundredths % 10);
  return out;
}

}  // namespace tarvo
