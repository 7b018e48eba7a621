/*
 * Builds the "Bits ..." text shown for a bitmap. FirstBitNumber picks the starting bit number from
 * the bitmap type. BitmapDescription then walks the bits from the most significant down, taking
 * them either from the bytes Encode produces for NUMERIC fields or from the value's hex digits.
 */
#include "model/field_description.h"

#include "utils/hex.h"

namespace tarvo {

namespace {

void AppendBitNumber(std::string& out, int bit) {
  out += std::to_string(bit);
  out.push_back(' ');
}

}  // namespace

int FirstBitNumber(FieldType type) noexcept {
  switch (type) {
    case FieldType::SECBITMAP: return 65;
    case FieldType::TRIBITMAP: return 129;
    default: return 1;
  }
}

std::string BitmapDescription(const FieldDef& field, std::string_view value) {
  std::string out = "Bits ";
  int bit = FirstBitNumber(field.type);
  if (field.representation == Representation::NUMERIC) {
    for (unsigned char b : field.Encode(value)) {
      for (int mask = 0x80; mask != 0; mask >>= 1, ++bit) {
        if ((b & mask) != 0) AppendBitNumber(out, bit);
      }
    }
    return out;
  }
  for (char c : value) {
    const int digit = HexDigitValue(c);
    if (digit < 0) break;
    // Each hex digit covers four bits. For example, "A" at bit 1 lists bits 1 and 3.
    for (int mask = 0x8; mask != 0; mask >>= 1, ++bit) {
      if ((digit & mask) != 0) AppendBitNumber(out, bit);
    }
  }
  return out;
}

}  // namespace tarvo
