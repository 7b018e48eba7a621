/*
 * Keeps a bitmap's hex text, the rest of an over-long value and a 64-bit set of boxes in step.
 * Open and SetText derive the boxes from the text, SetBox derives the text from the boxes, and
 * Value joins text and tail again.
 */
#include "engine/bitmap_editor.h"

#include <algorithm>
#include <cstdio>

#include "utils/hex.h"

namespace tarvo {

void BitmapEditor::Open(std::string_view value, FieldType type) {
  if (value.empty()) value = BitmapEditorTexts::kEmptyBitmap;
  openedLength_ = value.size();
  text_.assign(value.substr(0, kBitmapTextMax));
  // For a 20-digit value the text holds digits 1 to 16 and the tail holds digits 17 to 20.
  tail_.assign(value.size() > kBitmapTextMax ? value.substr(kBitmapTextMax) : std::string_view{});

  groupEnabled_ = type != FieldType::VARBITMAP;
  visibleBoxes_ = kBitmapBoxCount;
  switch (type) {
    case FieldType::SECBITMAP: group_ = BitmapGroup::Secondary; break;
    case FieldType::TRIBITMAP: group_ = BitmapGroup::Tertiary; break;
    case FieldType::VARBITMAP:
      group_ = BitmapGroup::Primary;
      // Four boxes per digit: an eight-digit value shows boxes 0 to 31.
      visibleBoxes_ = std::min(kBitmapBoxCount, 4 * value.size());
      break;
    default: group_ = BitmapGroup::Primary; break;
  }
  BoxesFromText();
}

void BitmapEditor::SetText(std::string_view text) {
  text_.assign(text.substr(0, kBitmapTextMax));
  BoxesFromText();
}

void BitmapEditor::ChooseGroup(BitmapGroup group) {
  if (!groupEnabled_) return;
  group_ = group;
}

void BitmapEditor::SetBox(std::size_t index, bool on) {
  if (index >= kBitmapBoxCount) return;
  boxes_[index] = on;
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string rebuilt;
  rebuilt.reserve(kBitmapTextMax);
  for (std::size_t d = 0; d < kBitmapTextMax; ++d) {
    int nibble = 0;
    for (std::size_t b = 0; b < 4; ++b) nibble = nibble << 1 | (boxes_[4 * d + b] ? 1 : 0);
    rebuilt.push_back(kDigits[nibble]);
  }
  // Example: opened on "00000000", ticking box 0 makes the first digit 8, and the 16 rebuilt
  // digits are cut to "80000000".
  rebuilt.resize(std::min(openedLength_, kBitmapTextMax));
  text_ = std::move(rebuilt);
}

std::string BitmapEditor::Value() const {
  if (tail_.empty()) return text_;
  std::string value = text_;
  // Typed text shorter than 16 digits is padded, so the tail's digits stay at position 17 onward.
  value.resize(kBitmapTextMax, '0');
  return value + tail_;
}

std::string BitmapEditor::BoxLabel(std::size_t index) const {
  // Example: box 0 of the secondary group gives 1 * 64 + 0 + 1, so it is labelled "Bit 65".
  const std::size_t bit = static_cast<std::size_t>(group_) * kBitmapBoxCount + index + 1;
  char label[24];
  std::snprintf(label, sizeof label, "Bit %zu", bit);
  return label;
}

// Four bits per digit, highest first, up to the first character that is no
// hexadecimal digit; the boxes past it, and past the text, are clear.
void BitmapEditor::BoxesFromText() {
  boxes_.reset();
  for (std::size_t d = 0; d < text_.size(); ++d) {
    const int nibble = HexDigitValue(text_[d]);
    // Text "1G" sets box 3 from the 1 and stops at G, leaving all later boxes clear.
    if (nibble < 0) return;
    for (std::size_t b = 0; b < 4; ++b) boxes_[4 * d + b] = (nibble >> (3 - b) & 1) != 0;
  }
}

}  // namespace tarvo
