/*
 * Checks FieldDef::Validate, Now, NextCounterValue and BitmapDescription. One table pins the exact
 * message of the first rule each definition breaks. A second table fixes when a NUMERIC value fits
 * its length under signed and unsigned document options, then encodes and decodes what passes.
 * Date and time text comes from a CivilTime, fed either straight to FormatDate and FormatTime or
 * through a FixedClock given to Now and Encode. Counter tests advance defaultValue in place, so
 * each call builds on the one before it.
 */
#include "model/field_def.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "model/field_description.h"
#include "utils/hex.h"

namespace tarvo {
namespace {

using FT = FieldType;
using R = Representation;

// This Def takes the default value before the numeric flag, unlike the codec tests' helper of the
// same name.
FieldDef Def(FT type, R rep, std::uint16_t length, std::string value = {}, bool numeric = false) {
  FieldDef f;
  f.name = "F";
  f.type = type;
  f.representation = rep;
  f.length = length;
  f.defaultValue = std::move(value);
  f.numeric = numeric;
  return f;
}

// An ASCII counter, three characters long unless stated, whose minimum and maximum are kept as
// text so malformed bounds can be tested.
FieldDef Counter(std::string value, std::string min, std::string max, std::uint16_t length = 3) {
  FieldDef f = Def(FT::COUNTER, R::ASCII, length, std::move(value));
  f.counterMin = std::move(min);
  f.counterMax = std::move(max);
  return f;
}

// Token buffers are built with length 0, which Validate accepts. The two extra lengths are checked
// against the 0 to 10 range.
FieldDef Token(TokenType tt, R rep, std::uint16_t idLen = 0, std::uint16_t lenLen = 0) {
  FieldDef f = Def(FT::TOKENBUFFER, rep, 0);
  f.tokenType = tt;
  f.tokenIdLength = idLen;
  f.tokenLengthLength = lenLen;
  return f;
}

// A template field with length 0 and no representation, which passes the zero-length rule. Only an
// empty template name is rejected.
FieldDef Template(std::string name) {
  FieldDef f = Def(FT::TEMPLATEFIELD, R::kUnset, 0);
  f.templateName = std::move(name);
  return f;
}

// Validate(...).text() is empty when no rule is broken. The texts below must match Validate byte
// for byte, leading and trailing blanks included.
constexpr const char* kOk = "";
constexpr const char* kLength = "Invalid Field Length";
constexpr const char* kExceeds = "Value exceeds the available length";
constexpr const char* kNumeric = " Numeric Value is expected ";
constexpr const char* kHex = " Hexdecimal Value is expected ";
constexpr const char* kIncompatible = "Field Value and Field Length are Incompatible ";
// A counter also fails the range rule when its maximum is empty, and when its minimum or maximum
// is not a plain unsigned number.
constexpr const char* kRange = " Counter value must be between the Minmum and the Maximum values";
constexpr const char* kSpace = "Value exceeds the available Space";
constexpr const char* kUnknownRep = "Unknown Representaion, Check the field definition";
constexpr const char* kTemplate = " Please Select a Template";
constexpr const char* kBase24 = "Base24 Token Buffer Can Use Only ASCII or Binary Representation";
constexpr const char* kTokenId = "Token ID Len Can have a value between 0 & 10 only";
constexpr const char* kTokenLen = "Token Len Len Can have a value between 0 & 10 only";
// Primary, secondary and tertiary bitmaps need exactly 16 hex digits, and an empty value fails
// this rule too. A packed bitmap gets its own message only after the digit count is right.
constexpr const char* kSixteen = "Field Value must be 16 digits long. ";
constexpr const char* kPacked = "BitMaps can't be represented in Packed Decimal\nUse Binary Instead ";
// Variable bitmaps must match their length: as many digits as the length for ASCII and HEXINASCII,
// and twice the length for BINARY.
constexpr const char* kBitmapLength = "Bitmap value does not match the length.";

struct ValidateCase {
  const char* label;
  FieldDef def;
  const char* message;
};

// Rules are tried in order, and the first broken one decides the text. Zero length wins over
// everything after it. Packed allows two digits per byte, so "12345" in 2 bytes exceeds. DATE and
// TIME in NUMERIC reject a sign. A DATE in BINARY or HEXINASCII needs exactly the full width,
// whereas a CONSTANT in BINARY may be shorter. Counters trim blanks, and a maximum wider than the
// field is accepted.
TEST(FieldValidate, FirstBrokenRuleGivesItsText) {
  const ValidateCase cases[] = {
      {"zero length", Def(FT::CONSTANT, R::ASCII, 0), kLength},
      {"zero length before value", Def(FT::CONSTANT, R::ASCII, 0, "ABC"), kLength},
      {"zero length template", Template("T"), kOk},
      {"zero length token", Token(TokenType::BASE24, R::ASCII), kOk},
      // DATE and TIME
      {"date ascii too long", Def(FT::DATE, R::ASCII, 4, "12345"), kExceeds},
      {"date ebcdic fits", Def(FT::DATE, R::EBCDIC, 5, "12345"), kOk},
      {"date packed letters", Def(FT::DATE, R::PACKEDDECIMAL, 3, "12A"), kNumeric},
      {"date packed too long", Def(FT::DATE, R::PACKEDDECIMAL, 2, "12345"), kExceeds},
      {"time numeric letters", Def(FT::TIME, R::NUMERIC, 3, "1a"), kNumeric},
      {"time numeric sign", Def(FT::TIME, R::NUMERIC, 3, "-1"), kNumeric},
      {"date binary odd", Def(FT::DATE, R::BINARY, 2, "ABC"), kHex},
      {"date binary short", Def(FT::DATE, R::BINARY, 2, "AB"), kIncompatible},
      {"date binary exact", Def(FT::DATE, R::BINARY, 2, "abcd"), kOk},
      {"date binary empty", Def(FT::DATE, R::BINARY, 2), kOk},
      {"date hexinascii short", Def(FT::DATE, R::HEXINASCII, 4, "1F"), kIncompatible},
      {"date hexinascii odd", Def(FT::DATE, R::HEXINASCII, 3, "1F2"), kHex},
      {"date hexinascii empty", Def(FT::DATE, R::HEXINASCII, 4), kOk},
      {"date asciiexphex", Def(FT::DATE, R::ASCIIEXPHEX, 4), kUnknownRep},
      // COUNTER
      {"counter in range", Counter("5", "1", "9"), kOk},
      {"counter blanks trimmed", Counter(" 5 ", "1", "9"), kOk},
      {"counter letters", Counter("5A", "1", "9"), kNumeric},
      {"counter bad minimum", Counter("5", "1x", "9"), kNumeric},
      {"counter bad maximum", Counter("5", "1", "-9"), kNumeric},
      {"counter above", Counter("10", "1", "9"), kRange},
      {"counter below", Counter("0", "1", "9"), kRange},
      {"counter empty", Counter("", "1", "9"), kOk},
      {"counter no maximum", Counter("5", "1", ""), kRange},
      {"counter maximum wider than length", Counter("5", "1", "1000"), kOk},
      {"counter too long", Counter("1234", "1", "99999"), kExceeds},
      // CONSTANT, FIELDLEN in ASCII and EBCDIC
      {"numeric flag letters", Def(FT::CONSTANT, R::ASCII, 2, "12A", true), kNumeric},
      {"too long", Def(FT::CONSTANT, R::ASCII, 2, "12A"), kExceeds},
      {"fits", Def(FT::FIELDLEN, R::EBCDIC, 3, "12A"), kOk},
      {"numeric flag empty", Def(FT::CONSTANT, R::EBCDIC, 3, "", true), kOk},
      // other representations
      {"packed letters", Def(FT::CONSTANT, R::PACKEDDECIMAL, 2, "12A"), kNumeric},
      {"packed too many digits", Def(FT::CONSTANT, R::PACKEDDECIMAL, 2, "12345"), kExceeds},
      {"packed fits", Def(FT::FIELDLEN, R::PACKEDDECIMAL, 2, "1234"), kOk},
      {"numeric letters", Def(FT::CONSTANT, R::NUMERIC, 2, "12A"), kNumeric},
      {"numeric lone minus", Def(FT::CONSTANT, R::NUMERIC, 2, "-"), kNumeric},
      {"numeric too wide", Def(FT::CONSTANT, R::NUMERIC, 1, "300"), kSpace},
      {"numeric negative fits", Def(FT::CONSTANT, R::NUMERIC, 1, "-128"), kOk},
      {"numeric negative too wide", Def(FT::CONSTANT, R::NUMERIC, 1, "-129"), kSpace},
      {"numeric top bit set needs a sign byte", Def(FT::CONSTANT, R::NUMERIC, 2, "65535"), kSpace},
      {"binary odd", Def(FT::CONSTANT, R::BINARY, 2, "ABC"), kHex},
      {"binary not hex", Def(FT::CONSTANT, R::BINARY, 2, "AG"), kHex},
      {"binary too long", Def(FT::CONSTANT, R::BINARY, 2, "ABCDEF"), kIncompatible},
      {"binary short lower", Def(FT::CONSTANT, R::BINARY, 2, "ab"), kOk},
      {"hexinascii not hex", Def(FT::CONSTANT, R::HEXINASCII, 2, "1G"), kHex},
      {"hexinascii odd ok", Def(FT::CONSTANT, R::HEXINASCII, 3, "123"), kOk},
      {"hexinascii too long", Def(FT::CONSTANT, R::HEXINASCII, 2, "123"), kIncompatible},
      {"asciiexphex constant", Def(FT::CONSTANT, R::ASCIIEXPHEX, 2), kUnknownRep},
      {"asciiexphex token", Token(TokenType::BASE24, R::ASCIIEXPHEX), kUnknownRep},
      // TEMPLATEFIELD and TOKENBUFFER
      {"template without name", Template(""), kTemplate},
      {"base24 ebcdic", Token(TokenType::BASE24, R::EBCDIC), kBase24},
      {"base24 binary", Token(TokenType::BASE24, R::BINARY), kOk},
      {"other token ebcdic", Token(TokenType::OTHERTOKEN, R::EBCDIC, 10, 10), kOk},
      {"other token id length", Token(TokenType::OTHERTOKEN, R::ASCII, 11, 11), kTokenId},
      {"other token length length", Token(TokenType::OTHERTOKEN, R::ASCII, 2, 11), kTokenLen},
      // bitmaps
      {"bitmap ok", Def(FT::PRIBITMAP, R::BINARY, 8, "F23A000000000001"), kOk},
      {"bitmap lower case", Def(FT::SECBITMAP, R::ASCII, 16, "f23a000000000001"), kOk},
      {"bitmap fifteen", Def(FT::PRIBITMAP, R::BINARY, 8, "F23A00000000000"), kSixteen},
      {"varbitmap odd", Def(FT::VARBITMAP, R::ASCII, 3, "F23"), kHex},
      {"bitmap fourteen", Def(FT::PRIBITMAP, R::BINARY, 8, "F23A0000000000"), kSixteen},
      {"bitmap empty", Def(FT::TRIBITMAP, R::BINARY, 8), kSixteen},
      {"bitmap not hex", Def(FT::PRIBITMAP, R::BINARY, 8, "G23A000000000001"), kHex},
      {"bitmap packed", Def(FT::PRIBITMAP, R::PACKEDDECIMAL, 8, "F23A000000000001"), kPacked},
      {"bitmap packed short", Def(FT::PRIBITMAP, R::PACKEDDECIMAL, 8, "F2"), kSixteen},
      {"bitmap asciiexphex", Def(FT::PRIBITMAP, R::ASCIIEXPHEX, 8, "F23A000000000001"), kOk},
      {"varbitmap ascii", Def(FT::VARBITMAP, R::ASCII, 4, "F23A"), kOk},
      {"varbitmap ascii short", Def(FT::VARBITMAP, R::HEXINASCII, 4, "F2"), kBitmapLength},
      {"varbitmap binary", Def(FT::VARBITMAP, R::BINARY, 2, "F23A"), kOk},
      {"varbitmap binary short", Def(FT::VARBITMAP, R::BINARY, 2, "F2"), kBitmapLength},
      {"varbitmap packed", Def(FT::VARBITMAP, R::PACKEDDECIMAL, 2, "F23A"), kPacked},
      {"varbitmap numeric", Def(FT::VARBITMAP, R::NUMERIC, 2, "F2"), kOk},
  };
  // Validate with default options, so NUMERIC fit is judged signed and 65535 in two bytes needs a
  // sign byte.
  for (const auto& c : cases) EXPECT_EQ(c.def.Validate({}).text(), c.message) << c.label;
}

// A NUMERIC value fits when the bytes it is built into read back as the same
// number: as a two's-complement number, or as an unsigned one in documents
// with USE_UNSIGNED.
TEST(FieldValidate, NumericFitsTheLengthAsTheDocumentReadsItBack) {
  struct Case {
    const char* value;
    std::uint16_t length;
    bool fitsSigned;
    bool fitsUnsigned;
  };
  // In one byte, 128 fails signed because 80 would read back as -128, yet it fits unsigned.
  // Negative numbers follow the signed limits under both options. Leading zeros do not count
  // against the width, so "00040000" behaves like 40000. With three bytes, 40000 becomes 009C40
  // and fits either way.
  const Case cases[] = {
      {"0", 1, true, true},
      {"", 1, true, true},
      {"127", 1, true, true},
      {"128", 1, false, true},
      {"255", 1, false, true},
      {"256", 1, false, false},
      {"-128", 1, true, true},
      {"-129", 1, false, false},
      {"32767", 2, true, true},
      {"32768", 2, false, true},
      {"40000", 2, false, true},  // signed, 9C 40 would read back as -25536
      {"00040000", 2, false, true},
      {"65535", 2, false, true},
      {"65536", 2, false, false},
      {"-32768", 2, true, true},
      {"-32769", 2, false, false},
      {"40000", 3, true, true},
      {"9223372036854775807", 8, true, true},
      {"9223372036854775808", 8, false, true},
      {"18446744073709551615", 8, false, true},
      {"18446744073709551616", 8, false, false},
      {"-9223372036854775808", 8, true, true},
      {"-9223372036854775809", 8, false, false},
      {"340282366920938463463374607431768211455", 16, false, true},
      {"170141183460469231731687303715884105727", 16, true, true},
  };
  for (const Case& c : cases) {
    for (const bool useUnsigned : {false, true}) {
      SCOPED_TRACE(std::string(c.value) + (useUnsigned ? " unsigned" : " signed"));
      DocumentOptions options;
      options.useUnsigned = useUnsigned;
      const FieldDef f = Def(FT::CONSTANT, R::NUMERIC, c.length, c.value);
      const bool fits = useUnsigned ? c.fitsUnsigned : c.fitsSigned;
      EXPECT_EQ(f.Validate(options).text(), fits ? "" : "Value exceeds the available Space");
      if (!fits) continue;
      // What passes is built into exactly the field's bytes and decodes to
      // the same number (a negative number is taken in an unsigned document
      // too, as its two's-complement bytes, and reads back as their unsigned
      // value).
      const std::string bytes = f.Encode(c.value);
      // A passing value must fill the field exactly; Encode neither grows nor shortens it.
      EXPECT_EQ(bytes.size(), c.length);
      if (useUnsigned && c.value[0] == '-') continue;
      std::string number = c.value;
      // Decode writes no leading zeros, so the expected text drops them. An empty or all-zero
      // value compares as "0".
      const std::size_t zeros = number.find_first_not_of('0');
      number = zeros == std::string::npos ? "0" : number.substr(zeros);
      EXPECT_EQ(f.Decode(bytes, options), number);
    }
  }
}

// dayOfYear counts from 0, so 5 March 2024 is 31 + 29 + 5 - 1 = 64.
CivilTime At(int y, int mo, int d, int h, int mi, int s, int ms, int yday) {
  CivilTime t;
  t.year = y;
  t.month = mo;
  t.day = d;
  t.hour = h;
  t.minute = mi;
  t.second = s;
  t.millisecond = ms;
  t.dayOfYear = yday;
  return t;
}

// HHMMSShh ends in hundredths, which are cut rather than rounded: 456 ms gives 45 and 999 ms gives
// 99. Day-of-year formats print that zero-based count padded to three digits.
TEST(FieldNow, DateAndTimeFormats) {
  const CivilTime t = At(2024, 3, 5, 7, 8, 9, 456, 64);
  const struct {
    DateFormat f;
    const char* text;
  } dates[] = {
      {DateFormat::MMDDYY, "030524"},    {DateFormat::YYMMDD, "240305"},
      {DateFormat::YYDDMM, "240503"},    {DateFormat::MMDD, "0305"},
      {DateFormat::DDMM, "0503"},        {DateFormat::YYMM, "2403"},
      {DateFormat::MMDDhhmmss, "0305070809"}, {DateFormat::YYYYMMDD, "20240305"},
      {DateFormat::MMDDYYYY, "03052024"}, {DateFormat::YYYYDDD, "2024064"},
      {DateFormat::YYDDD, "24064"},      {DateFormat::kUnset, ""},
  };
  for (const auto& d : dates) EXPECT_EQ(FormatDate(d.f, t), d.text) << static_cast<int>(d.f);
  EXPECT_EQ(FormatTime(TimeFormat::HHMMSShh, t), "07080945");
  EXPECT_EQ(FormatTime(TimeFormat::HHMMSS, t), "070809");
  EXPECT_EQ(FormatTime(TimeFormat::HHMM, t), "0708");
  EXPECT_EQ(FormatTime(TimeFormat::kUnset, t), "");
  EXPECT_EQ(FormatDate(DateFormat::YYYYMMDD, At(1999, 12, 31, 23, 59, 59, 999, 364)), "19991231");
  EXPECT_EQ(FormatTime(TimeFormat::HHMMSShh, At(1999, 12, 31, 23, 59, 59, 999, 364)), "23595999");
}

TEST(FieldNow, FirstOfJanuaryCountsDaysFromZero) {
  FixedClock clock(At(2024, 1, 1, 0, 0, 0, 0, 0), 0);
  FieldDef f = Def(FT::DATE, R::ASCII, 5);
  f.dateFormat = DateFormat::YYDDD;
  // The first of January gives day 000. Encode with an empty value uses Now, and a field that is
  // not a date or time gets "".
  EXPECT_EQ(f.Now(clock), "24000");
  EXPECT_EQ(ToHex(f.Encode("", -1, clock)), "3234303030");
  f.dateFormat = DateFormat::MMDDYYYY;
  f.length = 8;
  EXPECT_EQ(f.Now(clock), "01012024");
  EXPECT_EQ(Def(FT::CONSTANT, R::ASCII, 5).Now(clock), "");
}

TEST(FieldNow, DateEncodesAsFixedConstant) {
  FixedClock clock(At(2024, 1, 1, 13, 14, 15, 160, 0), 0);
  FieldDef date = Def(FT::DATE, R::EBCDIC, 6);
  date.dateFormat = DateFormat::YYMMDD;
  date.variableLength = true;  // dates are always fixed length
  // A date ignores both the explicit length of 2 and variableLength, always filling its 6 bytes. A
  // given value replaces the clock and is padded like a constant, here with EBCDIC blanks 40.
  EXPECT_EQ(ToHex(date.Encode("", 2, clock)), "F2F4F0F1F0F1");
  EXPECT_EQ(ToHex(date.Encode("0101", -1, clock)), "F0F1F0F14040");

  FieldDef time = Def(FT::TIME, R::PACKEDDECIMAL, 4);
  time.timeFormat = TimeFormat::HHMMSShh;
  // At 13:14:15.160, HHMMSShh gives "13141516", which packs as four bytes. In BINARY, HHMM "1314"
  // is repeated as hex to fill 3 bytes, giving 131413.
  EXPECT_EQ(ToHex(time.Encode("", -1, clock)), "13141516");
  time.representation = R::BINARY;
  time.length = 3;
  time.timeFormat = TimeFormat::HHMM;
  EXPECT_EQ(ToHex(time.Encode("", -1, clock)), "131413");
}

// NextCounterValue stores the next value in defaultValue and returns it, so Encode picks it up.
// Passing the maximum wraps to the minimum, and the result carries no leading zeros. At
// 18446744073709551615 it wraps without overflowing. A counter with no maximum wraps straight to
// its minimum, and an empty value with an empty minimum gives 1.
TEST(FieldCounter, AdvancesAndWraps) {
  FieldDef f = Counter("7", "1", "9");
  EXPECT_EQ(f.NextCounterValue(), "8");
  EXPECT_EQ(ToHex(f.Encode(f.defaultValue)), "303038");
  EXPECT_EQ(f.NextCounterValue(), "9");
  EXPECT_EQ(f.NextCounterValue(), "1");
  EXPECT_EQ(ToHex(f.Encode(f.defaultValue)), "303031");

  FieldDef padded = Counter("007", "001", "009");
  EXPECT_EQ(padded.NextCounterValue(), "8");

  FieldDef top = Counter("18446744073709551615", "5", "18446744073709551615", 20);
  EXPECT_EQ(top.NextCounterValue(), "5");
  FieldDef big = Counter("18446744073709551614", "5", "18446744073709551615", 20);
  EXPECT_EQ(big.NextCounterValue(), "18446744073709551615");

  FieldDef noMax = Counter("3", "2", "");
  EXPECT_EQ(noMax.NextCounterValue(), "2");
  FieldDef empty = Counter("", "", "99");
  EXPECT_EQ(empty.NextCounterValue(), "1");
}

// Bits are numbered from 1 at the most significant bit. Secondary bitmaps start at 65 and tertiary
// at 129, so their last bit is 192. NUMERIC text is read as a number: 32769 = 0x8001 gives bits 1
// and 16. A non-hex character ends the scan, so "4X80" yields bit 2 only.
TEST(FieldDescription, BitmapBits) {
  const struct {
    FieldDef def;
    const char* value;
    const char* text;
  } cases[] = {
      {Def(FT::PRIBITMAP, R::BINARY, 8), "C000000000000001", "Bits 1 2 64 "},
      {Def(FT::SECBITMAP, R::ASCII, 16), "8000000000000000", "Bits 65 "},
      {Def(FT::TRIBITMAP, R::BINARY, 8), "0000000000000001", "Bits 192 "},
      {Def(FT::VARBITMAP, R::HEXINASCII, 4), "a001", "Bits 1 3 16 "},
      {Def(FT::VARBITMAP, R::NUMERIC, 2), "32769", "Bits 1 16 "},
      {Def(FT::PRIBITMAP, R::BINARY, 8), "0000000000000000", "Bits "},
      {Def(FT::PRIBITMAP, R::BINARY, 8), "4X80", "Bits 2 "},
  };
  for (const auto& c : cases) EXPECT_EQ(BitmapDescription(c.def, c.value), c.text) << c.value;
}

// A new definition is one unit long with type, representation and all three flags unset. A copy
// compares equal to its source even with descriptionTable set.
TEST(FieldDef, NewDefinitionDefaults) {
  const FieldDef f;
  EXPECT_EQ(f.length, 1);
  EXPECT_EQ(f.type, FT::kUnset);
  EXPECT_EQ(f.representation, R::kUnset);
  EXPECT_FALSE(f.numeric || f.variableLength || f.lengthIncluded);
  FieldDef copy = Counter("1", "0", "5");
  copy.descriptionTable = "DT";
  EXPECT_EQ(FieldDef(copy), copy);
}

}  // namespace
}  // namespace tarvo
