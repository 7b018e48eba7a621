// PIN blocks as 16 hexadecimal characters, PAN extraction from track 2.
//
// Format numbers (kept as the script interface numbers them):
//   0      the PIN padded on the right with the pad character;
//   1      length, PIN, pad, XOR the 12 PAN digits before the check digit
//          (with pad F this is the ISO 9564-1 format 0 / ANSI X9.8 block);
//   2      the same XOR the rightmost 12 PAN digits;
//   3      the same XOR the leftmost 12 PAN digits;
//   other  the same XOR zeros (the PIN field itself).
// Each function returns false on bad input and then leaves its result alone.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarvo {

// The PAN field for a format: the chosen digits, left-padded with "0" to 16.
std::string PanField(std::string_view pan, int format);

[[nodiscard]] bool GeneratePinBlock(std::string_view PAN, std::string_view ClearPin, std::int16_t PinBlockType,
                                    std::string_view PinPad, std::string& PinBlock);
[[nodiscard]] bool PinFromPinBlock(std::string_view PAN, std::string_view PinBlock, std::int16_t PinBlockType,
                                   std::string_view PinPad, std::string& ClearPin);
// Skips a leading non-digit (the start sentinel) and takes the digits up to
// the separator or the end.
[[nodiscard]] bool PanFromTrack2(std::string_view Track2, std::string& PAN);

// The block without the PAN length check (the DES dialog builds blocks for
// PANs of any length). The PIN must be digits and the pad one hex character.
[[nodiscard]] bool BuildPinBlock(std::string_view pan, std::string_view pin, int format, std::string_view pad,
                                 std::string& block);

}  // namespace tarvo
