// A field definition: one named data element of a message, how its value is
// represented in bytes, its length and its default value.
#pragma once

#include <cstdint>
#include <memory_resource>
#include <string>
#include <string_view>

#include "model/document_options.h"
#include "utils/clock.h"
#include "utils/result.h"

namespace tarvo {

// Numeric values are the ones stored in documents; kUnset marks a definition
// whose member was never given (it is written as "UNKNOWN").
enum class FieldType : std::uint16_t {
  CONSTANT = 0, DATE = 1, TIME = 2, COUNTER = 3, PRIBITMAP = 4, SECBITMAP = 5,
  FIELDLEN = 6, TEMPLATEFIELD = 7, TOKENBUFFER = 8, TRIBITMAP = 9, VARBITMAP = 10,
  kUnset = 0xFFFF,
};

enum class Representation : std::uint16_t {
  ASCII = 0, EBCDIC = 1, PACKEDDECIMAL = 2, NUMERIC = 3, BINARY = 4,
  ASCIIEXPHEX = 5, HEXINASCII = 6,
  kUnset = 0xFFFF,
};

enum class DateFormat : std::uint16_t {
  MMDDYY = 0, YYMMDD = 1, YYDDMM = 2, MMDD = 3, DDMM = 4, YYMM = 5,
  MMDDhhmmss = 6, YYYYMMDD = 7, MMDDYYYY = 8, YYYYDDD = 9, YYDDD = 10,
  kUnset = 0xFFFF,
};

enum class TimeFormat : std::uint16_t { HHMMSShh = 0, HHMMSS = 1, HHMM = 2, kUnset = 0xFFFF };

enum class TokenType : std::uint16_t { BASE24 = 0, OTHERTOKEN = 1 };

enum class LengthFieldType : std::uint16_t { BYTESCOUNT = 0, DIGITSCOUNT = 1 };

inline bool IsBitmapType(FieldType t) noexcept {
  return t == FieldType::PRIBITMAP || t == FieldType::SECBITMAP || t == FieldType::TRIBITMAP ||
         t == FieldType::VARBITMAP;
}

// Representations whose value text is hexadecimal digits.
inline bool IsHexRepresentation(Representation r) noexcept {
  return r == Representation::BINARY || r == Representation::HEXINASCII;
}

class FieldDef {
 public:
  std::string name;
  FieldType type = FieldType::kUnset;
  Representation representation = Representation::kUnset;
  DateFormat dateFormat = DateFormat::kUnset;
  TimeFormat timeFormat = TimeFormat::kUnset;
  std::string defaultValue;
  std::string counterMin;
  std::string counterMax;
  std::string lengthField;        // associated FIELDLEN field (variable-length fields)
  std::uint16_t length = 1;       // bytes in the built message
  bool variableLength = false;
  bool numeric = false;           // ASCII/EBCDIC digits, right-justified with zeros
  std::string descriptionTable;
  std::string templateName;       // TEMPLATEFIELD
  TokenType tokenType = TokenType::BASE24;  // TOKENBUFFER
  std::uint16_t tokenIdLength = 0;          // OTHERTOKEN, 0-10
  std::uint16_t tokenLengthLength = 0;      // OTHERTOKEN, 0-10
  LengthFieldType lengthFieldType = LengthFieldType::BYTESCOUNT;  // FIELDLEN
  bool lengthIncluded = false;              // FIELDLEN

  friend bool operator==(const FieldDef&, const FieldDef&) = default;

  // Appends the bytes of `value` to `out`. explicitLength < 0 uses the
  // definition's length. DATE and TIME fields with an empty value take the
  // current date or time from `clock`.
  void AppendEncoded(std::string& out, std::string_view value, int explicitLength = -1,
                     const Clock& clock = SystemClock()) const;
  void AppendEncoded(std::pmr::string& out, std::string_view value, int explicitLength = -1,
                     const Clock& clock = SystemClock()) const;
  [[nodiscard]] std::string Encode(std::string_view value, int explicitLength = -1,
                                   const Clock& clock = SystemClock()) const;

  // Appends the value text of `bytes` to `out`.
  void AppendDecoded(std::string& out, std::string_view bytes,
                     const DocumentOptions& options = {}) const;
  void AppendDecoded(std::pmr::string& out, std::string_view bytes,
                     const DocumentOptions& options = {}) const;
  [[nodiscard]] std::string Decode(std::string_view bytes, const DocumentOptions& options = {}) const;

  // Success when the definition (with its default value) is acceptable, else
  // a failure with the text of the first rule broken. NUMERIC values must fit
  // the length as the document's options read them back (signed unless
  // USE_UNSIGNED).
  [[nodiscard]] Status Validate(const DocumentOptions& options) const;

  // The current date or time in this DATE or TIME field's format; empty for
  // other types or an unset format.
  [[nodiscard]] std::string Now(const Clock& clock = SystemClock()) const;

  // Advances a COUNTER's default value (wrapping from above the maximum to the
  // minimum) and returns the new value.
  const std::string& NextCounterValue();
};

// The value a COUNTER definition advances to from its default value.
[[nodiscard]] std::string NextCounterValue(const FieldDef& def);

// True when the field's value is hexadecimal digits (a bitmap, or a BINARY
// or HEXINASCII field). Such values are accepted in either case and kept in
// upper case.
[[nodiscard]] inline bool HasHexValue(const FieldDef& f) noexcept {
  return IsBitmapType(f.type) || IsHexRepresentation(f.representation);
}

[[nodiscard]] std::string FormatDate(DateFormat format, const CivilTime& t);
[[nodiscard]] std::string FormatTime(TimeFormat format, const CivilTime& t);

}  // namespace tarvo
