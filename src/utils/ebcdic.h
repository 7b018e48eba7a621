// ASCII/EBCDIC code conversion. Both tables are permutations of the 256 byte
// values and exact inverses of each other.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarvo {

extern const std::array<std::uint8_t, 256> kAsciiToEbcdic;
extern const std::array<std::uint8_t, 256> kEbcdicToAscii;

inline unsigned char ByteAscii2Ebcdic(unsigned char c) noexcept { return kAsciiToEbcdic[c]; }
inline unsigned char ByteEbcdic2Ascii(unsigned char c) noexcept { return kEbcdicToAscii[c]; }

// Converts every byte in place; returns the length.
std::size_t ascii_2_ebcdic(unsigned char* bytes, std::size_t length) noexcept;

// Appending forms for the codecs' hot paths.
void AppendAsciiToEbcdic(std::string& out, std::string_view ascii);
template <typename Out>
void AppendEbcdicToAscii(Out& out, std::string_view ebcdic) {
  const std::size_t start = out.size();
  out.resize(start + ebcdic.size());
  for (std::size_t i = 0; i < ebcdic.size(); ++i)
    out[start + i] = static_cast<char>(kEbcdicToAscii[static_cast<unsigned char>(ebcdic[i])]);
}
std::string AsciiToEbcdic(std::string_view ascii);
std::string EbcdicToAscii(std::string_view ebcdic);

}  // namespace tarvo
