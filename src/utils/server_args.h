// The command line of the session servers that D-Bus starts on demand: how
// long they wait idle before they end.
#pragma once

#include <optional>
#include <span>

namespace tarvo {

// "--idle-exit-ms N" over the value of the server's environment setting
// (`envValue`, may be null) over `fallback`; a value that is not a positive
// number of milliseconds is passed over. nullopt for any other argument:
// the caller prints its usage.
[[nodiscard]] std::optional<int> IdleExitMs(std::span<char* const> args, const char* envValue, int fallback);

}  // namespace tarvo
