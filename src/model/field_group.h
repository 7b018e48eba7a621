// A field group: an ordered list of actions that carry field values from one
// message to the next (capture from a received message, replace in a message
// being built), or include, exclude and adjust fields and tokens.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarvo {

// Stored values are the ones documents use; CAPTUREREPLACEALLFIELDS has no
// editor entry and only comes from documents.
enum class FieldGroupAction : std::uint16_t {
  CAPTUREANDREPLACE = 0,
  REPLACE = 1,
  REPLACEWITHDEFAULT = 2,
  INCLUDEFIELD = 3,
  EXCLUDEFIELD = 4,
  CAPTUREREPLACEBIT = 5,
  TURNBITON = 6,
  TURNBITOFF = 7,
  ADDTOKEN = 8,
  REMOVETOKEN = 9,
  SAVETOVAR = 10,
  RESTOREFROMVAR = 11,
  CAPTUREREPLACEALLFIELDS = 12,
};

struct FieldGroupEntry {
  std::string fieldName;
  FieldGroupAction action = FieldGroupAction::CAPTUREANDREPLACE;
  // Replacement value, bit number, token ID or variable name, by action.
  std::string value;

  friend bool operator==(const FieldGroupEntry&, const FieldGroupEntry&) = default;
};

struct FieldGroup {
  std::string name;
  std::string category;           // online groups are listed by category
  bool online = false;            // offered in the session's online list
  bool doNotResetOthers = false;  // selecting it keeps the category's others
  std::vector<FieldGroupEntry> entries;  // applied in this order

  friend bool operator==(const FieldGroup&, const FieldGroup&) = default;
};

}  // namespace tarvo
