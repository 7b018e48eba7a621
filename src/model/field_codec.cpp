// Value text <-> bytes for every field type and representation. These run for
// every field of every message built or decoded, so the common cases write
// straight into the caller's buffer; only NUMERIC values wider than 64 bits
// need scratch space.
#include "model/field_def.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "model/field_format.h"
#include "utils/ebcdic.h"
#include "utils/hex.h"

namespace tarvo {

namespace {

// Stands in for an empty BINARY or HEXINASCII value: one zero byte for BINARY and the text "00"
// for HEXINASCII, repeated when the field has a fixed length.
constexpr std::string_view kEmptyBinary = "00";

template <typename Out>
void ConvertTailToEbcdic(Out& out, std::size_t start) {
  // Only the bytes appended since `start` are converted in place, so whatever `out` held before
  // stays untouched.
  ascii_2_ebcdic(reinterpret_cast<unsigned char*>(out.data() + start), out.size() - start);
}

// One hexadecimal pair to a byte. A pair whose first character is not a
// hexadecimal digit ends the conversion; a pair whose second character is
// missing or not a digit yields the first digit's value alone.
template <typename Out>
bool AppendHexPair(Out& out, char first, int second) {
  // Examples: ('A','7') gives 0xA7, ('A', -1) and ('A','z') both give 0x0A, and ('z', anything)
  // appends nothing and returns false.
  const int hi = HexDigitValue(first);
  if (hi < 0) return false;
  const int lo = second < 0 ? -1 : HexDigitValue(static_cast<char>(second));
  out.push_back(static_cast<char>(lo < 0 ? hi : (hi << 4) | lo));
  return true;
}

// Converts `text` two digits at a time.
template <typename Out>
void AppendHexText(Out& out, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); i += 2) {
    // For odd-length text the last pair has no second digit, so "ABC" becomes 0xAB 0x0C.
    const int second = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : -1;
    if (!AppendHexPair(out, text[i], second)) return;
  }
}

// Converts `text` repeated end to end and cut to `digits` characters.
template <typename Out>
void AppendRepeatedHexText(Out& out, std::string_view text, std::size_t digits) {
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < digits; i += 2) {
    // Indices wrap modulo the text length, so `text` must be non-empty. For example, "AB" with 6
    // digits gives AB AB AB, and "ABC" with 4 digits gives AB CA.
    const int second = i + 1 < digits ? static_cast<unsigned char>(text[(i + 1) % n]) : -1;
    if (!AppendHexPair(out, text[i % n], second)) return;
  }
}

template <typename Out>
void AppendRepeatedText(Out& out, std::string_view text, std::size_t count) {
  // `text` must be non-empty, or the loop never ends. Whole copies are appended, then a prefix:
  // "ABC" with count 7 gives "ABCABCA".
  const std::size_t n = text.size();
  while (count >= n) {
    out.append(text);
    count -= n;
  }
  out.append(text.substr(0, count));
}

// ---- NUMERIC -------------------------------------------------------------

struct DecimalText {
  bool negative = false;
  std::string_view digits;  // without leading zeros; empty for zero
};

// Leading blanks, an optional sign, then digits up to the first other
// character (like the C library's number readers).
DecimalText ParseDecimal(std::string_view value) {
  // Example: "  -007x" gives negative with digits "7". A string such as "-0" or "abc" gives empty
  // digits.
  std::size_t i = 0;
  while (i < value.size() && value[i] == ' ') ++i;
  DecimalText d;
  if (i < value.size() && (value[i] == '-' || value[i] == '+')) {
    d.negative = value[i] == '-';
    ++i;
  }
  std::size_t end = i;
  while (end < value.size() && value[end] >= '0' && value[end] <= '9') ++end;
  while (i < end && value[i] == '0') ++i;
  d.digits = value.substr(i, end - i);
  // Zero never carries a sign, so "-0" encodes exactly like "0".
  if (d.digits.empty()) d.negative = false;
  return d;
}

