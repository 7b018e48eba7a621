/*
 * Runs CheckConditionSyntax over a table of entry sequences, each paired with the exact message it
 * must return; an empty expected text means the sequence is accepted and the status is ok.
 */
#include "rules/condition_check.h"

#include <gtest/gtest.h>

#include <vector>

namespace tarvo {
namespace {

using K = ConditionKind;

// The one field comparison, F equal to 1, that every case uses as its operand.
ConditionEntry Op() { return {K::COND_FLD_COMP, "F", ConditionOperator::OPER_EQUAL, "1"}; }
// Builds a bare word of the given kind; only COND_COND gets a name, OTHER, and every other kind
// carries empty text.
ConditionEntry W(K k) { return {k, k == K::COND_COND ? "OTHER" : "", ConditionOperator::OPER_EQUAL, ""}; }

TEST(ConditionSyntax, FirstBrokenRuleIsReported) {
  const auto cmp = Op();
  // The rows run in order, and each pairs one entry sequence with the message it must produce.
  const struct {
    std::vector<ConditionEntry> entries;
    std::string_view expect;
  } cases[] = {
      {{cmp}, ""},
      {{cmp, W(K::COND_AND), W(K::COND_COND)}, ""},
      {{W(K::COND_NOT), W(K::COND_LEFT_BR), cmp, W(K::COND_OR), cmp, W(K::COND_RIGHT_BR)}, ""},
      {{cmp, W(K::COND_OR)}, ""},  // trailing OR is accepted
      {{cmp, W(K::COND_NOT)}, " Missing And or OR "},
      {{}, " Invalid Condition, Empty Condition or Empty Brackets "},
      {{W(K::COND_LEFT_BR), W(K::COND_RIGHT_BR)}, " Invalid Condition, Empty Condition or Empty Brackets "},
      {{cmp, cmp}, " Missing AND or OR "},
      {{cmp, W(K::COND_COND)}, " Missing AND or OR "},
      {{cmp, W(K::COND_AND), W(K::COND_OR), cmp}, " Two or more Consecutive AND or OR "},
      {{W(K::COND_NOT), W(K::COND_AND)}, " AND or OR can't follow NOT "},
      {{W(K::COND_NOT), W(K::COND_NOT), cmp}, " Two or more Consecutive NOT "},
      {{cmp, W(K::COND_LEFT_BR)}, " Missing AND or OR "},
      {{cmp, W(K::COND_RIGHT_BR)}, " Missing '[' , not Balanced "},
      {{W(K::COND_AND), cmp}, " Invalid Operation, Expecting FIELD COMPARISON or Another Condition "},
      {{W(K::COND_LEFT_BR), W(K::COND_OR), cmp}, " Invalid Operation, Expecting FIELD COMPARISON or Another Condition "},
      {{W(K::COND_LEFT_BR), cmp}, " '[' and ']' are not Balanced "},
      {{cmp, W(K::COND_TESTBIT)}, " Unexpected error, Sorry can't be processed "},
  };
  int i = 0;
  for (const auto& c : cases) {
    // Numbers each row so a failure names the case that broke.
    SCOPED_TRACE("case " + std::to_string(i++));
    const Status checked = CheckConditionSyntax(c.entries);
    // The text is compared exactly, spaces and letter case included, and ok must hold exactly when
    // no message is expected.
    EXPECT_EQ(checked.ok(), c.expect.empty());
    EXPECT_EQ(checked.text(), c.expect);
  }
}

}  // namespace
}  // namespace tarvo
