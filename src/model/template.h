// A template: the ordered layout of a message or of a part of one. Each entry
// places a field or a fixed delimiter byte string, and may repeat, depend on a
// bitmap bit or a condition, or be optional.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "utils/result.h"

namespace tarvo {

enum class TemplateEntryKind : std::uint16_t { Field = 1, Delimiter = 2 };

enum class DelimiterRepresentation : std::uint16_t { ASCII = 0, EBCDIC = 1, HEX = 2 };

// The failure of a HEX delimiter text that is not whole bytes of hexadecimal
// digits.
inline constexpr std::string_view kInvalidHexDelimiter = "Invalid Hex. Value";

// Highest bit number of the combined bitmap (primary, secondary, tertiary).
inline constexpr int kMaxBitNumber = 192;

class TemplateEntry {
 public:
  virtual ~TemplateEntry() = default;

  [[nodiscard]] TemplateEntryKind kind() const noexcept { return kind_; }

  // The text the editor lists and the engine uses as a delimiter's name.
  [[nodiscard]] virtual std::string DisplayText() const = 0;
  // A new entry of the same kind with all members copied.
  [[nodiscard]] virtual std::unique_ptr<TemplateEntry> Copy() const = 0;
  [[nodiscard]] virtual bool Equals(const TemplateEntry& other) const;

  std::uint16_t bitNumber = 0;   // 0: no bitmap dependency; 1..192
  std::uint16_t occurs = 1;      // fixed count 1..99; 0 when occursField gives it
  std::string occursField;       // field holding the repetition count (decimal)
  std::string condition;         // condition name; empty for none
  bool optional = false;         // may be absent from data being decoded

 protected:
  explicit TemplateEntry(TemplateEntryKind kind) noexcept : kind_(kind) {}
  TemplateEntry(const TemplateEntry&) = default;
  TemplateEntry& operator=(const TemplateEntry&) = default;

 private:
  TemplateEntryKind kind_;
};

class TemplateFieldEntry final : public TemplateEntry {
 public:
  TemplateFieldEntry() noexcept : TemplateEntry(TemplateEntryKind::Field) {}
  explicit TemplateFieldEntry(std::string field) : TemplateFieldEntry() { fieldName = std::move(field); }

  [[nodiscard]] std::string DisplayText() const override { return fieldName; }
  [[nodiscard]] std::unique_ptr<TemplateEntry> Copy() const override;
  [[nodiscard]] bool Equals(const TemplateEntry& other) const override;

  std::string fieldName;
};

class TemplateDelimiterEntry final : public TemplateEntry {
 public:
  TemplateDelimiterEntry() noexcept : TemplateEntry(TemplateEntryKind::Delimiter) {}
  TemplateDelimiterEntry(std::string text, DelimiterRepresentation rep);

  // "Delimiter('" text "' , ASCII|EBCDIC|HEX)".
  [[nodiscard]] std::string DisplayText() const override;
  [[nodiscard]] std::unique_ptr<TemplateEntry> Copy() const override;
  [[nodiscard]] bool Equals(const TemplateEntry& other) const override;

  // Recomputes `bytes` from `text` and `representation`: ASCII as it stands,
  // EBCDIC converted, HEX read two digits per byte (leniently: up to the first
  // pair that is not hexadecimal). Fails with kInvalidHexDelimiter when a HEX
  // text is not an even number of hexadecimal digits (the bytes read up to
  // the bad pair are kept).
  Status ComputeBytes();

  std::string text;
  DelimiterRepresentation representation = DelimiterRepresentation::ASCII;
  std::string bytes;  // derived from text and representation
};

// Delimiter bytes for a text in a representation (see ComputeBytes).
[[nodiscard]] std::string DelimiterBytes(std::string_view text, DelimiterRepresentation rep);

class Template {
 public:
  Template() = default;
  explicit Template(std::string templateName) : name(std::move(templateName)) {}
  Template(const Template& other);
  Template& operator=(const Template& other);
  Template(Template&&) noexcept = default;
  Template& operator=(Template&&) noexcept = default;
  ~Template() = default;

  [[nodiscard]] const std::vector<std::unique_ptr<TemplateEntry>>& entries() const noexcept {
    return entries_;
  }
  [[nodiscard]] std::size_t size() const noexcept { return entries_.size(); }
  [[nodiscard]] bool empty() const noexcept { return entries_.empty(); }
  [[nodiscard]] TemplateEntry& at(std::size_t i) { return *entries_.at(i); }
  [[nodiscard]] const TemplateEntry& at(std::size_t i) const { return *entries_.at(i); }

  // True when at least one entry is a delimiter entry.
  [[nodiscard]] bool hasDelimiters() const noexcept { return hasDelimiters_; }

  void Append(std::unique_ptr<TemplateEntry> entry);
  // Inserts before position `pos` (appends when pos >= size()).
  void InsertBefore(std::size_t pos, std::unique_ptr<TemplateEntry> entry);
  // Removes the entry at pos and hands it back (nullptr when pos is out of range).
  std::unique_ptr<TemplateEntry> RemoveAt(std::size_t pos);
  // Swaps the entries at a and b (editor move up / down).
  void Swap(std::size_t a, std::size_t b);
  // Positions of the delimiter entries, in order.
  [[nodiscard]] std::vector<std::size_t> DelimiterPositions() const;
  // Replaces name and entries with copies of other's.
  void CopyFrom(const Template& other);

  friend bool operator==(const Template& a, const Template& b);

  std::string name;

 private:
  void RefreshDelimiterFlag() noexcept;

  std::vector<std::unique_ptr<TemplateEntry>> entries_;
  bool hasDelimiters_ = false;
};

}  // namespace tarvo
