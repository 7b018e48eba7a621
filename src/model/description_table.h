// A description table: translates a field's value texts into descriptive
// texts for the message views.
#pragma once

#include <map>
#include <string>

namespace tarvo {

struct DescriptionTable {
  std::string name;
  // Key -> description; keys are unique and compare exactly.
  std::map<std::string, std::string, std::less<>> entries;

  friend bool operator==(const DescriptionTable&, const DescriptionTable&) = default;
};

}  // namespace tarvo
