/*
 * Exercises token buffers in the rules fixture's REQ message. Tokens are added or removed with
 * AddToken and RemoveToken, Recompute rewrites the buffer header and token headers, and Recognise
 * decodes bytes back into the same token structure. Tests cover the ASCII and binary BASE24
 * layouts, the OTHERTOKEN layout with set ID and length widths, and round trips through encode and
 * decode for every option combination. Decoding keeps unknown tokens and extra bytes so recomputed
 * output matches the input, and failures go to the message's error list or trace.
 */
#include "rules/token_buffer.h"

#include <gtest/gtest.h>

#include "engine/engine_trace.h"
#include "engine/message_decoder.h"
#include "engine/message_listing.h"
#include "rules/rules_fixture.h"
#include "utils/hex.h"

namespace tarvo {
namespace {

using testing::Build;
using testing::FillRulesDoc;
using testing::NewMessage;
using testing::RulesDocOptions;


// The bytes of REQ before the buffer, with every field at its fixture default; tests take the
// buffer as whatever follows them.
std::string FixedPart() {
  // MSG-TYPE, BITMAP, SEC-BITMAP, STAN, AMOUNT, NOTE[0..1], NET-CODE
  return "0100" "C000000000000000" "0400000000000000" "000001" "000000000100" "NN" "301";
}

// Returns the message's TOKEN-DATA field, recording a test failure if it is missing.
FieldInstance& Buffer(MessageInstance& m) {
  FieldInstance* b = m.FindFieldInstance("TOKEN-DATA");
  EXPECT_NE(b, nullptr);
  return *b;
}

// Builds REQ with Q1 and then B2; Recompute is what writes the header and the token headers into
// the bytes.
std::unique_ptr<MessageInstance> BuildWithTokens(CTarvoDoc& doc) {
  auto m = Build(doc, "REQ");
  EXPECT_TRUE(m);
  EXPECT_TRUE(AddToken(Buffer(*m), "Q1"));
  EXPECT_TRUE(AddToken(Buffer(*m), "B2"));
  EXPECT_TRUE(m->Recompute().ok());
  return m;
}

TEST(TokenBuffer, AsciiBuildWritesTheHeaderAndTokenHeaders) {
  CTarvoDoc doc;
  FillRulesDoc(doc);
  auto m = BuildWithTokens(doc);
  // Q1's data is Q1-TEXT padded to 20 plus Q1-SEQ, 24 bytes in all; B2's is B2-TEXT padded to 10.
  const std::string q1 = "QQQQ" + std::string(16, ' ') + "0001";
  const std::string b2 = "BBBB" + std::string(6, ' ');
  // Header count 3 counts the header itself and the two tokens; length 66 is 12 for the header,
  // plus 10 + 24 for Q1, plus 10 + 10 for B2.
  EXPECT_EQ(m->Bytes(), FixedPart() + "& 0000300066" + "! Q100024 " + q1 + "! B200010 " + b2);
  EXPECT_EQ(TokenIds(Buffer(*m)), (std::vector<std::string>{"Q1", "B2"}));
  // Fields inside tokens are found by name from the message.
  ASSERT_NE(m->FindFieldInstance("Q1-SEQ"), nullptr);
  EXPECT_EQ(m->FindFieldInstance("Q1-SEQ")->value, "0001");
}

TEST(TokenBuffer, BinaryBuildWritesTheHeaderAndTokenHeaders) {
  CTarvoDoc doc;
  RulesDocOptions o;
  o.binaryTokens = true;
  FillRulesDoc(doc, o);
  auto m = BuildWithTokens(doc);
  const std::string bytes = m->Bytes();
  // Binary headers are 6 bytes, so Q1's header starts at offset 6 and B2's at 6 + 6 + 24 = 36. The
  // total 0x34 is 52, which is 6 + 30 + 16, and the token lengths 0x18 and 0x0A are 24 and 10.
  const std::string buffer = bytes.substr(FixedPart().size());
  EXPECT_EQ(ToHex(buffer.substr(0, 6)), "262000030034");
  EXPECT_EQ(ToHex(buffer.substr(6, 6)), "2120" + ToHex("Q1") + "0018");
  EXPECT_EQ(ToHex(buffer.substr(36, 6)), "2120" + ToHex("B2") + "000A");
}

// build -> bytes -> decode -> bytes, and the decoded message recomputed gives
// the same bytes again, for every option combination and both forms.
TEST(TokenBuffer, BuildDecodeRecomputeIsTheIdentity) {
  // Three mask bits switch tokenLengthWord, doNotCountHdrToken and xmlEyeCatcher; together with
  // both forms that makes 16 documents.
  for (int mask = 0; mask < 8; ++mask) {
    for (bool binary : {false, true}) {
      SCOPED_TRACE(std::to_string(mask) + (binary ? " binary" : " ascii"));
      CTarvoDoc doc;
      RulesDocOptions o;
      o.options.tokenLengthWord = (mask & 1) != 0;
      o.options.doNotCountHdrToken = (mask & 2) != 0;
      o.options.xmlEyeCatcher = (mask & 4) != 0;
      o.binaryTokens = binary;
      // With oddB2, B2-TEXT is 9 bytes, so the word-length cases must pad and still decode back to
      // the same bytes.
      o.oddB2 = true;
      FillRulesDoc(doc, o);
      auto built = BuildWithTokens(doc);
      const std::string bytes = built->Bytes();
      auto decoded = NewMessage(doc);
      ASSERT_TRUE(Recognise(*decoded, bytes));
      EXPECT_EQ(decoded->name, "REQ");
      EXPECT_EQ(decoded->Bytes(), bytes);
      EXPECT_EQ(TokenIds(Buffer(*decoded)), (std::vector<std::string>{"Q1", "B2"}));
      // Decoded B2-TEXT holds exactly its 9 bytes: BBBB and five spaces.
      EXPECT_EQ(decoded->FindFieldInstance("B2-TEXT")->value, "BBBB     ");
      // Recomputing the decoded message must not change a byte, so the header values come out as
      // they were read.
      EXPECT_TRUE(decoded->Recompute().ok());
      EXPECT_EQ(decoded->Bytes(), bytes);
    }
  }
}

TEST(TokenBuffer, DecodedBufferShowsAsNestedPaths) {
  CTarvoDoc doc;
  FillRulesDoc(doc);
  const std::string bytes = BuildWithTokens(doc)->Bytes();
  auto m = NewMessage(doc);
  ASSERT_TRUE(Recognise(*m, bytes));
  std::vector<std::string> paths;
  // Only the lines under the buffer are kept, each as path=value.
  for (const auto& l : ListFields(*m))
    if (l.path.rfind("TOKEN-DATA", 0) == 0) paths.push_back(l.path + "=" + l.value);
  // The decoded header shows count 3 and length 66, as in the ASCII build. Each token node's value
  // is its ID, and the length subfield keeps the space that follows its five digits.
  const std::vector<std::string> expected = {
      "TOKEN-DATA[0]=",
      "TOKEN-DATA[0].HDRTKN[0]=",
      "TOKEN-DATA[0].HDRTKN[0].EYE CATCHER[0]=& ",
      "TOKEN-DATA[0].HDRTKN[0].TOKENS COUNT[0]=00003",
      "TOKEN-DATA[0].HDRTKN[0].TOKENS LENGTH[0]=00066",
      "TOKEN-DATA[0].TKN Q1[0]=Q1",
      "TOKEN-DATA[0].TKN Q1[0].TKN EYE CATCHER Q1[0]=! ",
      "TOKEN-DATA[0].TKN Q1[0].TOKEN ID Q1[0]=Q1",
      "TOKEN-DATA[0].TKN Q1[0].TOKEN LENGTH Q1[0]=00024 ",
      "TOKEN-DATA[0].TKN Q1[0].Q1-TEXT[0]=QQQQ                ",
      "TOKEN-DATA[0].TKN Q1[0].Q1-SEQ[0]=0001",
      "TOKEN-DATA[0].TKN B2[0]=B2",
      "TOKEN-DATA[0].TKN B2[0].TKN EYE CATCHER B2[0]=! ",
      "TOKEN-DATA[0].TKN B2[0].TOKEN ID B2[0]=B2",
      "TOKEN-DATA[0].TKN B2[0].TOKEN LENGTH B2[0]=00010 ",
      "TOKEN-DATA[0].TKN B2[0].B2-TEXT[0]=BBBB      ",
  };
  EXPECT_EQ(paths, expected);
}

TEST(TokenBuffer, UnknownTokensKeepTheirBytesAndParsingGoesOn) {
  CTarvoDoc doc;
  FillRulesDoc(doc);
  const std::string q1 = "QQQQ" + std::string(16, ' ') + "0001";
  // Header length 63 is 12, plus 10 + 5 for the unknown Z9, plus 10 + 26 for Q1, whose 26 declared
  // bytes are 24 template bytes plus "zz".
  const std::string data = FixedPart() + "& 0000300063" + "! Z900005 hello" + "! Q100026 " + q1 + "zz";
  auto m = NewMessage(doc);
  ASSERT_TRUE(Recognise(*m, data));
  EXPECT_EQ(TokenIds(Buffer(*m)), (std::vector<std::string>{"Z9", "Q1"}));
  // An unknown ID gets a group named after it that holds its raw data.
  ASSERT_NE(m->FindFieldInstance("Unknown Token Z9"), nullptr);
  EXPECT_EQ(m->FindFieldInstance("Unknown Token Z9")->bytes, "hello");
  // Q1's template covers 24 of its 26 bytes; the rest is kept, nothing is lost.
  EXPECT_EQ(m->FindFieldInstance("Token Filler Q1")->bytes, "zz");
  EXPECT_TRUE(m->Recompute().ok());
  // Recompute keeps Q1's declared 26 bytes because the filler still counts.
  EXPECT_EQ(m->Bytes(), data);
}

TEST(TokenBuffer, AddingTwiceAndRemoving) {
  CTarvoDoc doc;
  FillRulesDoc(doc);
  auto m = BuildWithTokens(doc);
  const std::string before = m->Bytes();
  EXPECT_TRUE(AddToken(Buffer(*m), "Q1"));  // BASE24: succeeds, changes nothing
  EXPECT_TRUE(m->Recompute().ok());
  EXPECT_EQ(m->Bytes(), before);

  EXPECT_TRUE(RemoveToken(Buffer(*m), "Q1"));
  EXPECT_FALSE(RemoveToken(Buffer(*m), "Q1"));
  EXPECT_TRUE(m->Recompute().ok());
  // Removing a token drops its fields and group from the message; count 2 and length 32 = 12 + 10
  // + 10 remain for B2.
  EXPECT_EQ(TokenIds(Buffer(*m)), (std::vector<std::string>{"B2"}));
  EXPECT_EQ(m->FindFieldInstance("Q1-SEQ"), nullptr);
  EXPECT_EQ(m->FindFieldInstance("Token ID Q1"), nullptr);
  EXPECT_EQ(m->Bytes().substr(FixedPart().size(), 12), "& 0000200032");

  // Missing definitions and IDs the layout cannot carry are reported.
  EXPECT_FALSE(AddToken(Buffer(*m), "Z9"));
  EXPECT_EQ(m->errors().back(), "Error: Unable to find Token Z9");
  // Q1X is longer than the two ID characters the BASE24 token header holds, so it is refused.
  EXPECT_FALSE(AddToken(Buffer(*m), "Q1X"));
  EXPECT_EQ(m->errors().back(), "Error: Invalid Token ID Q1X");
}

TEST(TokenBuffer, ByNameOperationsReportTheirTexts) {
  CTarvoDoc doc;
  FillRulesDoc(doc);
  auto m = BuildWithTokens(doc);
  // Lookup by name reports a missing field and a non-buffer field with their texts, and the match
  // ignores case, as "token-data" shows.
  EXPECT_EQ(TokenIdsByName(*m, "NOPE").text(), "Field Not Found");
  EXPECT_EQ(TokenIdsByName(*m, "STAN").text(), "Field is not a token buffer");
  const auto ids = TokenIdsByName(*m, "token-data");
  ASSERT_TRUE(ids.ok());
  EXPECT_EQ(ids->size(), 2u);
  const auto removed = RemoveTokenByName(*m, "TOKEN-DATA", "B2");
  ASSERT_TRUE(removed.ok());
  // removed tells whether a token was taken out: the second removal succeeds as a call but reports
  // false.
  EXPECT_TRUE(*removed);
  EXPECT_FALSE(*RemoveTokenByName(*m, "TOKEN-DATA", "B2"));
  // The ByName operations keep the message length in step with its bytes.
  EXPECT_EQ(m->length, m->Bytes().size());
  EXPECT_EQ(AddTokenByName(*m, "TOKEN-DATA", "B2").text(), "");
  // With Q1 left and B2 added back, the header returns to count 3 and length 66.
  EXPECT_EQ(m->Bytes().substr(FixedPart().size(), 12), "& 0000300066");
}

TEST(TokenBuffer, OtherTokenAddRemoveUseTheSameIdForm) {
  CTarvoDoc doc;
  RulesDocOptions o;
  o.tokenType = TokenType::OTHERTOKEN;
  // IDs are 4 characters wide and lengths 3 digits, and tokenLengthWord counts lengths in two-byte
  // words.
  o.idWidth = 4;
  o.lengthWidth = 3;
  o.options.tokenLengthWord = true;
  o.oddB2 = true;
  FillRulesDoc(doc, o);
  auto m = Build(doc, "REQ");
  ASSERT_TRUE(m);
  ASSERT_TRUE(AddToken(Buffer(*m), "B2"));
  EXPECT_FALSE(AddToken(Buffer(*m), "B2"));  // OTHERTOKEN: the second add fails
  EXPECT_TRUE(m->Recompute().ok());
  // 9 data bytes: 5 words, padded.
  EXPECT_EQ(m->Bytes().substr(FixedPart().size()), "B2  005BBBB      ");
  auto d = NewMessage(doc);
  ASSERT_TRUE(Recognise(*d, m->Bytes()));
  EXPECT_EQ(TokenIds(Buffer(*d)), (std::vector<std::string>{"B2"}));
  EXPECT_EQ(d->Bytes(), m->Bytes());
  // Removal takes the same ID form the add used.
  EXPECT_TRUE(RemoveToken(Buffer(*m), "B2"));
  EXPECT_TRUE(TokenIds(Buffer(*m)).empty());
  EXPECT_EQ(m->FindFieldInstance("B2-TEXT"), nullptr);
}

TEST(TokenBuffer, OtherTokenBinaryIdsAndLengths) {
  CTarvoDoc doc;
  RulesDocOptions o;
  o.tokenType = TokenType::OTHERTOKEN;
  o.otherRepresentation = Representation::BINARY;
  // One byte each for ID and length: "d1" is taken as hex digits, so the two bytes read back as D1
  // and 0x18, which is 24, Q1's data length.
  o.idWidth = 1;
  o.lengthWidth = 1;
  FillRulesDoc(doc, o);
  auto m = Build(doc, "REQ");
  ASSERT_TRUE(AddToken(Buffer(*m), "d1"));
  EXPECT_TRUE(m->Recompute().ok());
  EXPECT_EQ(ToHex(m->Bytes().substr(FixedPart().size(), 2)), "D118");
  auto d = NewMessage(doc);
  ASSERT_TRUE(Recognise(*d, m->Bytes()));
  // Decoded IDs come back in upper case.
  EXPECT_EQ(TokenIds(Buffer(*d)), (std::vector<std::string>{"D1"}));
}

TEST(TokenBuffer, ALengthThatDoesNotFitIsAnErrorNotCut) {
  CTarvoDoc doc;
  RulesDocOptions o;
  o.tokenType = TokenType::OTHERTOKEN;
  o.idWidth = 2;
  o.lengthWidth = 1;  // one decimal digit: at most 9 bytes
  FillRulesDoc(doc, o);
  auto m = Build(doc, "REQ");
  // 24 needs two digits, so the add fails as a whole and leaves no token and no fields behind.
  EXPECT_FALSE(AddToken(Buffer(*m), "Q1"));  // 24 bytes
  EXPECT_EQ(m->errors().back(), "Error: Token Q1 Length Does Not Fit The Length Field");
  EXPECT_TRUE(TokenIds(Buffer(*m)).empty());
  EXPECT_EQ(m->FindFieldInstance("Q1-SEQ"), nullptr);
}

TEST(TokenBuffer, ABadBufferFailsTheMessage) {
  CTarvoDoc doc;
  FillRulesDoc(doc);
  auto m = NewMessage(doc);
  // Tracing is switched on before decoding so that the failure is recorded.
  m->SetTracing(true);
  // The buffer part is 11 bytes, one short of the 12-byte ASCII header the other tests write, so
  // decoding the buffer fails and the whole message fails with it.
  EXPECT_FALSE(Recognise(*m, FixedPart() + "& 000010001"));
  bool traced = false;
  for (const auto& r : m->trace().records())
    if (r.pattern == TracePattern::DecodingTokenBufferFailed && r.arguments[0] == " Not Enough Data") traced = true;
  EXPECT_TRUE(traced);
}

}  // namespace
}  // namespace tarvo