// Bytes needed for m without a sign: 0 gives 0, 255 gives 1 and 256 gives 2.
std::size_t UnsignedByteCount(std::uint64_t m) {
  std::size_t n = 0;
  while (m != 0) {
    ++n;
    m >>= 8;
  }
  return n;
}

template <typename Out>
void AppendBigEndian(Out& out, std::uint64_t v, std::size_t n) {
  // Writes the low n bytes, most significant first; positions at 8 and above are zero. Example:
  // v=0x0102 with n=3 gives 00 01 02.
  for (std::size_t i = n; i-- > 0;) out.push_back(static_cast<char>(i < 8 ? (v >> (8 * i)) & 0xFF : 0));
}

// Decimal digits (no leading zeros) to the minimal big-endian magnitude.
std::string BigMagnitude(std::string_view digits) {
  std::vector<std::uint32_t> limbs;  // little-endian, base 2^32
  std::size_t pos = 0;
  while (pos < digits.size()) {
    // Nine decimal digits are below 10^9, which is less than 2^32, so each chunk fits one limb.
    const std::size_t take = std::min<std::size_t>(9, digits.size() - pos);
    std::uint32_t chunk = 0;
    std::uint32_t scale = 1;
    for (std::size_t k = 0; k < take; ++k) {
      chunk = chunk * 10 + static_cast<std::uint32_t>(digits[pos + k] - '0');
      scale *= 10;
    }
    pos += take;
    std::uint64_t carry = chunk;
    for (auto& limb : limbs) {
      // Multiplies the number held so far by 10^take and adds the chunk. The product stays under
      // 2^64 because both the limb and the scale fit 32 bits.
      const std::uint64_t t = static_cast<std::uint64_t>(limb) * scale + carry;
      limb = static_cast<std::uint32_t>(t);
      carry = t >> 32;
    }
    if (carry != 0) limbs.push_back(static_cast<std::uint32_t>(carry));
  }
  std::string bytes;
  bytes.reserve(limbs.size() * 4);
  for (std::size_t i = limbs.size(); i-- > 0;) {
    for (int s = 24; s >= 0; s -= 8) bytes.push_back(static_cast<char>((limbs[i] >> s) & 0xFF));
  }
  // Drops the zero bytes left over from the top limb. Empty digits give an empty string.
  const std::size_t first = bytes.find_first_not_of('\0');
  return first == std::string::npos ? std::string() : bytes.substr(first);
}

// Two's-complement bytes of -magnitude, as few as keep the sign.
void NegateMinimal(std::string& bytes) {
  // The extra byte gives room for the sign. Magnitude 80 becomes 00 80, then FF 80 after negation,
  // then 80 once trimmed (-128). Magnitude 81 becomes FF 7F and keeps both bytes (-129).
  bytes.insert(bytes.begin(), '\0');
  bool carry = true;
  for (std::size_t i = bytes.size(); i-- > 0;) {
    unsigned v = static_cast<unsigned char>(~static_cast<unsigned char>(bytes[i]));
    if (carry) {
      ++v;
      carry = v > 0xFF;
    }
    bytes[i] = static_cast<char>(v & 0xFF);
  }
  std::size_t drop = 0;
  // A leading FF is dropped only while the next byte still has its top bit set, so the result
  // still reads as negative.
  while (drop + 1 < bytes.size() && static_cast<unsigned char>(bytes[drop]) == 0xFF &&
         (static_cast<unsigned char>(bytes[drop + 1]) & 0x80) != 0) {
    ++drop;
  }
  bytes.erase(0, drop);
}

