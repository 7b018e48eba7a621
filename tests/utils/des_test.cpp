/*
 * Checks DES against a known-answer table in both directions, using DesKeySchedule's Encrypt and
 * Decrypt on 64-bit values. It also checks the byte-block functions desinit, endes and dedes
 * against OpenSSL on random keys and blocks. Further tests show that key parity bits leave results
 * unchanged, that the byte forms work with one buffer for input and output, and that a second
 * schedule leaves the first one intact.
 */
#include "utils/des.h"

#include <gtest/gtest.h>

#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/des.h>

#include <cstring>
#include <random>
#include <string>

#include "utils/hex.h"

namespace tarvo {
namespace {

// Turns 16 hex digits into the 64-bit value LoadDesBlock reads from those eight bytes, so the
// table rows can be written as hex.
std::uint64_t H(const char* hex) { return LoadDesBlock(reinterpret_cast<const unsigned char*>(FromHex(hex)->data())); }

struct Kat {
  const char* key;
  const char* plain;
  const char* cipher;
};

// FIPS 81 appendix B ("Now is the time for all "), the worked example every
// DES text uses, and rows of the NIST SP 800-17 known-answer tables.
constexpr Kat kKnownAnswers[] = {
    {"0123456789ABCDEF", "4E6F772069732074", "3FA40E8A984D4815"},
    {"0123456789ABCDEF", "68652074696D6520", "6A271787AB8883F9"},
    {"0123456789ABCDEF", "666F7220616C6C20", "893D51EC4B563B53"},
    {"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
    {"0101010101010101", "8000000000000000", "95F8A5E5DD31D900"},
    {"0101010101010101", "4000000000000000", "DD7F121CA5015619"},
    {"0101010101010101", "2000000000000000", "2E8653104F3834EA"},
    {"8001010101010101", "0000000000000000", "95A8D72813DAA94D"},
    {"4001010101010101", "0000000000000000", "0EEC1487DD8C26D5"},
    {"0131D9619DC1376E", "5CD54CA83DEF57DA", "7A389D10354BD271"},
};

TEST(Des, KnownAnswersBothWays) {
  for (const auto& k : kKnownAnswers) {
    const DesKeySchedule ks(H(k.key));
    EXPECT_EQ(ks.Encrypt(H(k.plain)), H(k.cipher)) << k.key << " " << k.plain;
    EXPECT_EQ(ks.Decrypt(H(k.cipher)), H(k.plain)) << k.key << " " << k.cipher;
  }
}

TEST(Des, ParityBitsAreIgnored) {
  const DesKeySchedule a(H("0123456789ABCDEF"));
  const DesKeySchedule b(H("0022446688AACCEE"));  // low bit of every byte cleared
  EXPECT_EQ(a.Encrypt(H("4E6F772069732074")), b.Encrypt(H("4E6F772069732074")));
}

TEST(Des, MatchesOpenSslOnRandomKeysAndBlocks) {
  // A fixed seed makes the same 2000 cases run every time, so a failure repeats.
  std::mt19937_64 rng(20261215);
  for (int i = 0; i < 2000; ++i) {
    unsigned char key[8], in[8], ours[8], back[8];
    StoreDesBlock(rng(), key);
    StoreDesBlock(rng(), in);
    DesKeySchedule schedule;
    // desinit builds the schedule from the raw key bytes and returns 1 on success.
    ASSERT_EQ(desinit(schedule, key), 1);
    endes(schedule, in, ours);

    DES_cblock k;
    std::memcpy(k, key, 8);
    DES_key_schedule ossl;
    // DES_set_key_unchecked skips OpenSSL's parity and weak-key checks, so a random key is used
    // exactly as given.
    DES_set_key_unchecked(&k, &ossl);
    DES_cblock theirs;
    DES_ecb_encrypt(reinterpret_cast<const_DES_cblock*>(in), &theirs, &ossl, DES_ENCRYPT);
    ASSERT_EQ(ToHex({reinterpret_cast<char*>(ours), 8}), ToHex({reinterpret_cast<char*>(theirs), 8}))
        << "key " << ToHex({reinterpret_cast<char*>(key), 8});

    // Decrypting the result must give back the original input block.
    dedes(schedule, ours, back);
    ASSERT_EQ(0, std::memcmp(back, in, 8));
  }
}

TEST(Des, BlockFormsWorkInPlace) {
  const DesKeySchedule ks(H("0123456789ABCDEF"));
  unsigned char block[8];
  StoreDesBlock(H("4E6F772069732074"), block);
  // Input and output are the same buffer.
  endes(ks, block, block);
  EXPECT_EQ(LoadDesBlock(block), H("3FA40E8A984D4815"));
  dedes(ks, block, block);
  EXPECT_EQ(LoadDesBlock(block), H("4E6F772069732074"));
}

TEST(Des, SchedulesAreIndependent) {
  // Two keys in use at once: building the second must not disturb the first.
  const DesKeySchedule a(H("0123456789ABCDEF"));
  const DesKeySchedule b(H("133457799BBCDFF1"));
  // Each schedule still gives its own known answer after the other was built.
  EXPECT_EQ(a.Encrypt(H("4E6F772069732074")), H("3FA40E8A984D4815"));
  EXPECT_EQ(b.Encrypt(H("0123456789ABCDEF")), H("85E813540F0AB405"));
}

}  // namespace
}  // namespace tarvo
