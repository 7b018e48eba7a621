// The strongest oracle: every message definition of the example document,
// built and then decoded, is recognised as itself with the same field values.
// The example carries token buffers and replace field groups, so the rules'
// token buffer hook and a session's field groups take part.
#include <gtest/gtest.h>

#include "engine/message_builder.h"
#include "engine/message_decoder.h"
#include "engine/message_instance.h"
#include "engine/message_listing.h"
#include "engine_test_support.h"
#include "rules/field_group_session.h"
#include "rules/token_buffer.h"

namespace tarvo {
namespace {

std::vector<FieldListing> DataFields(const MessageInstance& m) {
  std::vector<FieldListing> out;
  for (auto& f : ListFields(m))
    if (!f.pseudo && f.present) out.push_back(f);
  return out;
}

class ExampleRoundTrip : public ::testing::TestWithParam<std::string> {
 protected:
  static void SetUpTestSuite() {
    doc_ = new CTarvoDoc;
    ASSERT_TRUE(test::LoadExample(*doc_));
  }
  static void TearDownTestSuite() {
    delete doc_;
    doc_ = nullptr;
  }
  static CTarvoDoc* doc_;
};
CTarvoDoc* ExampleRoundTrip::doc_ = nullptr;

TEST_P(ExampleRoundTrip, DecodeOfBuildIsRecognisedWithEqualValues) {
  MessageInstance built(doc_, test::TestClock(), RulesEngineHooks());
  VariableStore variables;
  FieldGroupSession groups(*doc_, variables);
  BuildRequest req;
  req.messageName = GetParam();
  req.fieldGroups = &groups;
  ASSERT_TRUE(BuildMessage(built, req)) << (built.errors().empty() ? "" : built.errors().front());
  const std::string bytes = built.Bytes();
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(built.length, bytes.size());

  MessageInstance decoded(doc_, test::TestClock(), RulesEngineHooks());
  ASSERT_TRUE(Recognise(decoded, bytes)) << GetParam();
  EXPECT_EQ(decoded.name, GetParam());
  EXPECT_EQ(decoded.Bytes(), bytes);
  const auto want = DataFields(built);
  const auto got = DataFields(decoded);
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    // Built token groups are "Token ID", decoded ones "Tkn ID": the built
    // path must still reach the decoded field.
    const FieldInstance* same = decoded.FindFieldInstance(want[i].path);
    ASSERT_NE(same, nullptr) << want[i].path;
    EXPECT_EQ(std::string_view(same->value), want[i].value) << want[i].path;
    EXPECT_EQ(got[i].value, want[i].value) << want[i].path;
    EXPECT_EQ(got[i].offset, want[i].offset) << want[i].path;
    EXPECT_EQ(got[i].length, want[i].length) << want[i].path;
  }
}

INSTANTIATE_TEST_SUITE_P(Example, ExampleRoundTrip,
                         ::testing::Values("AUTH-REQUEST-0100", "AUTH-RESPONSE-0110", "REVERSAL-ADVICE-0420",
                                           "REVERSAL-RESPONSE-0430", "NETWORK-MGMT-0800", "NETWORK-MGMT-RESP-0810",
                                           "NET-ECHO-0800", "NET-ECHO-RESP-0810"));

}  // namespace
}  // namespace tarvo