// The number is written in as many bytes as it needs (a positive number as
// its plain magnitude, so that unsigned documents can use the top bit), then
// extended on the left to `length` bytes; a wider number keeps its bytes.
template <typename Out>
void AppendNumeric(Out& out, std::string_view value, std::size_t length) {
  const DecimalText d = ParseDecimal(value);
  // Up to 19 digits always fit a uint64 (10^19-1 < 2^64), so the fast path cannot overflow. Longer
  // texts take the wide path below.
  if (d.digits.size() <= 19) {
    std::uint64_t m = 0;
    for (char c : d.digits) m = m * 10 + static_cast<std::uint64_t>(c - '0');
    if (!d.negative) {
      // Zero takes 0 bytes, so with length 0 it writes nothing. Example: 300 with length 4 gives
      // 00 00 01 2C. A length smaller than the number's own size keeps all its bytes.
      const std::size_t n = UnsignedByteCount(m);
      if (length > n) out.append(length - n, '\0');
      AppendBigEndian(out, m, n);
      return;
    }
    // Smallest n with m <= 2^(8n-1); a magnitude above 2^63 needs a ninth byte.
    std::size_t n = 1;
    while (n < 8 && m > (std::uint64_t{1} << (8 * n - 1))) ++n;
    // Magnitudes up to 10^19-1 exceed 2^63. For example, -(2^63+1) is written as FF followed by
    // the low 8 bytes 7F FF FF FF FF FF FF FF.
    if (n == 8 && m > (std::uint64_t{1} << 63)) n = 9;
    // Padding with FF extends the sign. Example: -1 with length 3 gives FF FF FF.
    if (length > n) out.append(length - n, '\xFF');
    const std::uint64_t twos = ~m + 1;
    if (n == 9) {
      out.push_back('\xFF');
      AppendBigEndian(out, twos, 8);
    } else {
      AppendBigEndian(out, twos, n);
    }
    return;
  }
  // Wide numbers take the exact base-2^32 path. A negative one is turned into its minimal two's
  // complement, then padded with FF, while a positive one is padded with 00.
  std::string bytes = BigMagnitude(d.digits);
  if (d.negative) NegateMinimal(bytes);
  if (length > bytes.size()) out.append(length - bytes.size(), d.negative ? '\xFF' : '\0');
  out.append(bytes);
}

template <typename Out>
void AppendDecimal(Out& out, std::uint64_t v) {
  char buf[24];
  out.append(buf, WriteDecimal(v, buf));
}

// Repeated division of a wide magnitude by 10^9.
template <typename Out>
void AppendBigDecimal(Out& out, const unsigned char* p, std::size_t n) {
  // Leading padding aligns the bytes so that the last limb holds the least significant ones. For
  // example, 5 bytes make 2 limbs with pad 3.
  std::vector<std::uint32_t> limbs((n + 3) / 4);  // most significant first
  const std::size_t pad = limbs.size() * 4 - n;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t k = i + pad;
    limbs[k / 4] |= static_cast<std::uint32_t>(p[i]) << (8 * (3 - k % 4));
  }
  std::vector<std::uint32_t> chunks;  // base 10^9, least significant first
  std::size_t first = 0;
  // Each pass divides the whole number by 10^9, and the remainder is the next nine-digit chunk.
  // Callers pass a nonzero magnitude, so at least one chunk exists for chunks.back().
  while (first < limbs.size()) {
    std::uint64_t rem = 0;
    for (std::size_t i = first; i < limbs.size(); ++i) {
      const std::uint64_t cur = (rem << 32) | limbs[i];
      limbs[i] = static_cast<std::uint32_t>(cur / 1000000000u);
      rem = cur % 1000000000u;
    }
    chunks.push_back(static_cast<std::uint32_t>(rem));
    while (first < limbs.size() && limbs[first] == 0) ++first;
  }
  AppendDecimal(out, chunks.back());
  for (std::size_t i = chunks.size() - 1; i-- > 0;) {
    char buf[24];
    const std::size_t len = WriteDecimal(chunks[i], buf);
    // Every chunk below the top one is zero-padded to nine digits. For example, 1000000000 gives
    // chunks [0, 1], written as "1" then "000000000".
    out.append(9 - len, '0');
    out.append(buf, len);
  }
}

