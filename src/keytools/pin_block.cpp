/*
 * Builds and reads 16-digit PIN blocks. Format 0 is the PIN padded to 16 digits. Other formats
 * hold a two-digit length, the PIN and padding, XORed digit by digit with a PAN field cut by
 * PanField. The public functions also require a PAN of at least ten digits, which BuildPinBlock
 * alone does not check.
 */
#include "keytools/pin_block.h"

#include "keytools/hex_tools.h"
#include "utils/hex.h"

namespace tarvo {

using keytext::IsValidHexUpper;

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Digit-wise XOR of two 16-character hexadecimal texts, upper case.
std::string XorHex16(std::string_view a, std::string_view b) {
  // Precondition: both inputs hold at least 16 hex digits.
  std::string out(16, '0');
  for (std::size_t i = 0; i < 16; ++i) out[i] = kHexDigits[HexDigitValue(a[i]) ^ HexDigitValue(b[i])];
  return out;
}

// The pad character upper-cased, or 0 when it is not one hexadecimal character.
char CheckedPad(std::string_view pad) {
  if (pad.size() != 1) return 0;
  const std::string upper = ToUpperAscii(pad);
  return IsHexDigit(upper[0]) ? upper[0] : 0;
}

bool PanIsUsable(std::string_view pan) { return pan.size() > 9 && IsAllDigits(pan); }

}  // namespace

// Example with PAN "1234567890123456": format 1 gives "0000456789012345", format 2 gives
// "0000567890123456" and format 3 gives "0000123456789012". Any other format gives all zeros.
std::string PanField(std::string_view pan, int format) {
  const std::size_t n = pan.size();
  std::string_view digits;
  switch (format) {
    case 1:  // the 12 digits before the check digit
      digits = (n <= 13) ? pan.substr(0, n == 0 ? 0 : n - 1) : pan.substr(n - 13, 12);
      break;
    case 2:  // the rightmost 12
      digits = (n <= 12) ? pan : pan.substr(n - 12);
      break;
    case 3:  // the leftmost 12
      digits = pan.substr(0, 12);
      break;
    default:
      break;
  }
  std::string field(16 - digits.size(), '0');
  field += digits;
  return field;
}

bool BuildPinBlock(std::string_view pan, std::string_view pin, int format, std::string_view pad,
                   std::string& block) {
  const char p = CheckedPad(pad);
  if (p == 0 || !IsAllDigits(pin)) return false;
  // Example: PIN "1234" with pad 'F' gives "1234FFFFFFFFFFFF".
  if (format == 0) {
    if (pin.size() > 16) return false;
    std::string out(pin);
    out.resize(16, p);
    block = std::move(out);
    return true;
  }
  // At most 14 digits, so the two length digits and the PIN fit in 16; PIN "1234" with pad 'F'
  // makes "041234FFFFFFFFFF" before the XOR.
  if (pin.size() > 14) return false;
  std::string field;
  field.reserve(16);
  field.push_back(kHexDigits[pin.size() >> 4]);
  field.push_back(kHexDigits[pin.size() & 0xF]);
  field += pin;
  field.resize(16, p);
  block = XorHex16(field, PanField(pan, format));
  return true;
}

bool GeneratePinBlock(std::string_view PAN, std::string_view ClearPin, std::int16_t PinBlockType,
                      std::string_view PinPad, std::string& PinBlock) {
  if (!PanIsUsable(PAN)) return false;
  return BuildPinBlock(PAN, ClearPin, PinBlockType, PinPad, PinBlock);
}

bool PinFromPinBlock(std::string_view PAN, std::string_view PinBlock, std::int16_t PinBlockType,
                     std::string_view PinPad, std::string& ClearPin) {
  const std::string block = ToUpperAscii(PinBlock);
  const char pad = CheckedPad(PinPad);
  if (block.size() != 16 || !IsValidHexUpper(block) || !PanIsUsable(PAN) || pad == 0) return false;

  // The pad character is taken out wherever it stands, so a pad digit that
  // also occurs in the PIN or the length field makes the block undecodable.
  auto withoutPad = [pad](std::string_view text) {
    std::string out;
    for (char c : text) {
      if (c != pad) out.push_back(c);
    }
    return out;
  };

  if (PinBlockType == 0) {
    std::string pin = withoutPad(block);
    // The comparison rejects pad characters before the end. "12F4FFFFFFFFFFFF" with pad 'F' leaves
    // "124", which is not the block's start.
    if (block.compare(0, pin.size(), pin) != 0 || !IsAllDigits(pin)) return false;
    ClearPin = std::move(pin);
    return true;
  }
  // Example: an XOR result of "041234FFFFFFFFFF" loses its pad to "041234", length 4 matches the
  // four digits left, and the PIN is "1234".
  const std::string x = withoutPad(XorHex16(block, PanField(PAN, PinBlockType)));
  if (x.size() < 2) return false;
  const int length = HexDigitValue(x[0]) * 16 + HexDigitValue(x[1]);
  if (length < 4 || length > 12 || x.size() != static_cast<std::size_t>(length) + 2) return false;
  std::string pin = x.substr(2);
  if (!IsAllDigits(pin)) return false;
  ClearPin = std::move(pin);
  return true;
}

bool PanFromTrack2(std::string_view Track2, std::string& PAN) {
  if (Track2.empty()) return false;
  // One leading non-digit, the track's start character, is skipped; the PAN runs to the first
  // non-digit after it, such as the '=' separator.
  std::size_t start = (Track2[0] >= '0' && Track2[0] <= '9') ? 0 : 1;
  std::size_t end = start;
  while (end < Track2.size() && Track2[end] >= '0' && Track2[end] <= '9') ++end;
  // No digits where the PAN should start gives false and leaves PAN untouched.
  if (end == start) return false;
  PAN = std::string(Track2.substr(start, end - start));
  return true;
}

}  // namespace tarvo
