#include "engine/bitmap_editor.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

namespace tarvo {
namespace {

// The value's bit numbers (1..64) whose boxes are ticked.
std::vector<int> TickedBits(const BitmapEditor& e) {
  std::vector<int> bits;
  for (std::size_t i = 0; i < kBitmapBoxCount; ++i)
    if (e.Box(i)) bits.push_back(static_cast<int>(i) + 1);
  return bits;
}

std::vector<int> AllBits() {
  std::vector<int> bits(kBitmapBoxCount);
  std::iota(bits.begin(), bits.end(), 1);
  return bits;
}

const std::vector<int> kSample = {2, 3, 4, 7, 11, 12, 14, 22, 24, 26, 32, 35, 37, 41, 42, 49};
constexpr const char* kLong = "7234054128C080000000000000000001";

TEST(BitmapEditor, OpensOnAValue) {
  const struct {
    const char* value;
    FieldType type;
    std::vector<int> bits;
    const char* text;
    std::size_t visible;
    BitmapGroup group;
    bool groupEnabled;
    std::size_t length;
    const char* firstLabel;
    const char* lastLabel;
  } cases[] = {
      {"7234054128C08000", FieldType::PRIBITMAP, kSample, "7234054128C08000", 64, BitmapGroup::Primary, true, 16,
       "Bit 1", "Bit 64"},
      {"7234054128C08000", FieldType::SECBITMAP, kSample, "7234054128C08000", 64, BitmapGroup::Secondary, true, 16,
       "Bit 65", "Bit 128"},
      {"8000000000000001", FieldType::TRIBITMAP, {1, 64}, "8000000000000001", 64, BitmapGroup::Tertiary, true, 16,
       "Bit 129", "Bit 192"},
      // Four bits per digit: boxes past bit 16 are hidden, the labels are
      // the primary ones and cannot be changed.
      {"A5C3", FieldType::VARBITMAP, {1, 3, 6, 8, 9, 10, 15, 16}, "A5C3", 16, BitmapGroup::Primary, false, 4,
       "Bit 1", "Bit 64"},
      // Lower case reads as upper case; the text stays as it came.
      {"7234054128c08000", FieldType::PRIBITMAP, kSample, "7234054128c08000", 64, BitmapGroup::Primary, true, 16,
       "Bit 1", "Bit 64"},
      // The bits stop at the first character that is no hexadecimal digit.
      {"12G4FFFF", FieldType::PRIBITMAP, {4, 7}, "12G4FFFF", 64, BitmapGroup::Primary, true, 8, "Bit 1", "Bit 64"},
      {"", FieldType::PRIBITMAP, {}, "0000000000000000", 64, BitmapGroup::Primary, true, 16, "Bit 1", "Bit 64"},
      {"", FieldType::VARBITMAP, {}, "0000000000000000", 64, BitmapGroup::Primary, false, 16, "Bit 1", "Bit 64"},
      // Primary and secondary bitmap in one value: the text box takes the
      // first sixteen digits; box i is still bit i.
      {kLong, FieldType::PRIBITMAP, kSample, "7234054128C08000", 64, BitmapGroup::Primary, true, 32, "Bit 1",
       "Bit 64"},
      {"C0", FieldType::CONSTANT, {1, 2}, "C0", 64, BitmapGroup::Primary, true, 2, "Bit 1", "Bit 64"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    BitmapEditor e;
    e.ChooseGroup(BitmapGroup::Tertiary);  // nothing of an earlier opening survives
    e.SetBox(63, true);
    e.Open(c.value, c.type);
    EXPECT_EQ(TickedBits(e), c.bits);
    EXPECT_EQ(e.Text(), c.text);
    EXPECT_EQ(e.Value(), *c.value ? c.value : "0000000000000000");
    for (std::size_t i = 0; i < kBitmapBoxCount; ++i) EXPECT_EQ(e.BoxVisible(i), i < c.visible) << i;
    EXPECT_EQ(e.Group(), c.group);
    EXPECT_EQ(e.GroupEnabled(), c.groupEnabled);
    EXPECT_EQ(e.OpenedLength(), c.length);
    EXPECT_EQ(e.BoxLabel(0), c.firstLabel);
    EXPECT_EQ(e.BoxLabel(63), c.lastLabel);
  }
}

TEST(BitmapEditor, TickingABoxRebuildsTheTextCutToTheOpenedLength) {
  const struct {
    const char* value;
    FieldType type;
    std::size_t box;
    bool on;
    const char* text;
    const char* result;
  } cases[] = {
      {"0000", FieldType::PRIBITMAP, 0, true, "8000", "8000"},
      {"0000", FieldType::VARBITMAP, 15, true, "0001", "0001"},
      {"7234054128C08000", FieldType::PRIBITMAP, 1, false, "3234054128C08000", "3234054128C08000"},
      {"", FieldType::PRIBITMAP, 63, true, "0000000000000001", "0000000000000001"},
      // Rebuilt digits are upper case.
      {"7234054128c08000", FieldType::PRIBITMAP, 0, true, "F234054128C08000", "F234054128C08000"},
      // What followed the first non-hexadecimal character held no bits.
      {"12G4FFFF", FieldType::PRIBITMAP, 0, true, "92000000", "92000000"},
      // The digits past the text box are handed back as they were.
      {kLong, FieldType::PRIBITMAP, 0, true, "F234054128C08000", "F234054128C080000000000000000001"},
      {"00", FieldType::PRIBITMAP, 8, true, "00", "00"},
      // No such box.
      {"7234", FieldType::PRIBITMAP, 64, true, "7234", "7234"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.value) + " box " + std::to_string(c.box));
    BitmapEditor e;
    e.Open(c.value, c.type);
    e.SetBox(c.box, c.on);
    EXPECT_EQ(e.Text(), c.text);
    EXPECT_EQ(e.Value(), c.result);
    if (c.box < kBitmapBoxCount) {
      EXPECT_EQ(e.Box(c.box), c.on);
    }
  }
}

TEST(BitmapEditor, TypedTextSetsTheBoxes) {
  const struct {
    const char* opened;
    const char* typed;
    std::vector<int> bits;
    const char* text;
    const char* result;
  } cases[] = {
      {"", "8000000000000001", {1, 64}, "8000000000000001", "8000000000000001"},
      {"", "c", {1, 2}, "c", "c"},
      // Ticked boxes past a non-hexadecimal character are cleared.
      {"FFFFFFFFFFFFFFFF", "1G", {4}, "1G", "1G"},
      // At most sixteen characters.
      {"", "FFFFFFFFFFFFFFFF12", AllBits(), "FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF"},
      // A short text in a long value keeps the rest of the value at its place.
      {kLong, "8", {1}, "8", "80000000000000000000000000000001"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    BitmapEditor e;
    e.Open(c.opened, FieldType::PRIBITMAP);
    e.SetText(c.typed);
    EXPECT_EQ(TickedBits(e), c.bits);
    EXPECT_EQ(e.Text(), c.text);
    EXPECT_EQ(e.Value(), c.result);
  }
}

TEST(BitmapEditor, TickingAfterTypingKeepsTheOpenedLength) {
  BitmapEditor e;
  e.Open("0000", FieldType::PRIBITMAP);
  e.SetText("12345678");
  EXPECT_EQ(e.Text(), "12345678");
  e.SetBox(0, true);
  EXPECT_EQ(e.Text(), "9234");
}

TEST(BitmapEditor, ChoosingAGroupRelabelsOnly) {
  BitmapEditor e;
  e.Open("7234054128C08000", FieldType::PRIBITMAP);
  const struct {
    BitmapGroup group;
    const char* first;
    const char* last;
  } cases[] = {
      {BitmapGroup::Secondary, "Bit 65", "Bit 128"},
      {BitmapGroup::Tertiary, "Bit 129", "Bit 192"},
      {BitmapGroup::Primary, "Bit 1", "Bit 64"},
  };
  for (const auto& c : cases) {
    e.ChooseGroup(c.group);
    EXPECT_EQ(e.Group(), c.group);
    EXPECT_EQ(e.BoxLabel(0), c.first);
    EXPECT_EQ(e.BoxLabel(16), std::string("Bit ") + std::to_string(static_cast<int>(c.group) * 64 + 17));
    EXPECT_EQ(e.BoxLabel(63), c.last);
    EXPECT_EQ(TickedBits(e), kSample);
    EXPECT_EQ(e.Text(), "7234054128C08000");
  }

  // A variable bitmap's labels are fixed.
  e.Open("A5C3", FieldType::VARBITMAP);
  e.ChooseGroup(BitmapGroup::Secondary);
  EXPECT_EQ(e.Group(), BitmapGroup::Primary);
  EXPECT_EQ(e.BoxLabel(0), "Bit 1");
}

}  // namespace
}  // namespace tarvo
