// A built or decoded message: an ordered list of field instances (fields,
// delimiters and pseudo-fields), embedded message instances for embedded
// templates and token buffers, bitmaps, the envelope header, length and
// trace. Built by message_builder.h, decoded by message_decoder.h, both
// through one template walk (template_walker.h).
//
// A message instance keeps its own bookkeeping: which field instances are its
// bitmaps, which are token buffers and where every key is found. Those follow
// from adding and removing field instances; nothing else writes them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine_hooks.h"
#include "engine/engine_trace.h"
#include "engine/message_arena.h"
#include "model/document_options.h"
#include "model/field_def.h"
#include "utils/clock.h"
#include "utils/result.h"

namespace tarvo {

class CTarvoDoc;
class DocumentPlan;
class FieldInstance;
class MessageInstance;
struct EntryPlan;

inline constexpr std::string_view kUnknownMessageName = "Unknown Message";

enum class FieldInstanceKind : std::uint8_t { Field, Delimiter };

enum class InclusionMode : std::uint8_t { Computed = 0, Always = 1, Never = 2 };

// Field and embedded message instances live in their message's arena; the
// deleter gives the block back to it.
struct ArenaDelete {
  MessageArena* arena = nullptr;
  template <typename T>
  void operator()(T* p) const noexcept {
    if (!p) return;
    p->~T();
    arena->deallocate(p, sizeof(T), alignof(T));
  }
};
using FieldPtr = std::unique_ptr<FieldInstance, ArenaDelete>;
using EmbeddedPtr = std::unique_ptr<MessageInstance, ArenaDelete>;

// What a field instance takes from its definition and its template entry:
// the same for every repetition, so a template entry keeps one ready
// (EntryPlan::shape) and placing a field copies it whole.
struct FieldShape {
  // Texts the instance views (name, condition, occurs field, length field)
  // live as long as the message: in the document plan the message keeps,
  // in the pseudo-field table, or in the message's arena.
  std::string_view name;  // field name (a delimiter's display text)
  std::string_view condition;
  std::string_view occursField;
  std::string_view lengthField;  // associated length field
  // The template entry that placed it, when one did (null for fields a
  // message makes itself: pseudo-fields, token structure, extra bytes).
  const EntryPlan* entry = nullptr;
  // The definition it was placed from (the plan's copy or the pseudo-field
  // table), valid as long as the message.
  const FieldDef* def = nullptr;
  std::uint32_t nameHash = 0;  // NameIndex::HashName(name), 0 when not known
  std::uint16_t bitNumber = 0;
  FieldInstanceKind kind = FieldInstanceKind::Field;
  FieldType type = FieldType::CONSTANT;
  Representation representation = Representation::ASCII;
  LengthFieldType lengthFieldType = LengthFieldType::BYTESCOUNT;
  bool variableLength = false;
  bool numeric = false;
  bool lengthIncluded = false;
  bool optional = false;
  bool notInData = false;  // pseudo-field

  // Copies the members of a definition that a placed field carries. The
  // strings it views must live as long as the message (a plan's copy or
  // the pseudo-field table).
  void CopyDefinition(const FieldDef& def);
};

// Bytes and value texts of a field instance live in its message's arena:
// most messages are built and dropped without one call to the general
// allocator for them.
using FieldText = std::pmr::string;

class FieldInstance : public FieldShape {
 public:
  explicit FieldInstance(std::pmr::memory_resource* memory) : bytes(memory), value(memory) {}
  ~FieldInstance() = default;
  FieldInstance(const FieldInstance&) = delete;
  FieldInstance& operator=(const FieldInstance&) = delete;

  // "NAME[index]", upper case.
  [[nodiscard]] std::string Key() const;
  [[nodiscard]] bool IsPresent() const noexcept {
    if (inclusionMode == InclusionMode::Always) return true;
    if (inclusionMode == InclusionMode::Never) return false;
    return !dropped && bitPresent && withinCount && included;
  }
  [[nodiscard]] std::size_t length() const noexcept { return bytes.size(); }