namespace tarvo {
namespace {

// A token added while building is a "Token ID" group and is traced as built;
// decoded, the same token is a "Tkn ID" group. Either spelling finds it.
TEST(TokenBuffer, BuiltAndDecodedGroupsAreNamedAsTheyCameAndFoundEitherWay) {
  // A built token and the same token decoded are named differently, yet the same set of path
  // spellings must reach Q1-SEQ in both.
  CTarvoDoc doc;
  testing::FillRulesDoc(doc);
  auto built = testing::Build(doc, "REQ");
  ASSERT_TRUE(built);
  built->SetTracing(true);
  ASSERT_TRUE(AddToken(*built->FindFieldInstance("TOKEN-DATA"), "Q1"));
  ASSERT_TRUE(built->Recompute().ok());
  // The rendered trace text is searched for the build messages; no "Decoding Field" line may
  // appear, since nothing was decoded.
  const std::string trace = RenderTrace(built->trace().records()).text;
  EXPECT_NE(trace.find("Adding to Token Buffer TOKEN-DATA \tToken  Q1"), std::string::npos) << trace;
  EXPECT_NE(trace.find("Adding Field TOKEN ID Q1[0]"), std::string::npos) << trace;
  EXPECT_EQ(trace.find("Decoding Field"), std::string::npos) << trace;

  auto decoded = testing::NewMessage(doc);
  ASSERT_TRUE(Recognise(*decoded, built->Bytes()));
  // Each path spells the group differently, with a TOKEN or TKN prefix, any case, optional [0]
  // indexes or the space dropped, and all must reach Q1-SEQ in both messages.
  for (const char* path : {"TOKEN-DATA.TOKEN Q1.Q1-SEQ", "TOKEN-DATA.TKN Q1.Q1-SEQ", "token-data.tkn q1[0].q1-seq[0]",
                           "TOKEN-DATA[0].TKNQ1[0].Q1-SEQ[0]"}) {
    SCOPED_TRACE(path);
    const FieldInstance* b = built->FindFieldInstance(path);
    const FieldInstance* d = decoded->FindFieldInstance(path);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(std::string_view(b->value), std::string_view(d->value));
  }
  // Names keep their origin: the built group is "Token Q1" and the decoded one "Tkn Q1", whichever
  // spelling found them.
  EXPECT_EQ(built->FindFieldInstance("TOKEN-DATA.TOKEN Q1")->name, "Token Q1");
  EXPECT_EQ(decoded->FindFieldInstance("TOKEN-DATA.TOKEN Q1")->name, "Tkn Q1");
}

}  // namespace
}  // namespace tarvo
