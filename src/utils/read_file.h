// Reading a local file that the user named (a script), with the error text
// every part of the program shows for it.
#pragma once

#include <cstddef>
#include <limits>
#include <string>

#include "utils/result.h"

namespace tarvo {

// The file's first `maxBytes` bytes (all of them by default). A failure is
// the file error text for "Open" (a folder opens but does not read, and
// fails the same way).
[[nodiscard]] Result<std::string> ReadUserFile(const std::string& path,
                                               std::size_t maxBytes = std::numeric_limits<std::size_t>::max());

}  // namespace tarvo
