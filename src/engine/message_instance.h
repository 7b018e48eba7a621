// A built or decoded message: an ordered list of field instances (fields,
// delimiters and pseudo-fields), embedded message instances for embedded
// templates and token buffers, bitmaps, the envelope header, length and
// trace. Built by message_builder.h, decoded by message_decoder.h.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine_hooks.h"
#include "engine/engine_trace.h"
#include "model/document_options.h"
#include "model/field_def.h"
#include "utils/clock.h"

namespace tarvo {

class TemplateEntry;

class CTarvoDoc;
class MessageInstance;

inline constexpr std::string_view kUnknownMessageName = "Unknown Message";

enum class FieldInstanceKind : std::uint8_t { Field, Delimiter };

enum class InclusionMode : std::uint8_t { Computed = 0, Always = 1, Never = 2 };

class FieldInstance {
 public:
  FieldInstance();
  ~FieldInstance();
  FieldInstance(const FieldInstance&) = delete;
  FieldInstance& operator=(const FieldInstance&) = delete;
  // Blocks are recycled per thread (message_instance.cpp).
  static void* operator new(std::size_t size);
  static void operator delete(void* p, std::size_t size) noexcept;

  // "NAME[index]", upper case.
  [[nodiscard]] std::string Key() const;
  [[nodiscard]] bool IsPresent() const noexcept {
    if (inclusionMode == InclusionMode::Always) return true;
    if (inclusionMode == InclusionMode::Never) return false;
    return !dropped && bitPresent && withinCount && included;
  }
  [[nodiscard]] std::size_t length() const noexcept { return bytes.size(); }
  // Copies the definition's members that a placed field carries.
  void CopyDefinition(const FieldDef& def);
  // Sets up the instance of `def` that template entry `e` places as its
  // repetition `repetition` (building and decoding place fields alike).
  void PlaceFrom(const FieldDef& def, const TemplateEntry& e, int repetition);

  std::string name;   // field name (a delimiter's display text)
  int index = 0;      // repetition number within its template entry
  FieldInstanceKind kind = FieldInstanceKind::Field;
  FieldType type = FieldType::CONSTANT;
  Representation representation = Representation::ASCII;
  bool variableLength = false;
  bool numeric = false;
  LengthFieldType lengthFieldType = LengthFieldType::BYTESCOUNT;
  std::string bytes;  // encoded value
  std::string value;  // value text
  std::string description;  // description table text or bitmap bit list
  std::uint16_t bitNumber = 0;
  std::string condition;
  std::string occursField;
  bool optional = false;
  std::string lengthField;    // associated length field
  bool lengthIncluded = false;
  std::size_t offset = 0;     // within the message data
  std::unique_ptr<MessageInstance> embedded;  // TEMPLATEFIELD and TOKENBUFFER
  bool bitPresent = true;
  bool withinCount = true;
  bool included = true;
  InclusionMode inclusionMode = InclusionMode::Computed;
  bool dropped = false;    // trailing optional delimiter
  bool notInData = false;  // pseudo-field
  std::string indexPath;   // repetition numbers of the enclosing levels, "1.2"
  std::uint32_t keyHash = 0;  // hash of the key, kept for the name index
};

// Maps NAME[index] keys to field instances; lookups are case-insensitive. A
// flat open-addressing table over pointers: the key is not stored, it is
// compared against the field instance itself.
class NameIndex {
 public:
  void Clear() noexcept;
  // Makes room for `count` keys without growing.
  void Reserve(std::size_t count);
  // Adds the field instance; one already held under the same key is replaced.
  void Insert(FieldInstance* field);
  // The name is compared case-insensitively (ASCII).
  [[nodiscard]] FieldInstance* Find(std::string_view upperName, int index) const noexcept;
  // Removes every entry pointing at `field`.
  void Erase(const FieldInstance* field) noexcept;
  [[nodiscard]] std::size_t size() const noexcept { return size_; }
  template <typename F>
  void ForEach(F&& f) const {
    for (const auto& s : slots_)
      if (s.field) f(s.field);
  }

  static std::uint32_t Hash(std::string_view name, int index) noexcept;

 private:
  struct Slot {
    std::uint32_t hash = 0;
    FieldInstance* field = nullptr;
  };
  void Grow();
  std::vector<Slot> slots_;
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

class MessageInstance {
 public:
  // A new, empty message instance over `document` (which must outlive it).
  explicit MessageInstance(CTarvoDoc* document, const Clock& clock = SystemClock(),
                           EngineHooks hooks = {});
  // An embedded message instance: same document, clock, hooks and trace.
  // `container`, the field instance that will own it, gives the index path
  // of its field instances.
  explicit MessageInstance(MessageInstance& parent, const FieldInstance* container = nullptr);
  ~MessageInstance();
  MessageInstance(const MessageInstance&) = delete;
  MessageInstance& operator=(const MessageInstance&) = delete;
  // Blocks are recycled per thread (message_instance.cpp).
  static void* operator new(std::size_t size);
  static void operator delete(void* p, std::size_t size) noexcept;