  int index = 0;            // repetition number within its template entry
  std::uint32_t keyHash = 0;  // hash of the key, kept for the name index
  FieldText bytes;          // encoded value
  FieldText value;          // value text
  std::string description;  // description table text or bitmap bit list
  std::size_t offset = 0;   // within the message data
  EmbeddedPtr embedded;     // TEMPLATEFIELD and TOKENBUFFER
  std::string_view indexPath;  // repetition numbers of the enclosing levels, "1.2"
  bool bitPresent = true;
  bool withinCount = true;
  bool included = true;
  bool dropped = false;  // trailing optional delimiter
  InclusionMode inclusionMode = InclusionMode::Computed;
};

// Maps NAME[index] keys to field instances; lookups are case-insensitive. A
// flat open-addressing table over pointers: the key is not stored, it is
// compared against the field instance itself.
class NameIndex {
 public:
  explicit NameIndex(std::pmr::memory_resource* memory) : slots_(memory) {}
  void Clear() noexcept;
  // Makes room for `count` keys without growing.
  void Reserve(std::size_t count);
  // Adds the field instance; one already held under the same key is replaced.
  void Insert(FieldInstance* field);
  // Adds the field instance when no other holds its key; false (and nothing
  // changed) when one does.
  bool InsertNew(FieldInstance* field);
  // The name is compared case-insensitively (ASCII).
  [[nodiscard]] FieldInstance* Find(std::string_view name, int index) const noexcept;
  [[nodiscard]] FieldInstance* Find(std::string_view name, int index, std::uint32_t hash) const noexcept;
  [[nodiscard]] std::size_t size() const noexcept { return size_; }
  template <typename F>
  void ForEach(F&& f) const {
    for (const auto& s : slots_)
      if (s.field) f(s.field);
  }

  static std::uint32_t HashName(std::string_view name) noexcept;
  static std::uint32_t Hash(std::uint32_t nameHash, int index) noexcept {
    std::uint32_t h = nameHash ^ (static_cast<std::uint32_t>(index) * 0x9E3779B1u);
    return h ^ (h >> 15);
  }
  static std::uint32_t Hash(std::string_view name, int index) noexcept { return Hash(HashName(name), index); }

 private:
  struct Slot {
    std::uint32_t hash = 0;
    FieldInstance* field = nullptr;
  };
  void Grow();
  // The slot that holds the field's key, claimed (empty) when none does.
  FieldInstance** SlotFor(FieldInstance* field);
  std::pmr::vector<Slot> slots_;
  std::size_t size_ = 0;
};

// 48 hexadecimal digits (primary, secondary, tertiary) and the bit table made
// from them; bit 0 is always set.
class CombinedBitmap {
 public:
  void Reset() noexcept { words_ = {}; }
  [[nodiscard]] bool Test(int bit) const noexcept {
    if (bit == 0) return true;
    if (bit < 0 || bit > 192) return false;
    return (words_[static_cast<std::size_t>((bit - 1) / 64)] >> (63 - (bit - 1) % 64)) & 1U;
  }
  void Set(int bit, bool on) noexcept;
  // part 0 primary, 1 secondary, 2 tertiary; up to 16 hexadecimal digits, the
  // rest taken as 0 (a character that is not hexadecimal counts as 0).
  void SetPart(int part, std::string_view hexDigits) noexcept;
  void ClearPart(int part) noexcept { words_[static_cast<std::size_t>(part)] = 0; }
  [[nodiscard]] std::uint64_t Part(int part) const noexcept { return words_[static_cast<std::size_t>(part)]; }
  [[nodiscard]] std::string Hex() const;           // 48 upper-case digits
  [[nodiscard]] std::string PartHex(int part) const;  // 16 digits

 private:
  std::array<std::uint64_t, 3> words_{};
};

// Values an audit record gives instead of the envelope header.
struct EnvelopeRecord {
  std::string created;
  std::string source;
  std::string destination;
  std::string sequenceNumber;
  std::string timestamp;
  std::uint16_t failCode = 0;
};

// "%Y/%m/%d %H:%M:%S." and two digits of hundredths, local time, of a UTC
// time in milliseconds since 1970.
[[nodiscard]] std::string LocalTimestampText(std::int64_t utcMillis);

// The bitmap a field type plays in its level: 0 primary, 1 secondary,
// 2 tertiary, -1 none.
[[nodiscard]] int BitmapPart(FieldType type) noexcept;

class MessageInstance {
 public:
  // A new, empty message instance over `document` (which must outlive it).
  explicit MessageInstance(CTarvoDoc* document, const Clock& clock = SystemClock(), EngineHooks hooks = {});
  ~MessageInstance();
  MessageInstance(const MessageInstance&) = delete;
  MessageInstance& operator=(const MessageInstance&) = delete;

