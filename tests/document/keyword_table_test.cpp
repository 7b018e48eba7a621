/*
 * Checks the keyword tables that map small numeric codes to the fixed words written in XML
 * documents. Each table case lists every pair in table order. The tests walk those pairs both
 * ways: code to word through KeywordOf, and word to code through ValueOfKeyword or
 * FindKeywordValue. Lookups by word compare exactly, so case, leading blanks and trailing blanks
 * all decide whether a word matches.
 */
#include "document/keyword_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/notifier.h"

namespace tarvo {
namespace {

// One table under test, paired with the full list of pairs it must hold; name only labels failure
// output through SCOPED_TRACE.
struct TableCase {
  const char* name;
  const KeywordTable* table;
  std::vector<KeywordEntry> expected;  // every pair, in table order
};

const std::vector<TableCase>& Cases() {
  // Built once, on the first call. Some keywords keep trailing blanks as part of the word, such as
  // condition entry 7 and operator 7. The template entry table starts at 1 rather than 0.
  static const std::vector<TableCase> cases = {
      {"FieldType", &kFieldTypeKeywords,
       {{0, "CONSTANT"}, {1, "DATE"}, {2, "TIME"}, {3, "COUNTER"}, {4, "PRIBITMAP"},
        {5, "SECBITMAP"}, {6, "FIELDLEN"}, {7, "TEMPLATEFIELD"}, {8, "TOKENBUFFER"},
        {9, "TRIBITMAP"}, {10, "VARBITMAP"}}},
      {"Representation", &kRepresentationKeywords,
       {{0, "ASCII"}, {1, "EBCDIC"}, {2, "PACKEDDECIMAL"}, {3, "NUMERIC"}, {4, "BINARY"},
        {5, "ASCIIEXPHEX"}, {6, "HEXINASCII"}}},
      {"DateFormat", &kDateFormatKeywords,
       {{0, "MMDDYY"}, {1, "YYMMDD"}, {2, "YYDDMM"}, {3, "MMDD"}, {4, "DDMM"}, {5, "YYMM"},
        {6, "MMDDhhmmss"}, {7, "YYYYMMDD"}, {8, "MMDDYYYY"}, {9, "YYYYDDD"}, {10, "YYDDD"}}},
      {"TimeFormat", &kTimeFormatKeywords, {{0, "HHMMSShh"}, {1, "HHMMSS"}, {2, "HHMM"}}},
      {"TokenType", &kTokenTypeKeywords, {{0, "BASE24"}, {1, "OTHERTOKEN"}}},
      {"LengthFieldType", &kLengthFieldTypeKeywords, {{0, "BYTESCOUNT"}, {1, "DIGITSCOUNT"}}},
      {"ConditionEntry", &kConditionEntryKeywords,
       {{0, "COND_FLD_COMP"}, {1, "COND_AND"}, {2, "COND_OR"}, {3, "COND_NOT"},
        {4, "COND_LEFT_BR"}, {5, "COND_RIGHT_BR"}, {6, "COND_COND"}, {7, "COND_TESTBIT  "}}},
      {"Operator", &kOperatorKeywords,
       {{0, "OPER_EQUAL"}, {1, "OPER_NOT_EQUAL"}, {2, "OPER_GREATER"},
        {3, "OPER_GREATER_EQUAL"}, {4, "OPER_LESS"}, {5, "OPER_LESS_EQUAL"},
        {6, "OPER_BEGINS_WITH"}, {7, "OPER_FIELD_EXISTS "}, {8, "OPER_BINARY_AND"},
        {9, "OPER_MATCH"}}},
      {"FieldGroupAction", &kFieldGroupActionKeywords,
       {{0, "CAPTUREANDREPLACE"}, {1, "REPLACE"}, {2, "REPLACEWITHDEFAULT"},
        {3, "INCLUDEFIELD"}, {4, "EXCLUDEFIELD"}, {5, "CAPTUREREPLACEBIT"}, {6, "TURNBITON"},
        {7, "TURNBITOFF"}, {8, "ADDTOKEN"}, {9, "REMOVETOKEN"}, {10, "SAVETOVAR"},
        {11, "RESTOREFROMVAR"}, {12, "CAPTUREREPLACEALLFIELDS"}}},
      {"TemplateEntry", &kTemplateEntryKeywords, {{1, "FIELD"}, {2, "DELIMITER"}}},
      {"DelimiterRepresentation", &kDelimiterRepresentationKeywords,
       {{0, "ASCII"}, {1, "EBCDIC"}, {2, "HEX"}}},
  };
  return cases;
}

TEST(KeywordTableTest, EveryTableHoldsExactlyItsPairsBothWays) {
  for (const TableCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    // Sizes are compared first with ASSERT, so the loop below never indexes past either vector.
    ASSERT_EQ(c.table->entries.size(), c.expected.size());
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_EQ(c.table->entries[i].value, c.expected[i].value);
      EXPECT_EQ(c.table->entries[i].keyword, c.expected[i].keyword);
      EXPECT_EQ(KeywordOf(*c.table, c.expected[i].value), c.expected[i].keyword);
      // A fresh notifier for each pair shows that a successful lookup reports nothing.
      RecordingNotifier n;
      EXPECT_EQ(ValueOfKeyword(*c.table, c.expected[i].keyword, n), c.expected[i].value);
      EXPECT_TRUE(n.messages.empty());
    }
  }
}

TEST(KeywordTableTest, ValueOutsideTheTableIsWrittenUnknown) {
  // Codes past the last entry, large ones included, give the word UNKNOWN instead of failing; 0 is
  // outside the template entry table because that table begins at 1.
  EXPECT_EQ(KeywordOf(kFieldTypeKeywords, 11), "UNKNOWN");
  EXPECT_EQ(KeywordOf(kFieldTypeKeywords, 0xFFFF), "UNKNOWN");
  EXPECT_EQ(KeywordOf(kTemplateEntryKeywords, 0), "UNKNOWN");
}

TEST(KeywordTableTest, TextMatchesExactlyOrGivesZeroWithMessage) {
  struct Case {
    const KeywordTable* table;
    const char* text;
  };
  // Case, missing or extra trailing blanks and leading blanks all count.
  const Case cases[] = {
      {&kConditionEntryKeywords, "COND_TESTBIT"},
      {&kConditionEntryKeywords, "COND_TESTBIT "},
      {&kOperatorKeywords, "OPER_FIELD_EXISTS"},
      {&kOperatorKeywords, "OPER_EQUAL "},
      {&kFieldTypeKeywords, "constant"},
      {&kFieldTypeKeywords, " DATE"},
      {&kDateFormatKeywords, "MMDDHHMMSS"},
      {&kFieldTypeKeywords, ""},
      {&kFieldTypeKeywords, "UNKNOWN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    RecordingNotifier n;
    // ValueOfKeyword falls back to 0, which is also a real code in most tables, so only the single
    // notifier message tells a miss from a match on code 0.
    EXPECT_EQ(ValueOfKeyword(*c.table, c.text, n), 0);
    ASSERT_EQ(n.messages.size(), 1u);
    EXPECT_EQ(n.messages[0], std::string("Invalid Text ") + c.text + " in XML document");
    // FindKeywordValue reports the same miss without a notifier, and its failed Result carries the
    // identical text.
    const Result<std::uint16_t> found = FindKeywordValue(*c.table, c.text);
    EXPECT_FALSE(found);
    EXPECT_EQ(found.text(), n.messages[0]);
  }
  // The stored keyword with both trailing blanks matches and yields 7, while the forms with one
  // blank or none failed above.
  const Result<std::uint16_t> found = FindKeywordValue(kConditionEntryKeywords, "COND_TESTBIT  ");
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, 7);
}

}  // namespace
}  // namespace tarvo