  // ---- Structure ---------------------------------------------------------
  [[nodiscard]] CTarvoDoc* document() const noexcept { return document_; }
  [[nodiscard]] MessageInstance* parent() const noexcept { return parent_; }
  [[nodiscard]] MessageInstance& Root() noexcept { return *root_; }
  [[nodiscard]] const MessageInstance& Root() const noexcept { return *root_; }
  [[nodiscard]] const Clock& clock() const noexcept { return *clock_; }
  [[nodiscard]] const EngineHooks& hooks() const noexcept { return hooks_; }
  [[nodiscard]] const DocumentOptions& options() const noexcept;
  [[nodiscard]] int depth() const noexcept { return depth_; }

  [[nodiscard]] const std::vector<std::unique_ptr<FieldInstance>>& fields() const noexcept {
    return fields_;
  }
  // Appends a field instance and adds its key (and an embedded instance's
  // keys) to the name index.
  FieldInstance& AddField(std::unique_ptr<FieldInstance> field);
  // Removes the last field instance again (decoding whose condition turned
  // out false); the name index is rebuilt so that nothing points at it.
  void RemoveLastField();
  // Makes room for `count` more field instances.
  void ReserveFields(std::size_t count);
  // Removes one field instance of this level (a token taken out of its
  // buffer): bitmap roles and token buffer registrations that point into it
  // are dropped and every name index of the message is rebuilt, so that no
  // index keeps a key of it. False when `field` is not one of this level's.
  bool RemoveField(const FieldInstance* field);
  // Takes `field` and every token buffer inside it off the outermost
  // instance's token buffer list (before the field is discarded).
  void ForgetTokenBuffers(const FieldInstance& field);
  // Empties the field instances, name index and bitmaps.
  void ClearFields();
  // Rebuilds the name index from the field instances (recursively).
  void RebuildIndex();
  [[nodiscard]] const NameIndex& nameIndex() const noexcept { return index_; }

  // ---- Lookups -------------------------------------------------------------
  // Upper-cases the name, appends "[0]" when it has no index, looks in this
  // instance's index, then its parents'; at the outermost instance a dotted
  // name is resolved as a path through embedded instances.
  [[nodiscard]] FieldInstance* FindFieldInstance(std::string_view name) const;
  // Resolves a dotted path from this instance.
  [[nodiscard]] FieldInstance* FindPath(std::string_view path) const;
  // The field definition for a name: the pseudo-fields, else the document's
  // field (a name holding "[" or "." is parsed as a path and its last
  // component's name is used). nullptr when there is none. The pointer is
  // valid until the document changes.
  [[nodiscard]] const FieldDef* FindDefinition(std::string_view name) const;

  // ---- Values ------------------------------------------------------------
  // Bytes of every present field instance, depth first, in order.
  [[nodiscard]] std::string Bytes() const;
  void AppendBytes(std::string& out) const;
  [[nodiscard]] std::size_t ByteSize() const;

  // Validates `text` with the field's definition, encodes it into the field
  // instance and, when asked, recomputes the message. Empty on success, else
  // "Field Not Found", "Error: Unabel to find Field %s" or the definition's
  // validation message.
  [[nodiscard]] std::string SetValue(FieldInstance* field, std::string_view text, bool recompute = true);
  [[nodiscard]] std::string SetValue(std::string_view name, std::string_view text, bool recompute = true);
  // Sets or clears bit 1..192. Empty on success, else "Invalid Bit Number" or
  // "Field Not Found".
  [[nodiscard]] std::string SetBit(int bit, bool on);
  // Forces a field instance in (Always) or out (Never) and finishes the
  // message. Empty on success, else "Field Not Found".
  [[nodiscard]] std::string ForceInclusion(std::string_view name, bool include);
  // Settles presence, lengths and offsets again after values changed.
  void Recompute();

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
  FieldInstance* primaryBitmap = nullptr;
  FieldInstance* secondaryBitmap = nullptr;
  FieldInstance* tertiaryBitmap = nullptr;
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
  // Token buffer field instances of the whole message (outermost instance).
  std::vector<FieldInstance*> tokenBuffers;

  // "%Y/%m/%d %H:%M:%S." and two digits of hundredths, local time.
  [[nodiscard]] std::string CreatedText() const;

 private:
  void AddToIndex(FieldInstance* field);

  CTarvoDoc* document_ = nullptr;
  MessageInstance* parent_ = nullptr;
  const Clock* clock_ = nullptr;
  EngineHooks hooks_;
  int depth_ = 0;
  std::vector<std::unique_ptr<FieldInstance>> fields_;
  NameIndex index_;
  MessageInstance* root_ = this;
  std::string indexPath_;  // given to every field instance added here
  // Used on the outermost instance only; embedded ones go through root_.
  std::vector<std::string> errors_;
  EngineTrace trace_;
  bool traceOn_ = false;
};

}  // namespace tarvo
