// The encryptor the logon server shares with the host process. Its three
// 8-byte keys are all made of the first character of the key text, so every
// operation is single DES under that one key; the host side expects exactly
// this derivation, so it must not change.
#pragma once

#include <array>
#include <cstddef>

#include "utils/des.h"

namespace tarvo {

class CDESEncryptor {
 public:
  // An empty (or null) key text gives the all-zero key.
  explicit CDESEncryptor(const char* keyText) noexcept;
  virtual ~CDESEncryptor() = default;

  // Processes (length - 1) / 8 + 1 whole blocks: both buffers must cover
  // length rounded up to a multiple of 8. in and out may be the same buffer.
  // A length of zero or less processes nothing.
  void DESEncrypt(const unsigned char* in, unsigned char* out, int length) const noexcept;
  void DESDecrypt(const unsigned char* in, unsigned char* out, int length) const noexcept;

 private:
  std::array<unsigned char, 24> keys_{};  // K1, K2, K3
  DesKeySchedule schedule_;               // all three keys are equal
};

}  // namespace tarvo