template <typename Out>
void AppendNumericText(Out& out, std::string_view bytes, bool useUnsigned) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size();
  // In an unsigned document the top bit is part of the value: byte FF reads "255" there and "-1"
  // otherwise.
  const bool negative = !useUnsigned && n > 0 && (p[0] & 0x80) != 0;
  // Sign-extension bytes carry no value.
  if (negative) {
    // Strips FF only while the next byte keeps the sign: FF FF 80 reads as 80 (-128), while FF 7F
    // is kept (-129).
    while (n > 1 && p[0] == 0xFF && (p[1] & 0x80) != 0) {
      ++p;
      --n;
    }
  } else {
    while (n > 0 && p[0] == 0) {
      ++p;
      --n;
    }
  }
  // Empty or all-zero bytes read as "0".
  if (n == 0) {
    out.push_back('0');
    return;
  }
  if (n <= 8) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v = (v << 8) | p[i];
    if (negative) {
      // Negation yields the magnitude. For n < 8 it is masked to n bytes: 80 gives
      // 0xFFFFFFFFFFFFFF80, masked to 0x80, written as "-128". For n=8, 80 00 .. 00 gives 2^63,
      // which fits.
      v = ~v + 1;
      if (n < 8) v &= (std::uint64_t{1} << (8 * n)) - 1;
      out.push_back('-');
    }
    AppendDecimal(out, v);
    return;
  }
  if (!negative) {
    AppendBigDecimal(out, p, n);
    return;
  }
  // The negation works on a copy, because `p` points into the caller's bytes.
  std::vector<unsigned char> magnitude(p, p + n);
  bool carry = true;
  for (std::size_t i = n; i-- > 0;) {
    unsigned v = static_cast<unsigned char>(~magnitude[i]);
    if (carry) {
      ++v;
      carry = v > 0xFF;
    }
    magnitude[i] = static_cast<unsigned char>(v & 0xFF);
  }
  out.push_back('-');
  AppendBigDecimal(out, magnitude.data(), n);
}

// ---- value types ---------------------------------------------------------

