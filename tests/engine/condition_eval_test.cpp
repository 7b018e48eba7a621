/*
 * Tests condition evaluation over a built message instance. It covers field comparisons with each
 * operator, the AND, OR, NOT and bracket words, tracing, error reporting, the bracket balance
 * check and wildcard matching. The fixture fills a document with fields of several
 * representations, a template and message M, and builds one instance. Eval stores the given
 * entries under the name UNDER-TEST and evaluates that name against the instance.
 */
#include "engine/condition_eval.h"

#include <gtest/gtest.h>

#include "engine/message_builder.h"
#include "engine/message_instance.h"
#include "engine_test_support.h"

namespace tarvo {
namespace {

using K = ConditionKind;
using O = ConditionOperator;
using test::Cmp;
using test::Word;

// A message with fields of several representations, and helper conditions
// TRUE-n / FALSE-n whose results are known.
class Conditions : public ::testing::Test {
 protected:
  void SetUp() override {
    doc.AddField(test::Ascii("A", 4, "0100"));
    doc.AddField(test::VarField(test::Ascii("VAR", 20, "ABCDEF")));
    // E is EBCDIC and NUM is numeric, so comparisons on them act on the encoded bytes rather than
    // on the text.
    doc.AddField(test::Field("E", FieldType::CONSTANT, Representation::EBCDIC, 2, "12"));
    doc.AddField(test::Field("NUM", FieldType::CONSTANT, Representation::NUMERIC, 2, "300"));
    doc.AddField(test::Ascii("HEX", 2, "8F"));
    doc.AddField(test::Ascii("BLANK", 8, " ABC "));
    doc.AddField(test::VarField(test::Ascii("EMPTY", 5, "")));
    doc.AddField(test::Ascii("OFF", 1, "X"));
    doc.AddField(test::Field("P", FieldType::PRIBITMAP, Representation::BINARY, 8, "8000000000000000"));
    doc.AddField(test::TemplateField("OUTER", "INNER-T"));
    doc.AddField(test::Ascii("INNER", 2, "IN"));
    doc.AddTemplate(test::MakeTemplate("INNER-T", {{"INNER", 0, "", 2}}));
    // The test cases show that OFF depends on bit 2, while P sets only bit 1, so the built message
    // leaves OFF out.
    doc.AddTemplate(test::MakeTemplate("T", {{"P"}, {"A"}, {"VAR"}, {"E"}, {"NUM"}, {"HEX"}, {"BLANK"}, {"EMPTY"},
                                             {"OFF", 2}, {"OUTER", 0, "", 2}}));
    doc.AddMessage(test::Message("M", "T"));
    // A holds 0100 in this message, so T1 and T2 hold and F1 and F2 do not, which gives the logic
    // tests known operands.
    doc.AddCondition(test::MakeCondition("T1", {Cmp("A", O::OPER_EQUAL, "0100")}));
    doc.AddCondition(test::MakeCondition("T2", {Cmp("A", O::OPER_EQUAL, "0100")}));
    doc.AddCondition(test::MakeCondition("F1", {Cmp("A", O::OPER_EQUAL, "0200")}));
    doc.AddCondition(test::MakeCondition("F2", {Cmp("A", O::OPER_EQUAL, "0200")}));
    m = std::make_unique<MessageInstance>(&doc, test::TestClock());
    BuildRequest req;
    req.messageName = "M";
    // A fatal failure in SetUp skips the test body, so no test runs on a failed build.
    ASSERT_TRUE(BuildMessage(*m, req));
  }
  bool Eval(std::vector<ConditionEntry> entries) {
    // Deleting first lets each call replace the previous entries; on the first call the delete
    // finds nothing, which does no harm.
    doc.DeleteCondition("UNDER-TEST");
    doc.AddCondition(test::MakeCondition("UNDER-TEST", std::move(entries)));
    return EvaluateCondition("UNDER-TEST", *m);
  }
  CTarvoDoc doc;
  std::unique_ptr<MessageInstance> m;
};

TEST_F(Conditions, FieldComparisons) {
  const struct {
    const char* field;
    O op;
    const char* value;
    bool expect;
  } cases[] = {
      {"A", O::OPER_EQUAL, "0100", true},
      {"a[0]", O::OPER_EQUAL, "0100", true},
      {"A", O::OPER_EQUAL, "100", false},  // padded to "100 ", not equal
      {"A", O::OPER_NOT_EQUAL, "0200", true},
      {"VAR", O::OPER_NOT_EQUAL, "ABC", false},  // lengths differ: false, Not Equal included
      {"VAR", O::OPER_EQUAL, "ABC", false},
      {"VAR", O::OPER_GREATER, "ABCDEE", true},
      {"VAR", O::OPER_GREATER, "ABCDEF", false},
      {"VAR", O::OPER_GREATER_EQUAL, "ABCDEF", true},
      {"VAR", O::OPER_LESS, "ABCDEG", true},
      {"VAR", O::OPER_LESS_EQUAL, "ABCDEF", true},
      {"VAR", O::OPER_LESS, "ABC", false},
      {"VAR", O::OPER_BEGINS_WITH, "ABC", true},
      {"VAR", O::OPER_BEGINS_WITH, "", true},
      {"VAR", O::OPER_BEGINS_WITH, "ABCDEFG", false},
      {"VAR", O::OPER_MATCH, "A*F", true},
      {"E", O::OPER_GREATER, "11", true},   // EBCDIC bytes F1 F2 > F1 F1
      {"NUM", O::OPER_GREATER, "299", true},  // binary 01 2C > 01 2B
      {"NUM", O::OPER_LESS, "-1", true},      // 01 2C < FF FF: byte order, not numbers
      {"NUM", O::OPER_BINARY_AND, "256", true},
      {"NUM", O::OPER_BINARY_AND, "3", false},
      {"HEX", O::OPER_BINARY_AND, "0F", true},
      {"HEX", O::OPER_BINARY_AND, "70", false},
      {"HEX", O::OPER_BINARY_AND, "ZZ", false},
      {"BLANK", O::OPER_MATCH, "ABC", true},  // blanks around the text are ignored
      {"EMPTY", O::OPER_FIELD_EXISTS, "", true},
      {"EMPTY", O::OPER_EQUAL, "", true},
      {"OFF", O::OPER_FIELD_EXISTS, "", false},  // bit 2 is not set
      {"OFF", O::OPER_EQUAL, "X", false},
      {"MISSING", O::OPER_FIELD_EXISTS, "", false},
      {"OUTER", O::OPER_FIELD_EXISTS, "", true},
      {"OUTER", O::OPER_EQUAL, "", false},
      {"OUTER.INNER[1]", O::OPER_EQUAL, "IN", true},
      {"OUTER[0].INNER[2]", O::OPER_EQUAL, "IN", false},
      {"INNER[1]", O::OPER_EQUAL, "IN", true},
  };
  // Values are compared as stored bytes after padding to the field length: "100" becomes "100 "
  // and differs from "0100". NUM holds 300 as 01 2C and -1 as FF FF, so Less holds by byte order.
  // With differing lengths, Equal, Not Equal and Less all come out false, while Begins With
  // compares only the prefix.
  for (const auto& c : cases) {
    EXPECT_EQ(Eval({Cmp(c.field, c.op, c.value)}), c.expect)
        << c.field << OperatorDisplayText(c.op) << c.value;
  }
}

TEST_F(Conditions, AndOrHaveEqualPrecedenceLeftToRight) {
  const struct {
    std::vector<ConditionEntry> entries;
    bool expect;
  } cases[] = {
      {{}, true},  // an empty list is true
      {{Word(K::COND_COND, "F1"), Word(K::COND_AND), Word(K::COND_COND, "F2"), Word(K::COND_OR), Word(K::COND_COND, "T1")},
       true},  // (F AND F) OR T
      {{Word(K::COND_COND, "T1"), Word(K::COND_OR), Word(K::COND_COND, "T2"), Word(K::COND_AND), Word(K::COND_COND, "F1")},
       false},  // (T OR T) AND F
      {{Word(K::COND_NOT), Word(K::COND_LEFT_BR), Word(K::COND_COND, "F1"), Word(K::COND_OR), Word(K::COND_COND, "F2"),
        Word(K::COND_RIGHT_BR)},
       true},
      {{Word(K::COND_NOT), Word(K::COND_LEFT_BR), Word(K::COND_COND, "F1"), Word(K::COND_OR), Word(K::COND_COND, "T1"),
        Word(K::COND_RIGHT_BR)},
       false},
      {{Word(K::COND_COND, "T1"), Word(K::COND_AND), Word(K::COND_LEFT_BR), Word(K::COND_COND, "F1"), Word(K::COND_OR),
        Word(K::COND_LEFT_BR), Word(K::COND_NOT), Word(K::COND_COND, "F2"), Word(K::COND_RIGHT_BR), Word(K::COND_RIGHT_BR)},
       true},
      {{Word(K::COND_NOT), Word(K::COND_COND, "T1"), Word(K::COND_OR), Word(K::COND_COND, "T2")}, true},
      {{Word(K::COND_COND, "T1"), Word(K::COND_AND)}, true},  // a trailing AND is ignored
      {{Word(K::COND_COND, "MISSING"), Word(K::COND_OR), Word(K::COND_COND, "T1")}, true},
      {{Word(K::COND_COND, "T1"), Word(K::COND_TESTBIT)}, true},
  };
  // AND and OR read left to right. F1 AND F2 OR T1 is (F AND F) OR T = true, and T1 OR T2 AND F1
  // is (T OR T) AND F = false, where AND binding tighter would give true. NOT takes only the next
  // operand, and a missing condition counts as false without stopping the rest.
  int i = 0;
  for (const auto& c : cases) EXPECT_EQ(Eval(c.entries), c.expect) << "case " << i++;
}

TEST_F(Conditions, EveryComparisonIsEvaluatedAndTraced) {
  m->SetTracing(true);
  m->trace().Clear();
  // The first comparison is already false, yet the second is still evaluated and traced, so there
  // is no short-circuit.
  EXPECT_FALSE(Eval({Cmp("A", O::OPER_EQUAL, "0200"), Word(K::COND_AND), Cmp("VAR", O::OPER_EQUAL, "ABCDEF")}));
  const std::string text = RenderTrace(m->trace().records()).text;
  // Each comparison line shows the field, its value, the operator's display text, the compared
  // value and the result; the closing line gives the overall result in capitals.
  EXPECT_EQ(text,
            "Checking Condition UNDER-TEST\n"
            "\tComparing Field A Value Of 0100 Operation Equal 0200 Result False\n"
            "\tComparing Field VAR Value Of ABCDEF Operation Equal ABCDEF Result True\n"
            "Condition UNDER-TEST Result FALSE\n");
}

TEST_F(Conditions, ProblemsGiveFalseWithAnError) {
  // The two conditions refer to each other; when evaluation returns to SELF, the loop is reported
  // as SELF referring to itself.
  doc.AddCondition(test::MakeCondition("SELF", {Word(K::COND_COND, "OTHER")}));
  doc.AddCondition(test::MakeCondition("OTHER", {Word(K::COND_COND, "SELF")}));
  EXPECT_FALSE(EvaluateCondition("SELF", *m));
  EXPECT_EQ(m->errors().back(), "Error : Condition SELF refers to itself");
  EXPECT_FALSE(EvaluateCondition("NOWHERE", *m));
  EXPECT_EQ(m->errors().back(), "Error : Can not find Condition  NOWHERE");
  // The result is false even though the comparison alone holds, because the bracket error decides
  // the outcome.
  EXPECT_FALSE(Eval({Word(K::COND_RIGHT_BR), Cmp("A", O::OPER_EQUAL, "0100")}));
  EXPECT_EQ(m->errors().back(), "Error : Condition UNDER-TEST: Missing '[' , not Balanced ");
  EXPECT_FALSE(Eval({Word(K::COND_LEFT_BR), Cmp("A", O::OPER_EQUAL, "0100")}));
  EXPECT_EQ(m->errors().back(), "Error : Condition UNDER-TEST: '[' and ']' are not Balanced ");
}

// Balance is checked in order: a "]" before its "[" is refused even when the
// counts match.
TEST(CheckBrackets, RefusesBracketsThatDoNotBalanceInOrder) {
  const struct {
    std::vector<ConditionEntry> entries;
    std::string expect;
  } cases[] = {
      {{}, ""},
      {{Cmp("A", O::OPER_EQUAL, "1")}, ""},
      {{Word(K::COND_LEFT_BR), Word(K::COND_LEFT_BR), Word(K::COND_RIGHT_BR), Word(K::COND_RIGHT_BR)}, ""},
      {{Word(K::COND_RIGHT_BR), Word(K::COND_LEFT_BR)}, " Missing '[' , not Balanced "},
      {{Word(K::COND_LEFT_BR), Word(K::COND_RIGHT_BR), Word(K::COND_RIGHT_BR)}, " Missing '[' , not Balanced "},
      {{Word(K::COND_LEFT_BR), Word(K::COND_LEFT_BR), Word(K::COND_RIGHT_BR)}, " '[' and ']' are not Balanced "},
  };
  // The ok status carries an empty text, and each failure carries one of the two fixed texts
  // checked here.
  int i = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE("case " + std::to_string(i++));
    const Status balanced = CheckBrackets(c.entries);
    EXPECT_EQ(balanced.ok(), c.expect.empty());
    EXPECT_EQ(balanced.text(), c.expect);
  }
}

TEST(WildcardMatch, FollowsTheFirstOccurrence) {
  const struct {
    const char* text;
    const char* pattern;
    bool expect;
  } cases[] = {
      {"ABC", "A*", true},   {"ABC", "*C", true},    {"ABC", "A?C", true},  {"ABC", "*", true},
      {"ABC", "**C", true},  {"", "*", true},        {"abcbc", "*bc", false}, {"  ABC ", "ABC", true},
      {"ABC", "abc", false}, {"ABC", "AB", false},   {"AB", "ABC", false},  {"ABC", "A*X", false},
      {"ABCD", "A*C?", true}, {"", "", true},        {"", "?", false},
  };
  // Blanks around the text are ignored and letters compare with case. A star stops at the first
  // place where the rest of the pattern matches: for abcbc against *bc, the star takes a, bc
  // matches, and the trailing bc is left over, so the match fails.
  for (const auto& c : cases) EXPECT_EQ(WildcardMatch(c.text, c.pattern), c.expect) << c.text << " ~ " << c.pattern;
}

}  // namespace
}  // namespace tarvo
