// The syntax check a condition's entry list must pass before the document
// stores it, with the texts the condition editor shows.
#pragma once

#include <span>

#include "model/condition.h"
#include "utils/result.h"

namespace tarvo {

// Success when the list is acceptable, else a failure with the message of
// the first rule broken: brackets balance, operands separated by exactly one
// AND or OR, NOT only before an operand or "[", at least one operand. A
// trailing AND, OR or NOT is accepted (evaluation ignores it).
[[nodiscard]] Status CheckConditionSyntax(std::span<const ConditionEntry> entries);

}  // namespace tarvo
