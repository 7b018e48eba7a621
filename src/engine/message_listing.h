// A flat listing of a message's field instances in message order, with
// dotted paths for the contents of embedded templates (what tools print and
// what tests compare).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tarvo {

class MessageInstance;

struct FieldListing {
  std::string path;   // NAME[n] or OUTER[n].INNER[m]
  std::string value;  // value text
  std::string description;  // as the last DescribeMessage left it
  std::size_t offset = 0;
  std::size_t length = 0;  // bytes (an embedded template: its contents' bytes)
  bool present = true;
  bool pseudo = false;

  friend bool operator==(const FieldListing&, const FieldListing&) = default;
};

// Every field instance; a container is listed before its contents.
[[nodiscard]] std::vector<FieldListing> ListFields(const MessageInstance& message);

}  // namespace tarvo
