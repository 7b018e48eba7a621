// Building blocks shared by the field codecs: date and time texts written
// into a caller's buffer, and the lenient number readers the codecs and the
// counters use. Nothing here allocates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "model/field_def.h"
#include "utils/clock.h"

#include "utils/text.h"

namespace tarvo {

// Longest text a date or time format produces (MMDDhhmmss).
inline constexpr std::size_t kMaxDateTimeText = 10;

// Writes the date (or time) in `format` into buf and returns its length; an
// unset or unknown format writes nothing.
std::size_t WriteDate(DateFormat format, const CivilTime& t, char* buf) noexcept;
std::size_t WriteTime(TimeFormat format, const CivilTime& t, char* buf) noexcept;

// Writes v in decimal into buf (at least 20 characters) and returns the
// length.
std::size_t WriteDecimal(std::uint64_t v, char* buf) noexcept;

// Reads an unsigned decimal number the way the counters and length fields do:
// leading blanks are skipped, digits are read up to the first other
// character, an empty text gives 0 and a number too big for 64 bits gives the
// largest 64-bit value.
std::uint64_t ReadUnsigned(std::string_view text) noexcept;

// Number of bytes the NUMERIC representation needs for `value` so that it
// reads back as the same number: as an unsigned number when `useUnsigned`,
// else as a two's-complement one (a positive number whose top bit would be
// set needs one more byte).
std::size_t NumericByteCount(std::string_view value, bool useUnsigned);

}  // namespace tarvo
