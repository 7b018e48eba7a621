/*
 * Checks a condition's entry list in one pass, tracking what kind of entry came last, how deep the
 * brackets are and how many operands were seen. The first broken rule returns its message at once;
 * the end checks balance and emptiness.
 */
#include "rules/condition_check.h"

namespace tarvo {

Status CheckConditionSyntax(std::span<const ConditionEntry> entries) {
  // None means the start of the list or of a bracket group, where an operand, NOT or "[" may come
  // next.
  enum class Prev { None, Operand, AndOr, Not };
  Prev prev = Prev::None;
  int depth = 0;
  int operands = 0;
  for (const auto& e : entries) {
    switch (e.kind) {
      case ConditionKind::COND_FLD_COMP:
      case ConditionKind::COND_COND:
        if (prev == Prev::Operand) return Status::Fail(" Missing AND or OR ");
        prev = Prev::Operand;
        ++operands;
        break;
      case ConditionKind::COND_AND:
      case ConditionKind::COND_OR:
        if (prev == Prev::AndOr) return Status::Fail(" Two or more Consecutive AND or OR ");
        if (prev == Prev::Not) return Status::Fail(" AND or OR can't follow NOT ");
        if (prev == Prev::None)
          return Status::Fail(" Invalid Operation, Expecting FIELD COMPARISON or Another Condition ");
        prev = Prev::AndOr;
        break;
      case ConditionKind::COND_NOT:
        if (prev == Prev::Not) return Status::Fail(" Two or more Consecutive NOT ");
        if (prev == Prev::Operand) return Status::Fail(" Missing And or OR ");
        prev = Prev::Not;
        break;
      case ConditionKind::COND_LEFT_BR:
        if (prev == Prev::Operand) return Status::Fail(" Missing AND or OR ");
        ++depth;
        prev = Prev::None;
        break;
      // A closing bracket leaves prev as it was, so "[ A ] B" fails because B follows an operand.
      case ConditionKind::COND_RIGHT_BR:
        if (--depth < 0) return Status::Fail(" Missing '[' , not Balanced ");
        break;
      default: return Status::Fail(" Unexpected error, Sorry can't be processed ");
    }
  }
  if (depth != 0) return Status::Fail(" '[' and ']' are not Balanced ");
  if (prev == Prev::None || operands == 0)
    return Status::Fail(" Invalid Condition, Empty Condition or Empty Brackets ");
  return Status::Ok();
}

}  // namespace tarvo