// CONSTANT, COUNTER and FIELDLEN (and DATE and TIME, which arrive here as a
// fixed-length constant).
template <typename Out>
void AppendValueBytes(const FieldDef& f, Out& out, std::string_view value, int explicitLength,
                      bool counter, bool variable) {
  const bool hasExplicit = explicitLength >= 0;
  const std::size_t defLength = f.length;
  const std::size_t L = hasExplicit ? static_cast<std::size_t>(explicitLength) : defLength;

  char own[24];
  // For a length field that includes itself, a value below the field's own length is replaced by
  // that length. For example, length 4 with value "2" writes "4".
  if (f.type == FieldType::FIELDLEN && f.lengthIncluded && ReadUnsigned(value) < defLength) {
    value = std::string_view(own, WriteDecimal(defLength, own));
  }

  switch (f.representation) {
    case Representation::ASCII:
    case Representation::EBCDIC: {
      const std::size_t start = out.size();
      // A counter ignores any explicit length. It is cut to and left-filled with '0' up to the
      // defined length: "7" with length 3 gives "007".
      if (counter) {
        const std::string_view v = value.substr(0, defLength);
        out.append(defLength - v.size(), '0');
        out.append(v);
      } else if (!variable || hasExplicit) {
        // An empty value takes the default. A longer value is cut to L. A shorter one is
        // left-filled with '0' when numeric ("12", L 4 gives "0012") and right-filled with blanks
        // otherwise ("AB" gives "AB  ").
        if (value.empty()) value = f.defaultValue;
        if (value.size() >= L) {
          out.append(value.substr(0, L));
        } else if (f.numeric) {
          out.append(L - value.size(), '0');
          out.append(value);
        } else {
          out.append(value);
          out.append(L - value.size(), ' ');
        }
      } else {
        // A variable-length value without an explicit length is written as given, at most
        // defLength bytes.
        out.append(value.substr(0, defLength));
      }
      // Conversion runs after padding, so the fill characters are EBCDIC too.
      if (f.representation == Representation::EBCDIC) ConvertTailToEbcdic(out, start);
      return;
    }
    case Representation::PACKEDDECIMAL: {
      const std::size_t digits = value.size();
      const std::size_t packed = (digits + 1) / 2;
      const std::size_t total = std::max(packed, defLength);
      std::size_t skip = 0;
      // An explicit positive length shorter than the result drops leading bytes. Example: "12345"
      // with defLength 4 gives packed 3, total 4 and zeros 1, written as 00 01 23 45. With
      // explicit length 2, skip is 2 and only 23 45 is written.
      if (hasExplicit && explicitLength > 0 && total > L) skip = total - L;
      const std::size_t zeros = total - packed;
      if (skip < zeros) out.append(zeros - skip, '\0');
      // Digit k of the packed part; an odd count starts with a 0 digit.
      const std::size_t lead = 2 * packed - digits;
      auto nibble = [&](std::size_t k) -> unsigned {
        // Each character contributes only its low four bits.
        return k < lead ? 0u : static_cast<unsigned>(value[k - lead] - '0') & 0x0Fu;
      };
      for (std::size_t b = skip > zeros ? skip - zeros : 0; b < packed; ++b) {
        out.push_back(static_cast<char>((nibble(2 * b) << 4) | nibble(2 * b + 1)));
      }
      return;
    }
    case Representation::NUMERIC:
      // NUMERIC ignores an explicit length and always extends to the defined length.
      AppendNumeric(out, value, defLength);
      return;
    case Representation::BINARY: {
      if (value.empty()) value = kEmptyBinary;
      if (variable) {
        AppendHexText(out, value);
      } else {
        // A fixed-length value repeats to exactly L bytes: "AB" with L 3 gives AB AB AB, and an
        // empty value with L 2 gives 00 00.
        AppendRepeatedHexText(out, value, 2 * L);
      }
      return;
    }
    case Representation::HEXINASCII: {
      if (value.empty()) value = kEmptyBinary;
      if (variable) {
        out.append(value);
      } else {
        // The text is repeated to L characters and written as text, not converted to bytes.
        AppendRepeatedText(out, value, L);
      }
      return;
    }
    default:  // ASCIIEXPHEX produces no bytes; an unset representation neither
      return;
  }
}

template <typename Out>
void AppendBitmapBytes(const FieldDef& f, Out& out, std::string_view value) {
  switch (f.representation) {
    case Representation::ASCII:
    case Representation::EBCDIC:
    case Representation::HEXINASCII: {
      const std::size_t start = out.size();
      // Text bitmaps are cut to the field length. BINARY and PACKEDDECIMAL bitmaps are converted
      // from hex with no fitting to the length.
      out.append(value.substr(0, f.length));
      if (f.representation == Representation::EBCDIC) ConvertTailToEbcdic(out, start);
      return;
    }
    case Representation::BINARY:
    case Representation::PACKEDDECIMAL:
      AppendHexText(out, value);
      return;
    case Representation::NUMERIC:
      AppendNumeric(out, value, f.length);
      return;
    default:
      return;
  }
}

}  // namespace

// Counts the unpadded bytes AppendNumeric writes. In a signed document a positive number whose top
// bit is set needs one byte more, or it would read back as negative: 200 is C8, one byte unsigned
// and two signed.
std::size_t NumericByteCount(std::string_view value, bool useUnsigned) {
  std::string bytes;
  AppendNumeric(bytes, value, 0);
  // A positive number is written as its plain magnitude (see AppendNumeric).
  const bool topBitSet = !bytes.empty() && (static_cast<unsigned char>(bytes[0]) & 0x80) != 0;
  if (!useUnsigned && topBitSet && !ParseDecimal(value).negative) return bytes.size() + 1;
  return bytes.size();
}

