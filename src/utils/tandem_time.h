// The host's 48-bit timestamp: a big-endian count of hundredths of a second
// since 1974-12-31 00:00:00.00 UTC, six bytes on the wire.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "utils/clock.h"

namespace tarvo {

inline constexpr std::uint64_t kTandemTimestampMask = (std::uint64_t{1} << 48) - 1;
// Room for the longest text tandem_timestamp writes, with its NUL.
inline constexpr std::size_t kTandemTimestampTextSize = 32;

std::uint64_t LoadTandemTimestamp(const unsigned char bytes[6]) noexcept;
void StoreTandemTimestamp(std::uint64_t hundredths, unsigned char bytes[6]) noexcept;

// "%d/%02d/%02d %02d:%02d:%02d.%02d": year, month, day, hour, minute,
// second, hundredths. Every fourth year is a leap year (right for 1901-2099).
std::string FormatTandemTimestamp(std::uint64_t hundredths);

// Hundredths of a second since the timestamp epoch for a UTC instant given in
// milliseconds since 1970, truncated; the low 48 bits.
std::uint64_t TandemTimestampFromUtcMillis(std::int64_t utcMillis) noexcept;

// The library's C-style forms. text must hold kTandemTimestampTextSize bytes.
void tandem_timestamp(const unsigned char timestamp[6], char* text) noexcept;
// Writes the clock's current time as a timestamp into out[0..5].
void make_tandem_timestamp(unsigned char out[6], const Clock& clock = SystemClock()) noexcept;

}  // namespace tarvo
