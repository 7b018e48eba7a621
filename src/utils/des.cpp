/*
 * Implements the DES block cipher on 64-bit values whose first byte is the most significant. The
 * standard's bit tables become lookup tables at compile time. Each permutation turns into one
 * table per input byte, whose entries are ORed together. Each S-box is fused with the round
 * permutation. DesKeySchedule::SetKey builds the 16 round keys in rounds_, each split into the two
 * words RoundFunction expects, and Encrypt and Decrypt run the rounds with them. desinit, endes
 * and dedes wrap a schedule for callers holding keys and blocks as 8-byte arrays. The default
 * constructor sets key 0, so a schedule always holds some key.
 */
#include "utils/des.h"

#include <cstddef>

namespace tarvo {

namespace {

// Bit positions count from 1 at the most significant bit, as the standard
// writes its tables.
constexpr std::uint8_t kInitialPermutation[64] = {
    58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
    62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
    57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
    61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};

constexpr std::uint8_t kPermutedChoice1[56] = {
    57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
    10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
    63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
    14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};

constexpr std::uint8_t kPermutedChoice2[48] = {
    14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10,
    23, 19, 12, 4,  26, 8,  16, 7,  27, 20, 13, 2,
    41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48,
    44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};

constexpr std::uint8_t kKeyShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

constexpr std::uint8_t kRoundPermutation[32] = {
    16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
    2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};

constexpr std::uint8_t kSBoxes[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8,  3,  10, 6,  12, 5,  9,  0, 7,
     0,  15, 7,  4, 14, 2,  13, 1,  10, 6,  12, 11, 9,  5,  3, 8,
     4,  1,  14, 8, 13, 6,  2,  11, 15, 12, 9,  7,  3,  10, 5, 0,
     15, 12, 8,  2, 4,  9,  1,  7,  5,  11, 3,  14, 10, 0,  6, 13},
    {15, 1,  8,  14, 6,  11, 3,  4,  9,  7, 2,  13, 12, 0, 5,  10,
     3,  13, 4,  7,  15, 2,  8,  14, 12, 0, 1,  10, 6,  9, 11, 5,
     0,  14, 7,  11, 10, 4,  13, 1,  5,  8, 12, 6,  9,  3, 2,  15,
     13, 8,  10, 1,  3,  15, 4,  2,  11, 6, 7,  12, 0,  5, 14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7,  11, 4,  2,  8,
     13, 7,  0,  9,  3, 4,  6,  10, 2,  8,  5,  14, 12, 11, 15, 1,
     13, 6,  4,  9,  8, 15, 3,  0,  11, 1,  2,  12, 5,  10, 14, 7,
     1,  10, 13, 0,  6, 9,  8,  7,  4,  15, 14, 3,  11, 5,  2,  12},
    {7,  13, 14, 3, 0,  6,  9,  10, 1,  2, 8, 5,  11, 12, 4,  15,
     13, 8,  11, 5, 6,  15, 0,  3,  4,  7, 2, 12, 1,  10, 14, 9,
     10, 6,  9,  0, 12, 11, 7,  13, 15, 1, 3, 14, 5,  2,  8,  4,
     3,  15, 0,  6, 10, 1,  13, 8,  9,  4, 5, 11, 12, 7,  2,  14},
    {2,  12, 4,  1,  7,  10, 11, 6,  8,  5,  3,  15, 13, 0, 14, 9,
     14, 11, 2,  12, 4,  7,  13, 1,  5,  0,  15, 10, 3,  9, 8,  6,
     4,  2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,  6,  3, 0,  14,
     11, 8,  12, 7,  1,  14, 2,  13, 6,  15, 0,  9,  10, 4, 5,  3},
    {12, 1,  10, 15, 9, 2,  6,  8,  0,  13, 3,  4,  14, 7,  5,  11,
     10, 15, 4,  2,  7, 12, 9,  5,  6,  1,  13, 14, 0,  11, 3,  8,
     9,  14, 15, 5,  2, 8,  12, 3,  7,  0,  4,  10, 1,  13, 11, 6,
     4,  3,  2,  12, 9, 5,  15, 10, 11, 14, 1,  7,  6,  0,  8,  13},
    {4,  11, 2,  14, 15, 0, 8,  13, 3,  12, 9, 7,  5,  10, 6, 1,
     13, 0,  11, 7,  4,  9, 1,  10, 14, 3,  5, 12, 2,  15, 8, 6,
     1,  4,  11, 13, 12, 3, 7,  14, 10, 15, 6, 8,  0,  5,  9, 2,
     6,  11, 13, 8,  1,  4, 10, 7,  9,  5,  0, 15, 14, 2,  3, 12},
    {13, 2,  8,  4, 6,  15, 11, 1,  10, 9,  3,  14, 5,  0,  12, 7,
     1,  15, 13, 8, 10, 3,  7,  4,  12, 5,  6,  11, 0,  14, 9,  2,
     7,  11, 4,  1, 9,  12, 14, 2,  0,  6,  10, 13, 15, 3,  5,  8,
     2,  1,  14, 7, 4,  10, 8,  13, 15, 12, 9,  0,  3,  5,  6,  11}};

// Gathers `count` output bits: output bit j (from the top) is input bit
// table[j] of an input of `inBits` bits.
constexpr std::uint64_t Permute(std::uint64_t in, int inBits, const std::uint8_t* table, int count) {
  std::uint64_t out = 0;
  for (int j = 0; j < count; ++j) {
    // Example: a table entry of 1 selects the top input bit (shift inBits - 1), and an entry equal
    // to inBits selects bit 0.
    out = (out << 1) | ((in >> (inBits - table[j])) & 1u);
  }
  return out;
}

// S-box i and the round permutation folded into one lookup per 6-bit group.
struct SpBoxes {
  std::uint32_t box[8][64];
};

constexpr SpBoxes MakeSpBoxes() {
  SpBoxes sp{};
  for (int i = 0; i < 8; ++i) {
    for (int v = 0; v < 64; ++v) {
      // The outer two bits of the 6-bit group pick the row and the middle four pick the column. v
      // = 0b100001 gives row 3, column 0.
      const int row = ((v >> 4) & 2) | (v & 1);
      const int col = (v >> 1) & 0xF;
      const std::uint64_t nibble = kSBoxes[i][row * 16 + col];
      // S-box i's 4-bit output goes into nibble i from the top of a 32-bit word: shift 28 for i =
      // 0, 0 for i = 7. Because the round permutation is applied to each placed nibble, XORing the
      // eight lookups gives the permuted concatenation of all eight outputs.
      const std::uint64_t placed = nibble << (28 - 4 * i);
      sp.box[i][v] = static_cast<std::uint32_t>(Permute(placed, 32, kRoundPermutation, 32));
    }
  }
  return sp;
}

// A bit permutation as byte-indexed tables, one per input byte: the result
// is the OR of one lookup per input byte.
template <int InBytes>
struct BytePermutation {
  std::uint64_t part[InBytes][256];
};

template <int InBytes>
constexpr BytePermutation<InBytes> MakeBytePermutation(const std::uint8_t* table, int outBits) {
  BytePermutation<InBytes> p{};
  for (int byte = 0; byte < InBytes; ++byte) {
    for (int v = 0; v < 256; ++v) {
      // A bit permutation moves each input bit on its own, so permuting a whole input equals ORing
      // the permutations of each byte taken alone. Entry v of part[byte] is the result for an
      // input holding only v in that byte, with byte 0 the top one.
      const std::uint64_t in = static_cast<std::uint64_t>(v) << (8 * (InBytes - 1 - byte));
      p.part[byte][v] = Permute(in, 8 * InBytes, table, outBits);
    }
  }
  return p;
}

constexpr std::array<std::uint8_t, 64> InverseOf(const std::uint8_t* table) {
  std::array<std::uint8_t, 64> inv{};
  // If output j takes input bit p, the inverse sends input j + 1 to output p. Applied after the
  // initial permutation, it restores the original bit order.
  for (int j = 0; j < 64; ++j) inv[table[j] - 1] = static_cast<std::uint8_t>(j + 1);
  return inv;
}

constexpr std::array<std::uint8_t, 64> kFinalPermutation = InverseOf(kInitialPermutation);

constexpr SpBoxes kSp = MakeSpBoxes();
constexpr BytePermutation<8> kIp = MakeBytePermutation<8>(kInitialPermutation, 64);
constexpr BytePermutation<8> kFp = MakeBytePermutation<8>(kFinalPermutation.data(), 64);
// The key schedule runs once per key, and DUKPT changes keys all the time.
constexpr BytePermutation<8> kPc1 = MakeBytePermutation<8>(kPermutedChoice1, 56);
// PC1 maps the 64-bit key to 56 bits. PC2 then reads that 56-bit C and D value, so its tables take
// 7 input bytes.
constexpr BytePermutation<7> kPc2 = MakeBytePermutation<7>(kPermutedChoice2, 48);

template <int InBytes>
inline std::uint64_t ApplyBytePermutation(const BytePermutation<InBytes>& p, std::uint64_t in) noexcept {
  std::uint64_t out = 0;
  for (int byte = 0; byte < InBytes; ++byte) {
    // At most 8 lookups replace a loop over every output bit. Byte 0 is the most significant input
    // byte.
    out |= p.part[byte][(in >> (8 * (InBytes - 1 - byte))) & 0xFF];
  }
  return out;
}

// Called only with n = 1 here. n must lie between 1 and 31, since shifting a 32-bit value by 32 is
// undefined.
constexpr std::uint32_t Rotl(std::uint32_t x, int n) noexcept { return (x << n) | (x >> (32 - n)); }
constexpr std::uint32_t Rotr(std::uint32_t x, int n) noexcept { return (x >> n) | (x << (32 - n)); }

// The round function f(R, K). The expansion E takes the groups of six bits
// R[4i-1 .. 4i+4] (cyclic); R rotated right by one holds the groups 1, 3, 5, 7
// (counting from 1) at shifts 26, 18, 10, 2, and R rotated left by one holds
// the groups 2, 4, 6, 8 at shifts 24, 16, 8, 0.
template <typename RoundKey>
inline std::uint32_t RoundFunction(std::uint32_t r, const RoundKey& k) noexcept {
  // u carries groups 1, 3, 5 and 7 mixed with the key word even. v carries groups 2, 4, 6 and 8
  // mixed with odd. Each 6-bit group sits at the shift SetKey used when packing that key word.
  const std::uint32_t u = Rotr(r, 1) ^ k.even;
  const std::uint32_t v = Rotl(r, 1) ^ k.odd;
  return kSp.box[0][(u >> 26) & 0x3F] ^ kSp.box[2][(u >> 18) & 0x3F] ^ kSp.box[4][(u >> 10) & 0x3F] ^
         kSp.box[6][(u >> 2) & 0x3F] ^ kSp.box[1][(v >> 24) & 0x3F] ^ kSp.box[3][(v >> 16) & 0x3F] ^
         kSp.box[5][(v >> 8) & 0x3F] ^ kSp.box[7][v & 0x3F];
}

}  // namespace

