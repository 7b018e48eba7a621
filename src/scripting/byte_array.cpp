/*
 * Converts between raw byte strings and script byte arrays: ByteArray makes one Byte variant per
 * char, and BytesOf takes back the low eight bits of each element's Long value.
 */
#include "scripting/byte_array.h"

#include <vector>

namespace tarvo::scripting {

vbs::Variant ByteArray(std::string_view bytes) {
  std::vector<vbs::Variant> elems;
  elems.reserve(bytes.size());
  for (char c : bytes) elems.push_back(vbs::Variant::Byte(static_cast<std::uint8_t>(c)));
  return vbs::Variant::FromArray(vbs::ArrayData::Make1D(std::move(elems)));
}

std::optional<std::string> BytesOf(const vbs::Variant& v) {
  if (!v.IsArray() || v.Arr() == nullptr || v.Arr()->ubounds.size() != 1) return std::nullopt;
  const vbs::ArrayData& a = *v.Arr();
  std::string out;
  out.reserve(a.data.size());
  for (const vbs::Variant& e : a.data) {
    vbs::ScriptError err;
    const std::int32_t n = vbs::ToLong(e, err);
    if (err) return std::nullopt;
    // A Long of 258 gives byte 2.
    out.push_back(static_cast<char>(n & 0xFF));
  }
  return out;
}

}  // namespace tarvo::scripting
