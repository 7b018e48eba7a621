// The descriptive text the views show beside a bitmap field's value.
#pragma once

#include <string>
#include <string_view>

#include "model/field_def.h"

namespace tarvo {

// Number of the first bit of a bitmap field: 65 for a SECBITMAP, 129 for a
// TRIBITMAP, 1 for a PRIBITMAP or VARBITMAP (and any other type).
[[nodiscard]] int FirstBitNumber(FieldType type) noexcept;

// "Bits " followed by the number of every set bit, each followed by one
// blank. `value` is the field's value text; for NUMERIC bitmaps the bits are
// those of the encoded bytes, for every other representation the value is
// read as hexadecimal digits (either case) up to the first other character.
[[nodiscard]] std::string BitmapDescription(const FieldDef& field, std::string_view value);

}  // namespace tarvo
