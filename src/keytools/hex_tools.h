// DES on hexadecimal text and the hexadecimal / decimal / ATM conversions of
// the script utility object. Every check upper-cases its input first; a
// hexadecimal text is valid only with an even number of digits. Each function
// returns false on bad input and then leaves its result argument untouched.
#pragma once

#include <string>
#include <string_view>

#include "utils/text.h"

namespace tarvo {

// Text checks of the key tools.
namespace keytext {
// Upper-cased, even length, only 0-9 and A-F (the empty text is valid).
bool IsValidHexUpper(std::string_view upper) noexcept;
}  // namespace keytext

// Block := its encryption under Key (16, 32 or 48 digits; Block a multiple of
// 16 digits): E(K1) for a single key, E(K3, D(K2, E(K1))) otherwise.
[[nodiscard]] bool DesEncrypt(std::string_view Key, std::string& Block);
// The inverse: D(K1), or D(K1, E(K2, D(K3))).
[[nodiscard]] bool DesDecrypt(std::string_view Key, std::string& Block);

// Each byte of Hex as three decimal digits ("%03d").
[[nodiscard]] bool HexToDecimal(std::string& Decimal, std::string_view Hex);
// Each group of three digits (0-255) as "%02X"; the length must be a multiple of 3.
[[nodiscard]] bool DecimalToHex(std::string& Hex, std::string_view Decimal);
// The ATM form: 0-9 stay, A-F become the characters ':' to '?'.
[[nodiscard]] bool HexToExpAscii(std::string& ExpAscii, std::string_view Hex);

// The unchecked conversions the DES dialog uses on its own fields.
std::string HexToDecimalText(std::string_view upperHex);  // pairs, even length
std::string HexToAtmText(std::string_view upperHex);
std::string AtmToHexText(std::string_view atm);           // '0' to '?' each

}  // namespace tarvo
