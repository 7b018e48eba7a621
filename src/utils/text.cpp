/*
 * Byte-string helpers for ASCII case folding, digit checks and single-placeholder substitution;
 * the case-insensitive search compares every window of the needle's length through
 * EqualsIgnoreCase.
 */
#include "utils/text.h"

namespace tarvo {

std::string ToUpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = UpperAscii(c);
  return out;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  }
  return true;
}

bool ContainsIgnoreCase(std::string_view text, std::string_view needle) noexcept {
  if (needle.size() > text.size()) return false;
  // An empty needle matches the first window at position 0, so it is found even in an empty text.
  for (std::size_t at = 0; at + needle.size() <= text.size(); ++at) {
    if (EqualsIgnoreCase(text.substr(at, needle.size()), needle)) return true;
  }
  return false;
}

bool IsAllDigits(std::string_view text) noexcept {
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::string FormatPattern(std::string_view pattern, std::string_view arg) {
  const auto at = pattern.find("%s");
  std::string out(pattern.substr(0, at));
  // Without "%s" the whole pattern comes back unchanged; with it, "Open %s" and "a.txt" give "Open
  // a.txt".
  if (at == std::string_view::npos) return out;
  out.append(arg);
  out.append(pattern.substr(at + 2));
  return out;
}

}  // namespace tarvo
