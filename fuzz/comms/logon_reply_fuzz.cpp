// Fuzz target: the logon server reading the router's answer to its logon.
// Anything but a 188-byte reply is refused with its fixed text; a reply
// that is read gives either a token or a text of at most 180 bytes without
// a zero byte, never both.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "comms/zarvel_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto reply = tarvo::ParseLogonReply(bytes);
  if (!reply) {
    if (size == tarvo::kLogonReplySize || reply.text() != tarvo::kLogonInvalidDataText) std::abort();
    return 0;
  }
  if (size != tarvo::kLogonReplySize) std::abort();
  if (reply->errorText.size() > tarvo::kLogonErrorTextSize) std::abort();
  if (reply->errorText.find('\0') != std::string::npos) std::abort();
  if (reply->loggedOn && !reply->errorText.empty()) std::abort();
  return 0;
}
