// "Find next" over a rendered trace report: the text the report window
// shows, searched from the current selection in one direction, by whole
// word and letter case as the user chose. The search stops at the end (or
// the start) of the text: what lies behind the selection is found by
// turning the direction round, as in the report window.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace tarvo {

struct TraceFindOptions {
  bool wholeWord = false;  // "Match whole word only"
  bool matchCase = false;  // "Match case"
  bool down = true;        // "Down" (the default) or "Up"
};

// A run of the text, in bytes (one byte is one character of the window).
struct TextRange {
  std::size_t begin = 0;
  std::size_t length = 0;

  [[nodiscard]] std::size_t end() const noexcept { return begin + length; }
  friend bool operator==(const TextRange&, const TextRange&) = default;
};

// The next occurrence of `what` in `text` after the selection (down: at or
// after its end) or before it (up: ending at or before its start); nullopt
// when there is none or `what` is empty. A selection beyond the text is
// taken as its end. Text and pattern are bytes (Latin-1): letter case is
// folded for ASCII and Latin-1 letters, and a word is a run of letters,
// digits and "_".
[[nodiscard]] std::optional<TextRange> FindInTrace(std::string_view text, std::string_view what,
                                                   TextRange selection, TraceFindOptions options) noexcept;

}  // namespace tarvo
