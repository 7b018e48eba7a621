// A condition: a named boolean expression over the field values of one
// message instance, stored as an ordered list of entries (operands, logic
// words and brackets). Evaluation lives in the engine (condition_eval.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarvo {

enum class ConditionKind : std::uint16_t {
  COND_FLD_COMP = 0,
  COND_AND = 1,
  COND_OR = 2,
  COND_NOT = 3,
  COND_LEFT_BR = 4,
  COND_RIGHT_BR = 5,
  COND_COND = 6,
  COND_TESTBIT = 7,
};

enum class ConditionOperator : std::uint16_t {
  OPER_EQUAL = 0,
  OPER_NOT_EQUAL = 1,
  OPER_GREATER = 2,
  OPER_GREATER_EQUAL = 3,
  OPER_LESS = 4,
  OPER_LESS_EQUAL = 5,
  OPER_BEGINS_WITH = 6,
  OPER_FIELD_EXISTS = 7,
  OPER_BINARY_AND = 8,
  OPER_MATCH = 9,
};

struct ConditionEntry {
  ConditionKind kind = ConditionKind::COND_FLD_COMP;
  std::string fieldName;  // compared field, or the nested condition's name
  ConditionOperator op = ConditionOperator::OPER_EQUAL;  // field comparisons only
  std::string value;      // field comparisons only, as the user typed it

  friend bool operator==(const ConditionEntry&, const ConditionEntry&) = default;
};

struct Condition {
  std::string name;
  std::vector<ConditionEntry> entries;

  friend bool operator==(const Condition&, const Condition&) = default;
};

}  // namespace tarvo
