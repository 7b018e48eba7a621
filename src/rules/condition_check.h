// The syntax check a condition's entry list must pass before the document
// stores it, with the texts the condition editor shows.
#pragma once

#include <span>
#include <string_view>

#include "model/condition.h"

namespace tarvo {

// Empty when the list is acceptable, else the message of the first rule
// broken: brackets balance, operands separated by exactly one AND or OR, NOT
// only before an operand or "[", at least one operand. A trailing AND, OR or
// NOT is accepted (evaluation ignores it).
[[nodiscard]] std::string_view CheckConditionSyntax(std::span<const ConditionEntry> entries) noexcept;

}  // namespace tarvo
