// Field definition rules: validation of a definition with its default value,
// the current date and time in the field formats, and counters.
#include "model/field_def.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "model/field_format.h"
#include "utils/hex.h"

namespace tarvo {

namespace {

// The texts the user sees when a definition breaks a rule; blanks belong to
// them.
constexpr std::string_view kInvalidLength = "Invalid Field Length";
constexpr std::string_view kExceedsLength = "Value exceeds the available length";
constexpr std::string_view kNumericExpected = " Numeric Value is expected ";
constexpr std::string_view kHexExpected = " Hexdecimal Value is expected ";
constexpr std::string_view kIncompatible = "Field Value and Field Length are Incompatible ";
constexpr std::string_view kCounterRange =
    " Counter value must be between the Minmum and the Maximum values";
constexpr std::string_view kExceedsSpace = "Value exceeds the available Space";
constexpr std::string_view kUnknownRepresentation = "Unknown Representaion, Check the field definition";
constexpr std::string_view kSelectTemplate = " Please Select a Template";
constexpr std::string_view kBase24Representation =
    "Base24 Token Buffer Can Use Only ASCII or Binary Representation";
constexpr std::string_view kTokenIdLength = "Token ID Len Can have a value between 0 & 10 only";
constexpr std::string_view kTokenLengthLength = "Token Len Len Can have a value between 0 & 10 only";
constexpr std::string_view kBitmap16Digits = "Field Value must be 16 digits long. ";
constexpr std::string_view kBitmapPacked = "BitMaps can't be represented in Packed Decimal\nUse Binary Instead ";
constexpr std::string_view kBitmapLength = "Bitmap value does not match the length.";

constexpr std::uint16_t kMaxTokenHeaderWidth = 10;

// Writes the last two decimal digits of v, without sign and zero-padded, and returns the position
// after them so calls can nest. For example 2024 gives "24", 7 gives "07" and -5 gives "05" (in
// C++, -5 % 100 is -5, which is then negated).
char* Two(char* p, int v) noexcept {
  v %= 100;
  if (v < 0) v = -v;
  *p++ = static_cast<char>('0' + v / 10);
  *p++ = static_cast<char>('0' + v % 10);
  return p;
}

// Same as Two but with three digits, used for day of year. For example 45 gives "045" and 365
// gives "365".
char* Three(char* p, int v) noexcept {
  v %= 1000;
  if (v < 0) v = -v;
  *p++ = static_cast<char>('0' + v / 100);
  return Two(p, v % 100);
}

char* FourDigitYear(char* p, int year) noexcept {
  // The century is taken as 19 or 20 only.
  p = Two(p, year < 2000 ? 19 : 20);
  return Two(p, year % 100);
}

// A hex value needs two digits per byte, so a value with an odd count of characters is rejected
// here just like one with a non-hex character.
bool IsOddOrNotHex(std::string_view v) noexcept { return v.size() % 2 != 0 || !IsHexText(v); }

// Only spaces are trimmed. A text made only of blanks, or an empty one, gives an empty view.
std::string_view TrimBlanks(std::string_view v) noexcept {
  const std::size_t first = v.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const std::size_t last = v.find_last_not_of(' ');
  return v.substr(first, last - first + 1);
}

// Digit strings compared as numbers: both are left-padded with "0" to the
// field's length (or to the wider of the two when one is longer).
int CompareCounterTexts(std::string_view a, std::string_view b, std::size_t length) {
  // For example a = "7", b = "12", length 3 gives width 3, so the texts compared are "007" and
  // "012". They first differ at i = 1 ('0' < '1'), so the result is -1. The callers check that
  // both texts are all digits first.
  const std::size_t width = std::max({length, a.size(), b.size()});
  for (std::size_t i = 0; i < width; ++i) {
    // When i + a.size() < width, position i falls in the left padding and reads as '0'. Otherwise
    // the index maps to a's own characters, aligned at the right end.
    const char ca = i + a.size() < width ? '0' : a[i + a.size() - width];
    const char cb = i + b.size() < width ? '0' : b[i + b.size() - width];
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return 0;
}

// NUMERIC values may carry a leading minus sign; the rest must be digits.
bool IsSignedDigits(std::string_view v) noexcept {
  // A lone "-" is rejected; a sign needs at least one digit after it.
  if (!v.empty() && v[0] == '-') {
    v.remove_prefix(1);
    if (v.empty()) return false;
  }
  return IsAllDigits(v);
}

// Checks a DATE or TIME default value against its representation. Representations not listed get
// no check here.
Status ValidateDateTime(const FieldDef& f) {
  const std::string_view v = f.defaultValue;
  switch (f.representation) {
    case Representation::ASCII:
    case Representation::EBCDIC:
      // ASCII and EBCDIC values may be shorter than the field, but not longer.
      if (v.size() > f.length) return Status::Fail(kExceedsLength);
      break;
    case Representation::PACKEDDECIMAL:
    case Representation::NUMERIC:
      if (!IsAllDigits(v)) return Status::Fail(kNumericExpected);
      break;
    case Representation::BINARY:
      if (IsOddOrNotHex(v)) return Status::Fail(kHexExpected);
      // BINARY uses two hex digits per byte, so a value that is given must be exactly 2 × length.
      // For example, length 3 needs 6 digits such as "A1B2C3".
      if (!v.empty() && v.size() != 2u * f.length) return Status::Fail(kIncompatible);
      break;
    case Representation::HEXINASCII:
      if (IsOddOrNotHex(v)) return Status::Fail(kHexExpected);
      // An empty value stands for the current date or time.
      if (!v.empty() && v.size() != f.length) return Status::Fail(kIncompatible);
      break;
    default:
      break;
  }
  return Status::Ok();
}

Status ValidateCounter(const FieldDef& f) {
  // Only the default value is trimmed; counterMin and counterMax must be digits as they stand.
  const std::string_view v = TrimBlanks(f.defaultValue);
  if (!IsAllDigits(v) || !IsAllDigits(f.counterMin) || !IsAllDigits(f.counterMax))
    return Status::Fail(kNumericExpected);
  // An empty default skips the range check. The bounds are compared as padded digit texts, so
  // numbers of any size are compared without converting them. For example, with length 4 and min
  // "1", the value "0000" compares below "0001" and fails.
  if (!v.empty() && (CompareCounterTexts(v, f.counterMin, f.length) < 0 ||
                     CompareCounterTexts(v, f.counterMax, f.length) > 0)) {
    return Status::Fail(kCounterRange);
  }
  return Status::Ok();
}

// Representation rules of the value-carrying types.
Status ValidateValue(const FieldDef& f, const DocumentOptions& options) {
  const std::string_view v = f.defaultValue;
  switch (f.representation) {
    case Representation::ASCII:
    case Representation::EBCDIC:
      // Only CONSTANT, FIELDLEN and COUNTER texts are checked here. DATE and TIME values were
      // checked by ValidateDateTime before this runs.
      if (f.type == FieldType::CONSTANT || f.type == FieldType::FIELDLEN || f.type == FieldType::COUNTER) {
        if (f.numeric && !IsAllDigits(v)) return Status::Fail(kNumericExpected);
        if (v.size() > f.length) return Status::Fail(kExceedsLength);
      }
      return Status::Ok();
    case Representation::PACKEDDECIMAL:
      if (!IsAllDigits(v)) return Status::Fail(kNumericExpected);
      // Packed decimal holds two digits per byte, so length 3 takes at most 6 digits.
      if (v.size() > 2u * f.length) return Status::Fail(kExceedsLength);
      return Status::Ok();
    case Representation::NUMERIC:
      if (!IsSignedDigits(v)) return Status::Fail(kNumericExpected);
      // The byte count depends on whether the document reads NUMERIC values back as unsigned or
      // signed, so the same value can fit in one document and fail in another.
      if (NumericByteCount(v, options.useUnsigned) > f.length) return Status::Fail(kExceedsSpace);
      return Status::Ok();
    case Representation::BINARY:
      if (IsOddOrNotHex(v)) return Status::Fail(kHexExpected);
      // Unlike the DATE/TIME rule, a BINARY value here may be shorter than 2 × length.
      if (v.size() > 2u * f.length) return Status::Fail(kIncompatible);
      return Status::Ok();
    case Representation::HEXINASCII:
      // HEXINASCII allows an odd number of digits here, since each digit is one byte.
      if (!IsHexText(v)) return Status::Fail(kHexExpected);
      if (v.size() > f.length) return Status::Fail(kIncompatible);
      return Status::Ok();
    case Representation::ASCIIEXPHEX:
      // ASCIIEXPHEX is never accepted for a value-carrying type.
      return Status::Fail(kUnknownRepresentation);
    default:
      return Status::Ok();
  }
}

Status ValidateBitmap(const FieldDef& f) {
  const std::string_view v = f.defaultValue;
  // A fixed bitmap of the wrong length (odd or not) is told it needs 16
  // digits; only text that is not hexadecimal at all gets the hex message.
  if (!IsHexText(v)) return Status::Fail(kHexExpected);
  // PRIBITMAP, SECBITMAP and TRIBITMAP need exactly 16 hex digits whatever their length. Only a
  // VARBITMAP can reach the odd-length check below.
  if (f.type != FieldType::VARBITMAP && v.size() != 16) return Status::Fail(kBitmap16Digits);
  if (v.size() % 2 != 0) return Status::Fail(kHexExpected);
  if (f.representation == Representation::PACKEDDECIMAL) return Status::Fail(kBitmapPacked);
  if (f.type == FieldType::VARBITMAP) {
    switch (f.representation) {
      case Representation::ASCII:
      case Representation::EBCDIC:
      case Representation::HEXINASCII:
        // One hex character per byte for text representations and two for BINARY. For example, a
        // BINARY VARBITMAP of length 4 needs 8 digits.
        if (v.size() != f.length) return Status::Fail(kBitmapLength);
        break;
      case Representation::BINARY:
        if (v.size() != 2u * f.length) return Status::Fail(kBitmapLength);
        break;
      default:
        break;
    }
  }
  return Status::Ok();
}

}  // namespace

// Digits are produced from the lowest one up into tmp, then copied out reversed. The largest
// 64-bit value has 20 digits, which is the size of tmp. The do-while writes "0" for zero, and no
// terminator is written.
std::size_t WriteDecimal(std::uint64_t v, char* buf) noexcept {
  char tmp[20];
  std::size_t n = 0;
  do {
    tmp[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  for (std::size_t i = 0; i < n; ++i) buf[i] = tmp[n - 1 - i];
  return n;
}

std::uint64_t ReadUnsigned(std::string_view text) noexcept {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  std::uint64_t v = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const auto d = static_cast<std::uint64_t>(text[i] - '0');
    // v * 10 + d stays within kMax exactly when v <= (kMax - d) / 10. Past that point the result
    // saturates at kMax and the remaining digits are not read.
    if (v > (kMax - d) / 10) return kMax;
    v = v * 10 + d;
  }
  return v;
}

// Each nested Two call writes its value after the one inside it, so fields come out left to right
// in the order the format names them. For example, MMDDYY for 5 March 2024 gives "030524".
std::size_t WriteDate(DateFormat format, const CivilTime& t, char* buf) noexcept {
  char* p = buf;
  switch (format) {
    case DateFormat::MMDDYY: p = Two(Two(Two(p, t.month), t.day), t.year); break;
    case DateFormat::YYMMDD: p = Two(Two(Two(p, t.year), t.month), t.day); break;
    case DateFormat::YYDDMM: p = Two(Two(Two(p, t.year), t.day), t.month); break;
    case DateFormat::MMDD: p = Two(Two(p, t.month), t.day); break;
    case DateFormat::DDMM: p = Two(Two(p, t.day), t.month); break;
    case DateFormat::YYMM: p = Two(Two(p, t.year), t.month); break;
    case DateFormat::MMDDhhmmss:
      p = Two(Two(Two(Two(Two(p, t.month), t.day), t.hour), t.minute), t.second);
      break;
    case DateFormat::YYYYMMDD: p = Two(Two(FourDigitYear(p, t.year), t.month), t.day); break;
    case DateFormat::MMDDYYYY: p = FourDigitYear(Two(Two(p, t.month), t.day), t.year); break;
    // For example, year 2024, day 60 gives "2024060".
    case DateFormat::YYYYDDD: p = Three(FourDigitYear(p, t.year), t.dayOfYear); break;
    case DateFormat::YYDDD: p = Three(Two(p, t.year), t.dayOfYear); break;
    // An unset or unknown format writes nothing and returns 0, which becomes an empty string in
    // FormatDate.
    default: break;
  }
  return static_cast<std::size_t>(p - buf);
}

std::size_t WriteTime(TimeFormat format, const CivilTime& t, char* buf) noexcept {
  char* p = buf;
  switch (format) {
    case TimeFormat::HHMMSShh:
      // The last two digits are hundredths taken from milliseconds, so 987 ms gives "98".
      p = Two(Two(Two(Two(p, t.hour), t.minute), t.second), t.millisecond / 10);
      break;
    case TimeFormat::HHMMSS: p = Two(Two(Two(p, t.hour), t.minute), t.second); break;
    case TimeFormat::HHMM: p = Two(Two(p, t.hour), t.minute); break;
    default: break;
  }
  return static_cast<std::size_t>(p - buf);
}

std::string FormatDate(DateFormat format, const CivilTime& t) {
  // kMaxDateTimeText is the length of the longest format, MMDDhhmmss, so every case fits. No
  // terminator is needed because the length is passed to the string.
  char buf[kMaxDateTimeText];
  return std::string(buf, WriteDate(format, t, buf));
}

std::string FormatTime(TimeFormat format, const CivilTime& t) {
  char buf[kMaxDateTimeText];
  return std::string(buf, WriteTime(format, t, buf));
}

std::string FieldDef::Now(const Clock& clock) const {
  // The clock is read once per call. Types other than DATE and TIME never read it.
  if (type == FieldType::DATE) return FormatDate(dateFormat, clock.LocalNow());
  if (type == FieldType::TIME) return FormatTime(timeFormat, clock.LocalNow());
  return {};
}

std::string NextCounterValue(const FieldDef& def) {
  // ReadUnsigned skips leading blanks, stops at the first non-digit and gives 0 for an empty text.
  const std::uint64_t current = ReadUnsigned(def.defaultValue);
  const std::uint64_t minimum = ReadUnsigned(def.counterMin);
  const std::uint64_t maximum = ReadUnsigned(def.counterMax);
  // The largest 64-bit value has no successor: it wraps to the minimum too.
  std::uint64_t next = minimum;
  // For example, with min 1 and max 5: current 3 gives 4, current 5 gives 1, and current 9 (above
  // the max) also gives 1. The result carries no zero padding to the field length, so it is "4",
  // not "0004".
  if (current != std::numeric_limits<std::uint64_t>::max() && current + 1 <= maximum) next = current + 1;
  // 24 bytes covers the 20 that WriteDecimal needs.
  char buf[24];
  return std::string(buf, WriteDecimal(next, buf));
}

const std::string& FieldDef::NextCounterValue() {
  // Storing the result as the new default makes repeated calls step through the sequence. The
  // returned reference stays valid only until defaultValue changes again.
  defaultValue = tarvo::NextCounterValue(*this);
  return defaultValue;
}

Status FieldDef::Validate(const DocumentOptions& options) const {
  // Template fields and token buffers take their content from elsewhere, so they may have length 0
  // and have no default value to check.
  const bool contentType = type == FieldType::TEMPLATEFIELD || type == FieldType::TOKENBUFFER;
  // Rules run in a fixed order, and the first failure is returned.
  if (length == 0 && !contentType) return Status::Fail(kInvalidLength);

  if (type == FieldType::DATE || type == FieldType::TIME) {
    if (Status m = ValidateDateTime(*this); !m) return m;
  }
  if (type == FieldType::COUNTER) {
    if (Status m = ValidateCounter(*this); !m) return m;
  }
  // Bitmaps get their own check at the end, and a definition with an unset type gets no value
  // check. DATE, TIME and COUNTER fields also pass through ValidateValue after their own checks,
  // so both sets of rules apply.
  if (!IsBitmapType(type) && type != FieldType::kUnset) {
    if (!contentType) {
      if (Status m = ValidateValue(*this, options); !m) return m;
    } else if (representation == Representation::ASCIIEXPHEX) {
      return Status::Fail(kUnknownRepresentation);
    }
  }
  if (type == FieldType::TEMPLATEFIELD && templateName.empty()) return Status::Fail(kSelectTemplate);
  if (type == FieldType::TOKENBUFFER) {
    // A BASE24 token buffer must be ASCII or BINARY; other token types have no representation rule
    // here.
    if (tokenType == TokenType::BASE24 && representation != Representation::ASCII &&
        representation != Representation::BINARY) {
      return Status::Fail(kBase24Representation);
    }
    if (tokenType == TokenType::OTHERTOKEN) {
      // kMaxTokenHeaderWidth caps both header widths of an OTHERTOKEN buffer.
      if (tokenIdLength > kMaxTokenHeaderWidth) return Status::Fail(kTokenIdLength);
      if (tokenLengthLength > kMaxTokenHeaderWidth) return Status::Fail(kTokenLengthLength);
    }
  }
  if (IsBitmapType(type)) return ValidateBitmap(*this);
  return Status::Ok();
}

}  // namespace tarvo