std::uint64_t LoadDesBlock(const unsigned char* bytes) noexcept {
  std::uint64_t v = 0;
  // Example: bytes 01 23 45 67 89 AB CD EF load as 0x0123456789ABCDEF.
  for (int i = 0; i < 8; ++i) v = (v << 8) | bytes[i];
  return v;
}

void StoreDesBlock(std::uint64_t block, unsigned char* bytes) noexcept {
  // Fills from the last byte backwards, exactly inverting LoadDesBlock.
  for (int i = 7; i >= 0; --i) {
    bytes[i] = static_cast<unsigned char>(block & 0xFF);
    block >>= 8;
  }
}

DesKeySchedule::DesKeySchedule() noexcept { SetKey(std::uint64_t{0}); }

void DesKeySchedule::SetKey(std::uint64_t key) noexcept {
  // cd holds 56 bits: C in the top 28, D in the low 28.
  const std::uint64_t cd = ApplyBytePermutation(kPc1, key);
  std::uint32_t c = static_cast<std::uint32_t>(cd >> 28) & 0x0FFFFFFF;
  std::uint32_t d = static_cast<std::uint32_t>(cd) & 0x0FFFFFFF;
  for (int round = 0; round < 16; ++round) {
    const int s = kKeyShifts[round];
    // Each half rotates left by 1 or 2 within 28 bits; the mask drops the bits pushed past bit 27.
    c = ((c << s) | (c >> (28 - s))) & 0x0FFFFFFF;
    d = ((d << s) | (d >> (28 - s))) & 0x0FFFFFFF;
    const std::uint64_t k = ApplyBytePermutation(kPc2, (static_cast<std::uint64_t>(c) << 28) | d);
    RoundKey rk{0, 0};
    for (int g = 0; g < 8; ++g) {
      // Group g of the 48-bit subkey sits at bits 47 - 6g down to 42 - 6g.
      const auto group = static_cast<std::uint32_t>((k >> (42 - 6 * g)) & 0x3F);
      if (g % 2 == 0) {
        // Even g (groups 1, 3, 5, 7 counting from 1) go to shifts 26, 18, 10, 2, and odd g to 24,
        // 16, 8, 0. These match where RoundFunction's rotated words hold the expanded groups, so
        // one XOR mixes in the key.
        rk.even |= group << (26 - 4 * g);
      } else {
        rk.odd |= group << (24 - 4 * (g - 1));
      }
    }
    rounds_[round] = rk;
  }
}

