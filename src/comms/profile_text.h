// The text of the per-user profile file: sections of keys and values, where
// a section keeps its name as the program spells it ("TCP/IP Config",
// "Recent File List"), slashes and blanks included.
//
// A value is addressed by its path "Section/Key": everything up to the last
// "/" is the section, the rest the key; a path without "/" lives in section
// "General". Files that earlier builds wrote in the generic INI form (section
// "TCP" with the key "IP%20Config\Address") read as the same paths; where a
// file holds a value in both forms, the profile's own form wins.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvo {

struct ProfileValue {
  std::string path;   // "Section/Key"
  std::string value;  // bytes of the value (UTF-8 text)
  friend bool operator==(const ProfileValue&, const ProfileValue&) = default;
};

// Every value of the file, each path once, in the order first met. Never
// fails: lines that are neither a section, a value nor a comment are
// skipped, and so are values of types the profile never holds.
[[nodiscard]] std::vector<ProfileValue> ReadProfileText(std::string_view text);

// The file's text: one section per distinct section, in the order first
// met, each key once (the last value given wins). ReadProfileText of the
// result gives the values back.
[[nodiscard]] std::string WriteProfileText(const std::vector<ProfileValue>& values);

}  // namespace tarvo
