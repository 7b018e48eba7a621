// The open-file limit: programs with thousands of connections raise it.
#pragma once

#include <cstdint>

namespace tarvo {

// Raises the soft open-file limit to the hard one, as far as allowed; the
// soft limit it ends with (0 when it cannot be read).
std::uint64_t RaiseOpenFileLimit();

}  // namespace tarvo
