// Hexadecimal text helpers: upper case out, either case in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvo {

// Value of one hexadecimal digit, or -1.
constexpr int HexDigitValue(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

constexpr bool IsHexDigit(char c) noexcept { return HexDigitValue(c) >= 0; }

// True when every character is a hexadecimal digit (an empty text is hex).
bool IsHexText(std::string_view text) noexcept;

// Appends the bytes as upper-case hexadecimal, two digits per byte.
// Appends two upper-case digits per byte (to any string type).
template <typename Out>
void AppendHex(Out& out, std::string_view bytes) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  const std::size_t start = out.size();
  out.resize(start + 2 * bytes.size());
  char* p = out.data() + start;
  for (unsigned char b : bytes) {
    *p++ = kDigits[b >> 4];
    *p++ = kDigits[b & 0x0F];
  }
}
std::string ToHex(std::string_view bytes);

// Strict conversion: an even number of hexadecimal digits, else nullopt.
std::optional<std::string> FromHex(std::string_view text);

// The library's lenient conversion: pairs are converted until the first pair
// that is not hexadecimal (returns false there, earlier bytes written); an odd
// last character is ignored.
bool HexToBytesLenient(std::string_view text, std::string& out);

// Exported C-style forms of the utility library.
// out receives 2 * length characters and a terminating NUL.
void char_2_hex(const unsigned char* bytes, char* out, std::size_t length);
// Reads text pairs into out; returns 1, or 0 at the first pair that is not hex.
int hex_2_char(const char* text, unsigned char* out);

}  // namespace tarvo
