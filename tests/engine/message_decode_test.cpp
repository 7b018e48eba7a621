/*
 * Tests decoding raw bytes against a small document of fields, templates, conditions and messages:
 * which message is recognised, which field instances result, and which errors or trace lines
 * appear. Each test fills a CTarvoDoc first. It then either calls Recognise through the Decode
 * fixture, which replaces the MessageInstance on every attempt, or calls DecodeTemplate directly
 * on one instance, clearing its fields between calls. Results are read back through Keys,
 * FindFieldInstance, errors() and, when tracing is switched on, the rendered trace text.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/envelope.h"
#include "engine/message_decoder.h"
#include "engine/message_instance.h"
#include "engine/message_listing.h"
#include "engine_test_support.h"
#include "utils/hex.h"

namespace tarvo {
namespace {

using test::Cmp;

// Flattens the listing into "path=value" strings in listing order, dropping pseudo entries such as
// #MSG-LENGTH, which FindFieldInstance still finds.
std::vector<std::string> Keys(const MessageInstance& m) {
  std::vector<std::string> out;
  for (const auto& f : ListFields(m))
    if (!f.pseudo) out.push_back(f.path + "=" + f.value);
  return out;
}

// The FromHex result is dereferenced directly, so callers pass only well-formed hex literals.
std::string HexOf(const char* hex) { return *FromHex(hex); }

class Decode : public ::testing::Test {
 protected:
  // Replaces m on every call, so each attempt starts from an empty instance bound to doc and m
  // always holds the latest attempt.
  MessageInstance& Fresh() {
    m = std::make_unique<MessageInstance>(&doc, test::TestClock());
    return *m;
  }
  bool Recognised(std::string_view data) { return Recognise(Fresh(), data); }
  CTarvoDoc doc;
  std::unique_ptr<MessageInstance> m;
};

// A takes two bytes, "AB", and matches C. The leftover "xyz" is kept as EXTRA BYTES in hex (78 79
// 7A), and #MSG-LENGTH still counts all 5 bytes.
TEST_F(Decode, ExtraBytesAreKeptAndTheMessageIsStillRecognised) {
  doc.AddField(test::Ascii("A", 2));
  doc.AddTemplate(test::MakeTemplate("T", {{"A"}}));
  doc.AddCondition(test::MakeCondition("C", {Cmp("A", ConditionOperator::OPER_EQUAL, "AB")}));
  doc.AddMessage(test::Message("M", "T", "C"));
  ASSERT_TRUE(Recognised("ABxyz"));
  EXPECT_EQ(m->name, "M");
  EXPECT_EQ(Keys(*m), (std::vector<std::string>{"A[0]=AB", "EXTRA BYTES  [0]=78797A"}));
  EXPECT_EQ(m->FindFieldInstance("#MSG-NAME"), nullptr);  // no envelope
  EXPECT_EQ(m->FindFieldInstance("#MSG-LENGTH")->value, "5");
}

TEST_F(Decode, MessagesOfOneTemplateAreTriedInNameOrder) {
  doc.AddField(test::Ascii("A", 2));
  doc.AddTemplate(test::MakeTemplate("T", {{"A"}}));
  doc.AddCondition(test::MakeCondition("ALWAYS", {Cmp("A", ConditionOperator::OPER_FIELD_EXISTS)}));
  doc.AddMessage(test::Message("ZULU", "T", "ALWAYS"));
  doc.AddMessage(test::Message("ALPHA", "T", "ALWAYS"));
  // Sorts before ALPHA by name but has no condition, so it is passed over, as the next test shows.
  doc.AddMessage(test::Message("AAA-NO-CONDITION", "T"));
  ASSERT_TRUE(Recognised("AB"));
  EXPECT_EQ(m->name, "ALPHA");
  EXPECT_TRUE(m->built);
}

// A failed recognition leaves the fallback name and built set to false.
TEST_F(Decode, AMessageWithoutConditionIsNeverRecognised) {
  doc.AddField(test::Ascii("A", 2));
  doc.AddTemplate(test::MakeTemplate("T", {{"A"}}));
  doc.AddMessage(test::Message("M", "T"));
  EXPECT_FALSE(Recognised("AB"));
  EXPECT_EQ(m->name, "Unknown Message");
  EXPECT_FALSE(m->built);
}

TEST_F(Decode, TemplatesAreTriedUntilOneDecodesAndMatches) {
  doc.AddField(test::Ascii("LONG", 10));
  doc.AddField(test::Ascii("A", 2));
  doc.AddTemplate(test::MakeTemplate("T-LONG", {{"LONG"}}));
  doc.AddTemplate(test::MakeTemplate("T-SHORT", {{"A"}}));
  doc.AddCondition(test::MakeCondition("C", {Cmp("A", ConditionOperator::OPER_FIELD_EXISTS)}));
  doc.AddCondition(test::MakeCondition("CL", {Cmp("LONG", ConditionOperator::OPER_FIELD_EXISTS)}));
  doc.AddMessage(test::Message("A-LONG", "T-LONG", "CL"));
  doc.AddMessage(test::Message("B-SHORT", "T-SHORT", "C"));
  // Built directly rather than through Fresh, because tracing must be enabled before Recognise for
  // trace records to exist.
  m = std::make_unique<MessageInstance>(&doc, test::TestClock());
  m->SetTracing(true);
  // T-LONG needs 10 bytes but only 2 are given, so its decode fails and is traced. T-SHORT then
  // decodes and B-SHORT matches.
  ASSERT_TRUE(Recognise(*m, "AB"));
  EXPECT_EQ(m->name, "B-SHORT");
  const std::string trace = RenderTrace(m->trace().records()).text;
  EXPECT_NE(trace.find("Data Does Not Match Template T-LONG\n"), std::string::npos);
  EXPECT_NE(trace.find("\tMessage   Matches B-SHORT\n"), std::string::npos);
}

TEST_F(Decode, BitmapDecidesWhichEntriesAreDecoded) {
  doc.AddField(test::Field("P", FieldType::PRIBITMAP, Representation::BINARY, 8, "0000000000000000"));
  doc.AddField(test::Ascii("F2", 2));
  doc.AddField(test::Ascii("F3", 1));
  doc.AddTemplate(test::MakeTemplate("T", {{"P"}, {"F2", 2}, {"F3", 3}}));
  doc.AddCondition(test::MakeCondition("C", {Cmp("P", ConditionOperator::OPER_FIELD_EXISTS)}));
  doc.AddMessage(test::Message("M", "T", "C"));
  // Bit numbering starts at 1 on the most significant bit. 0x40 sets bit 2, so F2 takes "XY".
  // Below, 0x20 sets bit 3, so F3 takes "X" and "Y" (0x59) is left as extra bytes.
  ASSERT_TRUE(Recognised(HexOf("4000000000000000") + "XY"));
  EXPECT_EQ(Keys(*m), (std::vector<std::string>{"P[0]=4000000000000000", "F2[0]=XY"}));
  ASSERT_TRUE(Recognised(HexOf("2000000000000000") + "XY"));
  EXPECT_EQ(Keys(*m), (std::vector<std::string>{"P[0]=2000000000000000", "F3[0]=X", "EXTRA BYTES  [0]=59"}));
}

TEST_F(Decode, DelimitersEndVariableFields) {
  doc.AddField(test::VarField(test::Ascii("V", 50)));
  doc.AddField(test::VarField(test::Ascii("W", 50)));
  Template t = test::MakeTemplate("T", {{"V"}});
  t.Append(test::Delim("|", DelimiterRepresentation::ASCII));
  t.Append(test::FieldEntry({"W"}));
  t.Append(test::Delim("0D0A", DelimiterRepresentation::HEX, true));
  doc.AddTemplate(std::move(t));
  doc.AddCondition(test::MakeCondition("C", {Cmp("V", ConditionOperator::OPER_FIELD_EXISTS)}));
  doc.AddMessage(test::Message("M", "T", "C"));
  // V ends at the first '|', which is kept as a delimiter instance. W's own terminator is CRLF, so
  // it runs to the end and keeps the second '|'.
  ASSERT_TRUE(Recognised("ABC|DEF|GH"));
  EXPECT_EQ(Keys(*m), (std::vector<std::string>{"V[0]=ABC", "DELIMITER('|' , ASCII)[0]=|", "W[0]=DEF|GH"}));
  // W stops at CRLF, giving "DE", and the delimiter is listed by its hex form.
  ASSERT_TRUE(Recognised("ABC|DE\r\n"));  // the optional delimiter is there
  EXPECT_EQ(Keys(*m).back(), "DELIMITER('0D0A' , HEX)[0]=0D0A");
  // With no '|' anywhere, V cannot end, so the message is not recognised.
  EXPECT_FALSE(Recognised("ABC"));  // a mandatory delimiter is missing
}

TEST_F(Decode, DigitsCountLengthTakesHalfTheDigitsRoundedUp) {
  doc.AddField(test::LengthField("L", Representation::ASCII, 1, "0", LengthFieldType::DIGITSCOUNT));
  doc.AddField(test::VarField(test::Field("V", FieldType::CONSTANT, Representation::PACKEDDECIMAL, 10), "L"));
  doc.AddTemplate(test::MakeTemplate("T", {{"L"}, {"V"}}));
  doc.AddCondition(test::MakeCondition("C", {Cmp("L", ConditionOperator::OPER_FIELD_EXISTS)}));
  doc.AddMessage(test::Message("M", "T", "C"));
  // L reads the digit count 5, so packed decimal V takes (5+1)/2 = 3 bytes, 01 23 45, shown as
  // "012345".
  ASSERT_TRUE(Recognised("5" + HexOf("012345")));
  EXPECT_EQ(Keys(*m), (std::vector<std::string>{"L[0]=5", "V[0]=012345"}));
}

TEST_F(Decode, ConditionFirstSkipsAnEmbeddedTemplateWithoutDecodingIt) {
  doc.AddField(test::Ascii("K", 1));
  doc.AddField(test::Ascii("X", 2));
  doc.AddField(test::TemplateField("E", "INNER"));
  doc.AddField(test::VarField(test::Ascii("REST", 10)));
  doc.AddTemplate(test::MakeTemplate("INNER", {{"X"}}));
  doc.AddTemplate(test::MakeTemplate("T", {{"K"}, {"E", 0, "K-IS-Y"}, {"REST"}}));
  doc.AddCondition(test::MakeCondition("K-IS-Y", {Cmp("K", ConditionOperator::OPER_EQUAL, "Y")}));
  doc.AddCondition(test::MakeCondition("C", {Cmp("K", ConditionOperator::OPER_FIELD_EXISTS)}));
  doc.AddMessage(test::Message("M", "T", "C"));
  // Both settings must give the same fields; only whether INNER is decoded before its entry
  // condition is checked differs.
  for (bool first : {false, true}) {
    DocumentOptions o;
    o.conditionFirst = first;
    doc.SetOptions(o);
    m = std::make_unique<MessageInstance>(&doc, test::TestClock());
    m->SetTracing(true);
    // K is "N", so K-IS-Y is false, E is dropped and REST takes "ABCD".
    ASSERT_TRUE(Recognise(*m, "NABCD"));
    EXPECT_EQ(Keys(*m), (std::vector<std::string>{"K[0]=N", "REST[0]=ABCD"})) << first;
    const std::string trace = RenderTrace(m->trace().records()).text;
    // INNER appears in the trace only when the condition is not checked first.
    EXPECT_EQ(trace.find("Decoding Data Using Template INNER") != std::string::npos, !first);
    ASSERT_TRUE(Recognise(*m, "YABCD"));
    // E itself has an empty value; its child X takes "AB" at offset 1, right after K, and REST
    // gets "CD".
    EXPECT_EQ(Keys(*m), (std::vector<std::string>{"K[0]=Y", "E[0]=", "E[0].X[0]=AB", "REST[0]=CD"}));
    EXPECT_EQ(m->FindFieldInstance("E.X")->offset, 1u);
  }
}

TEST_F(Decode, CountsAndLengthsFromTheDataAreCheckedAgainstIt) {
  doc.AddField(test::Ascii("N", 3));
  doc.AddField(test::Ascii("I", 1));
  doc.AddField(test::LengthField("L", Representation::ASCII, 3, "0", LengthFieldType::BYTESCOUNT, true));
  doc.AddField(test::VarField(test::Ascii("V", 999), "L"));
  FieldDef z = test::Field("Z", FieldType::CONSTANT, Representation::ASCIIEXPHEX, 4);
  doc.AddField(z);
  doc.AddTemplate(test::MakeTemplate("T-OCC", {{"N"}, {"I", 0, "", 0, "N"}}));
  doc.AddTemplate(test::MakeTemplate("T-ZERO", {{"N"}, {"Z", 0, "", 0, "N"}}));
  doc.AddTemplate(test::MakeTemplate("T-LEN", {{"L"}, {"V"}}));
  doc.AddCondition(test::MakeCondition("C", {}));
  doc.AddMessage(test::Message("A-OCC", "T-OCC", "C"));
  doc.AddMessage(test::Message("B-ZERO", "T-ZERO", "C"));
  doc.AddMessage(test::Message("C-LEN", "T-LEN", "C"));
  MessageInstance msg(&doc, test::TestClock());
  std::size_t end = 0;
  // The arguments are the data, start offset 0 and a limit equal to the data size; end receives
  // the offset where decoding stopped.
  EXPECT_TRUE(DecodeTemplate(msg, "T-OCC", "003abc", 0, 6, end));
  EXPECT_EQ(end, 6u);
  // Clears the previous decode so field counts and lookups reflect only the next call.
  msg.ClearFields();
  EXPECT_FALSE(DecodeTemplate(msg, "T-OCC", "004abc", 0, 6, end));  // fixed fields cannot be cut
  msg.ClearFields();
  EXPECT_FALSE(DecodeTemplate(msg, "T-ZERO", "999", 0, 3, end));  // 999 repetitions of nothing
  msg.ClearFields();
  EXPECT_TRUE(DecodeTemplate(msg, "T-ZERO", "050", 0, 3, end));  // ASCIIEXPHEX takes no bytes
  // One N plus 50 Z instances.
  EXPECT_EQ(msg.fields().size(), 51u);
  msg.ClearFields();
  // L's three digits give 2, less than L's own three bytes.
  EXPECT_FALSE(DecodeTemplate(msg, "T-LEN", "002", 0, 3, end));  // below its own length
  msg.ClearFields();
  EXPECT_FALSE(DecodeTemplate(msg, "T-LEN", "-05AB", 0, 5, end));
  msg.ClearFields();
  // L claims 900 bytes, but V is cut to the 2 bytes that remain.
  ASSERT_TRUE(DecodeTemplate(msg, "T-LEN", "900AB", 0, 5, end));  // cut at the end of the data
  EXPECT_EQ(msg.FindFieldInstance("V")->value, "AB");
}

TEST_F(Decode, SelfEmbeddingAndBadBitNumbersAreRefused) {
  doc.AddField(test::Ascii("A", 1));
  doc.AddField(test::TemplateField("SELF", "LOOP"));
  doc.AddTemplate(test::MakeTemplate("LOOP", {{"A"}, {"SELF"}}));
  doc.AddTemplate(test::MakeTemplate("HIGH", {{"A", 300}}));
  MessageInstance msg(&doc, test::TestClock());
  std::size_t end = 0;
  // LOOP contains SELF, a template field of LOOP itself. Each refusal appends an error, compared
  // verbatim through back().
  EXPECT_FALSE(DecodeTemplate(msg, "LOOP", "AAAA", 0, 4, end));
  EXPECT_EQ(msg.errors().back(), "Error: Template LOOP embeds itself");
  // HIGH has bit number 300 on an entry.
  EXPECT_FALSE(DecodeTemplate(msg, "HIGH", "AAAA", 0, 4, end));
  EXPECT_EQ(msg.errors().back(), "Error: Invalid Bit Number 300 in Template HIGH");
  EXPECT_FALSE(DecodeTemplate(msg, "NONE", "AAAA", 0, 4, end));
  EXPECT_EQ(msg.errors().back(), "Error: Unabel to Find Template NONE");
}

TEST_F(Decode, EntryConditionFalseRemovesTheFieldAndTheNameIndexForgetsIt) {
  doc.AddField(test::Ascii("A", 1));
  doc.AddField(test::Ascii("B", 1));
  // The third entry decodes A again; per the test's claim it ends up under A[0] rather than as a
  // second instance.
  doc.AddTemplate(test::MakeTemplate("T", {{"A"}, {"B", 0, "A-IS-X"}, {"A", 0, "", 1, "", true}}));
  doc.AddCondition(test::MakeCondition("A-IS-X", {Cmp("A", ConditionOperator::OPER_EQUAL, "X")}));
  MessageInstance msg(&doc, test::TestClock());
  std::size_t end = 0;
  // "YZ": A is "Y", so A-IS-X is false and B is removed; the second A then takes "Z".
  ASSERT_TRUE(DecodeTemplate(msg, "T", "YZ", 0, 2, end));
  EXPECT_EQ(end, 2u);
  EXPECT_EQ(msg.FindFieldInstance("B"), nullptr);
  // The second A replaced the first under A[0]; both decoded, none removed.
  EXPECT_EQ(msg.FindFieldInstance("A")->value, "Z");
  // Only A remains indexed; B's removal also dropped it from the name index.
  EXPECT_EQ(msg.nameIndex().size(), 1u);
}

TEST(Envelope, SplitsHeaderAndTextWithinTheInput) {
  std::string header = NewEnvelopeHeader();
  // The byte after the Length offset set to 3 makes the text three bytes, so only "ABC" of
  // "ABCDEF" is taken.
  header[XpnetHeader::Offset(XpnetField::Length) + 1] = 3;
  header[XpnetHeader::Offset(XpnetField::Fail) + 1] = 9;
  std::memcpy(&header[XpnetHeader::Offset(XpnetField::SymSource)], "STATION1        ", 16);
  const std::string input = header + "ABCDEF";
  // The splitting itself is tested with the header module; the decoder
  // uses its clamping policy.
  auto s = SplitEnvelope(input);
  EXPECT_EQ(s.header.size(), 108u);
  EXPECT_EQ(s.text, "ABC");
  std::string bad = input;
  // A text pointer past the input makes the whole input the header, with empty text.
  bad[XpnetHeader::Offset(XpnetField::TextPtr)] = '\x7F';  // "Text Ptr" beyond the input
  s = SplitEnvelope(bad);
  EXPECT_EQ(s.header.size(), bad.size());
  EXPECT_TRUE(s.text.empty());

  CTarvoDoc doc;
  doc.AddField(test::Ascii("A", 3));
  doc.AddTemplate(test::MakeTemplate("T", {{"A"}}));
  doc.AddCondition(test::MakeCondition("C", {Cmp("#MSG-FAIL", ConditionOperator::OPER_EQUAL, "9")}));
  doc.AddMessage(test::Message("M", "T", "C"));
  MessageInstance m(&doc, test::TestClock());
  // The third argument makes Recognise split the envelope, so the Fail value 9 is visible to
  // condition C as #MSG-FAIL.
  ASSERT_TRUE(Recognise(m, input, true));
  EXPECT_EQ(m.failCode, 9);
  EXPECT_EQ(m.source, "STATION1        ");
  EXPECT_EQ(m.FindFieldInstance("#MSG-NAME")->value, "M");
  EXPECT_EQ(m.FindFieldInstance("#MSG-LENGTH")->value, "3");
  // Header pseudo fields are indexed up to 53; index 54 is absent.
  EXPECT_EQ(m.FindFieldInstance("#MSG[53]")->value, "0");
  EXPECT_EQ(m.FindFieldInstance("#MSG[54]"), nullptr);
  EXPECT_EQ(m.FindFieldInstance("#MSG-TIMESTAMP")->value, "1974/12/31 00:00:00.00");
  // Bytes() holds only the text, not the header.
  EXPECT_EQ(m.Bytes(), "ABC");
}

}  // namespace
}  // namespace tarvo
