/*
 * Parses dotted field paths into upper-case name and index components, and builds the "NAME[n]"
 * keys. ParseFieldPath removes blanks and upper-cases the text, then splits it on dots and checks
 * each component through ParseComponent and ParseIndex. NormaliseFieldPath writes the components
 * back out through MakeFieldKey, so an index of 0 becomes explicit. The SplitLookupKey pair
 * handles a single key without removing blanks.
 */
#include "engine/field_path.h"

#include <charconv>

namespace tarvo {
namespace {

// Largest index a path may name; far beyond any repetition count.
constexpr int kMaxPathIndex = 1'000'000;

bool ParseIndex(std::string_view digits, int& out) {
  // Allowing at most 7 digits keeps `v` at or below 9,999,999, so it cannot overflow an int before
  // the limit is checked; "1000001" gets past this length test but fails that limit.
  if (digits.empty() || digits.size() > 7) return false;
  int v = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v > kMaxPathIndex) return false;
  out = v;
  return true;
}

// One component (blanks already removed, upper case).
bool ParseComponent(std::string_view c, PathComponent& out) {
  if (c.empty()) return false;
  const auto open = c.find('[');
  const auto close = c.find(']');
  // Without any bracket, the whole component is the name and the index is 0.
  if (open == std::string_view::npos && close == std::string_view::npos) {
    out.name.assign(c);
    out.index = 0;
    return true;
  }
  if (open == std::string_view::npos || close == std::string_view::npos) return false;
  // These checks require exactly one '[' and one ']', with ']' last and after '['; "A[1]B" is
  // rejected.
  if (c.find('[', open + 1) != std::string_view::npos) return false;
  if (c.find(']', close + 1) != std::string_view::npos) return false;
  if (close != c.size() - 1 || close < open) return false;
  if (open == 0) return false;  // no name
  // An empty pair, as in "A[]", fails in ParseIndex.
  if (!ParseIndex(c.substr(open + 1, close - open - 1), out.index)) return false;
  out.name.assign(c.substr(0, open));
  return true;
}

}  // namespace

std::optional<std::vector<PathComponent>> ParseFieldPath(std::string_view path) {
  std::string cleaned;
  cleaned.reserve(path.size());
  for (char c : path)
    if (c != ' ') cleaned.push_back(UpperAscii(c));
  // A leading or trailing dot is rejected here; an empty inner component, as in "A..B", is
  // rejected by ParseComponent.
  if (cleaned.empty() || cleaned.front() == '.' || cleaned.back() == '.') return std::nullopt;
  std::vector<PathComponent> out;
  std::string_view rest = cleaned;
  while (true) {
    const auto dot = rest.find('.');
    PathComponent comp;
    // When no dot is found, `substr` takes the rest of the text as the last component.
    if (!ParseComponent(rest.substr(0, dot), comp)) return std::nullopt;
    out.push_back(std::move(comp));
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  return out;
}

std::optional<std::string> NormaliseFieldPath(std::string_view path) {
  auto comps = ParseFieldPath(path);
  if (!comps) return std::nullopt;
  std::string out;
  for (const auto& c : *comps) {
    if (!out.empty()) out += '.';
    // For example, "a . b[2]" gives "A[0].B[2]".
    out += MakeFieldKey(c.name, c.index);
  }
  return out;
}

bool SplitLookupKey(std::string_view key, std::string& upperName, int& index) {
  upperName.clear();
  index = 0;
  const auto open = key.rfind('[');
  std::string_view name = key;
  // Brackets are read only when the key ends in ']'. For "Field[3]", `open` is 5 and the size is
  // 8, so the digits are the substring (6, 1), which is "3". Any other key, such as "A]", is kept
  // whole as the name.
  if (open != std::string_view::npos && !key.empty() && key.back() == ']') {
    if (!ParseIndex(key.substr(open + 1, key.size() - open - 2), index)) return false;
    name = key.substr(0, open);
  }
  upperName.reserve(name.size());
  for (char c : name) upperName.push_back(UpperAscii(c));
  return true;
}

bool SplitLookupKeyView(std::string_view key, std::string_view& name, int& index) {
  index = 0;
  // `name` keeps its original case, unlike the copy in SplitLookupKey.
  name = key;
  const auto open = key.rfind('[');
  if (open != std::string_view::npos && !key.empty() && key.back() == ']') {
    if (!ParseIndex(key.substr(open + 1, key.size() - open - 2), index)) return false;
    name = key.substr(0, open);
  }
  return true;
}

std::string MakeFieldKey(std::string_view name, int index) {
  std::string out;
  out.reserve(name.size() + 8);
  for (char c : name) out.push_back(UpperAscii(c));
  out += '[';
  char buf[16];
  // The 16-character buffer holds the decimal text of any 32-bit int, sign included, so the
  // conversion result is not checked.
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, index);
  (void)ec;
  out.append(buf, p);
  out += ']';
  return out;
}

}  // namespace tarvo
