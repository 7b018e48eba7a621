// In-place byte-order reversal of 2-, 4- and 8-byte values (host order to
// wire order and back). The pointers need no particular alignment.
#pragma once

#include <cstdint>

namespace tarvo {

void Swap2Bytes(void* p) noexcept;
// Reverses the 4 bytes in place and returns the value they now hold.
std::uint32_t Swap4Bytes(void* p) noexcept;
// Reverses the 8 bytes in place and returns the value they now hold.
std::uint64_t Swap8Bytes(void* p) noexcept;

}  // namespace tarvo
