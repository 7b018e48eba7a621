// Single, double- and triple-length DES on 8-byte blocks, electronic codebook
// only, and the hexadecimal routine the key tools and scripts use.
//
// Key lengths: 8 bytes (16 hex digits) is single DES with K1; 16 bytes (32
// digits) is K1 = first half, K2 = second half, K3 = K1; 24 bytes (48 digits)
// is K1, K2, K3. Encryption of a block is E(K1) for a single key and
// E(K3, D(K2, E(K1, block))) otherwise; decryption undoes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "utils/des.h"

namespace tarvo {

class TripleDes {
 public:
  // key holds 8, 16 or 24 bytes; any other length gives nullopt.
  [[nodiscard]] static std::optional<TripleDes> FromKeyBytes(std::string_view key);
  [[nodiscard]] static std::optional<TripleDes> FromKeyBytes(const unsigned char* key, std::size_t length);
  // key holds 16, 32 or 48 hexadecimal digits, either case.
  [[nodiscard]] static std::optional<TripleDes> FromKeyHex(std::string_view keyHex);

  [[nodiscard]] std::uint64_t Encrypt(std::uint64_t block) const noexcept;
  [[nodiscard]] std::uint64_t Decrypt(std::uint64_t block) const noexcept;

  // Every whole 8-byte block of in, independently; in and out may be the same.
  void EncryptBlocks(const unsigned char* in, unsigned char* out, std::size_t blocks) const noexcept;
  void DecryptBlocks(const unsigned char* in, unsigned char* out, std::size_t blocks) const noexcept;

  bool single() const noexcept { return single_; }

 private:
  TripleDes() = default;
  bool single_ = true;
  DesKeySchedule k1_, k2_, k3_;
};

// The hexadecimal triple-DES routine: the key must be 16, 32 or 48
// hexadecimal digits, the data a multiple of 16 (empty gives an empty
// result). On success out := the upper-case hexadecimal result and true;
// otherwise false and out is left alone.
[[nodiscard]] bool DesEncryptHex(std::string_view keyHex, std::string_view dataHex, std::string& out);
// Its counterpart: D(K1) for a single key, D(K1, E(K2, D(K3, block))) otherwise.
[[nodiscard]] bool DesDecryptHex(std::string_view keyHex, std::string_view dataHex, std::string& out);

// The eight bytes DesEncryptC writes when it cannot encrypt, so that callers
// that always read eight result bytes see the same value on every failure.
inline constexpr unsigned char kDesEncryptCFiller[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// ECB encryption of dataLength bytes with a key of keyLength bytes (8, 16 or
// 24). Returns 1 with the result in out (dataLength bytes); when the key length
// is not 8, 16 or 24 or the data length is not a multiple of 8 it returns 0
// and writes kDesEncryptCFiller to out, which must hold at least eight bytes.
int DesEncryptC(const unsigned char* key, const unsigned char* data, unsigned char* out, int dataLength,
                int keyLength) noexcept;

}  // namespace tarvo
