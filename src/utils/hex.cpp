/*
 * Converts between byte strings and upper-case hexadecimal text, both as C++ string functions and
 * as C-style pointer routines. Every decoder reads digits through HexDigitValue, so either case is
 * accepted, and every encoder writes a byte's high nibble before its low one.
 */
#include "utils/hex.h"

#include <cstring>

namespace tarvo {

namespace {
constexpr char kHexDigits[] = "0123456789ABCDEF";
}

bool IsHexText(std::string_view text) noexcept {
  for (char c : text) {
    if (!IsHexDigit(c)) return false;
  }
  return true;
}

std::string ToHex(std::string_view bytes) {
  std::string out;
  AppendHex(out, bytes);
  return out;
}

std::optional<std::string> FromHex(std::string_view text) {
  // An odd length fails before any byte is decoded, and a bad pair later throws away the bytes
  // already converted; "4a" gives the single byte 0x4A.
  if (text.size() % 2 != 0) return std::nullopt;
  std::string out;
  out.resize(text.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const int hi = HexDigitValue(text[2 * i]);
    const int lo = HexDigitValue(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out[i] = static_cast<char>((hi << 4) | lo);
  }
  return out;
}

bool HexToBytesLenient(std::string_view text, std::string& out) {
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    const int hi = HexDigitValue(text[i]);
    const int lo = HexDigitValue(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    // Bytes are appended to whatever out already holds, since nothing clears it first.
    out.push_back(static_cast<char>((hi << 4) | lo));
  }
  return true;
}

void char_2_hex(const unsigned char* bytes, char* out, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    out[2 * i] = kHexDigits[bytes[i] >> 4];
    out[2 * i + 1] = kHexDigits[bytes[i] & 0x0F];
  }
  // The terminator lands at index 2 * length, so out needs 2 * length + 1 characters.
  out[2 * length] = '\0';
}

int hex_2_char(const char* text, unsigned char* out) {
  const std::size_t n = std::strlen(text);
  for (std::size_t i = 0; i + 1 < n; i += 2) {
    const int hi = HexDigitValue(text[i]);
    const int lo = HexDigitValue(text[i + 1]);
    if (hi < 0 || lo < 0) return 0;
    *out++ = static_cast<unsigned char>((hi << 4) | lo);
  }
  return 1;
}

}  // namespace tarvo
