/*
 * Maps the numeric values of the document format's enumerations to the keywords the XML file
 * spells them with, and back again. Each array below pairs a value with its keyword and is wrapped
 * as a KeywordTable span. The three lookups walk a table in order, so the first match wins.
 * KeywordOf serves writing, and FindKeywordValue reports a miss as a failure. ValueOfKeyword turns
 * that failure into a message for the user and a value of 0.
 */
#include "document/keyword_table.h"

#include <string>

#include "model/notifier.h"
#include "utils/text.h"

namespace tarvo {
namespace {

constexpr KeywordEntry kFieldType[] = {
    {0, "CONSTANT"},  {1, "DATE"},          {2, "TIME"},         {3, "COUNTER"},
    {4, "PRIBITMAP"}, {5, "SECBITMAP"},     {6, "FIELDLEN"},     {7, "TEMPLATEFIELD"},
    {8, "TOKENBUFFER"}, {9, "TRIBITMAP"},   {10, "VARBITMAP"},
};

// Each table is searched on its own, so one keyword may appear in several tables, as "ASCII" does
// here and in kDelimiterRepresentation.
constexpr KeywordEntry kRepresentation[] = {
    {0, "ASCII"},  {1, "EBCDIC"},      {2, "PACKEDDECIMAL"}, {3, "NUMERIC"},
    {4, "BINARY"}, {5, "ASCIIEXPHEX"}, {6, "HEXINASCII"},
};

constexpr KeywordEntry kDateFormat[] = {
    {0, "MMDDYY"},     {1, "YYMMDD"},   {2, "YYDDMM"},   {3, "MMDD"},
    {4, "DDMM"},       {5, "YYMM"},     {6, "MMDDhhmmss"}, {7, "YYYYMMDD"},
    {8, "MMDDYYYY"},   {9, "YYYYDDD"},  {10, "YYDDD"},
};

constexpr KeywordEntry kTimeFormat[] = {{0, "HHMMSShh"}, {1, "HHMMSS"}, {2, "HHMM"}};

constexpr KeywordEntry kTokenType[] = {{0, "BASE24"}, {1, "OTHERTOKEN"}};

constexpr KeywordEntry kLengthFieldType[] = {{0, "BYTESCOUNT"}, {1, "DIGITSCOUNT"}};

constexpr KeywordEntry kConditionEntry[] = {
    {0, "COND_FLD_COMP"}, {1, "COND_AND"},      {2, "COND_OR"},   {3, "COND_NOT"},
    {4, "COND_LEFT_BR"},  {5, "COND_RIGHT_BR"}, {6, "COND_COND"}, {7, "COND_TESTBIT  "},
};

constexpr KeywordEntry kOperator[] = {
    {0, "OPER_EQUAL"},         {1, "OPER_NOT_EQUAL"},  {2, "OPER_GREATER"},
    {3, "OPER_GREATER_EQUAL"}, {4, "OPER_LESS"},       {5, "OPER_LESS_EQUAL"},
    {6, "OPER_BEGINS_WITH"},   {7, "OPER_FIELD_EXISTS "}, {8, "OPER_BINARY_AND"},
    {9, "OPER_MATCH"},
};

constexpr KeywordEntry kFieldGroupAction[] = {
    {0, "CAPTUREANDREPLACE"}, {1, "REPLACE"},        {2, "REPLACEWITHDEFAULT"},
    {3, "INCLUDEFIELD"},      {4, "EXCLUDEFIELD"},   {5, "CAPTUREREPLACEBIT"},
    {6, "TURNBITON"},         {7, "TURNBITOFF"},     {8, "ADDTOKEN"},
    {9, "REMOVETOKEN"},       {10, "SAVETOVAR"},     {11, "RESTOREFROMVAR"},
    {12, "CAPTUREREPLACEALLFIELDS"},
};

// Values start at 1, so KeywordOf with 0 gives "UNKNOWN" for this table, and the 0 that
// ValueOfKeyword returns on a miss matches no entry here.
constexpr KeywordEntry kTemplateEntry[] = {{1, "FIELD"}, {2, "DELIMITER"}};

constexpr KeywordEntry kDelimiterRepresentation[] = {{0, "ASCII"}, {1, "EBCDIC"}, {2, "HEX"}};

// Matching is exact, so "BINARY" or "Bcd" in a document is not found here; only the mixed-case
// spellings below match.
constexpr KeywordEntry kMsgLengthForm[] = {{0, "Binary"}, {1, "ASCII"}, {2, "BCD"}};

}  // namespace

// Each table is a span over its array and takes its size from the array itself, so an entry added
// above needs no separate count kept in step.
const KeywordTable kFieldTypeKeywords{kFieldType};
const KeywordTable kRepresentationKeywords{kRepresentation};
const KeywordTable kDateFormatKeywords{kDateFormat};
const KeywordTable kTimeFormatKeywords{kTimeFormat};
const KeywordTable kTokenTypeKeywords{kTokenType};
const KeywordTable kLengthFieldTypeKeywords{kLengthFieldType};
const KeywordTable kConditionEntryKeywords{kConditionEntry};
const KeywordTable kOperatorKeywords{kOperator};
const KeywordTable kFieldGroupActionKeywords{kFieldGroupAction};
const KeywordTable kTemplateEntryKeywords{kTemplateEntry};
const KeywordTable kDelimiterRepresentationKeywords{kDelimiterRepresentation};
const KeywordTable kMsgLengthFormKeywords{kMsgLengthForm};

// A linear search is enough for tables of at most thirteen entries; a value listed twice would
// give its first keyword.
std::string_view KeywordOf(const KeywordTable& table, std::uint16_t value) noexcept {
  for (const KeywordEntry& e : table.entries) {
    if (e.value == value) return e.keyword;
  }
  return kUnknownKeyword;
}

// Compares byte for byte, so a keyword read with its blanks trimmed does not match an entry that
// keeps them, and case must agree.
Result<std::uint16_t> FindKeywordValue(const KeywordTable& table, std::string_view text) {
  for (const KeywordEntry& e : table.entries) {
    if (e.keyword == text) return e.value;
  }
  return Status::Fail(FormatPattern(kInvalidKeywordText, text));
}

std::uint16_t ValueOfKeyword(const KeywordTable& table, std::string_view text,
                             Notifier& notifier) {
  const Result<std::uint16_t> value = FindKeywordValue(table, text);
  if (value) return *value;
  // The notifier's message is the only sign of a miss, because in every table but kTemplateEntry 0
  // is also the value of the first keyword.
  notifier.Message(value.text());
  return 0;
}

}  // namespace tarvo
