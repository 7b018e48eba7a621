/*
 * Reads the length-prefixed strings of the predecessor binary format without copying, and checks
 * whether an input begins with that format's mark. A Cursor reads little-endian numbers from a
 * view and refuses to move past its end. ReadLength decodes the escalating prefix, and
 * ReadLegacyArchiveString turns prefix and bytes into a view that CharAt reads as narrow or 16-bit
 * code units.
 */
#include "document/legacy_archive.h"

#include <cstdint>

namespace tarvo {
namespace {

class Cursor {
 public:
  Cursor(std::string_view in, std::size_t pos) : in_(in), pos_(pos) {}
  bool U8(std::uint32_t& v) {
    // left() is the size minus pos, which cannot wrap: ReadLegacyArchiveString refuses a starting
    // pos past the end, and each read advances only within the input.
    if (in_.size() - pos_ < 1) return false;
    v = static_cast<unsigned char>(in_[pos_++]);
    return true;
  }
  bool U16(std::uint32_t& v) {
    if (in_.size() - pos_ < 2) return false;
    v = static_cast<unsigned char>(in_[pos_]) | (static_cast<unsigned char>(in_[pos_ + 1]) << 8);
    pos_ += 2;
    return true;
  }
  bool U32(std::uint32_t& v) {
    if (in_.size() - pos_ < 4) return false;
    v = 0;
    // Bytes are folded in from the last to the first, so the bytes 01 02 03 04 give 0x04030201.
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(in_[pos_ + i]);
    pos_ += 4;
    return true;
  }
  std::size_t pos() const { return pos_; }
  std::size_t left() const { return in_.size() - pos_; }

 private:
  std::string_view in_;
  std::size_t pos_;
};

// The length prefix; `wide` is set when the 16-bit-character marker is met
// (once: after it, 65534 is an ordinary length).
bool ReadLength(Cursor& c, std::uint32_t& length, bool& wide) {
  wide = false;
  std::uint32_t v = 0;
  if (!c.U8(v)) return false;
  if (v < 0xFF) {
    length = v;
    return true;
  }
  if (!c.U16(v)) return false;
  // Example: the prefix FF FE FF 03 reads 255, then 0xFFFE (wide), then the length 3, so six bytes
  // of characters follow.
  if (v == 0xFFFE) {
    wide = true;
    if (!c.U8(v)) return false;
    if (v < 0xFF) {
      length = v;
      return true;
    }
    if (!c.U16(v)) return false;
  }
  // A second 0xFFFE, read after the wide marker, lands here and counts as an ordinary length.
  if (v < 0xFFFF) {
    length = v;
    return true;
  }
  return c.U32(length);
}

}  // namespace

unsigned LegacyArchiveString::CharAt(std::size_t i) const noexcept {
  if (!wide) return static_cast<unsigned char>(bytes[i]);
  return static_cast<unsigned char>(bytes[2 * i]) |
         (static_cast<unsigned>(static_cast<unsigned char>(bytes[2 * i + 1])) << 8);
}

std::optional<LegacyArchiveString> ReadLegacyArchiveString(std::string_view input,
                                                           std::size_t& pos) noexcept {
  if (pos > input.size()) return std::nullopt;
  Cursor c(input, pos);
  std::uint32_t length = 0;
  bool wide = false;
  if (!ReadLength(c, length, wide)) return std::nullopt;
  // Compare in 64 bits: a 32-bit count of 16-bit characters may not fit.
  const std::uint64_t size = static_cast<std::uint64_t>(length) * (wide ? 2 : 1);
  // pos is written only below, so a failed read leaves the caller's position as it was.
  if (size > c.left()) return std::nullopt;
  LegacyArchiveString s{input.substr(c.pos(), static_cast<std::size_t>(size)), wide};
  pos = c.pos() + static_cast<std::size_t>(size);
  return s;
}

bool IsLegacyDocument(std::string_view input) noexcept {
  static constexpr std::string_view kMark = "WinTarvo";
  std::size_t pos = 0;
  auto s = ReadLegacyArchiveString(input, pos);
  if (!s || s->CharCount() < kMark.size()) return false;
  for (std::size_t i = 0; i < kMark.size(); ++i) {
    // Comparing code units lets the mark match in both its one-byte and its 16-bit spelling.
    if (s->CharAt(i) != static_cast<unsigned char>(kMark[i])) return false;
  }
  return true;
}

}  // namespace tarvo
