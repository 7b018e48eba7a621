// Strings of the predecessor binary document format: a length prefix (one
// byte; 255 means a 16-bit length follows; a 16-bit 65535 means a 32-bit
// length follows; a 16-bit 65534 announces 16-bit characters whose length
// follows in the same scheme) and then the characters. Numbers are
// little-endian.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace tarvo {

struct LegacyArchiveString {
  std::string_view bytes;  // the characters' bytes, a view into the input
  bool wide = false;       // 16-bit little-endian characters
  [[nodiscard]] std::size_t CharCount() const noexcept { return wide ? bytes.size() / 2 : bytes.size(); }
  // Character i as a code unit.
  [[nodiscard]] unsigned CharAt(std::size_t i) const noexcept;
};

// Reads the string at `pos` and advances it; nullopt (pos unchanged) when the
// input ends inside the prefix or the characters. Nothing is allocated, so a
// crafted length cannot make the reader ask for memory.
[[nodiscard]] std::optional<LegacyArchiveString> ReadLegacyArchiveString(std::string_view input,
                                                                         std::size_t& pos) noexcept;

// True when the input starts with a legacy archive string that begins with
// the predecessor format's mark "WinTarvo".
[[nodiscard]] bool IsLegacyDocument(std::string_view input) noexcept;

}  // namespace tarvo
