/*
 * Checks the field-path helpers: NormaliseFieldPath upper-cases names, drops blanks and adds the
 * index [0] where none is given; ParseFieldPath refuses empty names, stray dots and brackets, more
 * than one index and indexes that are not numbers.
 */
#include "engine/field_path.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

TEST(FieldPath, NormalisesValidPaths) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"field", "FIELD[0]"},
      {"Field[3]", "FIELD[3]"},
      {"outer . inner", "OUTER[0].INNER[0]"},
      {"OUTER[1].INNER[2]", "OUTER[1].INNER[2]"},
      {" a [ 12 ] ", "A[12]"},
  };
  for (const auto& c : cases) {
    auto n = NormaliseFieldPath(c.in);
    ASSERT_TRUE(n.has_value()) << c.in;
    EXPECT_EQ(*n, c.out) << c.in;
  }
}

TEST(FieldPath, RefusesInvalidPaths) {
  // "A[99999999]" has a well-formed index that is refused for its size.
  for (const char* bad : {"", " ", ".A", "A.", "A..B", "A[]", "A[1][2]", "A]1[", "A[1]B", "A[x]", "[1]",
                          "A[1", "A]", "A[99999999]"}) {
    EXPECT_FALSE(ParseFieldPath(bad).has_value()) << '"' << bad << '"';
  }
}

TEST(FieldPath, SplitsLookupKeysWithoutRemovingBlanks) {
  std::string name;
  int index = -1;
  // Unlike path normalising, the blanks inside the name are kept, since a delimiter key contains
  // them.
  ASSERT_TRUE(SplitLookupKey("Delimiter('|' , ASCII)[2]", name, index));
  EXPECT_EQ(name, "DELIMITER('|' , ASCII)");
  EXPECT_EQ(index, 2);
  ASSERT_TRUE(SplitLookupKey("pan", name, index));
  EXPECT_EQ(name, "PAN");
  EXPECT_EQ(index, 0);
  // An index that is not a number makes the split fail.
  EXPECT_FALSE(SplitLookupKey("PAN[x]", name, index));
}

}  // namespace
}  // namespace tarvo
