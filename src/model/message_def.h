// A message definition: a named message of the host application, the
// template that lays it out, the condition that recognises it, the reply sent
// back automatically and the field groups run on it.
#pragma once

#include <string>
#include <vector>

namespace tarvo {

struct MessageDef {
  std::string name;           // also the name of a recognised message
  std::string templateName;   // required
  std::string condition;      // recognises a received message; may be empty
  std::string reply;          // message definition sent back; may be empty
  // Capture field groups (run on a received message of this definition) and
  // replace field groups (applied to every message of it that is built), in
  // the order they run.
  std::vector<std::string> incomingFieldGroups;
  std::vector<std::string> outgoingFieldGroups;

  friend bool operator==(const MessageDef&, const MessageDef&) = default;
};

}  // namespace tarvo
