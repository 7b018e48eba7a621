/*
 * Tests how a decoded message becomes FieldLine rows and what is done with them: offset, length
 * and bit columns, value texts, copied detail text, searching rows and comparing two messages.
 * Most tests decode bytes that the fixture's Decode assembles against one ISO-style document, so
 * the offsets and values expected follow from the byte layout put together there. Line, At, Raw
 * and Delimiter build single rows by hand for tests that need no message.
 */
#include "engine/field_lines.h"

#include <gtest/gtest.h>

#include "engine/message_decoder.h"
#include "engine/message_instance.h"
#include "engine_test_support.h"
#include "utils/hex.h"

namespace tarvo {
namespace {

using test::Cmp;

// Sets only the name, value and description, leaving offset, length and bit path at their
// defaults.
FieldLine Line(std::string name, std::string value, std::string description = {}) {
  FieldLine line;
  line.name = std::move(name);
  line.value = std::move(value);
  line.description = std::move(description);
  return line;
}

// Sets only the position and the bit path, which is all the column-width functions read.
FieldLine At(std::size_t offset, std::size_t length, std::string bitPath) {
  FieldLine line;
  line.offset = offset;
  line.length = length;
  line.bitPath = std::move(bitPath);
  return line;
}

// unknownToken is derived from the name prefix "Unknown Token", so the name alone decides whether
// the copied text masks the bytes.
FieldLine Raw(std::string name, std::string bytes, std::size_t offset = 0, std::size_t length = 0) {
  FieldLine line = Line(std::move(name), std::move(bytes));
  line.offset = offset;
  line.length = length;
  line.rawValue = true;
  line.unknownToken = line.name.starts_with("Unknown Token");
  return line;
}

// The value stays empty, so FieldValueText gives an empty text for a delimiter row.
FieldLine Delimiter(std::string text, std::size_t offset = 0, std::size_t length = 0) {
  FieldLine line = Line(std::move(text), {});
  line.offset = offset;
  line.length = length;
  line.delimiter = true;
  return line;
}

// An ISO-style message: a primary and a secondary bitmap, a field 127 that
// holds a template with its own bitmap, a field repeated three times and a
// name of 20 characters.
class FieldLines : public ::testing::Test {
 protected:
  void SetUp() override {
    // MTI has no default value; the fixture's decoded bytes give it one.
    doc.AddField(test::Ascii("MTI", 4));
    doc.AddField(test::Field("P", FieldType::PRIBITMAP, Representation::BINARY, 8, "0000000000000000"));
    doc.AddField(test::Field("S", FieldType::SECBITMAP, Representation::BINARY, 8, "0000000000000000"));
    doc.AddField(test::Ascii("PROC-CODE", 6));
    doc.AddField(test::Ascii("AUTH-CODE", 6));
    doc.AddField(test::Ascii("ADDITIONAL-DATA-PRIV", 3));
    doc.AddField(test::Ascii("REP", 2));
    // F127 names no length field, so decoding the embedded template ends where its own entries
    // end.
    doc.AddField(test::TemplateField("F127", "T127"));
    doc.AddField(test::Field("P127", FieldType::PRIBITMAP, Representation::BINARY, 8, "0000000000000000"));
    doc.AddField(test::Ascii("SUB-2", 4));
    // T127 has its own primary bitmap P127, which is why SUB-2 at bit 2 gets the bit path "127.2".
    doc.AddTemplate(test::MakeTemplate("T127", {{"P127"}, {"SUB-2", 2}}));
    doc.AddTemplate(test::MakeTemplate("T", {{"MTI"},
                                             {"P"},
                                             {"S", 1},
                                             {"PROC-CODE", 3},
                                             {"AUTH-CODE", 38},
                                             {"ADDITIONAL-DATA-PRIV", 48},
                                             {"REP", 60, {}, 3},
                                             {"F127", 127}}));
    // The condition only asks that MTI exists, so Recognise picks M for any of the fixture's
    // inputs.
    doc.AddCondition(test::MakeCondition("C", {Cmp("MTI", ConditionOperator::OPER_FIELD_EXISTS)}));
    doc.AddMessage(test::Message("M", "T", "C"));
  }

  // Bits 1, 3, 38, 60 and 127; 48 as asked.
  std::unique_ptr<MessageInstance> Decode(std::string_view auth, std::string_view reps, bool with48 = false) {
    // The layout is MTI 4 bytes, primary bitmap 8, secondary bitmap 8, PROC-CODE 6, AUTH-CODE 6,
    // XYZ when asked, the repetitions, P127 8 and SUB2 4; auth and reps must be six bytes each to
    // match the field lengths.
    std::string data = "0100";
    // The two primary bitmaps differ only where bit 48 is announced, so with48 and the XYZ bytes
    // below always go together.
    data += *FromHex(with48 ? "A000000004010010" : "A000000004000010");
    data += *FromHex("0000000000000002");
    data += "000000";
    data += auth;
    if (with48) data += "XYZ";
    data += reps;
    data += *FromHex("4000000000000000");
    data += "SUB2";
    auto m = std::make_unique<MessageInstance>(&doc, test::TestClock());
    // EXPECT rather than ASSERT, since this function returns a value; a failed recognition still
    // hands back the instance.
    EXPECT_TRUE(Recognise(*m, data));
    return m;
  }