namespace {

template <typename Out>
void EncodeInto(const FieldDef& f, Out& out, std::string_view value, int explicitLength, const Clock& clock) {
  switch (f.type) {
    case FieldType::CONSTANT:
    case FieldType::FIELDLEN:
      // CONSTANT and FIELDLEN share one path; the length-field rule is applied inside
      // AppendValueBytes.
      AppendValueBytes(f, out, value, explicitLength, false, f.variableLength);
      return;
    case FieldType::COUNTER:
      AppendValueBytes(f, out, value, explicitLength, true, f.variableLength);
      return;
    case FieldType::DATE:
    case FieldType::TIME: {
      char now[kMaxDateTimeText];
      // An empty DATE or TIME takes the current local time in the field's format. It is then
      // always written at the field's fixed length, with no explicit or variable length.
      if (value.empty()) {
        const CivilTime t = clock.LocalNow();
        const std::size_t n =
            f.type == FieldType::DATE ? WriteDate(f.dateFormat, t, now) : WriteTime(f.timeFormat, t, now);
        value = std::string_view(now, n);
      }
      AppendValueBytes(f, out, value, -1, false, false);
      return;
    }
    case FieldType::PRIBITMAP:
    case FieldType::SECBITMAP:
    case FieldType::TRIBITMAP:
    case FieldType::VARBITMAP:
      AppendBitmapBytes(f, out, value);
      return;
    default:  // TEMPLATEFIELD and TOKENBUFFER bytes come from their contents
      return;
  }
}

template <typename Out>
void DecodeInto(const FieldDef& f, Out& out, std::string_view bytes, const DocumentOptions& options) {
  switch (f.representation) {
    case Representation::ASCII:
    case Representation::HEXINASCII:
      out.append(bytes);
      return;
    case Representation::EBCDIC:
      AppendEbcdicToAscii(out, bytes);
      return;
    case Representation::PACKEDDECIMAL: {
      const std::size_t start = out.size();
      // Each byte becomes two characters of '0' plus a nibble, so nibbles above 9 give the
      // characters after '9' (':' to '?').
      out.resize(start + 2 * bytes.size());
      char* p = out.data() + start;
      for (unsigned char b : bytes) {
        *p++ = static_cast<char>('0' + (b >> 4));
        *p++ = static_cast<char>('0' + (b & 0x0F));
      }
      return;
    }
    case Representation::NUMERIC:
      // The document's useUnsigned option decides whether the top bit is read as a sign.
      AppendNumericText(out, bytes, options.useUnsigned);
      return;
    case Representation::BINARY:
      AppendHex(out, bytes);
      return;
    default:  // ASCIIEXPHEX has no value form
      return;
  }
}

}  // namespace

// The std::string and std::pmr::string overloads share one template, so both encode identically.
void FieldDef::AppendEncoded(std::string& out, std::string_view value, int explicitLength,
                             const Clock& clock) const {
  EncodeInto(*this, out, value, explicitLength, clock);
}

void FieldDef::AppendEncoded(std::pmr::string& out, std::string_view value, int explicitLength,
                             const Clock& clock) const {
  EncodeInto(*this, out, value, explicitLength, clock);
}

// Builds a new string through the same path as AppendEncoded.
std::string FieldDef::Encode(std::string_view value, int explicitLength, const Clock& clock) const {
  std::string out;
  AppendEncoded(out, value, explicitLength, clock);
  return out;
}

void FieldDef::AppendDecoded(std::string& out, std::string_view bytes, const DocumentOptions& options) const {
  DecodeInto(*this, out, bytes, options);
}

void FieldDef::AppendDecoded(std::pmr::string& out, std::string_view bytes, const DocumentOptions& options) const {
  DecodeInto(*this, out, bytes, options);
}

// Builds a new string through the same path as AppendDecoded.
std::string FieldDef::Decode(std::string_view bytes, const DocumentOptions& options) const {
  std::string out;
  AppendDecoded(out, bytes, options);
  return out;
}

}  // namespace tarvo
