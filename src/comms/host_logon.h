// The logon client a session asks before it connects through the host
// routing process: the logon server makes sure a logon exists for the
// router's address and port (asking the user once per router) and hands out
// the token that every connection presents.
#pragma once

#include <cstdint>
#include <string_view>

#include "utils/result.h"

namespace tarvo {

class HostLogon {
 public:
  virtual ~HostLogon() = default;
  // Returns when a logon for the address and port exists, or with the logon
  // server's own text when it failed or the user cancelled ("User
  // Canceled"); the session shows that text followed by ", logon failed.".
  // May wait for the user; the caller's event loop keeps running.
  [[nodiscard]] virtual Status LogonToRouter(std::string_view address, std::uint32_t port) = 0;
  // The token of the logon last made with LogonToRouter: its four bytes as
  // the router issued them, read big-endian (the token request writes it
  // back big-endian, so the router sees its own bytes).
  [[nodiscard]] virtual Result<std::uint32_t> Token() = 0;
};

}  // namespace tarvo