  CTarvoDoc doc;
};

TEST_F(FieldLines, EveryPresentFieldInOrderWithBitPathsThroughEmbeddedBitmaps) {
  const auto m = Decode("AB1234", "R1R2R3", true);
  const auto lines = MakeFieldLines(*m);
  struct Want {
    std::size_t offset, length;
    std::string bit, name, value;
  };
  // Offsets add up from the layout: MTI 0+4, P 4+8, S 12+8, PROC-CODE 20+6, AUTH-CODE 26+6, XYZ
  // 32+3, REP at 35, 37 and 39, P127 at 41 and SUB-2 at 49, 53 bytes in all; entries without a bit
  // number, the primary bitmaps included, have an empty bit path.
  const std::vector<Want> want = {
      {0, 4, "", "MTI", "0100"},
      {4, 8, "", "P", "A000000004010010"},
      {12, 8, "1", "S", "0000000000000002"},
      {20, 6, "3", "PROC-CODE", "000000"},
      {26, 6, "38", "AUTH-CODE", "AB1234"},
      {32, 3, "48", "ADDITIONAL-DATA-PRIV", "XYZ"},
      {35, 2, "60", "REP", "R1"},
      {37, 2, "60", "REP", "R2"},
      {39, 2, "60", "REP", "R3"},
      {41, 8, "", "P127", "4000000000000000"},
      {49, 4, "127.2", "SUB-2", "SUB2"},
  };
  ASSERT_EQ(lines.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(want[i].name);
    EXPECT_EQ(lines[i].offset, want[i].offset);
    EXPECT_EQ(lines[i].length, want[i].length);
    EXPECT_EQ(lines[i].bitPath, want[i].bit);
    EXPECT_EQ(lines[i].name, want[i].name);
    EXPECT_EQ(lines[i].value, want[i].value);
  }
  // The path counts repetitions from 0, so the third REP is REP[2], and an embedded field's path
  // carries its outer field's index.
  EXPECT_EQ(lines[8].path, "REP[2]");
  EXPECT_EQ(lines[10].path, "F127[0].SUB-2[0]");
  // A path from a row can be passed back to FindPath to reach the same instance.
  EXPECT_EQ(m->FindPath(lines[10].path)->value, "SUB2");
}

TEST_F(FieldLines, ColumnWidthsFollowTheLargestValues) {
  const FieldLine a = At(7, 3, "3");
  const FieldLine b = At(123456, 12345, "127.12");
  // With one small row, offset and length still take four digits each, so four is the least width.
  EXPECT_EQ(OffLenBitText(a, MeasureFieldLines({a})), "0007 0003 3");
  const auto widths = MeasureFieldLines({a, b});
  // With b the widths become 6 for the offset, 5 for the length and 6 for the bit path "127.12",
  // the bit path being right-aligned with blanks.
  EXPECT_EQ(OffLenBitText(a, widths), "000007 00003      3");
  EXPECT_EQ(OffLenBitText(b, widths), "123456 12345 127.12");
}

TEST(FieldValueTexts, ValueDescriptionAndRawBytes) {
  struct Case {
    FieldLine line;
    std::string want;
  };
  const Case cases[] = {
      {Line("RESP", "00", "APPROVED"), "[00] APPROVED"},
      {Line("RESP", "00"), "[00]"},
      {Raw("Extra Bytes  ", std::string("ab\0\x7F\xC1", 5)), "ab007FC1"},
      {Delimiter(";"), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(FieldValueText(c.line), c.want) << c.want;
}

TEST_F(FieldLines, CopiedTextKeepsLongNamesAndMasksUnknownTokenBytes) {
  const auto m = Decode("AB1234", "R1R2R3", true);
  auto lines = MakeFieldLines(*m);
  // Keeps the first six rows, MTI up to ADDITIONAL-DATA-PRIV.
  lines.resize(6);
  lines[4].description = "AUTH";
  lines.push_back(Delimiter(";", 60, 1));
  lines.push_back(Raw("Unknown Token Q9", std::string("a\x01\x7F\xC1", 4), 61, 4));
  MessageHeaderTexts header{"HOST", "Simulator", "M", "2024/03/05 14:30:15.25", "17", 65, 2};
  // Names are padded to a fixed column, and the 20-character name runs past it uncut; the
  // description follows the bracketed value, a delimiter row has no value part, and in the unknown
  // token 0x01 and 0x7F become '?' while 'a' and 0xC1 are copied unchanged.
  EXPECT_EQ(DetailCopyText(header, lines),
            "Date & Time : 2024/03/05 14:30:15.25 \t Seq-Num: 17\r\n"
            "Length: 65\t\t\tFail: 2\r\n"
            "From: HOST\t\tTo: Simulator\t\tM\r\n\r\n"
            "Off. Len   Bit   Field Name \t Field Value \r\n"
            "0000 004         MTI              \t [0100] \r\n"
            "0004 008         P                \t [A000000004010010] \r\n"
            "0012 008       1 S                \t [0000000000000002] \r\n"
            "0020 006       3 PROC-CODE        \t [000000] \r\n"
            "0026 006      38 AUTH-CODE        \t [AB1234] AUTH\r\n"
            "0032 003      48 ADDITIONAL-DATA-PRIV \t [XYZ] \r\n"
            "0060 001         ;                 \r\n"
            "0061 004         Unknown Token Q9 \t [a??\xC1] \r\n");
}

TEST(FieldLineSearchTest, FindsFromTheSelectionWrapsAndRestartsAfterAMiss) {
  std::vector<FieldLine> lines = {
      Line("MTI", "0100"), Line("AUTH-CODE", "123"), Line("AMOUNT", "5"), Line("RESP", "00", "Auth ok")
  };
  // The search keeps state between calls, so the result of each call depends on the ones before it
  // on the same object.
  FieldLineSearch search;
  // Matches exist, but with no selected row (-1) nothing is searched.
  EXPECT_EQ(search.FindNext(lines, "auth", -1), std::nullopt);  // nothing selected
  // Matching ignores case: "auth" finds AUTH-CODE.
  EXPECT_EQ(search.FindNext(lines, "auth", 0), 1);
  EXPECT_EQ(search.FindNext(lines, "auth", 1), 3);  // in the description
  EXPECT_EQ(search.FindNext(lines, "auth", 3), 1);  // wraps to the top
  EXPECT_EQ(search.FindNext(lines, "nothing", 1), std::nullopt);
  EXPECT_EQ(search.FindNext(lines, "mti", 3), 0);  // after a miss: from the top

  // A fresh object starts at the selected row itself, whereas the earlier calls started after it,
  // as 1 giving 3 shows.
  FieldLineSearch fromSelection;
  EXPECT_EQ(fromSelection.FindNext(lines, "AMOUNT", 2), 2);  // the selected line itself counts
}

TEST_F(FieldLines, ComparingAMessageWithItselfFindsNothing) {
  const auto m = Decode("AB1234", "R1R2R3", true);
  // Every field matches itself, so no entry is produced.
  EXPECT_TRUE(CompareMessages(*m, *m).empty());
}

TEST_F(FieldLines, ComparisonEntersEachNameOnceAndMarksMissingFields) {
  const auto first = Decode("AB1234", "R1R2R3");
  // The second message also carries bit 48 and differs in AUTH-CODE and in the first and third
  // REP.
  const auto second = Decode("AB9999", "X1R2X3", true);
  const std::vector<CompareEntry> want = {
      {"P", "A000000004000010", "A000000004010010"},
      {"AUTH-CODE", "AB1234", "AB9999"},
      {"REP", "R1", "X1"},  // the third repetition differs too: no second entry
      {"ADDITIONAL-DATA-PRIV", std::string(kEntryNotFound), "XYZ"},
  };
  // The field only the second message has comes after REP here although it precedes REP in the
  // bytes, and kEntryNotFound stands in the column of the message that lacks it.
  EXPECT_EQ(CompareMessages(*first, *second), want);
}

TEST_F(FieldLines, EmbeddedMessagesAreComparedLevelByLevel) {
  const auto first = Decode("AB1234", "R1R2R3");
  auto second = Decode("AB1234", "R1R2R3");
  // The dotted path reaches SUB-2 inside F127; the comparison then names only SUB-2, not its outer
  // field.
  ASSERT_TRUE(second->SetValue("F127.SUB-2", "SUBX").ok());
  EXPECT_EQ(CompareMessages(*first, *second), (std::vector<CompareEntry>{{"SUB-2", "SUB2", "SUBX"}}));
}

TEST(CompareCopyTextTest, HeaderRowsAndOneBlockPerEntry) {
  MessageHeaderTexts a{"HOST", "Simulator", "M1", "", "1", 0, 0};
  MessageHeaderTexts b{"Simulator", "HOST", "M2", "", "2", 0, 0};
  const std::vector<CompareEntry> entries = {{"AUTH-CODE", "1", std::string(kEntryNotFound)}};
  // A header row, one row per message, two blank lines, 67 dashes, then per entry the name
  // followed by the first and second value each bracketed on its own tab-indented line.
  EXPECT_EQ(CompareCopyText(a, b, entries),
            "Message\tName\t\tSource\t\t\tDestination\t\tSeq-Num\r\n"
            "First\tM1\t\tHOST\tSimulator\t1\r\n"
            "Second\tM2\t\tSimulator\tHOST\t2\r\n"
            "\r\n\r\n" +
                std::string(67, '-') +
                "\r\n"
                "AUTH-CODE\r\n"
                "\t\t[1]\r\n"
                "\t\t[Entry Not Found]\r\n");
}

}  // namespace
}  // namespace tarvo
