/*
 * Reverses byte order in place through an unsigned char view, so no alignment is needed. The 4-
 * and 8-byte forms memcpy the reversed bytes out as their result.
 */
#include "utils/byte_swap.h"

#include <algorithm>
#include <cstring>

namespace tarvo {

void Swap2Bytes(void* p) noexcept {
  auto* b = static_cast<unsigned char*>(p);
  std::swap(b[0], b[1]);
}

std::uint32_t Swap4Bytes(void* p) noexcept {
  auto* b = static_cast<unsigned char*>(p);
  std::reverse(b, b + 4);
  std::uint32_t v;
  std::memcpy(&v, b, sizeof v);
  return v;
}

std::uint64_t Swap8Bytes(void* p) noexcept {
  auto* b = static_cast<unsigned char*>(p);
  std::reverse(b, b + 8);
  std::uint64_t v;
  std::memcpy(&v, b, sizeof v);
  return v;
}

}  // namespace tarvo
