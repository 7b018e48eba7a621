// What an editor command tells the user: a status line and, when it failed
// with a message box, the box's text.
#pragma once

#include <string>

namespace tarvo {

struct EditorOutcome {
  bool ok = false;
  std::string status;
  std::string error;
};

}  // namespace tarvo
