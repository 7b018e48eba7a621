// Byte arrays as scripts see them: one-dimensional arrays of variants,
// indexed from 0, each element holding one unsigned byte.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "vbscript/object.h"

namespace tarvo::scripting {

// An array of Byte variants holding `bytes`.
[[nodiscard]] vbs::Variant ByteArray(std::string_view bytes);

// The bytes of an array variant (each element's numeric value, low byte);
// nullopt when `v` is not a one-dimensional array or an element is not a
// number. A variant that refers to another (by reference) is followed.
[[nodiscard]] std::optional<std::string> BytesOf(const vbs::Variant& v);

}  // namespace tarvo::scripting
