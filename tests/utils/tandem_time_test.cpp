/*
 * Checks the Tandem timestamp helpers: a count of hundredths of a second since 1974/12/31 00:00 is
 * formatted as text, stored as six big-endian bytes and loaded back, and made from a clock's UTC
 * milliseconds. Each format case goes both through FormatTandemTimestamp and through
 * StoreTandemTimestamp followed by tandem_timestamp, so the two paths must agree. The byte-swap
 * helpers, which reverse bytes in place and return the result, are checked here too.
 */
#include "utils/tandem_time.h"

#include <gtest/gtest.h>

#include <cstring>

#include "utils/byte_swap.h"
#include "utils/hex.h"

namespace tarvo {
namespace {

// 24 * 3600 * 100 = 8640000 hundredths in one day.
constexpr std::uint64_t kDay = 8640000;  // hundredths

TEST(TandemTimestamp, Formats) {
  struct Case {
    std::uint64_t n;
    const char* text;
  };
  // Worked numbers for the last two cases: 1976 through 1996 hold 6 leap days, so 25 * 365 + 6 +
  // 31 + 28 days after 1975/01/01 is 2000/02/29; 1975 through 2025 hold 13 leap days, 348 more
  // days reach December 15, and 3723040 hundredths are 10 h 20 min 30.40 s.
  const Case cases[] = {
      {0, "1974/12/31 00:00:00.00"},
      {kDay - 1, "1974/12/31 23:59:59.99"},
      {kDay, "1975/01/01 00:00:00.00"},
      {kDay + 31 * kDay + 28 * kDay, "1975/03/01 00:00:00.00"},
      // 1976 is a leap year: 1975 (365 days) + Jan (31) + 28 days of Feb.
      {kDay + (365 + 31 + 28) * kDay + 12345, "1976/02/29 00:02:03.45"},
      {kDay + (365 + 31 + 29) * kDay, "1976/03/01 00:00:00.00"},
      // The last day of a four-year cycle keeps its own year.
      {kDay + (1461 - 1) * kDay + kDay / 2, "1978/12/31 12:00:00.00"},
      {kDay + 1461 * kDay, "1979/01/01 00:00:00.00"},
      // 2000-02-29 and 2026-12-15 10:20:30.40.
      {kDay + (25 * 365 + 6 + 31 + 28) * kDay, "2000/02/29 00:00:00.00"},
      {kDay + (51 * 365 + 13 + 348) * kDay + 3723040, "2026/12/15 10:20:30.40"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatTandemTimestamp(c.n), c.text) << c.n;
    unsigned char bytes[6];
    StoreTandemTimestamp(c.n, bytes);
    char text[kTandemTimestampTextSize];
    tandem_timestamp(bytes, text);
    EXPECT_STREQ(text, c.text);
  }
}

TEST(TandemTimestamp, LargestValueFitsTheBuffer) {
  unsigned char ff[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  char text[kTandemTimestampTextSize];
  tandem_timestamp(ff, text);
  EXPECT_LT(std::string(text).size(), kTandemTimestampTextSize);
  // The largest 48-bit count, 0xFFFFFFFFFFFF hundredths, lands tens of thousands of years on, so
  // the year takes five digits, the first slash moves to index 5, and the text must still end
  // inside kTandemTimestampTextSize.
  EXPECT_EQ(text[4 + 1], '/');  // five-digit year
}

TEST(TandemTimestamp, BytesAreBigEndian) {
  unsigned char bytes[6];
  StoreTandemTimestamp(0x010203040506ULL, bytes);
  EXPECT_EQ(ToHex({reinterpret_cast<char*>(bytes), 6}), "010203040506");
  StoreTandemTimestamp(0x123456789ABCULL, bytes);
  EXPECT_EQ(ToHex({reinterpret_cast<char*>(bytes), 6}), "123456789ABC");
  EXPECT_EQ(LoadTandemTimestamp(bytes), 0x123456789ABCULL);
}

TEST(TandemTimestamp, FromClock) {
  // 1974-12-31 00:00:00 UTC is 157680000 s after 1970.
  struct Case {
    std::int64_t utcMillis;
    std::uint64_t hundredths;
  };
  // 157680000 s is 1825 days: 1970 to 1974 is 1461 days including one leap day, plus 364 days to
  // December 31.
  const Case cases[] = {
      {157680000000LL, 0},
      {157680000009LL, 0},         // below a hundredth: truncated
      {157680000010LL, 1},
      {157680001999LL, 199},
      {157766400000LL, kDay},      // 1975-01-01
      {1797330030400LL, (1797330030LL - 157680000LL) * 100 + 40},
      {157679999990LL, 0xFFFFFFFFFFFFULL},  // a hundredth before the epoch: low 48 bits
  };
  for (const auto& c : cases) {
    // Only the UTC milliseconds vary between cases; the civil part of the clock stays default.
    const FixedClock clock(CivilTime{}, c.utcMillis);
    unsigned char out[6];
    make_tandem_timestamp(out, clock);
    EXPECT_EQ(LoadTandemTimestamp(out), c.hundredths) << c.utcMillis;
  }
  const FixedClock clock(CivilTime{}, 1797330030400LL);  // 2026-12-15 10:20:30.40 UTC
  unsigned char out[6];
  make_tandem_timestamp(out, clock);
  char text[kTandemTimestampTextSize];
  tandem_timestamp(out, text);
  EXPECT_STREQ(text, "2026/12/15 10:20:30.40");
}

TEST(ByteSwap, ReversesInPlaceAndReturnsTheNewValue) {
  unsigned char two[2] = {0x12, 0x34};
  Swap2Bytes(two);
  EXPECT_EQ(two[0], 0x34);
  EXPECT_EQ(two[1], 0x12);

  unsigned char four[5] = {0xAA, 0x01, 0x02, 0x03, 0x04};  // unaligned on purpose
  // The pointer is deliberately unaligned; the returned value must equal the swapped bytes read
  // back in native order with memcpy.
  const std::uint32_t v4 = Swap4Bytes(four + 1);
  EXPECT_EQ(ToHex({reinterpret_cast<char*>(four), 5}), "AA04030201");
  std::uint32_t expected4;
  std::memcpy(&expected4, four + 1, 4);
  EXPECT_EQ(v4, expected4);

  unsigned char eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const std::uint64_t v8 = Swap8Bytes(eight);
  EXPECT_EQ(ToHex({reinterpret_cast<char*>(eight), 8}), "0807060504030201");
  std::uint64_t expected8;
  std::memcpy(&expected8, eight, 8);
  EXPECT_EQ(v8, expected8);
}

}  // namespace
}  // namespace tarvo
