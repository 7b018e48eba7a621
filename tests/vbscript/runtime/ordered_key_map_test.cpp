/*
 * Tests for the ordered dictionary map. Keys keep their insertion order, and strings compare
 * either byte-exact or case-folded depending on the compare mode. Numbers compare by value, and
 * Add and Rename report duplicates instead of overwriting.
 */
#include "vbscript/runtime/ordered_key_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvo::vbs {
namespace {

// Renders the entries in order, using the text for string keys and the stored value otherwise, so
// one assertion checks the whole order.
std::vector<std::string> Order(const OrderedKeyMap<int>& m) {
  std::vector<std::string> out;
  for (const auto& e : m.entries())
    out.push_back(e.key.kind == DictKey::Kind::kString ? e.key.text : std::to_string(e.value));
  return out;
}

TEST(OrderedKeyMap, KeepsInsertionOrderAcrossRemoveAndReAdd) {
  OrderedKeyMap<int> m;
  ASSERT_TRUE(m.Add(DictKey::String("b"), 1));
  ASSERT_TRUE(m.Add(DictKey::String("a"), 2));
  ASSERT_TRUE(m.Add(DictKey::String("c"), 3));
  // Removing and re-adding a key puts it at the end, not back in its old slot.
  ASSERT_TRUE(m.Remove(DictKey::String("a")));
  ASSERT_TRUE(m.Add(DictKey::String("a"), 4));
  EXPECT_EQ(Order(m), (std::vector<std::string>{"b", "c", "a"}));
  EXPECT_FALSE(m.Remove(DictKey::String("zz")));
  // Add refuses a duplicate and keeps the first value.
  EXPECT_FALSE(m.Add(DictKey::String("b"), 9));
  EXPECT_EQ(*m.Find(DictKey::String("b")), 1);
}

TEST(OrderedKeyMap, BinaryModeIsCaseSensitiveTextModeIsNot) {
  OrderedKeyMap<int> bin;
  ASSERT_TRUE(bin.Add(DictKey::String("Key"), 1));
  EXPECT_TRUE(bin.Add(DictKey::String("KEY"), 2));

  OrderedKeyMap<int> text;
  // SetCompare succeeds on an empty map and returns false once entries exist.
  ASSERT_TRUE(text.SetCompare(DictCompare::kText));
  ASSERT_TRUE(text.Add(DictKey::String("Key"), 1));
  EXPECT_FALSE(text.Add(DictKey::String("KEY"), 2));
  EXPECT_FALSE(text.Add(DictKey::String("key"), 2));
  EXPECT_TRUE(text.Add(DictKey::String("\xC9t\xE9"), 3));  // Latin-1 letters fold too
  EXPECT_TRUE(text.Contains(DictKey::String("\xE9T\xC9")));
  EXPECT_EQ(text.entries().front().key.text, "Key");  // the first spelling is kept
  EXPECT_FALSE(text.SetCompare(DictCompare::kBinary));  // not while it has entries
}

TEST(OrderedKeyMap, NumbersCompareByValueAndDifferFromTexts) {
  OrderedKeyMap<int> m;
  ASSERT_TRUE(m.Add(DictKey::Number(1), 1));
  // Number(1) and Number(1.0) are the same key, yet the string "1" is a different one. 0.0 and
  // -0.0 are equal as well. That leaves six keys after the refused duplicate.
  EXPECT_FALSE(m.Add(DictKey::Number(1.0), 2));
  EXPECT_TRUE(m.Add(DictKey::String("1"), 3));
  EXPECT_TRUE(m.Add(DictKey::Number(1.5), 4));
  ASSERT_TRUE(m.Add(DictKey::Number(0.0), 5));
  EXPECT_TRUE(m.Contains(DictKey::Number(-0.0)));
  int obj = 0;
  EXPECT_TRUE(m.Add(DictKey::Object(&obj), 6));
  EXPECT_TRUE(m.Add(DictKey{}, 7));  // Empty is a key of its own
  EXPECT_EQ(m.size(), 6u);
}

TEST(OrderedKeyMap, GetOrAddCreatesOnce) {
  OrderedKeyMap<int> m;
  // GetOrAdd returns a reference to a freshly created value on first use and to the existing one
  // afterwards, so both writes land in one entry.
  m.GetOrAdd(DictKey::String("x")) = 5;
  m.GetOrAdd(DictKey::String("x")) += 1;
  EXPECT_EQ(m.size(), 1u);
  EXPECT_EQ(*m.Find(DictKey::String("x")), 6);
}

TEST(OrderedKeyMap, RenameKeepsPositionAndRefusesDuplicates) {
  OrderedKeyMap<int> m;
  ASSERT_TRUE(m.SetCompare(DictCompare::kText));
  ASSERT_TRUE(m.Add(DictKey::String("a"), 1));
  ASSERT_TRUE(m.Add(DictKey::String("b"), 2));
  ASSERT_TRUE(m.Add(DictKey::String("c"), 3));
  using R = OrderedKeyMap<int>::RenameResult;
  EXPECT_EQ(m.Rename(DictKey::String("b"), DictKey::String("z")), R::kOk);
  // In text mode "C" collides with the existing "c". Renaming a key to a case variant of itself is
  // allowed and stores the new spelling in the same position.
  EXPECT_EQ(m.Rename(DictKey::String("a"), DictKey::String("C")), R::kDuplicate);
  EXPECT_EQ(m.Rename(DictKey::String("q"), DictKey::String("r")), R::kMissing);
  EXPECT_EQ(m.Rename(DictKey::String("a"), DictKey::String("A")), R::kOk);
  EXPECT_EQ(Order(m), (std::vector<std::string>{"A", "z", "c"}));
  EXPECT_EQ(*m.Find(DictKey::String("Z")), 2);
  EXPECT_FALSE(m.Contains(DictKey::String("b")));
}

}  // namespace
}  // namespace tarvo::vbs
