/*
 * Tests template entries and templates. A delimiter entry derives its bytes and display text from
 * its text and representation. Templates copy deeply, compare by content, and report delimiter
 * positions as entries are removed and inserted.
 */
#include "model/template.h"

#include <gtest/gtest.h>

#include "engine_test_support.h"

namespace tarvo {
namespace {

TEST(Template, DelimiterBytesAndDisplayText) {
  const struct {
    const char* text;
    DelimiterRepresentation rep;
    std::string bytes;
    const char* display;
  } cases[] = {
      {"0D0A", DelimiterRepresentation::HEX, "\x0D\x0A", "Delimiter('0D0A' , HEX)"},
      {"|", DelimiterRepresentation::ASCII, "\x7C", "Delimiter('|' , ASCII)"},
      {"|", DelimiterRepresentation::EBCDIC, "\x4F", "Delimiter('|' , EBCDIC)"},
  };
  for (const auto& c : cases) {
    // The constructor computes bytes, so the same text gives different bytes under ASCII and
    // EBCDIC.
    TemplateDelimiterEntry e(c.text, c.rep);
    EXPECT_EQ(e.bytes, c.bytes) << c.display;
    EXPECT_EQ(e.DisplayText(), c.display);
  }
  // Built empty and filled in afterwards, so ComputeBytes is called directly and its refusal is
  // checked.
  TemplateDelimiterEntry odd;
  odd.text = "0D0";
  odd.representation = DelimiterRepresentation::HEX;
  EXPECT_EQ(odd.ComputeBytes(), Status::Fail("Invalid Hex. Value"));
}

TEST(Template, CopiesAreDeepAndCompareEqual) {
  Template a = test::MakeTemplate("T", {{"A", 3, "C", 2}, {"B", 0, "", 1, "A", true}});
  a.Append(test::Delim("|", DelimiterRepresentation::ASCII, true));
  Template b = a;
  EXPECT_EQ(a, b);
  EXPECT_TRUE(b.hasDelimiters());
  // The copy holds distinct entry objects, so changing one template's entry leaves the other
  // unchanged.
  EXPECT_NE(a.entries()[0].get(), b.entries()[0].get());
  static_cast<TemplateFieldEntry&>(b.at(0)).fieldName = "Z";
  EXPECT_FALSE(a == b);
  EXPECT_EQ(a.DelimiterPositions(), std::vector<std::size_t>{2});
  // RemoveAt hands back ownership of the removed entry, which InsertBefore can put back at index
  // 0.
  auto removed = a.RemoveAt(2);
  ASSERT_TRUE(removed);
  EXPECT_FALSE(a.hasDelimiters());
  a.InsertBefore(0, std::move(removed));
  EXPECT_EQ(a.DelimiterPositions(), std::vector<std::size_t>{0});
  // An index past the end returns null.
  EXPECT_EQ(a.RemoveAt(9), nullptr);
}

}  // namespace
}  // namespace tarvo
