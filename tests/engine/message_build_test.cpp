/*
 * Builds messages from small in-code documents and checks the bytes, present fields and error
 * texts that BuildMessage and the MessageInstance editing calls give. Tests build with Build or a
 * hand-filled BuildRequest, then change the instance with SetValue, SetBit or ForceInclusion and
 * check that the bytes and present fields follow the change. Lookups go by case-insensitive paths,
 * and an edit's result text is empty on success and names the refusal otherwise.
 */
#include <gtest/gtest.h>

#include "engine/message_builder.h"
#include "engine/message_decoder.h"
#include "engine/message_instance.h"
#include "engine/message_listing.h"
#include "engine_test_support.h"
#include "utils/hex.h"

namespace tarvo {
namespace {

// With ok null, a failed build fails the test and shows the first error; with ok given, the caller
// checks the failure itself.
std::unique_ptr<MessageInstance> Build(CTarvoDoc& doc, std::string_view name, bool* ok = nullptr) {
  auto m = std::make_unique<MessageInstance>(&doc, test::TestClock());
  BuildRequest req;
  req.messageName = name;
  const bool built = BuildMessage(*m, req);
  if (ok) *ok = built;
  else EXPECT_TRUE(built) << (m->errors().empty() ? "" : m->errors().front());
  return m;
}

// Paths of present, non-pseudo fields in the order ListFields gives them.
std::vector<std::string> PresentKeys(const MessageInstance& m) {
  std::vector<std::string> out;
  for (const auto& f : ListFields(m))
    if (f.present && !f.pseudo) out.push_back(f.path);
  return out;
}

TEST(MessageBuild, RepetitionCountFollowsTheOccursField) {
  CTarvoDoc doc;
  doc.AddField(test::Ascii("A", 1, "3"));
  doc.AddField(test::Ascii("B", 2, "XY"));
  // B repeats as many times as A's value says: "3" gives three B instances and the bytes 3XYXYXY.
  doc.AddTemplate(test::MakeTemplate("T", {{"A"}, {"B", 0, "", 0, "A"}}));
  doc.AddMessage(test::Message("M", "T"));
  auto m = Build(doc, "M");
  EXPECT_EQ(PresentKeys(*m), (std::vector<std::string>{"A[0]", "B[0]", "B[1]", "B[2]"}));
  EXPECT_EQ(m->Bytes(), "3XYXYXY");
  // Lowering the count field through a lower-case name drops the third B at once.
  ASSERT_EQ(m->SetValue("a", "2").text(), "");
  EXPECT_EQ(PresentKeys(*m), (std::vector<std::string>{"A[0]", "B[0]", "B[1]"}));
  ASSERT_EQ(m->SetValue("A", "5").text(), "");
  // Raising the count to 5 brings back three B instances, not five.
  EXPECT_EQ(PresentKeys(*m).size(), 4u);  // still three B instances
}

TEST(MessageBuild, OccursFieldThatIsNotANumberFailsTheBuild) {
  CTarvoDoc doc;
  // "X" cannot be read as a repetition count.
  doc.AddField(test::Ascii("A", 1, "X"));
  doc.AddField(test::Ascii("B", 2, "XY"));
  doc.AddTemplate(test::MakeTemplate("T", {{"A"}, {"B", 0, "", 0, "A"}}));
  doc.AddMessage(test::Message("M", "T"));
  bool ok = true;
  auto m = Build(doc, "M", &ok);
  EXPECT_FALSE(ok);
}

class BitmapMessage : public ::testing::Test {
 protected:
  void SetUp() override {
    // S sits at bit 1 and F66 at bit 66, a bit of the secondary bitmap.
    doc.AddField(test::Field("P", FieldType::PRIBITMAP, Representation::BINARY, 8, "7000000000000000"));
    doc.AddField(test::Field("S", FieldType::SECBITMAP, Representation::BINARY, 8, "4000000000000000"));
    doc.AddField(test::Ascii("F2", 1, "2"));
    doc.AddField(test::Ascii("F3", 1, "3"));
    doc.AddField(test::Ascii("F4", 1, "4"));
    doc.AddField(test::Ascii("F66", 2, "66"));
    doc.AddTemplate(test::MakeTemplate("T", {{"P"}, {"S", 1}, {"F2", 2}, {"F3", 3}, {"F4", 4}, {"F66", 66}}));
    doc.AddMessage(test::Message("M", "T"));
    doc.AddTemplate(test::MakeTemplate("T-NOSEC", {{"P"}, {"F3", 3}}));
    doc.AddMessage(test::Message("N", "T-NOSEC"));
  }
  CTarvoDoc doc;
};

TEST_F(BitmapMessage, SecondaryBitsCountOnlyWithBitOne) {
  auto m = Build(doc, "M");
  // S and F66 stay absent until bit 1 is set, even though S has a default value.
  EXPECT_EQ(PresentKeys(*m), (std::vector<std::string>{"P[0]", "F2[0]", "F3[0]", "F4[0]"}));
  EXPECT_EQ(m->bitmap.Hex(), "7000000000000000" + std::string(32, '0'));
  // Setting bit 1 brings in S and, through it, F66.
  ASSERT_EQ(m->SetBit(1, true).text(), "");
  EXPECT_EQ(PresentKeys(*m), (std::vector<std::string>{"P[0]", "S[0]", "F2[0]", "F3[0]", "F4[0]", "F66[0]"}));
  EXPECT_EQ(ToHex(m->Bytes()), "F000000000000000" "4000000000000000" "323334" "3636");
}

TEST_F(BitmapMessage, SetBitRemovesAndRestoresAField) {
  auto m = Build(doc, "M");
  // Clearing bit 3 changes the primary bitmap's value and removes F3's byte, leaving "24" after
  // the eight bitmap bytes.
  ASSERT_EQ(m->SetBit(3, false).text(), "");
  EXPECT_EQ(m->primaryBitmap()->value, "5000000000000000");
  EXPECT_FALSE(m->FindFieldInstance("F3")->IsPresent());
  EXPECT_EQ(m->Bytes().substr(8), "24");
  ASSERT_EQ(m->SetBit(3, true).text(), "");
  EXPECT_TRUE(m->FindFieldInstance("F3")->IsPresent());
}

TEST_F(BitmapMessage, SetBitRefusesBitsWithoutTheirBitmap) {
  auto n = Build(doc, "N");
  // N has no secondary bitmap, so 70 and 130 are refused there as well as 0, -1 and 193.
  for (int bit : {0, 70, 130, 193, -1}) EXPECT_EQ(n->SetBit(bit, true).text(), "Invalid Bit Number") << bit;
  auto m = Build(doc, "M");
  // M has a secondary bitmap only, so 70 is accepted and 130 is not.
  EXPECT_EQ(m->SetBit(130, true).text(), "Invalid Bit Number");
  EXPECT_EQ(m->SetBit(70, true).text(), "");
  EXPECT_EQ(m->secondaryBitmap()->value, "4400000000000000");
}

TEST(MessageBuild, VariableFieldFollowsItsLengthField) {
  CTarvoDoc doc;
  doc.AddField(test::LengthField("L", Representation::ASCII, 2, "04"));
  doc.AddField(test::VarField(test::Ascii("V", 20, "ABCDEF"), "L"));
  doc.AddTemplate(test::MakeTemplate("T", {{"L"}, {"V"}}));
  doc.AddMessage(test::Message("M", "T"));
  auto m = Build(doc, "M");
  EXPECT_EQ(m->Bytes(), "04ABCD");
  // UpdateField replaces L's definition in the document, and the next build uses it: 08 pads
  // ABCDEF with two blanks.
  doc.UpdateField(test::LengthField("L", Representation::ASCII, 2, "08"));
  auto m8 = Build(doc, "M");
  EXPECT_EQ(m8->Bytes(), "08ABCDEF  ");
  // The pseudo field #MSG-LENGTH holds the whole length, 2 + 8 = 10.
  EXPECT_EQ(m8->FindFieldInstance("#MSG-LENGTH")->value, "10");
  EXPECT_EQ(m8->length, 10u);
}

TEST(MessageBuild, EmbeddedTemplateLengthIncludesItself) {
  CTarvoDoc doc;
  // Length included: X's 5 bytes plus L's own 2 make 7, written as 0007 in two NUMERIC bytes.
  doc.AddField(test::LengthField("L", Representation::NUMERIC, 2, "0", LengthFieldType::BYTESCOUNT, true));
  doc.AddField(test::TemplateField("E", "INNER", "L"));
  doc.AddField(test::Ascii("X", 5, "HELLO"));
  doc.AddTemplate(test::MakeTemplate("INNER", {{"X"}}));
  doc.AddTemplate(test::MakeTemplate("T", {{"L"}, {"E"}}));
  doc.AddMessage(test::Message("M", "T"));
  auto m = Build(doc, "M");
  EXPECT_EQ(m->FindFieldInstance("L")->value, "7");
  EXPECT_EQ(ToHex(m->Bytes()), "000748454C4C4F");
  // X starts right after L's two bytes; a nested field has the index path "0" while the top-level
  // E has an empty one.
  EXPECT_EQ(m->FindFieldInstance("E.X")->offset, 2u);
  EXPECT_EQ(m->FindFieldInstance("E.X")->indexPath, "0");
  EXPECT_EQ(m->FindFieldInstance("E")->indexPath, "");
  // A bare name, lower case included, reaches the nested X just as its full path does.
  EXPECT_EQ(m->FindFieldInstance("x"), m->FindFieldInstance("E[0].X[0]"));
}

TEST(MessageBuild, PseudoFieldsNeverReachTheBytes) {
  CTarvoDoc doc;
  doc.AddField(test::Ascii("F", 3, "ABC"));
  doc.AddTemplate(test::MakeTemplate("T", {{"F"}, {"#MSG-FAIL"}}));
  doc.AddMessage(test::Message("M", "T"));
  auto m = Build(doc, "M");
  EXPECT_EQ(m->Bytes(), "ABC");
  // The pseudo field counts only the three bytes of F and is found in lower case too.
  EXPECT_EQ(m->FindFieldInstance("#msg-length")->value, "3");
}

TEST(MessageBuild, LookupsAreCaseInsensitive) {
  CTarvoDoc doc;
  doc.AddField(test::Ascii("FIELD", 1, "Z"));
  doc.AddTemplate(test::MakeTemplate("T", {{"FIELD"}}));
  doc.AddMessage(test::Message("M", "T"));
  auto m = Build(doc, "M");
  FieldInstance* f = m->FindFieldInstance("FIELD");
  ASSERT_NE(f, nullptr);
  for (const char* name : {"field[0]", "Field[0]", "field", "FIELD[0]"}) EXPECT_EQ(m->FindFieldInstance(name), f);
  // Only one FIELD instance exists, so index 1 finds nothing.
  EXPECT_EQ(m->FindFieldInstance("FIELD[1]"), nullptr);
  EXPECT_EQ(m->SetValue("nope", "1").text(), "Field Not Found");
}

TEST(MessageBuild, CounterAdvancesInTheDocument) {
  CTarvoDoc doc;
  FieldDef c = test::Field("C", FieldType::COUNTER, Representation::ASCII, 3, "9");
  c.counterMin = "1";
  c.counterMax = "9";
  doc.AddField(c);
  doc.AddTemplate(test::MakeTemplate("T", {{"C"}}));
  doc.AddMessage(test::Message("M", "T"));
  // 9 plus 1 passes the maximum 9 and wraps to the minimum 1, written as 001 in the
  // three-character field; the next build gives 2, which is also the default left in the document.
  EXPECT_EQ(Build(doc, "M")->Bytes(), "001");
  EXPECT_EQ(Build(doc, "M")->Bytes(), "002");
  EXPECT_EQ(doc.FindField("C")->defaultValue, "2");
}

TEST(MessageBuild, TrailingOptionalDelimiterIsDroppedAndComesBack) {
  CTarvoDoc doc;
  doc.AddField(test::Field("P", FieldType::PRIBITMAP, Representation::BINARY, 8, "8000000000000000"));
  doc.AddField(test::Ascii("A", 1, "A"));
  doc.AddField(test::Ascii("B", 1, "B"));
  Template t = test::MakeTemplate("T", {{"P"}, {"A"}});
  t.Append(test::Delim("|", DelimiterRepresentation::ASCII, true));
  // B comes after the optional delimiter and is present only when bit 2 is set.
  t.Append(test::FieldEntry({"B", 2}));
  doc.AddTemplate(std::move(t));
  doc.AddMessage(test::Message("M", "T"));
  auto m = Build(doc, "M");
  EXPECT_EQ(m->Bytes().substr(8), "A");  // B absent: the delimiter is trailing
  // Setting bit 2 brings back both B and the delimiter before it.
  ASSERT_EQ(m->SetBit(2, true).text(), "");
  EXPECT_EQ(m->Bytes().substr(8), "A|B");
  ASSERT_EQ(m->SetBit(2, false).text(), "");
  EXPECT_EQ(m->Bytes().substr(8), "A");
}

TEST(MessageBuild, FieldsExcludedByConditionsAndForcedInclusion) {
  CTarvoDoc doc;
  doc.AddField(test::Ascii("A", 1, "1"));
  doc.AddField(test::Ascii("B", 1, "B"));
  doc.AddCondition(test::MakeCondition("A-IS-2", {test::Cmp("A", ConditionOperator::OPER_EQUAL, "2")}));
  // B is included only while the condition finds A equal to "2".
  doc.AddTemplate(test::MakeTemplate("T", {{"A"}, {"B", 0, "A-IS-2"}}));
  doc.AddMessage(test::Message("M", "T"));
  auto m = Build(doc, "M");
  EXPECT_EQ(m->Bytes(), "1");
  ASSERT_EQ(m->SetValue("A", "2").text(), "");
  EXPECT_EQ(m->Bytes(), "2B");
  // Forced exclusion drops B although the condition holds.
  ASSERT_EQ(m->ForceInclusion("B", false).text(), "");
  EXPECT_EQ(m->Bytes(), "2");
  // Forced inclusion keeps B after A becomes "3", when the condition no longer holds; the name is
  // found in lower case.
  ASSERT_EQ(m->ForceInclusion("b", true).text(), "");
  ASSERT_EQ(m->SetValue("A", "3").text(), "");
  EXPECT_EQ(m->Bytes(), "3B");
  EXPECT_EQ(m->ForceInclusion("C", true).text(), "Field Not Found");
}

TEST(MessageBuild, SetValueRefusesInvalidValuesAndLeavesTheMessage) {
  CTarvoDoc doc;
  FieldDef n = test::Ascii("N", 3, "123");
  n.numeric = true;
  doc.AddField(n);
  doc.AddTemplate(test::MakeTemplate("T", {{"N"}}));
  doc.AddMessage(test::Message("M", "T"));
  auto m = Build(doc, "M");
  // The error texts are compared exactly, leading and trailing blanks included.
  EXPECT_EQ(m->SetValue("N", "12A").text(), " Numeric Value is expected ");
  EXPECT_EQ(m->SetValue("N", "1234").text(), "Value exceeds the available length");
  // Both refused values leave the message bytes as they were.
  EXPECT_EQ(m->Bytes(), "123");
}

TEST(MessageBuild, BuildFailuresCarryTheirTexts) {
  CTarvoDoc doc;
  doc.AddField(test::Ascii("F", 1, "F"));
  doc.AddField(test::TemplateField("SELF", "LOOP"));
  doc.AddTemplate(test::MakeTemplate("LOOP", {{"F"}, {"SELF"}}));
  doc.AddTemplate(test::MakeTemplate("MISSING-FIELD", {{"GONE"}}));
  doc.AddTemplate(test::MakeTemplate("HIGH-BIT", {{"F", 500}}));
  doc.AddMessage(test::Message("LOOPS", "LOOP"));
  doc.AddMessage(test::Message("NO-FIELD", "MISSING-FIELD"));
  doc.AddMessage(test::Message("NO-TEMPLATE", "GONE-T"));
  doc.AddMessage(test::Message("BAD-BIT", "HIGH-BIT"));
  // Made with HIGH-BIT, then switched to PLAIN, so that only the missing field group can make this
  // build fail.
  MessageDef groups = test::Message("GROUPS", "HIGH-BIT");
  doc.AddTemplate(test::MakeTemplate("PLAIN", {{"F"}}));
  groups.templateName = "PLAIN";
  groups.outgoingFieldGroups = {"REPLACE-STAN"};
  doc.AddMessage(groups);
  const struct {
    const char* message;
    const char* error;
  } cases[] = {
      {"LOOPS", "Error: Template LOOP embeds itself"},
      {"NO-FIELD", "Error: Unable to Find Field GONE"},
      {"NO-TEMPLATE", "Error: Unable to Find Template GONE-T"},
      {"NOT-THERE", "Error: Unable to Find Message NOT-THERE"},
      {"BAD-BIT", "Error: Invalid Bit Number 500 in Template HIGH-BIT"},
      {"GROUPS", "Error: Unable to find Field Group REPLACE-STAN"},
  };
  for (const auto& c : cases) {
    bool ok = true;
    auto m = Build(doc, c.message, &ok);
    EXPECT_FALSE(ok) << c.message;
    ASSERT_FALSE(m->errors().empty()) << c.message;
    // The test expects the message's error text as the last entry in errors().
    EXPECT_EQ(m->errors().back(), c.error);
  }
}

TEST(MessageBuild, EnvelopeWordsComeFromPseudoFields) {
  CTarvoDoc doc;
  doc.AddField(test::Ascii("F", 2, "AB"));
  FieldDef fail = test::Field("#MSG-FAIL", FieldType::CONSTANT, Representation::NUMERIC, 2, "7");
  doc.AddTemplate(test::MakeTemplate("T", {{"F"}}));
  doc.AddMessage(test::Message("M", "T"));
  auto m = std::make_unique<MessageInstance>(&doc, test::TestClock());
  BuildRequest req;
  req.messageName = "M";
  // With the envelope asked for, the instance also gets a 108-byte envelope whose words are read
  // through #MSG[n].
  req.withEnvelope = true;
  ASSERT_TRUE(BuildMessage(*m, req));
  ASSERT_EQ(m->envelope.size(), 108u);
  EXPECT_EQ(m->FindFieldInstance("#MSG[2]")->value, "-1");  // "Dest." FFFF
  // #MSG[38] holds the envelope's own size, 108.
  EXPECT_EQ(m->FindFieldInstance("#MSG[38]")->value, "108");
  ASSERT_EQ(m->SetValue("#MSG-FAIL", "7", false).text(), "");
  // The envelope stays out of Bytes(); only F's two bytes are there.
  EXPECT_EQ(m->Bytes(), "AB");
}

TEST(MessageBuild, ReferenceMessageGivesItsValues) {
  CTarvoDoc doc;
  doc.AddField(test::Ascii("A", 2, "AA"));
  doc.AddField(test::Ascii("B", 2, "BB"));
  doc.AddTemplate(test::MakeTemplate("T", {{"A"}, {"B", 0, "", 1, "", true}}));
  doc.AddTemplate(test::MakeTemplate("R", {{"A"}}));
  doc.AddMessage(test::Message("M", "T"));
  doc.AddMessage(test::Message("REF", "R"));
  auto ref = Build(doc, "REF");
  // A is changed on the reference so the built message can be seen taking it.
  ASSERT_EQ(ref->SetValue("A", "ZZ").text(), "");
  auto m = std::make_unique<MessageInstance>(&doc, test::TestClock());
  BuildRequest req;
  req.messageName = "M";
  req.reference = ref.get();
  ASSERT_TRUE(BuildMessage(*m, req));
  // Fields take their values from the reference by name: A gets ZZ instead of its default AA.
  EXPECT_EQ(m->Bytes(), "ZZ");  // B has no counterpart and is optional
}

}  // namespace
}  // namespace tarvo

