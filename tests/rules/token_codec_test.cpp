/*
 * Tests that the token codec writes Base24 and other token buffers byte for byte, refuses values
 * that do not fit, and reads back what it writes. SerializeTokenBuffer builds a buffer from
 * RawToken values. ParseTokenBuffer walks a buffer and hands each token and the header to a
 * TokenParseSink. The sink's return value says how many data bytes the token used, and DefinedIds
 * supplies the candidate IDs when the ID width is zero. The Encode* helpers check single fields
 * against their width and representation.
 */
#include "rules/token_codec.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "utils/ebcdic.h"
#include "utils/hex.h"

namespace tarvo {
namespace {

// Records every token; data without a length field uses `fixedUse` bytes.
class RecordingSink final : public TokenParseSink {
 public:
  // Returns the number of data bytes this token used. Returning nullopt when fewer than fixedUse
  // bytes remain lets the parser see a token it cannot finish.
  std::optional<std::size_t> OnToken(const TokenView& t) override {
    if (!t.hasLength) {
      if (t.dataLimit - t.dataOffset < fixedUse) return std::nullopt;
      // Offsets index the whole buffer, so `data` must be set before parsing, as Parse does.
      tokens.push_back({t.id, std::string(data.substr(t.dataOffset, fixedUse))});
      return fixedUse;
    }
    // With a length field the sink takes exactly the declared length. In word mode this includes
    // any pad byte.
    tokens.push_back({t.id, std::string(data.substr(t.dataOffset, t.dataLength))});
    return t.dataLength;
  }
  void OnHeader(const TokenHeaderView& h) override { header = h; }
  // Used by the parser only to match IDs when the ID width is zero.
  std::span<const std::string> DefinedIds() const override { return ids; }

