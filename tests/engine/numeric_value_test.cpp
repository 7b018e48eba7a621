// A value set in a built message is checked with the options of the
// message's document: a NUMERIC value must read back as the same number.
#include <gtest/gtest.h>

#include <string>

#include "engine/message_builder.h"
#include "engine/message_instance.h"
#include "engine_test_support.h"

namespace tarvo {
namespace {

using namespace std::string_literals;

TEST(NumericValue, SetValueChecksTheLengthAsTheDocumentReadsItBack) {
  struct Case {
    bool useUnsigned;
    const char* value;
    const char* problem;      // "" when the value is taken
    std::string bytesAfter;   // the message's bytes after the attempt
    const char* valueAfter;
  };
  const Case cases[] = {
      // Signed, 40000 in two bytes (9C 40) would read back as -25536.
      {false, "40000", "Value exceeds the available Space", "\x00\x01"s, "1"},
      {false, "32767", "", "\x7F\xFF"s, "32767"},
      {false, "-2", "", "\xFF\xFE"s, "-2"},
      {true, "40000", "", "\x9C\x40"s, "40000"},
      {true, "65535", "", "\xFF\xFF"s, "65535"},
      {true, "65536", "Value exceeds the available Space", "\x00\x01"s, "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.value) + (c.useUnsigned ? " unsigned" : " signed"));
    CTarvoDoc doc;
    DocumentOptions options;
    options.useUnsigned = c.useUnsigned;
    doc.SetOptions(options);
    doc.AddField(test::Field("N", FieldType::CONSTANT, Representation::NUMERIC, 2, "1"));
    doc.AddTemplate(test::MakeTemplate("T", {{"N"}}));
    doc.AddMessage(test::Message("M", "T"));
    MessageInstance m(&doc, test::TestClock());
    BuildRequest request;
    request.messageName = "M";
    ASSERT_TRUE(BuildMessage(m, request));
    EXPECT_EQ(m.SetValue("N", c.value).text(), c.problem);
    EXPECT_EQ(m.Bytes(), c.bytesAfter);
    EXPECT_EQ(m.FindFieldInstance("N")->value, c.valueAfter);
  }
}

}  // namespace
}  // namespace tarvo