namespace tarvo {
namespace {

// Twelve bytes behind a one-digit length field: the build fails with an
// error instead of writing a cut length that could not be decoded again.
TEST(MessageBuild, ContentsLongerThanTheirLengthFieldCanCountFailTheBuild) {
  struct Case {
    Representation rep;
    std::uint16_t width;
    std::string inner;
    bool fits;
  };
  // ASCII one digit holds up to 9 bytes and two digits hold 12; as a one-byte NUMERIC, 127 is
  // accepted and 128 is not; HEXINASCII in one byte takes 30 bytes and refuses 32.
  const Case cases[] = {
      {Representation::ASCII, 1, "123456789012", false},
      {Representation::ASCII, 1, "123456789", true},
      {Representation::ASCII, 2, "123456789012", true},
      {Representation::NUMERIC, 1, std::string(127, 'x'), true},
      {Representation::NUMERIC, 1, std::string(128, 'x'), false},
      {Representation::HEXINASCII, 1, std::string(30, 'x'), true},
      {Representation::HEXINASCII, 1, std::string(32, 'x'), false},
  };
  for (const auto& c : cases) {
    const std::string inner = c.inner;
    SCOPED_TRACE(std::to_string(static_cast<int>(c.rep)) + " " + std::to_string(inner.size()));
    CTarvoDoc doc;
    doc.AddField(test::LengthField("L", c.rep, c.width, "0"));
    // X is exactly as long as inner, so E's contents are that many bytes.
    doc.AddField(test::Ascii("X", static_cast<std::uint16_t>(inner.size()), inner));
    doc.AddField(test::TemplateField("E", "IN", "L"));
    doc.AddTemplate(test::MakeTemplate("IN", {{"X"}}));
    doc.AddTemplate(test::MakeTemplate("T", {{"L"}, {"E"}}));
    doc.AddMessage(test::Message("M", "T"));
    bool ok = false;
    auto m = Build(doc, "M", &ok);
    EXPECT_EQ(ok, c.fits);
    if (!c.fits) {
      ASSERT_FALSE(m->errors().empty());
      // The error names both fields with their [0] indexes.
      EXPECT_EQ(m->errors().back(), "Error: Field E[0] Length Does Not Fit The Length Field L[0]");
    }
  }
}

// Hexadecimal values are kept in upper case whatever case they were set in.
TEST(MessageBuild, HexadecimalValuesAreUpperCasedWhenSet) {
  CTarvoDoc doc;
  // P is a bitmap held as 16 ASCII hex characters; B is two binary bytes and H four hex
  // characters.
  doc.AddField(test::Field("P", FieldType::PRIBITMAP, Representation::ASCII, 16, "C000000000000000"));
  doc.AddField(test::Field("B", FieldType::CONSTANT, Representation::BINARY, 2, "0000"));
  doc.AddField(test::Field("H", FieldType::CONSTANT, Representation::HEXINASCII, 4, "0000"));
  doc.AddField(test::Ascii("A", 4, "text"));
  doc.AddTemplate(test::MakeTemplate("T", {{"P"}, {"B", 1}, {"H", 2}, {"A"}}));
  doc.AddMessage(test::Message("M", "T"));
  auto m = Build(doc, "M");
  ASSERT_TRUE(m->SetValue("P", "e000000000000000").ok());
  ASSERT_TRUE(m->SetValue("B", "beef").ok());
  ASSERT_TRUE(m->SetValue("H", "ab1c").ok());
  ASSERT_TRUE(m->SetValue("A", "abcd").ok());
  EXPECT_EQ(m->FindFieldInstance("P")->value, "E000000000000000");
  EXPECT_EQ(m->FindFieldInstance("B")->value, "BEEF");
  EXPECT_EQ(m->FindFieldInstance("H")->value, "AB1C");
  EXPECT_EQ(m->FindFieldInstance("A")->value, "abcd");  // text keeps its case
  // B's value is written as the raw bytes BE EF, while H and P are written as their upper-case
  // characters.
  EXPECT_EQ(m->Bytes(), "E000000000000000\xBE\xEF" "AB1Cabcd");
}

}  // namespace
}  // namespace tarvo
