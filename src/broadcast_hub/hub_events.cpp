/*
 * Checks an event against the hub's limits before the table stores it, counting names in UTF-8
 * code points and refusing with the matching HubRefusal code and a text naming the limit.
 */
#include "broadcast_hub/hub_events.h"

#include <algorithm>

namespace tarvo {

std::size_t HubNameChars(std::string_view utf8) {
  std::size_t chars = 0;
  for (const char c : utf8) {
    // Only bytes of the form 10xxxxxx continue a code point, so the two-byte "é" counts once.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++chars;
  }
  return chars;
}

Status CheckHubEvent(std::string_view src, std::string_view dest, std::size_t paramsBytes, std::size_t stored,
                     std::size_t storedBytes) {
  if (HubNameChars(src) > kMaxHubNameChars || HubNameChars(dest) > kMaxHubNameChars) {
    return Status::Fail(HubRefusal::NameTooLong,
                        "A service name is longer than " + std::to_string(kMaxHubNameChars) + " characters");
  }
  if (paramsBytes > kMaxHubParamsBytes) {
    return Status::Fail(HubRefusal::ParamsTooLarge,
                        "The parameters are larger than " + std::to_string(kMaxHubParamsBytes) + " bytes");
  }
  // At the limit already, this event would be one too many.
  if (stored >= kMaxHubEvents) {
    return Status::Fail(HubRefusal::TableFull, "The hub holds " + std::to_string(kMaxHubEvents) +
                                                   " events already; try again once they have been read");
  }
  // The room left is clamped at zero rather than wrapping: with storedBytes past the limit, only
  // parameters of 0 bytes still fit.
  if (paramsBytes > kMaxHubStoredBytes - std::min(storedBytes, kMaxHubStoredBytes)) {
    return Status::Fail(HubRefusal::TableFull, "The hub holds " + std::to_string(storedBytes) +
                                                   " bytes of parameters already; try again once they have been read");
  }
  return Status::Ok();
}

}  // namespace tarvo