  // ---- Structure ---------------------------------------------------------
  [[nodiscard]] CTarvoDoc* document() const noexcept { return root_->document_; }
  [[nodiscard]] MessageInstance* parent() const noexcept { return parent_; }
  [[nodiscard]] MessageInstance& Root() noexcept { return *root_; }
  [[nodiscard]] const MessageInstance& Root() const noexcept { return *root_; }
  [[nodiscard]] const Clock& clock() const noexcept { return *root_->clock_; }
  [[nodiscard]] const EngineHooks& hooks() const noexcept { return root_->hooks_; }
  [[nodiscard]] const DocumentOptions& options() const noexcept;
  [[nodiscard]] int depth() const noexcept { return depth_; }
  // The compiled definitions of the document as they are now (refreshed when
  // the document changed); null without a document. Field instances keep
  // viewing the texts of the plan they were made with: the message keeps it.
  [[nodiscard]] const DocumentPlan* plan() const;

  [[nodiscard]] const std::pmr::vector<FieldPtr>& fields() const noexcept { return fields_; }

  // New field instances and embedded message instances come from the
  // message's arena; add them with AddField.
  [[nodiscard]] FieldPtr NewField();
  // A field instance with its name (copied into the message) and index.
  [[nodiscard]] FieldPtr NewField(std::string_view name, int index = 0);
  // An embedded message instance for a field instance of this level.
  [[nodiscard]] EmbeddedPtr NewEmbedded(const FieldInstance& container);
  // A copy of `text` that lives as long as the message.
  [[nodiscard]] std::string_view Intern(std::string_view text) { return root_->arena_.Intern(text); }

  // Appends a field instance: its key (and an embedded instance's keys)
  // joins the name index, a bitmap field becomes its level's bitmap and a
  // token buffer joins the message's token buffer list.
  FieldInstance& AddField(FieldPtr field);
  // Removes the last field instance again (decoding whose condition turned
  // out false).
  void RemoveLastField();
  // Makes room for `count` more field instances.
  void ReserveFields(std::size_t count);
  // Removes one field instance of this level (a token taken out of its
  // buffer). False when `field` is not one of this level's.
  bool RemoveField(const FieldInstance* field);
  // Empties the field instances, name index and bitmaps.
  void ClearFields();
  [[nodiscard]] const NameIndex& nameIndex() const;
  // True when the name index is built and current (it is built on demand).
  [[nodiscard]] bool HasIndex() const noexcept { return indexValid_; }

  // The bitmap field instances of this level.
  [[nodiscard]] FieldInstance* primaryBitmap() const noexcept { return bitmaps_[0]; }
  [[nodiscard]] FieldInstance* secondaryBitmap() const noexcept { return bitmaps_[1]; }
  [[nodiscard]] FieldInstance* tertiaryBitmap() const noexcept { return bitmaps_[2]; }
  [[nodiscard]] FieldInstance* bitmapField(int part) const noexcept {
    return part >= 0 && part < 3 ? bitmaps_[static_cast<std::size_t>(part)] : nullptr;
  }
  // Token buffer field instances of the whole message, in message order.
  [[nodiscard]] const std::vector<FieldInstance*>& TokenBuffers() const;

  // ---- Lookups -------------------------------------------------------------
  // Upper-cases the name, appends "[0]" when it has no index, looks in this
  // instance's index, then its parents'; at the outermost instance a dotted
  // name is resolved as a path through embedded instances.
  [[nodiscard]] FieldInstance* FindFieldInstance(std::string_view name) const;
  // The same for a name already split into name and index.
  [[nodiscard]] FieldInstance* FindFieldInstance(std::string_view name, int index) const;
  // Resolves a dotted path from this instance.
  [[nodiscard]] FieldInstance* FindPath(std::string_view path) const;
  // The field definition for a name: the pseudo-fields, else the document's
  // field (a name holding "[" or "." is parsed as a path and its last
  // component's name is used). nullptr when there is none. The pointer is
  // valid as long as the message.
  [[nodiscard]] const FieldDef* FindDefinition(std::string_view name) const;

  // ---- Values ------------------------------------------------------------
  // Bytes of every present field instance, depth first, in order.
  [[nodiscard]] std::string Bytes() const;
  void AppendBytes(std::string& out) const;
  [[nodiscard]] std::size_t ByteSize() const;

