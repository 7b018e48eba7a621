// The bitmap editor without any widgets: a text of hexadecimal digits and
// the 64 bits it holds, shown as boxes labelled with the bit numbers of the
// primary, secondary or tertiary bitmap. Opened on a field value (or on an
// empty one, as the toolbar does), it hands back the value the tester made.
//
// Boxes are indexed 0..63; box i shows bit i + 1 counted from the start of
// the value, whichever group labels it.
//
// Values longer than the text box: the text holds the first 16 digits and
// the rest of the value (digit 17 on) is kept as it was opened, so Value()
// keeps the opened length and box i is always bit i + 1 of Value().
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <string>
#include <string_view>

#include "model/field_def.h"

namespace tarvo {

enum class BitmapGroup : int { Primary = 0, Secondary = 1, Tertiary = 2 };

inline constexpr std::size_t kBitmapBoxCount = 64;
// Hexadecimal digits the text box takes.
inline constexpr std::size_t kBitmapTextMax = kBitmapBoxCount / 4;

// The dialog's own texts.
struct BitmapEditorTexts {
  static constexpr std::string_view kTitle = "Bitmap Help";
  static constexpr std::string_view kBitMapLabel = "Bit Map";
  // In BitmapGroup order.
  static constexpr std::array<std::string_view, 3> kGroups = {"Primary Bit Map", "Secondery Bit Map",
                                                               "Tertiary Bit Map"};
  // What the toolbar opens the editor on.
  static constexpr std::string_view kEmptyBitmap = "0000000000000000";
};

class BitmapEditor {
 public:
  // Starts on an empty value: sixteen zero digits, primary group.
  BitmapEditor() { Open({}, FieldType::PRIBITMAP); }

  // Shows `value` (a bitmap field's value text). PRIBITMAP, SECBITMAP and
  // TRIBITMAP choose their group; VARBITMAP shows bits 1..64, hides the
  // boxes past four bits per digit of the value and locks the group; any
  // other type starts on the primary group. An empty value opens as
  // kEmptyBitmap, whose 16 digits are then the opened length.
  void Open(std::string_view value, FieldType type);

  // The tester typed in the text box: at most 16 characters are kept, the
  // boxes follow them.
  void SetText(std::string_view text);
  void ChooseGroup(BitmapGroup group);
  // Ticks or clears one box; the text is rebuilt from all 64 boxes and cut
  // to the opened length. An index past the last box changes nothing.
  void SetBox(std::size_t index, bool on);

  // The text box's content.
  [[nodiscard]] const std::string& Text() const noexcept { return text_; }
  // What the caller stores: the text; for a value longer than the text box,
  // the text filled with "0" to 16 digits and then the rest of the opened
  // value, so every digit stays at its place.
  [[nodiscard]] std::string Value() const;

  [[nodiscard]] bool Box(std::size_t index) const noexcept { return index < kBitmapBoxCount && boxes_[index]; }
  [[nodiscard]] bool BoxVisible(std::size_t index) const noexcept {
    return index < visibleBoxes_;
  }
  // "Bit %d" with the bit number the current group gives the box.
  [[nodiscard]] std::string BoxLabel(std::size_t index) const;
  [[nodiscard]] BitmapGroup Group() const noexcept { return group_; }
  [[nodiscard]] bool GroupEnabled() const noexcept { return groupEnabled_; }
  // Length of the value the editor was opened with (16 for an empty one).
  [[nodiscard]] std::size_t OpenedLength() const noexcept { return openedLength_; }

 private:
  void BoxesFromText();

  std::string text_;
  std::string tail_;  // the opened value past the text box, kept as it was
  std::bitset<kBitmapBoxCount> boxes_;
  std::size_t visibleBoxes_ = kBitmapBoxCount;
  std::size_t openedLength_ = kBitmapTextMax;
  BitmapGroup group_ = BitmapGroup::Primary;
  bool groupEnabled_ = true;
};

}  // namespace tarvo
