/*
 * Checks the PIN block, track 2, hex conversion, DES and random key helpers against fixed expected
 * outputs. Each helper writes into an out parameter and returns a success flag, and the tests
 * assert both the text produced and that a rejected input leaves the out parameter as it was. PIN
 * blocks are generated and then decoded with the same PAN, format and pad. The random key tests
 * inject a counting source through KeyTools so the key is known in advance.
 */
#include "keytools/pin_block.h"

#include <gtest/gtest.h>

#include <string>

#include "keytools/hex_tools.h"
#include "keytools/key_tools.h"
#include "keytools/random_source.h"

namespace tarvo {
namespace {

// One known block. format is passed to both calls, and pad is a single hexadecimal character.
// block is always the upper-case result, even where the pad is given in lower case.
struct PinCase {
  const char* pan;
  const char* pin;
  int format;
  const char* pad;
  const char* block;
};

// Format 1 with pad F is the ISO 9564-1 format 0 block: the first two rows are
// the X9.24 test block and the usual worked example of the format.
constexpr PinCase kPinBlocks[] = {
    {"4012345678909", "1234", 1, "F", "041274EDCBA9876F"},
    {"43219876543210987", "1234", 1, "F", "0412AC89ABCDEF67"},
    {"4111111111111111", "1234", 1, "F", "041225EEEEEEEEEE"},
    {"4111111111111111", "1234", 1, "f", "041225EEEEEEEEEE"},
    {"5432109876543210", "123456789012", 1, "F", "0C12155FFFF551DE"},
    // Format 2: rightmost 12 digits, check digit included.
    {"4111111111111111", "1234", 2, "F", "041225EEEEEEEEEE"},
    {"1234567890123", "1234", 2, "F", "041217BA9876FEDC"},
    // Format 3: leftmost 12 digits.
    {"1234567890123", "1234", 3, "F", "041226CBA9876FED"},
    // Format 1 of 13 digits: the first 12.
    {"1234567890123", "1234", 1, "F", "041226CBA9876FED"},
    // Other numbers: the PIN field alone; format 0: the PIN padded.
    {"4111111111111111", "1234", 7, "F", "041234FFFFFFFFFF"},
    {"4111111111111111", "1234", 0, "F", "1234FFFFFFFFFFFF"},
    {"4111111111111111", "1234", 0, "a", "1234AAAAAAAAAAAA"},
    {"4111111111111111", "1234567890123456", 0, "F", "1234567890123456"},
    {"4111111111111111", "12345678901234", 5, "F", "0E12345678901234"},
};

// Trace of the first row: the PIN field 041234FFFFFFFFFF (length, digits, pad F) is XORed with the
// PAN field 0000401234567890, built from the twelve digits before the check digit. The result is
// 041274EDCBA9876F.
TEST(PinBlock, GeneratesAndDecodesKnownBlocks) {
  for (const auto& c : kPinBlocks) {
    std::string block;
    ASSERT_TRUE(GeneratePinBlock(c.pan, c.pin, static_cast<std::int16_t>(c.format), c.pad, block)) << c.pan;
    EXPECT_EQ(block, c.block) << c.pan << " format " << c.format;
    std::string pin;
    // PINs longer than twelve digits are decoded only in format 0; other rows with such PINs are
    // checked one way only.
    const bool decodable = std::string(c.pin).size() <= 12 || c.format == 0;
    if (!decodable) continue;
    ASSERT_TRUE(PinFromPinBlock(c.pan, c.block, static_cast<std::int16_t>(c.format), c.pad, pin)) << c.block;
    EXPECT_EQ(pin, c.pin);
  }
}

// Covers every length from four to twelve with the same PAN, so only the PIN digits and the pad
// positions change.
TEST(PinBlock, RoundTripsEveryPinLengthInFormatOne) {
  for (int n = 4; n <= 12; ++n) {
    const std::string pin = std::string("123456789012").substr(0, n);
    std::string block, back;
    ASSERT_TRUE(GeneratePinBlock("4012345678909", pin, 1, "F", block));
    ASSERT_TRUE(PinFromPinBlock("4012345678909", block, 1, "F", back)) << block;
    EXPECT_EQ(back, pin);
  }
}

// Each row must return false and leave the block as given. The last two overflow the sixteen
// digits: 17 PIN digits alone, or two length digits plus 15.
TEST(PinBlock, GenerateRejects) {
  struct Bad {
    const char* pan;
    const char* pin;
    int format;
    const char* pad;
  };
  const Bad bad[] = {
      {"401234567", "1234", 1, "F"},            // PAN of 9 digits
      {"40123456789A", "1234", 1, "F"},         // PAN not digits
      {"4012345678909", "12a4", 1, "F"},        // PIN not digits
      {"4012345678909", "1234", 1, "G"},        // pad not hexadecimal
      {"4012345678909", "1234", 1, "FF"},       // pad of two characters
      {"4012345678909", "1234", 1, ""},
      {"4012345678909", "12345678901234567", 0, "F"},  // 17 digits in format 0
      {"4012345678909", "123456789012345", 1, "F"},    // 15 digits with a length field
  };
  for (const auto& b : bad) {
    std::string block = "untouched";
    EXPECT_FALSE(GeneratePinBlock(b.pan, b.pin, static_cast<std::int16_t>(b.format), b.pad, block))
        << b.pan << " " << b.pin;
    EXPECT_EQ(block, "untouched");
  }
}

// Each row must be rejected with pin unchanged. The rows cover a bad block length or character, a
// short PAN, a bad or colliding pad, a length of 3, and a PAN field for format 2 that leaves a
// length that does not fit.
TEST(PinBlock, DecodeRejects) {
  struct Bad {
    const char* pan;
    const char* block;
    int format;
    const char* pad;
  };
  const Bad bad[] = {
      {"4012345678909", "041274EDCBA9876", 1, "F"},    // 15 characters
      {"4012345678909", "041274EDCBA9876G", 1, "F"},   // not hexadecimal
      {"401234567", "041274EDCBA9876F", 1, "F"},       // short PAN
      {"4012345678909", "041274EDCBA9876F", 1, "X"},   // bad pad
      {"4012345678909", "12F4FFFFFFFFFFFF", 0, "F"},   // pad in the middle
      {"4012345678909", "12A4FFFFFFFFFFFF", 0, "F"},   // not digits
      {"4012345678909", "041274EDCBA9876F", 1, "0"},   // pad 0 meets the length field
      {"4012345678909", "031274EDCBA9876F", 1, "F"},   // length 3
      {"4012345678909", "041234EDCBA9876F", 2, "F"},   // wrong PAN field: length does not fit
  };
  for (const auto& b : bad) {
    std::string pin = "untouched";
    EXPECT_FALSE(PinFromPinBlock(b.pan, b.block, static_cast<std::int16_t>(b.format), b.pad, pin)) << b.block;
    EXPECT_EQ(pin, "untouched");
  }
  // A PIN that holds the pad digit cannot be decoded: the pad goes wherever it stands.
  std::string block, pin;
  // Generation accepts the pad digit inside the PIN; only decoding refuses it.
  ASSERT_TRUE(GeneratePinBlock("4012345678909", "1299", 1, "9", block));
  EXPECT_FALSE(PinFromPinBlock("4012345678909", block, 1, "9", pin));
  // An all-pad block in format 0 is the empty PIN.
  ASSERT_TRUE(PinFromPinBlock("4012345678909", "ffffffffffffffff", 0, "F", pin));
  EXPECT_EQ(pin, "");
}

// A leading ';' or 'B' is skipped, and the digits end at '=', 'D', '^' or the end of the text. An
// empty PAN, including one ended by a second ';', gives false and leaves pan untouched.
TEST(Track2, Pan) {
  struct Case {
    const char* track;
    const char* pan;  // nullptr: false
  };
  const Case cases[] = {
      {";4012345678909=25121011234?", "4012345678909"},
      {"4012345678909D2512", "4012345678909"},
      {"4012345678909", "4012345678909"},
      {"B4012345678909^", "4012345678909"},
      {";=4012", nullptr},
      {";;4012", nullptr},
      {"", nullptr},
      {";", nullptr},
  };
  for (const auto& c : cases) {
    std::string pan = "untouched";
    EXPECT_EQ(PanFromTrack2(c.track, pan), c.pan != nullptr) << c.track;
    EXPECT_EQ(pan, c.pan ? c.pan : "untouched");
  }
}

// HexToDecimal turns each hex pair into three decimal digits, so FF00 becomes 255 and 000.
// DecimalToHex reverses it. HexToExpAscii maps each nibble to '0' plus its value, so a gives ':'
// and f gives '?'.
TEST(Conversions, Table) {
  std::string out;
  ASSERT_TRUE(HexToDecimal(out, "FF00"));
  EXPECT_EQ(out, "255000");
  ASSERT_TRUE(HexToDecimal(out, "0a7f"));
  EXPECT_EQ(out, "010127");
  ASSERT_TRUE(HexToDecimal(out, ""));
  EXPECT_EQ(out, "");
  ASSERT_TRUE(DecimalToHex(out, "255000"));
  EXPECT_EQ(out, "FF00");
  ASSERT_TRUE(DecimalToHex(out, ""));
  EXPECT_EQ(out, "");
  ASSERT_TRUE(HexToExpAscii(out, "1a2f"));
  EXPECT_EQ(out, "1:2?");
  ASSERT_TRUE(HexToExpAscii(out, "0123456789ABCDEF"));
  EXPECT_EQ(out, "0123456789:;<=>?");

  // None of these failures may write to out: an odd hex length, a non-hex digit, a group over 255,
  // or a decimal length that is not a multiple of three.
  out = "untouched";
  EXPECT_FALSE(HexToDecimal(out, "ABC"));
  EXPECT_FALSE(HexToDecimal(out, "GG"));
  EXPECT_FALSE(DecimalToHex(out, "256"));
  EXPECT_FALSE(DecimalToHex(out, "25"));
  EXPECT_FALSE(DecimalToHex(out, "25a"));
  EXPECT_FALSE(HexToExpAscii(out, "1A2"));
  EXPECT_FALSE(HexToExpAscii(out, "1X"));
  EXPECT_EQ(out, "untouched");
}

// Keys of 16 or 48 hex digits are used. Lower-case input is accepted and the block is rewritten in
// upper case, and decrypting restores it. A 15-digit block and a 17-digit key are refused.
TEST(HexDes, EncryptDecryptInPlace) {
  std::string block = "4e6f772069732074";
  ASSERT_TRUE(DesEncrypt("0123456789abcdef", block));
  EXPECT_EQ(block, "3FA40E8A984D4815");
  ASSERT_TRUE(DesDecrypt("0123456789ABCDEF", block));
  EXPECT_EQ(block, "4E6F772069732074");

  block = "54686520717566636B2062726F776E20666F78206A756D70";
  const char* key3 = "0123456789ABCDEF23456789ABCDEF01456789ABCDEF0123";
  ASSERT_TRUE(DesEncrypt(key3, block));
  EXPECT_EQ(block, "A826FD8CE53B855FCCE21C8112256FE668D5C05DD9B6B900");
  ASSERT_TRUE(DesDecrypt(key3, block));
  EXPECT_EQ(block, "54686520717566636B2062726F776E20666F78206A756D70");

  std::string bad = "4E6F77206973207";
  EXPECT_FALSE(DesEncrypt("0123456789ABCDEF", bad));
  EXPECT_EQ(bad, "4E6F77206973207");
  EXPECT_FALSE(DesDecrypt("0123456789ABCDEF0", block));
}

// Hands out consecutive bytes from 0xA0 on, or fails when ok is false.
class CountingSource final : public RandomSource {
 public:
  bool ok = true;
  unsigned char next = 0xA0;
  bool Fill(unsigned char* out, std::size_t length) override {
    if (!ok) return false;
    for (std::size_t i = 0; i < length; ++i) out[i] = next++;
    return true;
  }
};

// Eight source bytes give sixteen upper-case hex digits. A failing source returns false and keeps
// the previous key.
TEST(RandomKey, UsesTheInjectedSource) {
  CountingSource source;
  KeyTools tools(source);
  std::string key;
  ASSERT_TRUE(tools.GenerateRandomKey(key));
  EXPECT_EQ(key, "A0A1A2A3A4A5A6A7");
  source.ok = false;
  EXPECT_FALSE(tools.GenerateRandomKey(key));
  EXPECT_EQ(key, "A0A1A2A3A4A5A6A7");
}

// The free function uses a source of its own; two keys are expected to differ.
TEST(RandomKey, SecureSourceGivesSixteenHexDigitsThatDiffer) {
  std::string a, b;
  ASSERT_TRUE(GenerateRandomKey(a));
  ASSERT_TRUE(GenerateRandomKey(b));
  EXPECT_EQ(a.size(), 16u);
  EXPECT_TRUE(keytext::IsValidHexUpper(a));
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace tarvo
