/*
 * Checks DukptState: DUKPTLoadKey loads an initial key and serial number, DUKPTEncrypt takes the
 * next transaction counter and encrypts a PIN block under a key derived from it, and
 * DUKPTGetClearPinBlock derives the same key from a given serial number to recover the clear
 * block. A separate reference built on OpenSSL DES does each derivation step by step. Both it and
 * DukptState are checked against fixed double-length and single-length tables. Encryption needs a
 * prior load, while the host call needs none and leaves the state at the counter it was given.
 * Refused calls change neither their outputs nor the counter, and KeyTools forwards the same
 * calls.
 */
#include "keytools/dukpt.h"

#include <gtest/gtest.h>

#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/des.h>

#include <bit>
#include <cstring>
#include <random>
#include <string>

#include "keytools/key_tools.h"
#include "utils/des.h"
#include "utils/hex.h"

namespace tarvo {
namespace {

// ---------------------------------------------------------------------------
// An independent reference of the X9.24-1 (2004) derivation, written from the
// standard on top of OpenSSL's DES, to cross-check ours and the published
// tables, and to derive the initial key from the test base derivation key.
// ---------------------------------------------------------------------------
using Block = std::array<unsigned char, 8>;
using Key16 = std::array<unsigned char, 16>;

// Runs one DES block with the first 8 bytes at key; the unchecked schedule keeps OpenSSL from
// rejecting keys over parity, since derived keys need not have odd parity.
Block RefDes(const unsigned char* key, const Block& in, bool encrypt) {
  DES_cblock k, input;
  std::memcpy(k, key, 8);
  std::memcpy(input, in.data(), 8);
  DES_key_schedule ks;
  DES_set_key_unchecked(&k, &ks);
  DES_cblock out;
  DES_ecb_encrypt(&input, &out, &ks, encrypt ? DES_ENCRYPT : DES_DECRYPT);
  Block result;
  std::memcpy(result.data(), out, 8);
  return result;
}

// Two-key triple DES on the halves as left, right, left: encrypt-decrypt-encrypt, reversed as
// decrypt-encrypt-decrypt.
Block RefTdes(const Key16& k, const Block& in, bool encrypt) {
  if (encrypt) return RefDes(k.data(), RefDes(k.data() + 8, RefDes(k.data(), in, true), false), true);
  return RefDes(k.data(), RefDes(k.data() + 8, RefDes(k.data(), in, false), true), false);
}

// XORs 8 bytes of b into a copy of a.
Block Xor(Block a, const unsigned char* b) {
  for (int i = 0; i < 8; ++i) a[i] ^= b[i];
  return a;
}

// Parses hex into exactly N bytes and reports a length mismatch as a test failure.
template <std::size_t N>
std::array<unsigned char, N> Bytes(const char* hex) {
  std::array<unsigned char, N> out{};
  const std::string b = *FromHex(hex);
  EXPECT_EQ(b.size(), N) << hex;
  std::memcpy(out.data(), b.data(), N);
  return out;
}

template <std::size_t N>
std::string Hex(const std::array<unsigned char, N>& a) {
  return ToHex({reinterpret_cast<const char*>(a.data()), N});
}

// Initial PIN encryption key from BDK and KSN (counter bits cleared).
Key16 RefInitialKey(const Key16& bdk, const std::array<unsigned char, 10>& ksn) {
  // The first 8 bytes of the 10-byte serial number end in the top five counter bits, which are
  // cleared here; the last two counter bytes are not in this block at all.
  Block ksn8;
  std::memcpy(ksn8.data(), ksn.data(), 8);
  ksn8[7] &= 0xE0;
  // The right half comes from the base key with C0 XORed into bytes 0-3 and 8-11, the left half
  // from the base key itself.
  Key16 variant = bdk;
  for (int i : {0, 1, 2, 3, 8, 9, 10, 11}) variant[i] ^= 0xC0;
  Key16 ik;
  const Block l = RefTdes(bdk, ksn8, true);
  const Block r = RefTdes(variant, ksn8, true);
  std::memcpy(ik.data(), l.data(), 8);
  std::memcpy(ik.data() + 8, r.data(), 8);
  return ik;
}

// The non-reversible key generation process on a 16-byte key register.
Key16 RefNrkgp(const Key16& key, const Block& reg) {
  // The right result half is K_R xor DES(K_L, reg xor K_R); the left half uses the same formula on
  // the key masked with C0 in bytes 0-3 and 8-11.
  Key16 masked = key;
  for (int i : {0, 1, 2, 3, 8, 9, 10, 11}) masked[i] ^= 0xC0;
  const Block c2 = Xor(RefDes(key.data(), Xor(reg, key.data() + 8), true), key.data() + 8);
  const Block c1 = Xor(RefDes(masked.data(), Xor(reg, masked.data() + 8), true), masked.data() + 8);
  Key16 out;
  std::memcpy(out.data(), c1.data(), 8);
  std::memcpy(out.data() + 8, c2.data(), 8);
  return out;
}

// The PIN encryption key for a 10-byte KSN.
Key16 RefPinKey(const Key16& ik, const std::array<unsigned char, 10>& ksn) {
  // The register is the right 8 bytes of the serial number, whose last 21 bits are the counter.
  // The counter bits are cleared, then each one-bit is set from the highest down, with one
  // derivation step after each. For counter 3 the register first holds ...000002, then ...000003:
  // two steps, one per one-bit.
  Block reg;
  std::memcpy(reg.data(), ksn.data() + 2, 8);
  const std::uint32_t counter = (static_cast<std::uint32_t>(reg[5] & 0x1F) << 16) | (reg[6] << 8) | reg[7];
  reg[5] &= 0xE0;
  reg[6] = reg[7] = 0;
  Key16 key = ik;
  for (std::uint32_t bit = 0x100000; bit != 0; bit >>= 1) {
    if ((counter & bit) == 0) continue;
    reg[5] |= static_cast<unsigned char>(bit >> 16);
    reg[6] |= static_cast<unsigned char>(bit >> 8);
    reg[7] |= static_cast<unsigned char>(bit);
    key = RefNrkgp(key, reg);
  }
  // Turns the derived key into the PIN key by XORing FF into the last byte of each half.
  key[7] ^= 0xFF;
  key[15] ^= 0xFF;
  return key;
}

constexpr const char* kBdk = "0123456789ABCDEFFEDCBA9876543210";
constexpr const char* kInitialKsn = "FFFF9876543210E00000";
// The counter field of kInitialKsn is zero, and kInitialKey is what RefInitialKey yields for it
// and kBdk.
constexpr const char* kInitialKey = "6AC292FAA1315B4D858AB3A3D7D5933A";
// PIN 1234, PAN 4012345678909, ISO 9564-1 format 0.
constexpr const char* kClearPinBlock = "041274EDCBA9876F";

// ksn has 20 hex digits (10 bytes) and encrypted has 16 (one block).
struct Transaction {
  const char* ksn;
  const char* encrypted;
};

// ANSI X9.24-1 (2004) Annex A: PIN 1234 under the initial sequence and the
// counter rollover sequence, double-length keys.
constexpr Transaction kInitialSequence[] = {
    {"FFFF9876543210E00001", "1B9C1845EB993A7A"}, {"FFFF9876543210E00002", "10A01C8D02C69107"},
    {"FFFF9876543210E00003", "18DC07B94797B466"}, {"FFFF9876543210E00004", "0BC79509D5645DF7"},
    {"FFFF9876543210E00005", "5BC0AF22AD87B327"}, {"FFFF9876543210E00006", "A16DF70AE36158D8"},
    {"FFFF9876543210E00007", "27711C16CB257F8E"}, {"FFFF9876543210E00008", "50E55547A5027551"},
    {"FFFF9876543210E00009", "536CF7F678ACFC8D"}, {"FFFF9876543210E0000A", "EDABBA23221833FE"},
    {"FFFF9876543210E0000B", "2328981C57B4BDBA"}, {"FFFF9876543210E0000C", "038D03CC926CF286"},
    {"FFFF9876543210E0000D", "6C8AA97088B62C68"}, {"FFFF9876543210E0000E", "F17C9E1D72CD4950"},
    {"FFFF9876543210E0000F", "B170F6E7F7F2F64A"}, {"FFFF9876543210E00010", "D5D9638559EF53D6"},
    {"FFFF9876543210E00011", "D544F8CDD292C863"}, {"FFFF9876543210E00012", "7A21BD10F36DC41D"},
    {"FFFF9876543210E00013", "78649BD17D0DFA60"}, {"FFFF9876543210E00014", "7E7E16EA0C31AD56"},
    {"FFFF9876543210E00015", "72105C22EBC791E6"},
};

// The counter jumps between these entries, passing over values with more than ten one-bits.
constexpr Transaction kRolloverSequence[] = {
    {"FFFF9876543210EFF800", "33365F5CC6F23C35"}, {"FFFF9876543210EFF801", "3A86BF003F835C9D"},
    {"FFFF9876543210EFF802", "3DB977D05C36DF3F"}, {"FFFF9876543210EFF804", "BA83243305712099"},
    {"FFFF9876543210EFF808", "B0DA04AC90A36D85"}, {"FFFF9876543210EFF810", "2CF02BD9C309EEDA"},
    {"FFFF9876543210EFF820", "9D1E2F77AEEE81C6"}, {"FFFF9876543210EFF840", "40870B0F8BA2011C"},
    {"FFFF9876543210EFF880", "22E340D6ABB40981"}, {"FFFF9876543210EFF900", "1A4C10AFBA03A430"},
    {"FFFF9876543210EFFA00", "849763B43E5F9CFF"}, {"FFFF9876543210EFFC00", "DEFC6F09F8927B71"},
    {"FFFF9876543210F00000", "73EC88AD0AC5830E"},
};

// Checks the reference derivation of the initial key before it is trusted for the tables.
TEST(DukptReference, InitialKeyFromTheTestBaseDerivationKey) {
  EXPECT_EQ(Hex(RefInitialKey(Bytes<16>(kBdk), Bytes<10>(kInitialKsn))), kInitialKey);
}

// Each entry is derived straight from its own serial number, with no state carried between
// entries.
TEST(DukptReference, AgreesWithThePublishedTables) {
  const Key16 ik = Bytes<16>(kInitialKey);
  const Block clear = Bytes<8>(kClearPinBlock);
  auto check = [&](const Transaction& t) {
    EXPECT_EQ(Hex(RefTdes(RefPinKey(ik, Bytes<10>(t.ksn)), clear, true)), t.encrypted) << t.ksn;
  };
  for (const auto& t : kInitialSequence) check(t);
  for (const auto& t : kRolloverSequence) check(t);
}

// Each DUKPTEncrypt takes the next counter, overwrites the clear block with the encrypted one and
// returns the serial number used. An ASSERT here leaves only this helper, so the calling test goes
// on.
void ExpectSequence(DukptState& state, const Transaction* begin, const Transaction* end) {
  for (const Transaction* t = begin; t != end; ++t) {
    std::string block = kClearPinBlock;
    std::string ksn;
    ASSERT_TRUE(state.DUKPTEncrypt(block, ksn)) << t->ksn;
    EXPECT_EQ(ksn, t->ksn);
    EXPECT_EQ(block, t->encrypted) << t->ksn;
  }
}

// The first call uses counter 1, and after 21 calls the counter reads 0x15, the last value used.
TEST(Dukpt, InitialSequenceEncrypts) {
  DukptState state;
  ASSERT_TRUE(state.DUKPTLoadKey(kInitialKey, "FFFF9876543210E0"));
  ExpectSequence(state, std::begin(kInitialSequence), std::end(kInitialSequence));
  EXPECT_EQ(state.dukpt_encryption_counter(), 0x15);
}

// Setting 0x0FF7FF makes the next value 0x0FF800; merged into the serial number's E0 byte this
// gives EF, F8, 00, i.e. "EFF800".
TEST(Dukpt, RolloverSequenceEncrypts) {
  DukptState state;
  ASSERT_TRUE(state.DUKPTLoadKey(kInitialKey, "FFFF9876543210E0"));
  state.set_dukpt_encryption_counter(0x0FF7FF);
  ExpectSequence(state, std::begin(kRolloverSequence), std::end(kRolloverSequence));
}

// A fresh state per entry shows that no prior load is needed; the clear output starts as junk so
// an unwritten result would be seen.
TEST(Dukpt, HostSideDecryptsEveryPublishedTransaction) {
  for (const auto* table : {&kInitialSequence[0], &kRolloverSequence[0]}) {
    // Picks the length of whichever table the pointer starts.
    const std::size_t n = (table == kInitialSequence) ? std::size(kInitialSequence) : std::size(kRolloverSequence);
    for (std::size_t i = 0; i < n; ++i) {
      DukptState host;
      std::string clear = "untouched";
      ASSERT_TRUE(host.DUKPTGetClearPinBlock(table[i].ksn, kInitialKey, table[i].encrypted, clear)) << table[i].ksn;
      EXPECT_EQ(clear, kClearPinBlock) << table[i].ksn;
    }
  }
}

// Before any derivation there is no key; after the first encryption the key for counter 1 is
// reported as 32 hex digits.
TEST(Dukpt, PinEncryptionKeyOfTheLatestDerivation) {
  DukptState state;
  EXPECT_EQ(state.EncryptionKey(), "");
  ASSERT_TRUE(state.DUKPTLoadKey(kInitialKey, "FFFF9876543210E0"));
  std::string block = kClearPinBlock, ksn;
  ASSERT_TRUE(state.DUKPTEncrypt(block, ksn));
  // The published current key for E00001, with the PIN variant applied.
  EXPECT_EQ(state.EncryptionKey(), Hex(RefPinKey(Bytes<16>(kInitialKey), Bytes<10>("FFFF9876543210E00001"))));
  EXPECT_EQ(state.EncryptionKey(), "042666B49184CF5C68DE9628D0397B36");
}

// Decrypting at counter 4 leaves the state there, so the next encryption takes 5 and matches that
// table entry.
TEST(Dukpt, HostStateContinuesWithTheNextCounter) {
  DukptState state;
  std::string clear;
  ASSERT_TRUE(state.DUKPTGetClearPinBlock("FFFF9876543210E00004", kInitialKey, "0BC79509D5645DF7", clear));
  EXPECT_EQ(state.dukpt_encryption_counter(), 4);
  std::string block = kClearPinBlock, ksn;
  ASSERT_TRUE(state.DUKPTEncrypt(block, ksn));
  EXPECT_EQ(ksn, "FFFF9876543210E00005");
  EXPECT_EQ(block, "5BC0AF22AD87B327");
}

// A 16-digit serial number carries only the right 64 bits, which is all the derivation reads.
TEST(Dukpt, HostSideAcceptsTheRight64BitsAndLowerCase) {
  DukptState state;
  std::string clear;
  ASSERT_TRUE(state.DUKPTGetClearPinBlock("9876543210e00002", "6ac292faa1315b4d858ab3a3d7d5933a", "10a01c8d02c69107",
                                          clear));
  EXPECT_EQ(clear, kClearPinBlock);
}

// 0x7FD and 0x7FE each have ten one-bits, so both are used; 0x7FF is passed over.
TEST(Dukpt, CounterSkipsValuesWithMoreThanTenOneBits) {
  DukptState state;
  ASSERT_TRUE(state.DUKPTLoadKey(kInitialKey, "FFFF9876543210E0"));
  state.set_dukpt_encryption_counter(0x0007FD);
  std::string block = kClearPinBlock, ksn;
  ASSERT_TRUE(state.DUKPTEncrypt(block, ksn));
  EXPECT_EQ(ksn, "FFFF9876543210E007FE");
  block = kClearPinBlock;
  ASSERT_TRUE(state.DUKPTEncrypt(block, ksn));
  EXPECT_EQ(ksn, "FFFF9876543210E00800");  // 0x7FF has eleven one-bits

  // Every value taken from the start has at most ten one-bits, in order.
  DukptState walk;
  // This walk uses a single-length key and 3000 calls, and checks both that each used counter has
  // at most ten one-bits and that every value passed over has more.
  ASSERT_TRUE(walk.DUKPTLoadKey("0123456789ABCDEF", "FFFF9876543210E0"));
  int previous = 0;
  for (int i = 0; i < 3000; ++i) {
    block = kClearPinBlock;
    ASSERT_TRUE(walk.DUKPTEncrypt(block, ksn));
    const int c = walk.dukpt_encryption_counter();
    ASSERT_LE(std::popcount(static_cast<unsigned>(c)), 10);
    for (int skipped = previous + 1; skipped < c; ++skipped) ASSERT_GT(std::popcount(static_cast<unsigned>(skipped)), 10);
    previous = c;
  }
}

// 0x1FF800 has ten one-bits, and merged into the E0 byte gives FF, F8, 00; no later value has ten
// or fewer. After that, encryption fails repeatedly without touching its outputs until a new load
// starts the counter again.
TEST(Dukpt, CounterIsExhaustedPastTheLastValue) {
  DukptState state;
  ASSERT_TRUE(state.DUKPTLoadKey(kInitialKey, "FFFF9876543210E0"));
  state.set_dukpt_encryption_counter(0x1FF7FF);
  std::string block = kClearPinBlock, ksn;
  ASSERT_TRUE(state.DUKPTEncrypt(block, ksn));
  EXPECT_EQ(ksn, "FFFF9876543210FFF800");  // the last value with ten one-bits
  std::string untouched = kClearPinBlock, ksn2 = "old";
  EXPECT_FALSE(state.DUKPTEncrypt(untouched, ksn2));
  EXPECT_FALSE(state.DUKPTEncrypt(untouched, ksn2));
  EXPECT_EQ(untouched, kClearPinBlock);
  EXPECT_EQ(ksn2, "old");
  ASSERT_TRUE(state.DUKPTLoadKey(kInitialKey, "FFFF9876543210E0"));
  EXPECT_TRUE(state.DUKPTEncrypt(untouched, ksn2));
}

// The getter never reads above 2097150; after 2097151 and -1 it still reads the value set before
// them, so -1 is not moved to 0.
TEST(Dukpt, CounterPropertyLimits) {
  DukptState state;
  state.set_dukpt_encryption_counter(2097150);
  EXPECT_EQ(state.dukpt_encryption_counter(), 2097150);
  state.set_dukpt_encryption_counter(2097151);
  EXPECT_EQ(state.dukpt_encryption_counter(), 2097150);
  state.set_dukpt_encryption_counter(-1);
  EXPECT_EQ(state.dukpt_encryption_counter(), 2097150);
  state.set_dukpt_encryption_counter(0);
  EXPECT_EQ(state.dukpt_encryption_counter(), 0);
}

// Every refusal below leaves the outputs as they were passed in.
TEST(Dukpt, RejectsBadInputAndLeavesEverythingAlone) {
  DukptState state;
  std::string block = kClearPinBlock, ksn = "old";
  EXPECT_FALSE(state.DUKPTEncrypt(block, ksn));  // nothing loaded yet

  // The terminal side takes only a 16-digit serial number and a 32-digit key; a 30-digit key or a
  // non-hex digit is refused too.
  EXPECT_FALSE(state.DUKPTLoadKey(kInitialKey, "FFFF9876543210E"));       // 15-digit KSN
  EXPECT_FALSE(state.DUKPTLoadKey(kInitialKey, "FFFF9876543210E00000"));  // 20 digits
  EXPECT_FALSE(state.DUKPTLoadKey("6AC292FAA1315B4D858AB3A3D7D593", "FFFF9876543210E0"));
  EXPECT_FALSE(state.DUKPTLoadKey("6AC292FAA1315B4G", "FFFF9876543210E0"));
  EXPECT_FALSE(state.loaded());

  ASSERT_TRUE(state.DUKPTLoadKey(kInitialKey, "FFFF9876543210E0"));
  // The block must be exactly 16 hex digits: 15, 18 or a non-hex digit is refused.
  for (const char* bad : {"041274EDCBA9876", "041274EDCBA9876FF0", "041274EDCBA9876X"}) {
    std::string b = bad, k = "old";
    EXPECT_FALSE(state.DUKPTEncrypt(b, k)) << bad;
    EXPECT_EQ(b, bad);
    EXPECT_EQ(k, "old");
  }
  EXPECT_EQ(state.dukpt_encryption_counter(), 0);  // a refused call does not use a counter value

  struct Bad {
    const char* ksn;
    const char* key;
    const char* block;
  };
  // The host side takes a 16- or 20-digit serial number, so odd lengths and 18 digits fail, as do
  // an 18-digit key, a 14-digit block and a non-hex digit.
  const Bad bads[] = {
      {"FFFF9876543210E0000", kInitialKey, "1B9C1845EB993A7A"},     // odd length
      {"FF9876543210E00001", kInitialKey, "1B9C1845EB993A7A"},      // 18 digits
      {"FFFF9876543210E00001", "6AC292FAA1315B4D85", "1B9C1845EB993A7A"},
      {"FFFF9876543210E00001", kInitialKey, "1B9C1845EB993A"},
      {"FFFF9876543210E0000Z", kInitialKey, "1B9C1845EB993A7A"},
  };
  for (const auto& b : bads) {
    std::string clear = "untouched";
    EXPECT_FALSE(state.DUKPTGetClearPinBlock(b.ksn, b.key, b.block, clear)) << b.ksn << " " << b.key;
    EXPECT_EQ(clear, "untouched");
  }
}

// Faults mended: counter bits in a loaded serial number are cleared before
// the transaction counter is merged in, and the returned serial number keeps
// the loaded one's first four digits.
TEST(Dukpt, LoadedSerialNumberCounterBitsAreCleared) {
  // The encrypted block equals the table entry for counter 1, so the stray bit plays no part in
  // the derivation.
  DukptState state;
  ASSERT_TRUE(state.DUKPTLoadKey(kInitialKey, "FFFF9876543210E1"));  // 0x10000 set in the counter field
  std::string block = kClearPinBlock, ksn;
  ASSERT_TRUE(state.DUKPTEncrypt(block, ksn));
  EXPECT_EQ(ksn, "FFFF9876543210E00001");
  EXPECT_EQ(block, "1B9C1845EB993A7A");
}

// The first two bytes of the serial number are carried through but never used, so the block
// matches the FFFF table entry. The host decrypts the changed serial number and continues from
// counter 2.
TEST(Dukpt, SerialNumberKeepsItsFirstFourDigits) {
  DukptState state;
  ASSERT_TRUE(state.DUKPTLoadKey(kInitialKey, "12349876543210E0"));
  std::string block = kClearPinBlock, ksn;
  ASSERT_TRUE(state.DUKPTEncrypt(block, ksn));
  EXPECT_EQ(ksn, "12349876543210E00001");
  EXPECT_EQ(block, "1B9C1845EB993A7A");  // only the right 64 bits take part

  DukptState host;
  std::string clear;
  ASSERT_TRUE(host.DUKPTGetClearPinBlock(ksn, kInitialKey, block, clear));
  EXPECT_EQ(clear, kClearPinBlock);
  block = kClearPinBlock;
  ASSERT_TRUE(host.DUKPTEncrypt(block, ksn));
  EXPECT_EQ(ksn, "12349876543210E00002");
}

// Single-length mode against a reference written from its definition:
// NRKGP with the key in both halves and no mask, PIN variant on the key,
// encrypted := K xor DES(K, block xor K).
std::uint64_t Load64(const Block& b) { return LoadDesBlock(b.data()); }

// Single-length reference: the low 21 bits of the right 64 bits are the counter, and each one-bit,
// highest first, is added to the register and replaces K with K xor DES(K, reg xor K). The PIN
// variant flips the last byte, and the block is then encrypted or decrypted with the same
// K-around-DES form.
std::string RefSingleLength(const std::string& keyHex, std::uint64_t ksnRight, std::uint64_t clear, bool encrypt) {
  Block k = Bytes<8>(keyHex.c_str());
  std::uint64_t reg = ksnRight & ~std::uint64_t{0x1FFFFF};
  const std::uint64_t counter = ksnRight & 0x1FFFFF;
  for (std::uint64_t bit = 0x100000; bit != 0; bit >>= 1) {
    if ((counter & bit) == 0) continue;
    reg |= bit;
    Block r;
    StoreDesBlock(reg, r.data());
    k = Xor(RefDes(k.data(), Xor(r, k.data()), true), k.data());
  }
  k[7] ^= 0xFF;
  Block in;
  StoreDesBlock(clear, in.data());
  const Block out = Xor(RefDes(k.data(), Xor(in, k.data()), encrypt), k.data());
  return ToHex({reinterpret_cast<const char*>(out.data()), 8});
}

// A fixed seed repeats the same 20 keys and counters on every run; counters stay below 0x1FF000 so
// the next encryption always has a value left.
TEST(Dukpt, SingleLengthBothWaysAgainstTheReference) {
  std::mt19937_64 rng(99);
  for (int round = 0; round < 20; ++round) {
    std::string keyBytes(8, '\0');
    for (auto& c : keyBytes) c = static_cast<char>(rng());
    const std::string key = ToHex(keyBytes);
    DukptState pad;
    ASSERT_TRUE(pad.DUKPTLoadKey(key, "FFFF9876543210E0"));
    pad.set_dukpt_encryption_counter(static_cast<std::int32_t>(rng() % 0x1FF000));
    std::string block = kClearPinBlock, ksn;
    ASSERT_TRUE(pad.DUKPTEncrypt(block, ksn));
    // Bytes 2 to 9 of the returned serial number are the right 64 bits the reference derives from.
    const std::uint64_t right = LoadDesBlock(reinterpret_cast<const unsigned char*>(FromHex(ksn)->data() + 2));
    EXPECT_EQ(block, RefSingleLength(key, right, Load64(Bytes<8>(kClearPinBlock)), true)) << key << " " << ksn;
    // A single-length PIN key is reported as 16 hex digits.
    EXPECT_EQ(pad.EncryptionKey().size(), 16u);

    DukptState host;
    std::string clear;
    ASSERT_TRUE(host.DUKPTGetClearPinBlock(ksn, key, block, clear));
    EXPECT_EQ(clear, kClearPinBlock);
  }
}

// The single-length test values published with the same test key (the left
// half of the initial key), PIN 1234, PAN 4012345678909.
constexpr const char* kSingleLengthKey = "6AC292FAA1315B4D";
constexpr Transaction kSingleLength[] = {
    {"FFFF9876543210E00001", "6B1431D0D9B23093"}, {"FFFF9876543210E00002", "B76997F83C1479DB"},
    {"FFFF9876543210E00003", "925BC2A39652CF75"}, {"FFFF9876543210E00009", "8DC939C56D0FD13C"},
    {"FFFF9876543210E0000F", "C578B541B9A58A5B"}, {"FFFF9876543210E00010", "6268FFC127118969"},
    {"FFFF9876543210EFF800", "A6552D24B01E71A0"}, {"FFFF9876543210EFFC00", "6DEF7FD593810AC7"},
    {"FFFF9876543210F00000", "3FAC6F8763C0B60C"},
};

// Setting the counter one below the entry's own makes the next encryption use it: E00009 needs 8,
// and F00000 needs 0xFFFFF.
TEST(Dukpt, SingleLengthPublishedValuesBothWays) {
  for (const auto& t : kSingleLength) {
    const std::uint64_t right = LoadDesBlock(reinterpret_cast<const unsigned char*>(FromHex(t.ksn)->data() + 2));
    DukptState pad;
    ASSERT_TRUE(pad.DUKPTLoadKey(kSingleLengthKey, "FFFF9876543210E0"));
    pad.set_dukpt_encryption_counter(static_cast<std::int32_t>((right & 0x1FFFFF) - 1));
    std::string block = kClearPinBlock, ksn;
    ASSERT_TRUE(pad.DUKPTEncrypt(block, ksn));
    EXPECT_EQ(ksn, t.ksn);
    EXPECT_EQ(block, t.encrypted) << t.ksn;

    DukptState host;
    std::string clear;
    ASSERT_TRUE(host.DUKPTGetClearPinBlock(t.ksn, kSingleLengthKey, t.encrypted, clear));
    EXPECT_EQ(clear, kClearPinBlock) << t.ksn;
  }
}

// The facade reaches the same state for load, encryption, the counter and host decryption.
TEST(KeyTools, FacadeReachesTheDukptState) {
  KeyTools tools;
  ASSERT_TRUE(tools.DUKPTLoadKey(kInitialKey, "FFFF9876543210E0"));
  std::string block = kClearPinBlock, ksn;
  ASSERT_TRUE(tools.DUKPTEncrypt(block, ksn));
  EXPECT_EQ(block, "1B9C1845EB993A7A");
  tools.set_dukpt_encryption_counter(4);
  EXPECT_EQ(tools.dukpt_encryption_counter(), 4);
  std::string clear;
  ASSERT_TRUE(tools.DUKPTGetClearPinBlock(ksn, kInitialKey, block, clear));
  EXPECT_EQ(clear, kClearPinBlock);
}

}  // namespace
}  // namespace tarvo
