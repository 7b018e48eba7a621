/*
 * Works out a session server's idle timeout, where each valid value on the command line overrides
 * the one before it, starting from the environment value.
 */
#include "utils/server_args.h"

#include <cstdlib>
#include <string_view>

namespace tarvo {

namespace {

// A positive number of milliseconds, or fallback.
int ParseMs(const char* text, int fallback) {
  if (!text || !*text) return fallback;
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  // Trailing characters, zero, negatives and values above the int range all give the fallback.
  if (*end != '\0' || v <= 0 || v > 0x7FFFFFFF) return fallback;
  return static_cast<int>(v);
}

}  // namespace

std::optional<int> IdleExitMs(std::span<char* const> args, const char* envValue, int fallback) {
  int idleMs = ParseMs(envValue, fallback);
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (std::string_view(args[i]) != "--idle-exit-ms" || i + 1 >= args.size()) return std::nullopt;
    idleMs = ParseMs(args[++i], idleMs);
  }
  return idleMs;
}

}  // namespace tarvo
