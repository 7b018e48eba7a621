// The skeleton a new script file starts with ("Open Script" on a file that
// does not exist yet), and the names around script files.
#pragma once

#include <string_view>

namespace tarvo::scripting {

// Lines end in CR LF, as script files exchanged between testers do.
[[nodiscard]] std::string_view ScriptTemplate() noexcept;

inline constexpr std::string_view kScriptExtension = ".SSF";
inline constexpr std::string_view kHtmlScriptExtension = ".HTM";

}  // namespace tarvo::scripting