  std::string_view data;
  // Zero by default, so a token without a length field uses no data unless a test sets this.
  std::size_t fixedUse = 0;
  std::vector<RawToken> tokens;
  std::vector<std::string> ids;
  TokenHeaderView header;
};

// Parses the whole buffer from offset 0 to its size. It returns the byte count the parser
// consumed, or its error text.
Result<std::size_t> Parse(const TokenWireFormat& f, std::string_view bytes, RecordingSink& sink) {
  sink.data = bytes;
  return ParseTokenBuffer(f, bytes, 0, bytes.size(), sink);
}

// Q1 carries 24 bytes and B2 carries 10. Most layout tests below use these two tokens.
const std::vector<RawToken> kQ1B2 = {{"Q1", std::string(24, 'q')}, {"B2", std::string(10, 'b')}};

TEST(TokenCodec, Base24AsciiHeaderAndTokenHeaders) {
  const auto f = TokenWireFormat::Base24(false);
  const auto bytes = SerializeTokenBuffer(f, kQ1B2);
  ASSERT_TRUE(bytes);
  // 66 = 12 header + (10 + 24) for Q1 + (10 + 10) for B2.
  EXPECT_EQ(bytes->size(), 66u);
  // By default the count 00003 includes the header token itself, and 00066 is the length of the
  // whole buffer.
  EXPECT_EQ(bytes->substr(0, 12), "& 0000300066");
  // The second token header sits at 12 + 10 + 24 = 46.
  EXPECT_EQ(bytes->substr(12, 10), "! Q100024 ");
  EXPECT_EQ(bytes->substr(46, 10), "! B200010 ");

  DocumentOptions notCounted;
  notCounted.doNotCountHdrToken = true;
  const auto other = SerializeTokenBuffer(TokenWireFormat::Base24(false, notCounted), kQ1B2);
  ASSERT_TRUE(other);
  // Not counting the header gives a count of 2 tokens and a length of 66 - 12 = 54, the tokens
  // alone.
  EXPECT_EQ(other->substr(0, 12), "& 0000200054");
}

TEST(TokenCodec, Base24BinaryHeaderAndTokenHeaders) {
  DocumentOptions notCounted;
  notCounted.doNotCountHdrToken = true;  // a binary header always counts itself
  for (const auto& options : {DocumentOptions{}, notCounted}) {
    const auto bytes = SerializeTokenBuffer(TokenWireFormat::Base24(true, options), kQ1B2);
    ASSERT_TRUE(bytes);
    // The same 6-byte header is expected with either option, unlike the ASCII header above.
    EXPECT_EQ(ToHex(bytes->substr(0, 6)), "262000030034");
    EXPECT_EQ(ToHex(bytes->substr(6, 6)), "2120" + ToHex("Q1") + "0018");
    EXPECT_EQ(ToHex(bytes->substr(36, 6)), "2120" + ToHex("B2") + "000A");
    // 52 = 6 header + (6 + 24) + (6 + 10).
    EXPECT_EQ(bytes->size(), 52u);
  }
}

TEST(TokenCodec, XmlEyeCatcherMakesASixteenByteAsciiHeader) {
  DocumentOptions xml;
  xml.xmlEyeCatcher = true;
  const auto f = TokenWireFormat::Base24(false, xml);
  const auto bytes = SerializeTokenBuffer(f, kQ1B2);
  ASSERT_TRUE(bytes);
  // The escaped eye catcher makes the header 16 bytes, so the total is 16 + 20 + 34 = 70.
  EXPECT_EQ(bytes->substr(0, 16), "&amp; 0000300070");
  xml.doNotCountHdrToken = true;
  EXPECT_EQ(SerializeTokenBuffer(TokenWireFormat::Base24(false, xml), kQ1B2)->substr(0, 16),
            "&amp; 0000200054");
  // A plain eye catcher is refused when the escaped one is expected.
  RecordingSink sink;
  // The header is parsed with the same xmlEyeCatcher format that wrote the escaped header. The
  // error text keeps its leading and trailing spaces.
  const auto r = Parse(f, "& 00001000160000", sink);
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.text(), " Missing Header Token Eye Catcher &amp; ");
}

TEST(TokenCodec, WordLengthsAreWrittenAndReadInWords) {
  DocumentOptions words;
  words.tokenLengthWord = true;
  const auto f = TokenWireFormat::Base24(false, words);
  // Seven data bytes are four words; the eighth byte pads them out.
  const std::vector<RawToken> odd = {{"C4", "1234567"}};
  const auto bytes = SerializeTokenBuffer(f, odd);
  ASSERT_TRUE(bytes);
  // Count 2 is the header plus C4. The length 30 = 12 + 10 + 8, with the field 00004 counting
  // two-byte words and a space padding the data.
  EXPECT_EQ(*bytes, "& 0000200030! C400004 1234567 ");
  RecordingSink sink;
  ASSERT_TRUE(Parse(f, *bytes, sink).ok());
  ASSERT_EQ(sink.tokens.size(), 1u);
  // The parser gives back the padded 8 bytes, not the original 7.
  EXPECT_EQ(sink.tokens[0].data, "1234567 ");
  // A binary length stays in bytes.
  const auto bin = SerializeTokenBuffer(TokenWireFormat::Base24(true, words), odd);
  ASSERT_TRUE(bin) << bin.text();
  // The binary field holds 7, the unpadded byte count, and no pad word is added.
  EXPECT_EQ(ToHex(bin->substr(6, 6)), "2120" + ToHex("C4") + "0007");
}

TEST(TokenCodec, OtherTokenLayouts) {
  TokenWireFormat f;
  f.type = TokenType::OTHERTOKEN;
  f.representation = Representation::ASCII;
  f.idWidth = 4;
  f.lengthWidth = 3;
  f.lengthInWords = true;
  // A token of 7 data bytes is written with the length digits 004.
  EXPECT_EQ(*SerializeTokenBuffer(f, std::vector<RawToken>{{"AB", "1234567"}}), "AB  0041234567 ");

  f.lengthInWords = false;
  f.representation = Representation::HEXINASCII;
  // 26 bytes are written as the hex digits 01A in the 3-character field.
  EXPECT_EQ(*SerializeTokenBuffer(f, std::vector<RawToken>{{"AB", std::string(26, 'x')}}),
            "AB  01A" + std::string(26, 'x'));

  f.representation = Representation::EBCDIC;
  // Only the ID and length header are converted to EBCDIC; the data bytes pass through unchanged.
  EXPECT_EQ(*SerializeTokenBuffer(f, std::vector<RawToken>{{"AB", "xy"}}), AsciiToEbcdic("AB  002") + "xy");

  f.representation = Representation::BINARY;
  f.idWidth = 2;
  f.lengthWidth = 2;
  f.lengthInWords = true;  // binary lengths count bytes
  // In binary the ID is written as hex bytes, so the lowercase "a1b2" becomes two bytes A1 B2.
  EXPECT_EQ(ToHex(*SerializeTokenBuffer(f, std::vector<RawToken>{{"a1b2", "xyz"}})), "A1B20003" + ToHex("xyz"));
  f.lengthWidth = 3;
  // A 3-byte length field pads the same length to 000003.
  EXPECT_EQ(ToHex(*SerializeTokenBuffer(f, std::vector<RawToken>{{"A1B2", "xyz"}})), "A1B2000003" + ToHex("xyz"));
}

TEST(TokenCodec, NumbersThatDoNotFitAreRefused) {
  // Five ASCII digits hold at most 99999, and 100000 needs a sixth.
  EXPECT_EQ(*EncodeTokenNumber(99999, 5, Representation::ASCII), "99999");
  EXPECT_FALSE(EncodeTokenNumber(100000, 5, Representation::ASCII));
  EXPECT_EQ(ToHex(*EncodeTokenNumber(65535, 2, Representation::BINARY)), "FFFF");
  // Two binary bytes top out at 65535, and one byte at 255.
  EXPECT_FALSE(EncodeTokenNumber(65536, 2, Representation::BINARY));
  EXPECT_FALSE(EncodeTokenNumber(256, 1, Representation::BINARY));
  // Two hex-in-ASCII digits hold at most FF, so 0x100 is refused.
  EXPECT_FALSE(EncodeTokenNumber(0x100, 2, Representation::HEXINASCII));

  // Counts above 32767 are written and read back (no 16-bit overflow).
  const auto ascii = TokenWireFormat::Base24(false);
  // By default the header count adds one for the header token: 40000 tokens are written as 40001.
  // With 99999 the count would be 100000, six digits.
  EXPECT_EQ(*EncodeHeaderCount(ascii, 40000), "40001");
  EXPECT_FALSE(EncodeHeaderCount(ascii, 99999));
  const auto binary = TokenWireFormat::Base24(true);
  // 65534 + 1 = 65535 fills the two bytes, and 65535 + 1 overflows them.
  EXPECT_EQ(ToHex(*EncodeHeaderCount(binary, 65534)), "FFFF");
  EXPECT_FALSE(EncodeHeaderCount(binary, 65535));
  // The header length has no added token, so 40000 is written as itself.
  EXPECT_EQ(ToHex(*EncodeHeaderLength(binary, 40000)), "9C40");
  EXPECT_FALSE(EncodeHeaderLength(binary, 65536));

  // A token too long for its length field fails the buffer.
  const auto tooLong = SerializeTokenBuffer(binary, std::vector<RawToken>{{"T1", std::string(70000, 'x')}});
  EXPECT_FALSE(tooLong);
  EXPECT_EQ(tooLong.text(), "Token T1 Length Does Not Fit The Length Field");
}

TEST(TokenCodec, BuffersThatCannotBeWrittenSayWhy) {
  const auto binary = TokenWireFormat::Base24(true);
  const struct {
    const char* what;
    std::vector<RawToken> tokens;
    const char* text;
  } cases[] = {
      {"ID of one character", {{"Q", "x"}}, "Invalid Token ID Q"},
      {"blank ID after a good token", {{"Q1", "x"}, {"  ", "y"}}, "Invalid Token ID   "},
      {"more tokens than the header count holds", std::vector<RawToken>(65535, RawToken{"Q1", ""}),
       "Tokens Count Does Not Fit The Header Token"},
      {"more bytes than the header length holds",
       {{"Q1", std::string(40000, 'a')}, {"B2", std::string(40000, 'b')}},
       "Tokens Length Does Not Fit The Header Token"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case is refused with the given text rather than producing a shortened buffer.
    const auto bytes = SerializeTokenBuffer(binary, c.tokens);
    EXPECT_FALSE(bytes);
    EXPECT_EQ(bytes.text(), c.text);
  }
}

TEST(TokenCodec, TokenIds) {
  const auto b24 = TokenWireFormat::Base24(false);
  EXPECT_TRUE(EncodeTokenId(b24, "Q1"));
  // Base24 IDs are exactly two characters and must not be blank.
  EXPECT_FALSE(EncodeTokenId(b24, "Q"));
  EXPECT_FALSE(EncodeTokenId(b24, "Q12"));
  EXPECT_FALSE(EncodeTokenId(b24, "  "));

  TokenWireFormat other;
  other.type = TokenType::OTHERTOKEN;
  other.idWidth = 4;
  other.lengthWidth = 2;
  // Short IDs are blank-padded to idWidth, and CanonicalTokenId trims the padding back off.
  EXPECT_EQ(*EncodeTokenId(other, "AB"), "AB  ");
  EXPECT_EQ(*CanonicalTokenId(other, "AB "), "AB");
  EXPECT_FALSE(EncodeTokenId(other, "ABCDE"));  // never cut: the parser could not find it again
  EXPECT_FALSE(EncodeTokenId(other, ""));
  other.representation = Representation::BINARY;
  other.idWidth = 0;
  // Binary IDs are hex text: lowercase is canonicalised to uppercase. An odd digit count or a
  // non-hex digit is refused.
  EXPECT_EQ(*CanonicalTokenId(other, "a1"), "A1");
  EXPECT_FALSE(EncodeTokenId(other, "A"));
  EXPECT_FALSE(EncodeTokenId(other, "G1"));
}

struct ParseFailure {
  const char* label;
  bool binary;
  std::string bytes;
  std::string error;
};

TEST(TokenCodec, Base24ParseFailures) {
  const std::vector<ParseFailure> cases = {
      {"eleven bytes", false, "& 000010001", " Not Enough Data"},
      {"no eye catcher", false, "&&0000100012", " Missing Header Token Eye Catcher & "},
      {"length beyond data", false, "& 0000200031! C400004 1234567 ",
       " Tokens length in the header token is more than available data. Length 31, available 30"},
      {"header not digits", false, "& 00x0100012", " Invalid Number In Header Token"},
      {"binary too short", true, std::string("& \0\1\0", 5), " Not Enough Data"},
      {"token runs past data", false, "& 0000200020! C400009 1234567 ", ""},
      {"token without eye catcher", false, "& 0000200020? C400004 1234567 ", ""},
      {"token length not digits", false, "& 0000200020! C40000x 1234567 ", ""},
      {"blank token id", false, "& 0000200020!   00004 1234567 ", ""},
      {"fewer tokens than counted", false, "& 0000300030! C400004 1234567 ", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    RecordingSink sink;
    const auto r = Parse(TokenWireFormat::Base24(c.binary), c.bytes, sink);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.text(), c.error);
  }
}

TEST(TokenCodec, CountZeroParsesAsNoTokens) {
  DocumentOptions notCounted;
  notCounted.doNotCountHdrToken = true;
  for (const auto& options : {DocumentOptions{}, notCounted}) {
    RecordingSink sink;
    // A zero count with a zero length is accepted with either option, so a header-only buffer is
    // read as empty.
    const auto r = Parse(TokenWireFormat::Base24(false, options), "& 0000000000", sink);
    ASSERT_TRUE(r.ok());
    // The 12 consumed bytes are the header alone.
    EXPECT_EQ(*r, 12u);
    EXPECT_TRUE(sink.tokens.empty());
  }
}

TEST(TokenCodec, OtherTokenVariableIdTakesTheLongestDefinedId) {
  TokenWireFormat f;
  f.type = TokenType::OTHERTOKEN;
  f.idWidth = 0;
  f.lengthWidth = 2;
  RecordingSink sink;
  // With idWidth 0 the parser chooses among the sink's defined IDs.
  sink.ids = {"A", "AB", ""};
  // "AB03xyz" matches the longer defined ID AB rather than A. Then "A01q" follows, 7 + 4 = 11
  // bytes in all.
  const auto r = Parse(f, "AB03xyzA01q", sink);
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(sink.tokens.size(), 2u);
  EXPECT_EQ(sink.tokens[0], (RawToken{"AB", "xyz"}));
  EXPECT_EQ(sink.tokens[1], (RawToken{"A", "q"}));
  EXPECT_EQ(*r, 11u);
}

TEST(TokenCodec, OtherTokenStopsAtTheFirstTokenItCannotRead) {
  TokenWireFormat f;
  f.type = TokenType::OTHERTOKEN;
  f.idWidth = 2;
  f.lengthWidth = 2;
  RecordingSink sink;
  // "T102xy" is read. "T2zz" has no digit length, so parsing stops there without error and reports
  // 6 consumed bytes.
  const auto r = Parse(f, "T102xyT2zzT399", sink);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, 6u);
  ASSERT_EQ(sink.tokens.size(), 1u);
  // Without any data left the buffer is empty, not a failure.
  RecordingSink empty;
  const auto e = Parse(f, "", empty);
  EXPECT_TRUE(e.ok());
  EXPECT_EQ(*e, 0u);
}

// Every option combination and representation: what the builder writes the
// parser reads back, and writing the parsed tokens again gives the same bytes.
TEST(TokenCodec, BuildParseBuildIsTheIdentity) {
  const std::vector<RawToken> tokens = {{"Q1", std::string(24, 'q')}, {"B2", "odd"}, {"C4", ""}};
  // Bit 0 selects word lengths, bit 1 the uncounted header, and bit 2 the XML eye catcher, giving
  // all eight combinations.
  for (int mask = 0; mask < 8; ++mask) {
    DocumentOptions o;
    o.tokenLengthWord = (mask & 1) != 0;
    o.doNotCountHdrToken = (mask & 2) != 0;
    o.xmlEyeCatcher = (mask & 4) != 0;
    for (bool binary : {false, true}) {
      SCOPED_TRACE(std::to_string(mask) + (binary ? " binary" : " ascii"));
      const auto f = TokenWireFormat::Base24(binary, o);
      const auto bytes = SerializeTokenBuffer(f, tokens);
      ASSERT_TRUE(bytes) << bytes.text();
      RecordingSink sink;
      const auto r = Parse(f, *bytes, sink);
      ASSERT_TRUE(r.ok()) << r.text();
      EXPECT_EQ(*r, bytes->size());
      // Data is not compared directly, because word mode pads "odd" with a blank. Only the
      // rewritten bytes must match.
      ASSERT_EQ(sink.tokens.size(), tokens.size());
      // Serialising the parsed, possibly padded tokens must reproduce the buffer exactly.
      EXPECT_EQ(*SerializeTokenBuffer(f, sink.tokens), *bytes);
    }
    for (auto rep : {Representation::ASCII, Representation::EBCDIC, Representation::BINARY,
                     Representation::HEXINASCII}) {
      TokenWireFormat f;
      f.type = TokenType::OTHERTOKEN;
      f.representation = rep;
      f.idWidth = 2;
      f.lengthWidth = 3;
      // The word flag follows mask bit 0 here too. The binary representation still writes byte
      // lengths, as tested above.
      f.lengthInWords = o.tokenLengthWord;
      // Binary layouts need hex IDs, so those cases use A1B2 and C3D4 instead of T1 and T2.
      const std::vector<RawToken> other = {{rep == Representation::BINARY ? "A1B2" : "T1", "odd"},
                                           {rep == Representation::BINARY ? "C3D4" : "T2", "even"}};
      const auto bytes = SerializeTokenBuffer(f, other);
      ASSERT_TRUE(bytes) << bytes.text();
      RecordingSink sink;
      const auto r = Parse(f, *bytes, sink);
      ASSERT_TRUE(r.ok());
      EXPECT_EQ(*r, bytes->size());
      ASSERT_EQ(sink.tokens.size(), 2u);
      EXPECT_EQ(*SerializeTokenBuffer(f, sink.tokens), *bytes);
    }
  }
}

}  // namespace
}  // namespace tarvo
