/*
 * Converts the six-byte timestamp between big-endian bytes, a 48-bit count of hundredths, UTC
 * milliseconds since 1970 and calendar text. Formatting steps through four-year cycles from 1975,
 * then single years, then months, and treats every year divisible by four as a leap year.
 */
#include "utils/tandem_time.h"

#include <cstdio>
#include <cstring>

namespace tarvo {

namespace {

constexpr std::uint64_t kSecondsPerDay = 86400;
constexpr std::uint64_t kSecondsPerYear = 365 * kSecondsPerDay;
constexpr std::uint64_t kSecondsPerLeapYear = 366 * kSecondsPerDay;
constexpr std::uint64_t kSecondsPerCycle = 3 * kSecondsPerYear + kSecondsPerLeapYear;  // 1975-1978
// 1970-01-01 to 1974-12-31: 1970, 1971, 1972 (leap), 1973, and 364 days of 1974.
constexpr std::int64_t kEpochOffsetSeconds = (4 * 365 + 1 + 364) * 86400LL;

constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

}  // namespace

std::uint64_t LoadTandemTimestamp(const unsigned char bytes[6]) noexcept {
  std::uint64_t n = 0;
  // The first byte is most significant: bytes 00 00 00 00 01 00 give 256.
  for (int i = 0; i < 6; ++i) n = (n << 8) | bytes[i];
  return n;
}

void StoreTandemTimestamp(std::uint64_t hundredths, unsigned char bytes[6]) noexcept {
  // Filling from the last byte keeps the big-endian order, and any bits above 48 are dropped.
  for (int i = 5; i >= 0; --i) {
    bytes[i] = static_cast<unsigned char>(hundredths & 0xFF);
    hundredths >>= 8;
  }
}

namespace {

void FormatInto(std::uint64_t n, char (&text)[kTandemTimestampTextSize]) noexcept {
  n &= kTandemTimestampMask;
  const auto hundredths = static_cast<int>(n % 100);
  const std::uint64_t s = n / 100;
  std::uint64_t year = 1974;
  int month = 12;
  std::uint64_t day = 31;
  std::uint64_t timeOfDay = s;
  // A count under one day is still the epoch day, 1974-12-31, so only its time of day changes.
  if (s >= kSecondsPerDay) {
    // Example: n = 8640000 hundredths is 86400 seconds, so t = 0, which formats as 1975/01/01
    // 00:00:00.00.
    const std::uint64_t t = s - kSecondsPerDay;  // seconds since 1975-01-01
    std::uint64_t r = t % kSecondsPerCycle;
    year = 1975 + 4 * (t / kSecondsPerCycle);
    for (;;) {
      const std::uint64_t length = (year % 4 == 0) ? kSecondsPerLeapYear : kSecondsPerYear;
      if (r < length) break;
      r -= length;
      ++year;
    }
    month = 1;
    for (int m = 0; m < 12; ++m) {
      const std::uint64_t days = kMonthDays[m] + ((m == 1 && year % 4 == 0) ? 1 : 0);
      // The m == 11 test stops at December whatever is left of r, so month never exceeds 12.
      if (r < days * kSecondsPerDay || m == 11) break;
      r -= days * kSecondsPerDay;
      ++month;
    }
    day = r / kSecondsPerDay + 1;
    timeOfDay = r % kSecondsPerDay;
  }
  std::snprintf(text, sizeof text, "%d/%02d/%02d %02d:%02d:%02d.%02d", static_cast<int>(year), month,
                static_cast<int>(day), static_cast<int>(timeOfDay / 3600),
                static_cast<int>(timeOfDay / 60 % 60), static_cast<int>(timeOfDay % 60), hundredths);
}

}  // namespace

std::string FormatTandemTimestamp(std::uint64_t n) {
  char text[kTandemTimestampTextSize];
  FormatInto(n, text);
  return text;
}

std::uint64_t TandemTimestampFromUtcMillis(std::int64_t utcMillis) noexcept {
  // Floor division keeps instants before 1970 consistent (milliseconds 0-999).
  std::int64_t seconds = utcMillis / 1000;
  std::int64_t millis = utcMillis % 1000;
  // Example: -1 ms gives seconds 0 and millis -1 from C++ truncating division; the correction
  // turns that into second -1, millisecond 999.
  if (millis < 0) {
    millis += 1000;
    --seconds;
  }
  const std::int64_t sinceEpoch = seconds - kEpochOffsetSeconds;
  // A negative sinceEpoch wraps in the unsigned cast, and the mask keeps its low 48 bits; millis /
  // 10 truncates, so 999 ms gives 99 hundredths.
  const std::uint64_t hundredths =
      static_cast<std::uint64_t>(sinceEpoch) * 100u + static_cast<std::uint64_t>(millis / 10);
  return hundredths & kTandemTimestampMask;
}

void tandem_timestamp(const unsigned char timestamp[6], char* text) noexcept {
  char formatted[kTandemTimestampTextSize];
  FormatInto(LoadTandemTimestamp(timestamp), formatted);
  std::memcpy(text, formatted, std::strlen(formatted) + 1);
}

void make_tandem_timestamp(unsigned char out[6], const Clock& clock) noexcept {
  StoreTandemTimestamp(TandemTimestampFromUtcMillis(clock.UtcMillisNow()), out);
}

}  // namespace tarvo
