/*
 * Checks how FieldDef turns value text into field bytes and back. Encode and AppendEncoded are
 * driven by tables of type, representation, length, flags and an optional explicit length, with
 * results compared as hex through ToHex. Decode is checked the same way, with
 * DocumentOptions::useUnsigned choosing how NUMERIC bytes are read. Round-trip tests encode the
 * decoded text again and expect the same bytes. A seeded random test feeds arbitrary definitions
 * and bytes through Decode, Encode and Validate and only requires that they return.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "model/field_def.h"
#include "utils/hex.h"

namespace tarvo {
namespace {

using FT = FieldType;
using R = Representation;

// Builds a definition named "F" of the given type, representation and length. numeric,
// variableLength and defaultValue follow in that positional order.
FieldDef Def(FT type, R rep, std::uint16_t length, bool numeric = false, bool variable = false,
             std::string defaultValue = {}) {
  FieldDef f;
  f.name = "F";
  f.type = type;
  f.representation = rep;
  f.length = length;
  f.numeric = numeric;
  f.variableLength = variable;
  f.defaultValue = std::move(defaultValue);
  return f;
}

// explicitLength of -1 means no explicit length is passed. An empty hex means Encode returns no
// bytes.
struct EncodeCase {
  const char* label;
  FieldDef def;
  std::string value;
  int explicitLength;
  const char* hex;
};

// Fixed ASCII pads with blanks, or with leading zeros when numeric ("12" in 5 gives 00012), and
// cuts from the right, keeping the left characters. Variable fields keep the text as is: an empty
// one stays empty even with a default, and an explicit length pads like a fixed field and does
// take the default ("7" in 2 gives 07). An explicit length beats the field's own length in both
// directions, down to 0 and up to 4.
TEST(FieldEncode, BytesByTypeAndRepresentation) {
  // With lengthIncluded, a FIELDLEN value below the field's own length is raised to it: "2" and ""
  // both become 003, while "10" stays 010. The binary case below raises "1" to 2, giving 0002.
  FieldDef lenIncluded = Def(FT::FIELDLEN, R::ASCII, 3, true);
  lenIncluded.lengthIncluded = true;
  // Counters ignore any explicit length and always pad with zeros, "8" giving 008 in ASCII and
  // F0F0F8 in EBCDIC.
  FieldDef lenIncludedBin = Def(FT::FIELDLEN, R::NUMERIC, 2);
  lenIncludedBin.lengthIncluded = true;

  // Packed decimal gives an odd digit count a leading zero nibble ("12345" gives 01 23 45), fills
  // wider fields with zeros, and does not cut a value wider than the field. An explicit length
  // keeps the rightmost bytes, but an explicit length of 0 falls back to the field length. The
  // character ':' packs as nibble A, one past '9'. NUMERIC is big-endian two's complement, and a
  // value too wide for the field keeps every byte it needs: -129 in one byte becomes FF7F, and
  // 10^30 in one byte takes 13 bytes.
  const EncodeCase cases[] = {
      // ASCII and EBCDIC: padding, numeric flag, cutting, defaults
      {"ascii pad", Def(FT::CONSTANT, R::ASCII, 5), "AB", -1, "4142202020"},
      {"ascii numeric", Def(FT::CONSTANT, R::ASCII, 5, true), "12", -1, "3030303132"},
      {"ascii cut", Def(FT::CONSTANT, R::ASCII, 3), "ABCDE", -1, "414243"},
      {"ascii numeric cut keeps left", Def(FT::CONSTANT, R::ASCII, 3, true), "12345", -1, "313233"},
      {"ascii empty takes default", Def(FT::CONSTANT, R::ASCII, 3, false, false, "XY"), "", -1, "585920"},
      {"ebcdic numeric", Def(FT::CONSTANT, R::EBCDIC, 3, true), "12", -1, "F0F1F2"},
      {"ebcdic blank pad", Def(FT::CONSTANT, R::EBCDIC, 3), "12", -1, "F1F240"},
      {"variable as is", Def(FT::CONSTANT, R::ASCII, 5, true, true, "XY"), "AB", -1, "4142"},
      {"variable cut to length", Def(FT::CONSTANT, R::ASCII, 5, false, true), "ABCDEFG", -1, "4142434445"},
      {"variable empty no default", Def(FT::CONSTANT, R::ASCII, 5, false, true, "XY"), "", -1, ""},
      {"variable explicit pads", Def(FT::CONSTANT, R::ASCII, 5, false, true), "A", 3, "412020"},
      {"variable explicit default", Def(FT::CONSTANT, R::ASCII, 5, true, true, "7"), "", 2, "3037"},
      {"explicit zero", Def(FT::CONSTANT, R::ASCII, 5, false, true), "ABC", 0, ""},
      {"explicit beyond length", Def(FT::CONSTANT, R::ASCII, 2), "A", 4, "41202020"},
      {"counter pads zeros", Def(FT::COUNTER, R::ASCII, 3), "7", -1, "303037"},
      {"counter first chars", Def(FT::COUNTER, R::ASCII, 3), "12345", -1, "313233"},
      {"counter ignores explicit", Def(FT::COUNTER, R::ASCII, 3), "8", 5, "303038"},
      {"counter ebcdic", Def(FT::COUNTER, R::EBCDIC, 3), "8", -1, "F0F0F8"},
      {"fieldlen included raised", lenIncluded, "2", -1, "303033"},
      {"fieldlen included empty", lenIncluded, "", -1, "303033"},
      {"fieldlen included kept", lenIncluded, "10", -1, "303130"},
      {"fieldlen included numeric", lenIncludedBin, "1", -1, "0002"},
      {"fieldlen plain", Def(FT::FIELDLEN, R::ASCII, 3, true), "2", -1, "303032"},
      // PACKEDDECIMAL
      {"packed", Def(FT::CONSTANT, R::PACKEDDECIMAL, 3), "12345", -1, "012345"},
      {"packed zero fill", Def(FT::CONSTANT, R::PACKEDDECIMAL, 4), "12345", -1, "00012345"},
      {"packed even", Def(FT::CONSTANT, R::PACKEDDECIMAL, 2), "1234", -1, "1234"},
      {"packed wider keeps", Def(FT::CONSTANT, R::PACKEDDECIMAL, 2), "12345", -1, "012345"},
      {"packed explicit trims", Def(FT::CONSTANT, R::PACKEDDECIMAL, 4), "12345", 2, "2345"},
      {"packed explicit zero", Def(FT::CONSTANT, R::PACKEDDECIMAL, 2), "1", 0, "0001"},
      {"packed empty", Def(FT::CONSTANT, R::PACKEDDECIMAL, 2), "", -1, "0000"},
      {"packed nibble above nine", Def(FT::CONSTANT, R::PACKEDDECIMAL, 1), "0:", -1, "0A"},
      // NUMERIC
      {"numeric 300", Def(FT::CONSTANT, R::NUMERIC, 2), "300", -1, "012C"},
      {"numeric -2", Def(FT::CONSTANT, R::NUMERIC, 2), "-2", -1, "FFFE"},
      {"numeric -300", Def(FT::CONSTANT, R::NUMERIC, 2), "-300", -1, "FED4"},
      {"numeric zero", Def(FT::CONSTANT, R::NUMERIC, 2), "0", -1, "0000"},
      {"numeric empty", Def(FT::CONSTANT, R::NUMERIC, 1), "", -1, "00"},
      {"numeric keeps extra", Def(FT::CONSTANT, R::NUMERIC, 1), "300", -1, "012C"},
      {"numeric unsigned range", Def(FT::CONSTANT, R::NUMERIC, 2), "65534", -1, "FFFE"},
      {"numeric -128", Def(FT::CONSTANT, R::NUMERIC, 1), "-128", -1, "80"},
      {"numeric -129", Def(FT::CONSTANT, R::NUMERIC, 1), "-129", -1, "FF7F"},
      {"numeric -256", Def(FT::CONSTANT, R::NUMERIC, 1), "-256", -1, "FF00"},
      {"numeric wide", Def(FT::CONSTANT, R::NUMERIC, 4), "-1", -1, "FFFFFFFF"},
      {"numeric explicit ignored", Def(FT::CONSTANT, R::NUMERIC, 2, false, true), "1", 5, "0001"},
      {"numeric max u64", Def(FT::CONSTANT, R::NUMERIC, 8), "18446744073709551615", -1, "FFFFFFFFFFFFFFFF"},
      {"numeric min i64", Def(FT::CONSTANT, R::NUMERIC, 8), "-9223372036854775808", -1, "8000000000000000"},
      {"numeric below i64", Def(FT::CONSTANT, R::NUMERIC, 8), "-9223372036854775809", -1, "FF7FFFFFFFFFFFFFFF"},
      {"numeric 2^64", Def(FT::CONSTANT, R::NUMERIC, 1), "18446744073709551616", -1, "010000000000000000"},
      {"numeric -2^64", Def(FT::CONSTANT, R::NUMERIC, 10), "-18446744073709551616", -1,
       "FFFF0000000000000000"},
      {"numeric 10^30", Def(FT::CONSTANT, R::NUMERIC, 1), "1000000000000000000000000000000", -1,
       "0C9F2C9CD04674EDEA40000000"},
      // BINARY and HEXINASCII
      {"binary repeat", Def(FT::CONSTANT, R::BINARY, 4), "AB", -1, "ABABABAB"},
      {"binary variable", Def(FT::CONSTANT, R::BINARY, 4, false, true), "AB", -1, "AB"},
      {"binary variable explicit keeps text", Def(FT::CONSTANT, R::BINARY, 4, false, true), "AB", 3, "AB"},
      {"binary fixed explicit", Def(FT::CONSTANT, R::BINARY, 4), "12", 2, "1212"},
      {"binary empty", Def(FT::CONSTANT, R::BINARY, 2), "", -1, "0000"},
      {"binary odd repeat", Def(FT::CONSTANT, R::BINARY, 2), "ABC", -1, "ABCA"},
      {"binary cut", Def(FT::CONSTANT, R::BINARY, 1), "1234", -1, "12"},
      {"binary lower case", Def(FT::CONSTANT, R::BINARY, 1), "ab", -1, "AB"},
      {"binary stops at bad pair", Def(FT::CONSTANT, R::BINARY, 3), "ABZZ", -1, "AB"},
      {"binary half pair", Def(FT::CONSTANT, R::BINARY, 2, false, true), "1A2", -1, "1A02"},
      {"binary second not hex", Def(FT::CONSTANT, R::BINARY, 2, false, true), "AG", -1, "0A"},
      {"hexinascii repeat", Def(FT::CONSTANT, R::HEXINASCII, 4), "1F", -1, "31463146"},
      {"hexinascii cut", Def(FT::CONSTANT, R::HEXINASCII, 3), "1F", -1, "314631"},
      {"hexinascii empty", Def(FT::CONSTANT, R::HEXINASCII, 3), "", -1, "303030"},
      {"hexinascii variable", Def(FT::CONSTANT, R::HEXINASCII, 4, false, true), "1F", -1, "3146"},
      {"asciiexphex", Def(FT::CONSTANT, R::ASCIIEXPHEX, 4), "ABCD", -1, ""},
      {"unset representation", Def(FT::CONSTANT, R::kUnset, 4), "ABCD", -1, ""},
      // bitmaps
      {"bitmap binary", Def(FT::PRIBITMAP, R::BINARY, 8), "F23A000000000001", -1, "F23A000000000001"},
      {"bitmap packed", Def(FT::SECBITMAP, R::PACKEDDECIMAL, 8), "8000000000000000", -1, "8000000000000000"},
      {"bitmap ascii", Def(FT::PRIBITMAP, R::ASCII, 4), "F23A0000", -1, "46323341"},
      {"bitmap ascii short", Def(FT::PRIBITMAP, R::ASCII, 4), "F2", -1, "4632"},
      {"bitmap ebcdic", Def(FT::VARBITMAP, R::EBCDIC, 2), "F2", -1, "C6F2"},
      {"bitmap hexinascii", Def(FT::TRIBITMAP, R::HEXINASCII, 3), "ABCD", -1, "414243"},
      {"bitmap numeric", Def(FT::VARBITMAP, R::NUMERIC, 2), "1", -1, "0001"},
      {"bitmap asciiexphex", Def(FT::PRIBITMAP, R::ASCIIEXPHEX, 8), "F23A000000000001", -1, ""},
      // contents come from elsewhere
      {"template field", Def(FT::TEMPLATEFIELD, R::ASCII, 4), "ABCD", -1, ""},
      {"token buffer", Def(FT::TOKENBUFFER, R::BINARY, 4), "ABCD", -1, ""},
      {"unset type", Def(FT::kUnset, R::ASCII, 4), "ABCD", -1, ""},
  };
  // BINARY repeats the hex text to fill the field before pairing ("ABC" in 2 gives ABCA) and stops
  // at the first bad pair. A lone last digit, or the first digit of a pair whose second is not
  // hex, becomes a low nibble (0A). HEXINASCII repeats the text as characters and fills an empty
  // value with '0'. Bitmaps keep their hex as bytes for BINARY and packed, or as characters for
  // text forms, cut but not padded. Template, token buffer, unset type and unset or ASCIIEXPHEX
  // representations all give no bytes.
  for (const auto& c : cases) {
    EXPECT_EQ(ToHex(c.def.Encode(c.value, c.explicitLength)), c.hex) << c.label;
  }
}

// AppendEncoded leaves what is already in the buffer ("XY" = 5859) and adds each field's bytes
// after it: EBCDIC "12" padded with 40, then packed "123" as 0123.
TEST(FieldEncode, AppendsAfterExistingBytes) {
  std::string out = "XY";
  Def(FT::CONSTANT, R::EBCDIC, 3).AppendEncoded(out, "12");
  Def(FT::CONSTANT, R::PACKEDDECIMAL, 2).AppendEncoded(out, "123");
  EXPECT_EQ(ToHex(out), "5859F1F2400123");
}

struct DecodeCase {
  R rep;
  const char* hex;
  bool useUnsigned;
  const char* text;
};

// Decoding does not depend on the definition's length of 2; each input is read at its own size.
// Empty NUMERIC reads as 0, and nine FF bytes read signed as -1. Packed nibbles above 9 come out
// as the characters after '0', so A is ':' and F is '?'. BINARY gives upper-case hex, and text
// forms keep trailing blanks.
TEST(FieldDecode, TextByRepresentation) {
  const DecodeCase cases[] = {
      {R::NUMERIC, "FFFE", false, "-2"},
      {R::NUMERIC, "FFFE", true, "65534"},
      {R::NUMERIC, "012C", false, "300"},
      {R::NUMERIC, "FED4", false, "-300"},
      {R::NUMERIC, "", false, "0"},
      {R::NUMERIC, "0000", false, "0"},
      {R::NUMERIC, "80", false, "-128"},
      {R::NUMERIC, "FF7F", false, "-129"},
      {R::NUMERIC, "8000000000000000", false, "-9223372036854775808"},
      {R::NUMERIC, "FFFFFFFFFFFFFFFF", true, "18446744073709551615"},
      {R::NUMERIC, "FFFFFFFFFFFFFFFFFF", false, "-1"},
      {R::NUMERIC, "00FFFFFFFFFFFFFFFFFF", false, "4722366482869645213695"},
      {R::NUMERIC, "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", true, "340282366920938463463374607431768211455"},
      {R::NUMERIC, "80000000000000000000000000000000", false, "-170141183460469231731687303715884105728"},
      {R::NUMERIC, "0C9F2C9CD04674EDEA40000000", false, "1000000000000000000000000000000"},
      {R::NUMERIC, "0000000000000000000001000000000000000000", false, "4722366482869645213696"},
      {R::PACKEDDECIMAL, "012345", false, "012345"},
      {R::PACKEDDECIMAL, "0AFF", false, "0:??"},
      {R::BINARY, "00abFF", false, "00ABFF"},
      {R::EBCDIC, "F1F240", false, "12 "},
      {R::ASCII, "41204220", false, "A B "},
      {R::HEXINASCII, "3146", false, "1F"},
      {R::ASCIIEXPHEX, "3146", false, ""},
      {R::kUnset, "3146", false, ""},
  };
  for (const auto& c : cases) {
    FieldDef f = Def(FT::CONSTANT, c.rep, 2);
    DocumentOptions options;
    options.useUnsigned = c.useUnsigned;
    EXPECT_EQ(f.Decode(*FromHex(c.hex), options), c.text) << c.hex;
  }
  // ASCII decoding keeps an embedded NUL byte, so the text is compared with its explicit length of
  // 4.
  EXPECT_EQ(Def(FT::CONSTANT, R::ASCII, 4).Decode(std::string("A\0B ", 4)), std::string("A\0B ", 4));
}

// The field is one byte long, so every value past one byte also checks that Encode grows the field
// and Decode reads back all of its bytes.
TEST(FieldDecode, NumericTextRoundTrips) {
  const char* values[] = {"0", "1", "-1", "127", "-128", "255", "65534", "-32768", "4294967296",
                          "-9223372036854775808", "9223372036854775808", "18446744073709551615",
                          "123456789012345678901234567890", "-123456789012345678901234567890"};
  for (const char* v : values) {
    FieldDef f = Def(FT::CONSTANT, R::NUMERIC, 1);
    const std::string bytes = f.Encode(v);
    DocumentOptions options;
    // A positive number whose top bit is set only reads back as unsigned.
    options.useUnsigned = v[0] != '-';
    EXPECT_EQ(f.Decode(bytes, options), v) << v;
  }
}

// Decoding bytes and encoding the text with the same length gives the bytes
// back, for every representation that has a value form.
TEST(FieldDecode, ArbitraryBytesRoundTrip) {
  // Fixed seeds make every run draw the same bytes, so a failure can be repeated.
  std::mt19937 rng(8583);
  const R reps[] = {R::ASCII, R::EBCDIC, R::PACKEDDECIMAL, R::NUMERIC, R::BINARY};
  for (int round = 0; round < 400; ++round) {
    // Byte counts run from 1 to 24. The definition's length is set to that count, so Encode has to
    // rebuild exactly the decoded width.
    const std::size_t n = 1 + rng() % 24;
    std::string bytes(n, '\0');
    for (auto& b : bytes) b = static_cast<char>(rng() & 0xFF);
    for (R rep : reps) {
      for (bool useUnsigned : {false, true}) {
        FieldDef f = Def(FT::CONSTANT, rep, static_cast<std::uint16_t>(n));
        DocumentOptions options;
        options.useUnsigned = useUnsigned;
        const std::string text = f.Decode(bytes, options);
        EXPECT_EQ(ToHex(f.Encode(text)), ToHex(bytes)) << static_cast<int>(rep) << " " << text;
      }
    }
  }
}

// Any fault in decoding, encoding or validating shows up as a crash here; the results are thrown
// away. The explicit length ranges from -1 to 48, and the decoded text also becomes the default
// before Validate runs.
TEST(FieldDecode, AnyBytesAnyDefinitionDoesNotCrash) {
  std::mt19937 rng(1);
  for (int round = 0; round < 3000; ++round) {
    FieldDef f;
    f.type = static_cast<FT>(rng() % 12);
    f.representation = static_cast<R>(rng() % 8);
    f.length = static_cast<std::uint16_t>(rng() % 40);
    f.numeric = rng() & 1;
    f.variableLength = rng() & 1;
    f.lengthIncluded = rng() & 1;
    f.dateFormat = static_cast<DateFormat>(rng() % 12);
    f.timeFormat = static_cast<TimeFormat>(rng() % 4);
    std::string bytes(rng() % 64, '\0');
    for (auto& b : bytes) b = static_cast<char>(rng() & 0xFF);
    const std::string text = f.Decode(bytes);
    const int explicitLength = static_cast<int>(rng() % 50) - 1;
    (void)f.Encode(text, explicitLength);
    f.defaultValue = text;
    (void)f.Validate({});
  }
}

}  // namespace
}  // namespace tarvo
