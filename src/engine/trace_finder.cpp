/*
 * Searches a trace text byte by byte from a selection, testing each candidate start with MatchesAt
 * under the chosen case and whole-word options.
 */
#include "engine/trace_finder.h"

#include <algorithm>

namespace tarvo {
namespace {

unsigned char Fold(char c) noexcept {
  const auto u = static_cast<unsigned char>(c);
  // Adding 0x20 maps an ASCII capital to its small letter.
  if (u >= 'A' && u <= 'Z') return static_cast<unsigned char>(u + 0x20);
  // Latin-1 capitals À to Þ, except the multiplication sign.
  if (u >= 0xC0 && u <= 0xDE && u != 0xD7) return static_cast<unsigned char>(u + 0x20);
  return u;
}

bool IsWordChar(char c) noexcept {
  const auto u = static_cast<unsigned char>(c);
  if ((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_') return true;
  // Bytes from 0xC0 upward count as Latin-1 letters, except the multiplication and division signs.
  return u >= 0xC0 && u != 0xD7 && u != 0xF7;
}

bool MatchesAt(std::string_view text, std::string_view what, std::size_t at, const TraceFindOptions& o) noexcept {
  for (std::size_t i = 0; i < what.size(); ++i) {
    const char a = text[at + i];
    const char b = what[i];
    if (o.matchCase ? a != b : Fold(a) != Fold(b)) return false;
  }
  if (!o.wholeWord) return true;
  // For a whole-word match, the bytes just before and just after the match must not be word
  // characters.
  if (at > 0 && IsWordChar(text[at - 1])) return false;
  const std::size_t end = at + what.size();
  return end >= text.size() || !IsWordChar(text[end]);
}

}  // namespace

std::optional<TextRange> FindInTrace(std::string_view text, std::string_view what, TextRange selection,
                                     TraceFindOptions options) noexcept {
  // This check also keeps last from underflowing and every candidate inside the text.
  if (what.empty() || what.size() > text.size()) return std::nullopt;
  const std::size_t last = text.size() - what.size();  // the last place a match can start
  const std::size_t selBegin = std::min(selection.begin, text.size());
  const std::size_t selEnd = selBegin + std::min(selection.length, text.size() - selBegin);
  if (options.down) {
    // Starting at the selection's end skips the current match, so repeated searches move on.
    for (std::size_t at = selEnd; at <= last; ++at)
      if (MatchesAt(text, what, at, options)) return TextRange{at, what.size()};
    return std::nullopt;
  }
  // Up: the match must end at or before the selection's start.
  if (selBegin < what.size()) return std::nullopt;
  // Starts at selBegin minus the pattern size and counts down to 0; with selBegin 5 and a
  // three-byte pattern it tries 2, 1 and 0.
  for (std::size_t at = selBegin - what.size() + 1; at-- > 0;)
    if (MatchesAt(text, what, at, options)) return TextRange{at, what.size()};
  return std::nullopt;
}

}  // namespace tarvo
