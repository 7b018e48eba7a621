/*
 * Converts hexadecimal text to and from the three-digit decimal and ATM forms, and runs DES on hex
 * text. The checked functions upper-case and validate, then hand over to the unchecked text
 * conversions that the dialog also uses.
 */
#include "keytools/hex_tools.h"

#include "utils/hex.h"
#include "utils/text.h"
#include "utils/triple_des.h"

namespace tarvo {

namespace keytext {

// Lower-case digits are rejected, so callers upper-case first; an empty text passes.
bool IsValidHexUpper(std::string_view upper) noexcept {
  if (upper.size() % 2 != 0) return false;
  for (char c : upper) {
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

}  // namespace keytext

using keytext::IsValidHexUpper;

bool DesEncrypt(std::string_view Key, std::string& Block) {
  return DesEncryptHex(ToUpperAscii(Key), ToUpperAscii(Block), Block);
}

bool DesDecrypt(std::string_view Key, std::string& Block) {
  return DesDecryptHex(ToUpperAscii(Key), ToUpperAscii(Block), Block);
}

// Example: "FF0A" gives "255010". A trailing odd digit is dropped, and a pair with a non-hex digit
// gives "000".
std::string HexToDecimalText(std::string_view upperHex) {
  std::string out;
  out.reserve(upperHex.size() / 2 * 3);
  for (std::size_t i = 0; i + 1 < upperHex.size(); i += 2) {
    const int hi = HexDigitValue(upperHex[i]);
    const int lo = HexDigitValue(upperHex[i + 1]);
    const int v = (hi < 0 || lo < 0) ? 0 : hi * 16 + lo;
    out.push_back(static_cast<char>('0' + v / 100));
    out.push_back(static_cast<char>('0' + v / 10 % 10));
    out.push_back(static_cast<char>('0' + v % 10));
  }
  return out;
}

// Each hex digit becomes '0' plus its value, so "1F" becomes "1?"; other characters pass
// unchanged.
std::string HexToAtmText(std::string_view upperHex) {
  std::string out(upperHex);
  for (char& c : out) {
    const int v = HexDigitValue(c);
    if (v >= 0) c = static_cast<char>('0' + v);
  }
  return out;
}

// The inverse of HexToAtmText for '0' to '?'; anything else is kept as is.
std::string AtmToHexText(std::string_view atm) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out(atm);
  for (char& c : out) {
    if (c >= '0' && c <= '?') c = kDigits[c - '0'];
  }
  return out;
}

bool HexToDecimal(std::string& Decimal, std::string_view Hex) {
  const std::string upper = ToUpperAscii(Hex);
  if (!IsValidHexUpper(upper)) return false;
  Decimal = HexToDecimalText(upper);
  return true;
}

bool DecimalToHex(std::string& Hex, std::string_view Decimal) {
  // Example: "255010" gives bytes 0xFF and 0x0A, hex "FF0A"; "256" fails as above 255.
  if (!IsAllDigits(Decimal) || Decimal.size() % 3 != 0) return false;
  std::string bytes;
  bytes.reserve(Decimal.size() / 3);
  for (std::size_t i = 0; i < Decimal.size(); i += 3) {
    const int v = (Decimal[i] - '0') * 100 + (Decimal[i + 1] - '0') * 10 + (Decimal[i + 2] - '0');
    if (v > 255) return false;
    bytes.push_back(static_cast<char>(v));
  }
  Hex = ToHex(bytes);
  return true;
}

bool HexToExpAscii(std::string& ExpAscii, std::string_view Hex) {
  const std::string upper = ToUpperAscii(Hex);
  if (!IsValidHexUpper(upper)) return false;
  ExpAscii = HexToAtmText(upper);
  return true;
}

}  // namespace tarvo
