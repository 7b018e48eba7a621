// Keyword tables: how the document file spells enumerations. Each table is a
// list of {value, keyword} pairs searched in order; keywords compare exactly,
// trailing blanks included ("COND_TESTBIT  " and "OPER_FIELD_EXISTS " carry
// blanks that older documents rely on).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace tarvo {

class Notifier;

struct KeywordEntry {
  std::uint16_t value;
  std::string_view keyword;
};

struct KeywordTable {
  std::span<const KeywordEntry> entries;
};

// The eleven tables of the document format.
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

inline constexpr std::string_view kUnknownKeyword = "UNKNOWN";

// The keyword of `value`, or "UNKNOWN" when the table has none.
[[nodiscard]] std::string_view KeywordOf(const KeywordTable& table, std::uint16_t value) noexcept;

// Sets `value` to the value of `text`; false (value untouched) when no
// keyword matches.
[[nodiscard]] bool FindKeywordValue(const KeywordTable& table, std::string_view text,
                                    std::uint16_t& value) noexcept;

// The value of `text`; text that matches no keyword tells the user
// "Invalid Text %s in XML document" and gives 0.
[[nodiscard]] std::uint16_t ValueOfKeyword(const KeywordTable& table, std::string_view text,
                                           Notifier& notifier);

}  // namespace tarvo
