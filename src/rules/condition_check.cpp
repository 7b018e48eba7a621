#include "rules/condition_check.h"

namespace tarvo {

std::string_view CheckConditionSyntax(std::span<const ConditionEntry> entries) noexcept {
  enum class Prev { None, Operand, AndOr, Not };
  Prev prev = Prev::None;
  int depth = 0;
  int operands = 0;
  for (const auto& e : entries) {
    switch (e.kind) {
      case ConditionKind::COND_FLD_COMP:
      case ConditionKind::COND_COND:
        if (prev == Prev::Operand) return " Missing AND or OR ";
        prev = Prev::Operand;
        ++operands;
        break;
      case ConditionKind::COND_AND:
      case ConditionKind::COND_OR:
        if (prev == Prev::AndOr) return " Two or more Consecutive AND or OR ";
        if (prev == Prev::Not) return " AND or OR can't follow NOT ";
        if (prev == Prev::None) return " Invalid Operation, Expecting FIELD COMPARISON or Another Condition ";
        prev = Prev::AndOr;
        break;
      case ConditionKind::COND_NOT:
        if (prev == Prev::Not) return " Two or more Consecutive NOT ";
        if (prev == Prev::Operand) return " Missing And or OR ";
        prev = Prev::Not;
        break;
      case ConditionKind::COND_LEFT_BR:
        if (prev == Prev::Operand) return " Missing AND or OR ";
        ++depth;
        prev = Prev::None;
        break;
      case ConditionKind::COND_RIGHT_BR:
        if (--depth < 0) return " Missing '[' , not Balanced ";
        break;
      default: return " Unexpected error, Sorry can't be processed ";
    }
  }
  if (depth != 0) return " '[' and ']' are not Balanced ";
  if (prev == Prev::None || operands == 0) return " Invalid Condition, Empty Condition or Empty Brackets ";
  return {};
}

}  // namespace tarvo
