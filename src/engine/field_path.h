// Field paths: NAME[n].NAME[n], one component per template nesting level.
// Names are case-insensitive (kept upper case) and blanks are ignored; a
// component without brackets means index 0.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "utils/text.h"

namespace tarvo {

struct PathComponent {
  std::string name;  // upper case
  int index = 0;

  friend bool operator==(const PathComponent&, const PathComponent&) = default;
};

// nullopt when the path is invalid: empty, starts or ends with ".", has an
// empty component, "[]", more than one "[" or "]", "]" not at the end of its
// component, or a non-digit (or an index too large) inside the brackets.
[[nodiscard]] std::optional<std::vector<PathComponent>> ParseFieldPath(std::string_view path);

// "NAME[n].NAME[n]"; nullopt for an invalid path.
[[nodiscard]] std::optional<std::string> NormaliseFieldPath(std::string_view path);

// One lookup key split into its upper-case name and index: "field" gives
// {"FIELD", 0}, "Field[3]" {"FIELD", 3}. Used for single-level lookups, where
// blanks are not removed (a delimiter's key holds blanks). False when the
// brackets are malformed.
bool SplitLookupKey(std::string_view key, std::string& upperName, int& index);
// The same without the upper-case copy: `name` views `key` as given. The name
// index compares case-insensitively, so lookups need no copy.
bool SplitLookupKeyView(std::string_view key, std::string_view& name, int& index);

// The key form of a field instance: upper-case name followed by "[index]".
[[nodiscard]] std::string MakeFieldKey(std::string_view name, int index);


}  // namespace tarvo
