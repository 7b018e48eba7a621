// Arguments of the script objects whose members never raise a script error:
// an argument that was left out or does not convert makes the member answer
// False (or nothing) instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "vbscript/dispatch.h"

namespace tarvo::scripting {

// Argument i as a text; nullopt when it was left out or does not convert.
inline std::optional<std::string> TextArg(const vbs::Call& c, std::size_t i) {
  if (c.missing(i)) return std::nullopt;
  vbs::ScriptError err;
  std::string text = vbs::ToString(c.args[i], err);
  if (err) return std::nullopt;
  return text;
}

// Argument i as a 32-bit integer (rounded as CLng does).
inline std::optional<std::int32_t> LongArg(const vbs::Call& c, std::size_t i) {
  if (c.missing(i)) return std::nullopt;
  vbs::ScriptError err;
  const std::int32_t n = vbs::ToLong(c.args[i], err);
  if (err) return std::nullopt;
  return n;
}

// Argument i as a 16-bit integer (rounded as CInt does; out of range is
// nullopt).
inline std::optional<std::int16_t> IntegerArg(const vbs::Call& c, std::size_t i) {
  if (c.missing(i)) return std::nullopt;
  vbs::ScriptError err;
  const std::int16_t n = vbs::ToInteger(c.args[i], err);
  if (err) return std::nullopt;
  return n;
}

// Writes a by-reference argument, unless the caller left it out.
inline void SetByRef(vbs::Call& c, std::size_t i, vbs::Variant value) {
  if (!c.missing(i)) c.args[i] = std::move(value);
}
inline void SetByRef(vbs::Call& c, std::size_t i, std::string text) {
  SetByRef(c, i, vbs::Variant::String(std::move(text)));
}

}  // namespace tarvo::scripting
