// Keyword tables: how the document file spells enumerations. Each table is a
// list of {value, keyword} pairs searched in order; keywords compare exactly,
// trailing blanks included ("COND_TESTBIT  " and "OPER_FIELD_EXISTS " carry
// blanks that older documents rely on).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "utils/result.h"

namespace tarvo {

class Notifier;

struct KeywordEntry {
  std::uint16_t value;
  std::string_view keyword;
};

struct KeywordTable {
  std::span<const KeywordEntry> entries;
};

// The tables of the document format.
extern const KeywordTable kFieldTypeKeywords;               // Field/Type
extern const KeywordTable kRepresentationKeywords;          // Field/Repersentation
extern const KeywordTable kDateFormatKeywords;              // DateFormat
extern const KeywordTable kTimeFormatKeywords;              // TimeFormat
extern const KeywordTable kTokenTypeKeywords;               // TokenType
extern const KeywordTable kLengthFieldTypeKeywords;         // LengthFieldType
extern const KeywordTable kConditionEntryKeywords;          // Condition/Entry/Type
extern const KeywordTable kOperatorKeywords;                // Operation
extern const KeywordTable kFieldGroupActionKeywords;        // Action
extern const KeywordTable kTemplateEntryKeywords;           // Template/Entry/Type
extern const KeywordTable kDelimiterRepresentationKeywords; // Template/Entry/Representation
extern const KeywordTable kMsgLengthFormKeywords;           // Comms/MsgLengthForm

inline constexpr std::string_view kUnknownKeyword = "UNKNOWN";
// What the user is told about a text that is no keyword of its table.
inline constexpr std::string_view kInvalidKeywordText = "Invalid Text %s in XML document";

// The keyword of `value`, or "UNKNOWN" when the table has none.
[[nodiscard]] std::string_view KeywordOf(const KeywordTable& table, std::uint16_t value) noexcept;

// The value of `text`; when no keyword matches, a failure whose text is
// "Invalid Text %s in XML document" with `text` in place of %s.
[[nodiscard]] Result<std::uint16_t> FindKeywordValue(const KeywordTable& table, std::string_view text);

// The value of `text`; text that matches no keyword tells the user so (the
// failure text of FindKeywordValue) and gives 0.
[[nodiscard]] std::uint16_t ValueOfKeyword(const KeywordTable& table, std::string_view text,
                                           Notifier& notifier);

}  // namespace tarvo
