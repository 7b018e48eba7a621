// The DES block cipher (FIPS 46-3), electronic-codebook use only: one 8-byte
// block in, one 8-byte block out. There is no process-wide key: every caller
// owns the key schedule it works with, so DES users on different threads or
// interleaved in one thread never disturb each other.
#pragma once

#include <array>
#include <cstdint>

namespace tarvo {

// Reads 8 bytes as a big-endian 64-bit block, and back.
std::uint64_t LoadDesBlock(const unsigned char* bytes) noexcept;
void StoreDesBlock(std::uint64_t block, unsigned char* bytes) noexcept;

// The sixteen round keys of one 8-byte DES key. The parity bits (the low bit
// of each key byte) do not take part, as in the standard.
class DesKeySchedule {
 public:
  // The schedule of the all-zero key.
  DesKeySchedule() noexcept;
  explicit DesKeySchedule(const unsigned char key[8]) noexcept { SetKey(key); }
  explicit DesKeySchedule(std::uint64_t key) noexcept { SetKey(key); }

  void SetKey(const unsigned char key[8]) noexcept { SetKey(LoadDesBlock(key)); }
  void SetKey(std::uint64_t key) noexcept;

  [[nodiscard]] std::uint64_t Encrypt(std::uint64_t block) const noexcept;
  [[nodiscard]] std::uint64_t Decrypt(std::uint64_t block) const noexcept;

  // in and out may be the same 8 bytes.
  void EncryptBlock(const unsigned char in[8], unsigned char out[8]) const noexcept {
    StoreDesBlock(Encrypt(LoadDesBlock(in)), out);
  }
  void DecryptBlock(const unsigned char in[8], unsigned char out[8]) const noexcept {
    StoreDesBlock(Decrypt(LoadDesBlock(in)), out);
  }

 private:
  // Per round: the even-numbered 6-bit groups (1st, 3rd, 5th, 7th) and the
  // odd-numbered ones, each placed where the round function expects them.
  struct RoundKey {
    std::uint32_t even;
    std::uint32_t odd;
  };
  std::array<RoundKey, 16> rounds_{};
};

// The library's C-style forms. They take the schedule as an argument instead
// of keeping one current key for the whole process.
// Builds the schedule of the 8-byte key; returns 1.
int desinit(DesKeySchedule& schedule, const unsigned char key[8]) noexcept;
// One block with the schedule's key; in and out may be the same 8 bytes.
void endes(const DesKeySchedule& schedule, const unsigned char in[8], unsigned char out[8]) noexcept;
void dedes(const DesKeySchedule& schedule, const unsigned char in[8], unsigned char out[8]) noexcept;

}  // namespace tarvo
