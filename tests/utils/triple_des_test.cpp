/*
 * Checks the DES helpers against known answers and against OpenSSL. DesEncryptHex and
 * DesDecryptHex take hexadecimal key and data, accept 8-, 16- and 24-byte keys, and touch their
 * output only on success. DesEncryptC works on raw bytes and writes a fixed eight-byte filler when
 * it fails. CDESEncryptor builds a single-DES key from its key text and processes whole blocks, in
 * place or into another buffer.
 */
#include "utils/triple_des.h"

#include <gtest/gtest.h>

#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/des.h>

#include <cstring>
#include <random>
#include <string>

#include "utils/des_encryptor.h"
#include "utils/hex.h"

namespace tarvo {
namespace {

// Only well-formed hexadecimal literals are passed here, because the optional from FromHex is
// dereferenced directly.
std::string Bytes(const char* hex) { return *FromHex(hex); }
const unsigned char* U(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

struct HexCase {
  const char* key;
  const char* plain;
  const char* cipher;
};

// NIST SP 800-67 appendix B ("The qufck brown fox jump", three distinct keys),
// FIPS 81 as single DES, and keying options that reduce to single DES.
constexpr HexCase kHexCases[] = {
    {"0123456789ABCDEF23456789ABCDEF01456789ABCDEF0123", "54686520717566636B2062726F776E20666F78206A756D70",
     "A826FD8CE53B855FCCE21C8112256FE668D5C05DD9B6B900"},
    {"0123456789ABCDEF", "4E6F772069732074", "3FA40E8A984D4815"},
    {"0123456789ABCDEF0123456789ABCDEF", "4E6F772069732074", "3FA40E8A984D4815"},
    {"0123456789abcdef0123456789abcdef0123456789abcdef", "4e6f772069732074", "3FA40E8A984D4815"},
    {"0123456789ABCDEF", "", ""},
};

// A 16-byte key with equal halves and a 24-byte key with three equal thirds both reduce to single
// DES, so they give the same cipher as the 8-byte key. Lowercase input is accepted and output
// comes back in uppercase, which is why decryption is compared with the plain text after a FromHex
// and ToHex round trip.
TEST(DesHex, KnownAnswersBothWays) {
  for (const auto& c : kHexCases) {
    std::string out = "untouched";
    ASSERT_TRUE(DesEncryptHex(c.key, c.plain, out)) << c.key;
    EXPECT_EQ(out, c.cipher) << c.key;
    ASSERT_TRUE(DesDecryptHex(c.key, c.cipher, out)) << c.key;
    EXPECT_EQ(out, ToHex(*FromHex(c.plain))) << c.key;
  }
}

TEST(DesHex, RejectsBadKeysAndData) {
  struct Bad {
    const char* key;
    const char* data;
  };
  // Keys of 15 or 18 digits, with a non-hex digit or with none at all, fail, and so does data of
  // 15 or 18 digits or with a non-hex digit; each pair must fail both to encrypt and to decrypt.
  const Bad bad[] = {
      {"0123456789ABCDE", "4E6F772069732074"},                   // 15 digits
      {"0123456789ABCDEF01", "4E6F772069732074"},                // 18 digits
      {"0123456789ABCDEG", "4E6F772069732074"},                  // not hexadecimal
      {"", "4E6F772069732074"},                                  // no key
      {"0123456789ABCDEF", "4E6F77206973207"},                   // 15 data digits
      {"0123456789ABCDEF", "4E6F7720697320744E"},                // 18 data digits
      {"0123456789ABCDEF", "4E6F77206973207X"},                  // not hexadecimal
  };
  for (const auto& b : bad) {
    std::string out = "untouched";
    EXPECT_FALSE(DesEncryptHex(b.key, b.data, out)) << b.key << " " << b.data;
    EXPECT_FALSE(DesDecryptHex(b.key, b.data, out)) << b.key << " " << b.data;
    // A rejected call leaves out exactly as it was.
    EXPECT_EQ(out, "untouched");
  }
}

TEST(DesHex, DoubleAndTripleLengthMatchOpenSsl) {
  // The fixed seed keeps the 300 random keys and blocks the same on every run.
  std::mt19937_64 rng(7);
  for (int i = 0; i < 300; ++i) {
    unsigned char key[24], block[8];
    for (auto& b : key) b = static_cast<unsigned char>(rng());
    for (auto& b : block) b = static_cast<unsigned char>(rng());
    const bool twoKey = i % 2 == 0;
    // On even rounds the third key copies the first, so OpenSSL's three-key result must match the
    // 16-byte two-key input passed below.
    if (twoKey) std::memcpy(key + 16, key, 8);

    DES_key_schedule k1, k2, k3;
    // The unchecked setter uses the random bytes without any parity check, and DesEncryptHex is
    // required to accept the same bytes.
    DES_set_key_unchecked(reinterpret_cast<const_DES_cblock*>(key), &k1);
    DES_set_key_unchecked(reinterpret_cast<const_DES_cblock*>(key + 8), &k2);
    DES_set_key_unchecked(reinterpret_cast<const_DES_cblock*>(key + 16), &k3);
    DES_cblock expected;
    DES_ecb3_encrypt(reinterpret_cast<const_DES_cblock*>(block), &expected, &k1, &k2, &k3, DES_ENCRYPT);

    const std::string keyHex = ToHex({reinterpret_cast<char*>(key), twoKey ? 16u : 24u});
    std::string out;
    ASSERT_TRUE(DesEncryptHex(keyHex, ToHex({reinterpret_cast<char*>(block), 8}), out));
    ASSERT_EQ(out, ToHex({reinterpret_cast<char*>(expected), 8})) << keyHex;
  }
}

TEST(DesEncryptC, KeyLengthsAndIndependentBlocks) {
  const std::string key8 = Bytes("0123456789ABCDEF");
  const std::string key16 = Bytes("0123456789ABCDEF0123456789ABCDEF");
  // The three equal blocks must give three equal cipher blocks, since each block is encrypted on
  // its own.
  const std::string data = Bytes("4E6F7720697320744E6F7720697320744E6F772069732074");  // three equal blocks
  unsigned char a[24], b[24];
  // Arguments are key, data, output, data length and key length, in that order; 1 means success.
  ASSERT_EQ(DesEncryptC(U(key8), U(data), a, 24, 8), 1);
  // key16 repeats key8, so b must equal a byte for byte.
  ASSERT_EQ(DesEncryptC(U(key16), U(data), b, 24, 16), 1);
  EXPECT_EQ(ToHex({reinterpret_cast<char*>(a), 24}), "3FA40E8A984D48153FA40E8A984D48153FA40E8A984D4815");
  EXPECT_EQ(0, std::memcmp(a, b, 24));

  const std::string key24 = Bytes("0123456789ABCDEF23456789ABCDEF01456789ABCDEF0123");
  const std::string fox = Bytes("5468652071756663");
  // This is the first block of the three-key answer from kHexCases.
  ASSERT_EQ(DesEncryptC(U(key24), U(fox), a, 8, 24), 1);
  EXPECT_EQ(ToHex({reinterpret_cast<char*>(a), 8}), "A826FD8CE53B855F");
}

TEST(DesEncryptC, FailureReturnsZeroAndWritesTheFiller) {
  const std::string key = Bytes("0123456789ABCDEF0123456789ABCDEF");
  const std::string data = Bytes("4E6F7720697320744E6F772069732074");
  struct Bad {
    int dataLength;
    int keyLength;
  };
  // Key lengths of 12, 0 and 32 and data lengths of 12, 7 and -8 all fail, while the passing calls
  // above use 8, 16 or 24 key bytes and whole 8-byte blocks.
  for (const Bad b : {Bad{16, 12}, Bad{16, 0}, Bad{16, 32}, Bad{12, 16}, Bad{7, 8}, Bad{-8, 8}}) {
    unsigned char out[16];
    // The 0x5A pattern shows exactly which bytes the failing call writes.
    std::memset(out, 0x5A, sizeof out);
    EXPECT_EQ(DesEncryptC(U(key), U(data), out, b.dataLength, b.keyLength), 0)
        << b.dataLength << " " << b.keyLength;
    EXPECT_EQ(0, std::memcmp(out, kDesEncryptCFiller, 8));
    EXPECT_EQ(out[8], 0x5A);  // only the eight filler bytes are written
  }
}

TEST(CDESEncryptor, SingleDesUnderTheFirstCharacterRepeated) {
  // Only the first character counts: it is repeated eight times to form the key, so "Kx-anything"
  // and "K" both match the reference built from eight K characters.
  const CDESEncryptor e("Kx-anything");
  const CDESEncryptor same("K");
  const DesKeySchedule reference(reinterpret_cast<const unsigned char*>("KKKKKKKK"));
  // The two blocks differ in their last byte, so a mix-up between blocks would show in the
  // comparison.
  const std::string plain = Bytes("4E6F7720697320744E6F7720697320AA");
  unsigned char a[16], b[16], expected[16];
  e.DESEncrypt(U(plain), a, 16);
  same.DESEncrypt(U(plain), b, 16);
  reference.EncryptBlock(U(plain), expected);
  reference.EncryptBlock(U(plain) + 8, expected + 8);
  EXPECT_EQ(0, std::memcmp(a, expected, 16));
  EXPECT_EQ(0, std::memcmp(b, expected, 16));

  // Decrypt in place undoes it.
  e.DESDecrypt(a, a, 16);
  EXPECT_EQ(0, std::memcmp(a, plain.data(), 16));
}

TEST(CDESEncryptor, LengthRoundsUpToWholeBlocks) {
  const CDESEncryptor e("Z");
  unsigned char buf[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  unsigned char copy[16];
  std::memcpy(copy, buf, 16);
  // A length of 9 rounds up to two full blocks, so the whole second block, bytes 8 to 15, is
  // encrypted too and must change.
  e.DESEncrypt(buf, buf, 9);  // two blocks
  EXPECT_NE(0, std::memcmp(buf + 8, copy + 8, 8));
  e.DESDecrypt(buf, buf, 16);
  EXPECT_EQ(0, std::memcmp(buf, copy, 16));

  unsigned char untouched[8] = {7, 7, 7, 7, 7, 7, 7, 7};
  e.DESEncrypt(untouched, untouched, 0);  // nothing to do, nothing written
  EXPECT_EQ(untouched[0], 7);
}

TEST(CDESEncryptor, EmptyKeyTextIsTheZeroKey) {
  const CDESEncryptor e("");
  const DesKeySchedule zero;
  unsigned char in[8] = {1, 2, 3, 4, 5, 6, 7, 8}, a[8], b[8];
  e.DESEncrypt(in, a, 8);
  zero.EncryptBlock(in, b);
  EXPECT_EQ(0, std::memcmp(a, b, 8));
}

}  // namespace
}  // namespace tarvo