std::uint64_t DesKeySchedule::Encrypt(std::uint64_t block) const noexcept {
  const std::uint64_t ip = ApplyBytePermutation(kIp, block);
  std::uint32_t l = static_cast<std::uint32_t>(ip >> 32);
  std::uint32_t r = static_cast<std::uint32_t>(ip);
  // Running two rounds per pass with alternating halves avoids swapping l and r after each round.
  for (int round = 0; round < 16; round += 2) {
    l ^= RoundFunction(r, rounds_[round]);
    r ^= RoundFunction(l, rounds_[round + 1]);
  }
  // r goes on top, which undoes the last round's swap before the final permutation.
  return ApplyBytePermutation(kFp, (static_cast<std::uint64_t>(r) << 32) | l);
}

std::uint64_t DesKeySchedule::Decrypt(std::uint64_t block) const noexcept {
  const std::uint64_t ip = ApplyBytePermutation(kIp, block);
  std::uint32_t l = static_cast<std::uint32_t>(ip >> 32);
  std::uint32_t r = static_cast<std::uint32_t>(ip);
  // The same rounds with the subkeys taken from 15 down to 0; this is the only difference from
  // Encrypt.
  for (int round = 15; round > 0; round -= 2) {
    l ^= RoundFunction(r, rounds_[round]);
    r ^= RoundFunction(l, rounds_[round - 1]);
  }
  return ApplyBytePermutation(kFp, (static_cast<std::uint64_t>(r) << 32) | l);
}

int desinit(DesKeySchedule& schedule, const unsigned char key[8]) noexcept {
  // Any 8 key bytes are accepted, and the answer is always 1.
  schedule.SetKey(key);
  return 1;
}

void endes(const DesKeySchedule& schedule, const unsigned char in[8], unsigned char out[8]) noexcept {
  schedule.EncryptBlock(in, out);
}

// Decrypts with the same schedule endes uses; no separate decryption key is set up.
void dedes(const DesKeySchedule& schedule, const unsigned char in[8], unsigned char out[8]) noexcept {
  schedule.DecryptBlock(in, out);
}

}  // namespace tarvo
