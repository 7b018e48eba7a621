// Small byte-text helpers shared by every layer. Texts are bytes: only the
// ASCII letters change case, every other byte stays as it is.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarvo {

inline char UpperAscii(char c) noexcept {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

[[nodiscard]] std::string ToUpperAscii(std::string_view text);

// Case-insensitive (ASCII) equality.
[[nodiscard]] bool EqualsIgnoreCase(std::string_view a, std::string_view b) noexcept;
// True when `needle` occurs in `text`, ASCII letter case ignored; an empty
// needle occurs everywhere.
[[nodiscard]] bool ContainsIgnoreCase(std::string_view text, std::string_view needle) noexcept;

// True when every character is a decimal digit (an empty text qualifies).
[[nodiscard]] bool IsAllDigits(std::string_view text) noexcept;

// The pattern with its first "%s" replaced by `arg` (the fixed message texts
// carry printf-style placeholders).
[[nodiscard]] std::string FormatPattern(std::string_view pattern, std::string_view arg);

}  // namespace tarvo
