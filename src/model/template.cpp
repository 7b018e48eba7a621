/*
 * Template entries copy and compare themselves through virtual Copy and Equals, and a Template
 * owns its entries through unique_ptr, so copying a Template means deep-copying each entry.
 * Delimiter entries keep their text and representation together with the bytes derived from them
 * by DelimiterBytes. The Template also keeps a hasDelimiters_ flag that tracks whether any entry
 * is a delimiter: Append and InsertBefore set it, RemoveAt rescans for it, and Swap leaves it
 * alone.
 */
#include "model/template.h"

#include <utility>

#include "utils/ebcdic.h"
#include "utils/hex.h"

namespace tarvo {

// Derived Equals call this first, so their static_cast of other only runs once kind_ has matched.
bool TemplateEntry::Equals(const TemplateEntry& other) const {
  return kind_ == other.kind_ && bitNumber == other.bitNumber && occurs == other.occurs &&
         occursField == other.occursField && condition == other.condition &&
         optional == other.optional;
}

std::unique_ptr<TemplateEntry> TemplateFieldEntry::Copy() const {
  return std::make_unique<TemplateFieldEntry>(*this);
}

bool TemplateFieldEntry::Equals(const TemplateEntry& other) const {
  if (!TemplateEntry::Equals(other)) return false;
  return fieldName == static_cast<const TemplateFieldEntry&>(other).fieldName;
}

// The text and representation are set after delegating to the default constructor, and the bytes
// are derived from them last.
TemplateDelimiterEntry::TemplateDelimiterEntry(std::string delimiterText,
                                               DelimiterRepresentation rep)
    : TemplateDelimiterEntry() {
  text = std::move(delimiterText);
  representation = rep;
  (void)ComputeBytes();  // a bad HEX text keeps the bytes read up to it
}

std::string TemplateDelimiterEntry::DisplayText() const {
  std::string out = "Delimiter('";
  out += text;
  switch (representation) {
    case DelimiterRepresentation::ASCII: out += "' , ASCII"; break;
    case DelimiterRepresentation::EBCDIC: out += "' , EBCDIC"; break;
    case DelimiterRepresentation::HEX: out += "' , HEX"; break;
    // A representation outside the three named ones still gets the separator, with no name after
    // it.
    default: out += "' , "; break;
  }
  out += ")";
  return out;
}

std::unique_ptr<TemplateEntry> TemplateDelimiterEntry::Copy() const {
  return std::make_unique<TemplateDelimiterEntry>(*this);
}

bool TemplateDelimiterEntry::Equals(const TemplateEntry& other) const {
  if (!TemplateEntry::Equals(other)) return false;
  const auto& o = static_cast<const TemplateDelimiterEntry&>(other);
  return text == o.text && representation == o.representation && bytes == o.bytes;
}

// ASCII text is returned as is, and EBCDIC is converted character by character. HEX is read
// leniently, so "0D0A" gives the two bytes 0x0D 0x0A.
std::string DelimiterBytes(std::string_view text, DelimiterRepresentation rep) {
  switch (rep) {
    case DelimiterRepresentation::EBCDIC: return AsciiToEbcdic(text);
    case DelimiterRepresentation::HEX: {
      std::string out;
      HexToBytesLenient(text, out);
      return out;
    }
    case DelimiterRepresentation::ASCII:
    default: return std::string(text);
  }
}

// The bytes are recomputed even when the result is a failure. An odd-length HEX text such as "0D0"
// fails with kInvalidHexDelimiter, while bytes keeps what the lenient read produced.
Status TemplateDelimiterEntry::ComputeBytes() {
  bytes = DelimiterBytes(text, representation);
  if (representation != DelimiterRepresentation::HEX) return Status::Ok();
  if (text.size() % 2 != 0 || !IsHexText(text)) return Status::Fail(kInvalidHexDelimiter);
  return Status::Ok();
}

// CopyFrom assigns name again, and its self-check is what protects operator= from self-assignment.
Template::Template(const Template& other) : name(other.name) { CopyFrom(other); }

Template& Template::operator=(const Template& other) {
  if (this != &other) CopyFrom(other);
  return *this;
}

void Template::CopyFrom(const Template& other) {
  if (this == &other) return;
  name = other.name;
  // The copies are built in a local vector, so if an entry's Copy throws, entries_ is left as it
  // was.
  std::vector<std::unique_ptr<TemplateEntry>> copies;
  copies.reserve(other.entries_.size());
  for (const auto& e : other.entries_) copies.push_back(e->Copy());
  entries_ = std::move(copies);
  hasDelimiters_ = other.hasDelimiters_;
}

void Template::Append(std::unique_ptr<TemplateEntry> entry) {
  if (!entry) return;
  // Adding an entry can only turn the flag on; it never needs to be cleared here.
  if (entry->kind() == TemplateEntryKind::Delimiter) hasDelimiters_ = true;
  entries_.push_back(std::move(entry));
}

void Template::InsertBefore(std::size_t pos, std::unique_ptr<TemplateEntry> entry) {
  if (!entry) return;
  if (entry->kind() == TemplateEntryKind::Delimiter) hasDelimiters_ = true;
  // Any position at or past the end appends the entry instead of inserting it.
  if (pos >= entries_.size()) {
    entries_.push_back(std::move(entry));
    return;
  }
  entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(pos), std::move(entry));
}

std::unique_ptr<TemplateEntry> Template::RemoveAt(std::size_t pos) {
  if (pos >= entries_.size()) return nullptr;
  auto out = std::move(entries_[pos]);
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(pos));
  // Removing an entry may take away the last delimiter, so the flag is recomputed by scanning all
  // entries.
  RefreshDelimiterFlag();
  return out;
}

// Out-of-range indices do nothing. A swap keeps the same set of entries, so the flag stays valid.
void Template::Swap(std::size_t a, std::size_t b) {
  if (a >= entries_.size() || b >= entries_.size()) return;
  std::swap(entries_[a], entries_[b]);
}

std::vector<std::size_t> Template::DelimiterPositions() const {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i]->kind() == TemplateEntryKind::Delimiter) out.push_back(i);
  return out;
}

void Template::RefreshDelimiterFlag() noexcept {
  hasDelimiters_ = false;
  for (const auto& e : entries_)
    if (e->kind() == TemplateEntryKind::Delimiter) hasDelimiters_ = true;
}

// hasDelimiters_ is not compared because it follows from the entries, which are compared pairwise
// in order.
bool operator==(const Template& a, const Template& b) {
  if (a.name != b.name || a.entries_.size() != b.entries_.size()) return false;
  for (std::size_t i = 0; i < a.entries_.size(); ++i)
    if (!a.entries_[i]->Equals(*b.entries_[i])) return false;
  return true;
}

}  // namespace tarvo
