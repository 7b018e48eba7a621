// A description table: translates a field's value texts into descriptive
// texts for the message views.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

namespace tarvo {

// The table editor takes keys of at most this many characters.
inline constexpr std::size_t kMaxDescriptionKeyLength = 16;

struct DescriptionTable {
  std::string name;
  // Key -> description; keys are unique and compare exactly.
  std::map<std::string, std::string, std::less<>> entries;

  friend bool operator==(const DescriptionTable&, const DescriptionTable&) = default;
};

// A key as tables hold it: without leading and trailing blanks and at most
// kMaxDescriptionKeyLength characters. Values are looked up with their blanks
// removed, so a key that kept its blanks could never be found.
[[nodiscard]] inline std::string DescriptionKey(std::string_view typed) {
  auto trim = [](std::string_view t) {
    while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
    while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
    return t;
  };
  return std::string(trim(trim(typed).substr(0, kMaxDescriptionKeyLength)));
}

}  // namespace tarvo
