// Where random key bytes come from. Production uses the operating system's
// cryptographically secure generator through OpenSSL; tests inject their own.
#pragma once

#include <cstddef>
#include <string>

namespace tarvo {

class RandomSource {
 public:
  virtual ~RandomSource() = default;
  // Fills the buffer; false when no secure bytes could be had.
  [[nodiscard]] virtual bool Fill(unsigned char* out, std::size_t length) = 0;
};

// OpenSSL RAND_bytes.
RandomSource& SecureRandomSource();

// Key := 16 upper-case hexadecimal characters from 8 random bytes. False (Key
// untouched) when the source fails.
[[nodiscard]] bool GenerateRandomKey(std::string& Key, RandomSource& source = SecureRandomSource());

}  // namespace tarvo
