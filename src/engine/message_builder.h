// Building a message from its definition: walk the template, place field
// instances with their encoded default values, take values from a reference
// message, apply field groups, then finish (presence, lengths, offsets).
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace tarvo {

class FieldGroupSet;
class MessageInstance;

struct BuildRequest {
  std::string_view messageName;
  // Field groups by name (working copies with captured values); the
  // definition's replace groups and `selectedGroups` must all be in it.
  FieldGroupSet* fieldGroups = nullptr;
  std::span<const std::string> selectedGroups;
  // A logged message whose values the new message takes, or none.
  const MessageInstance* reference = nullptr;
  // Put an envelope header on the message (sessions through the router).
  bool withEnvelope = false;
};

// Builds into an empty message instance. On failure the errors are on the
// message (errors()) and the instance should be discarded.
[[nodiscard]] bool BuildMessage(MessageInstance& message, const BuildRequest& request);

// Walks a template into the message instance (used for embedded templates and
// by tools that build a bare template).
[[nodiscard]] bool BuildTemplate(MessageInstance& message, std::string_view templateName);

}  // namespace tarvo