  // Validates `text` with the field's definition, encodes it into the field
  // instance and, when asked, recomputes the message. Fails with "Field Not
  // Found", "Error: Unabel to find Field %s" or the definition's validation
  // message, leaving the message as it was.
  [[nodiscard]] Status SetValue(FieldInstance* field, std::string_view text, bool recompute = true);
  [[nodiscard]] Status SetValue(std::string_view name, std::string_view text, bool recompute = true);
  // Sets or clears bit 1..192. Fails with "Invalid Bit Number" or "Field Not
  // Found".
  [[nodiscard]] Status SetBit(int bit, bool on);
  // Forces a field instance in (Always) or out (Never) and finishes the
  // message. Fails with "Field Not Found".
  [[nodiscard]] Status ForceInclusion(std::string_view name, bool include);
  // Settles presence, lengths and offsets again after values changed. Fails
  // (with the error reported on the message) when a length or count no
  // longer fits the field that carries it.
  Status Recompute();

  // ---- Errors and trace ----------------------------------------------------
  // Records an engine error on the outermost instance and, when tracing, in
  // the trace as a red line.
  void ReportError(std::string text);
  [[nodiscard]] const std::vector<std::string>& errors() const noexcept { return root_->errors_; }
  [[nodiscard]] bool tracing() const noexcept { return root_->traceOn_; }
  void SetTracing(bool on) noexcept { root_->traceOn_ = on; }
  [[nodiscard]] EngineTrace& trace() noexcept { return root_->trace_; }
  [[nodiscard]] const EngineTrace& trace() const noexcept { return root_->trace_; }

  // ---- Message-level values ------------------------------------------------
  std::string name{kUnknownMessageName};
  // The template it was built or recognised with (a view into the plan the
  // message keeps); empty before.
  std::string_view templateName;
  CombinedBitmap bitmap;
  std::string envelope;
  std::size_t length = 0;
  std::uint16_t failCode = 0;
  std::int64_t createdUtcMillis = 0;
  std::string source;
  std::string destination;
  std::string sequenceNumber;
  std::string timestamp;
  bool built = false;

  // "%Y/%m/%d %H:%M:%S." and two digits of hundredths, local time.
  [[nodiscard]] std::string CreatedText() const;

 private:
  struct EmbeddedTag {};
  friend struct ArenaDelete;

 public:
  // Embedded instances are made with NewEmbedded.
  MessageInstance(EmbeddedTag, MessageInstance& parent, const FieldInstance* container);

 private:
  void IndexField(FieldInstance* field);
  // One key in this level (its own fields and those of levels below it).
  FieldInstance* FindInLevel(std::string_view name, int index, std::uint32_t hash) const;
  // Levels this small answer their first lookups by a scan (see FindInLevel).
  static constexpr std::size_t kScanLimit = 64;
  static constexpr std::uint8_t kScanBudget = 12;
  // Keys that a level below gained: added to this index when none of them is
  // here already, else the index is rebuilt on its next lookup (which of two
  // equal keys wins depends on their places in the message).
  void KeysAddedBelow(FieldInstance* field) noexcept;
  void BuildIndex() const;
  // This level and every level above it that is part of the message
  // changed shape: their indexes are rebuilt on the next lookup.
  void StructureChanged() noexcept;
  void TakeRole(FieldInstance* field) noexcept;
  void DropRole(const FieldInstance* field) noexcept;

  // Shared by every level: the outermost instance's. The arena and the
  // plans come first so that they outlive the field instances.
  CTarvoDoc* document_ = nullptr;
  const Clock* clock_ = nullptr;
  EngineHooks hooks_;
  MessageArena arena_;  // used on the outermost instance only
  mutable std::shared_ptr<const DocumentPlan> plan_;
  // Plans replaced by a newer one whose texts field instances still view.
  mutable std::vector<std::shared_ptr<const DocumentPlan>> retiredPlans_;

  MessageInstance* parent_ = nullptr;
  MessageInstance* root_ = this;
  int depth_ = 0;
  // True once the field instance that holds this level was added to its
  // parent: from then on changes here change the parents' indexes too.
  bool attached_ = false;
  mutable bool indexValid_ = true;
  mutable std::uint8_t scans_ = 0;  // lookups answered by a scan so far
  std::array<FieldInstance*, 3> bitmaps_{};
  std::pmr::vector<FieldPtr> fields_;
  mutable NameIndex index_;
  std::string_view indexPath_;  // given to every field instance added here

  // Used on the outermost instance only; embedded ones go through root_.
  mutable std::vector<FieldInstance*> tokenBuffers_;
  mutable bool tokenBuffersValid_ = true;
  std::vector<std::string> errors_;
  EngineTrace trace_;
  bool traceOn_ = false;
};

}  // namespace tarvo
