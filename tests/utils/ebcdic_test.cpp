/*
 * Checks the ASCII/EBCDIC tables over all 256 byte values and on known strings both ways. It also
 * checks the hex helpers: FromHex refuses odd lengths and non-hex digits, while the lenient forms
 * keep what they converted before a bad pair.
 */
#include "utils/ebcdic.h"

#include <gtest/gtest.h>

#include "utils/hex.h"

namespace tarvo {
namespace {

TEST(Ebcdic, TablesArePermutationsAndInverse) {
  for (int i = 0; i < 256; ++i) {
    const auto b = static_cast<unsigned char>(i);
    // Every byte coming back both ways shows the tables are one-to-one and each other's inverse.
    EXPECT_EQ(ByteEbcdic2Ascii(ByteAscii2Ebcdic(b)), b) << i;
    EXPECT_EQ(ByteAscii2Ebcdic(ByteEbcdic2Ascii(b)), b) << i;
  }
}

TEST(Ebcdic, KnownBytes) {
  struct Case { const char* ascii; const char* ebcdicHex; };
  const Case cases[] = {
      {"0123456789", "F0F1F2F3F4F5F6F7F8F9"},
      {"AZ az", "C1E94081A9"},
      {"[]^", "ADBD5F"},          // the three places that differ from code page 037
      {"|!&", "4F5A50"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToHex(AsciiToEbcdic(c.ascii)), c.ebcdicHex) << c.ascii;
    EXPECT_EQ(EbcdicToAscii(*FromHex(c.ebcdicHex)), c.ascii) << c.ascii;
  }
}

TEST(Hex, StrictAndLenient) {
  EXPECT_EQ(ToHex(std::string("\x00\xab\xFF", 3)), "00ABFF");
  EXPECT_EQ(FromHex("00abFF"), std::string("\x00\xab\xFF", 3));
  EXPECT_FALSE(FromHex("ABC"));
  EXPECT_FALSE(FromHex("GG"));

  unsigned char out[4] = {};
  // Returns the number of bytes written.
  EXPECT_EQ(hex_2_char("A1B", out), 1);  // odd last digit ignored
  EXPECT_EQ(out[0], 0xA1);
  EXPECT_EQ(hex_2_char("XY12", out), 0);
  std::string bytes;
  EXPECT_FALSE(HexToBytesLenient("12ZZ34", bytes));
  EXPECT_EQ(bytes, "\x12");
}

}  // namespace
}  // namespace tarvo
