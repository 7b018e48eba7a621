// Evaluation of conditions against a message instance: every comparison is
// evaluated first (no short-circuit), then bracket levels are combined from
// the deepest, AND and OR with equal precedence from left to right, NOT on
// the next operand or bracket.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "model/condition.h"
#include "utils/result.h"

namespace tarvo {

class FieldInstance;
class MessageInstance;

// Result of the named condition of the message's document against the
// message. A missing condition, a condition that refers to itself, or
// brackets that do not balance give false and an error report.
[[nodiscard]] bool EvaluateCondition(std::string_view conditionName, MessageInstance& message);

// One field comparison entry against the message (trace line included).
[[nodiscard]] bool CompareField(const ConditionEntry& entry, MessageInstance& message);

// Wildcard match: "*" any run (first occurrence, no backtracking), "?" one
// character; blanks around text and pattern are ignored; case-sensitive.
[[nodiscard]] bool WildcardMatch(std::string_view text, std::string_view pattern);

// The operator's texts: editor list, entry display, trace.
[[nodiscard]] std::string_view OperatorListText(ConditionOperator op) noexcept;
[[nodiscard]] std::string_view OperatorDisplayText(ConditionOperator op) noexcept;
[[nodiscard]] std::string_view OperatorTraceText(ConditionOperator op) noexcept;

// Bracket balance of an entry list: success when balanced, else a failure
// with the syntax check's text (" Missing '[' , not Balanced " or
// " '[' and ']' are not Balanced ").
[[nodiscard]] Status CheckBrackets(std::span<const ConditionEntry> entries);

// Deepest chain of nested conditions evaluated before the operand is taken as
// false (a guard beside the cycle check).
inline constexpr int kMaxConditionNesting = 64;

}  // namespace tarvo
