// The session's logon client: HostLogon over the logon server's D-Bus
// interface (PormelPS, generated from com.korvane.Pormel.LogonCntrl.xml).
// The server is started by D-Bus activation on first use.
#pragma once

#include <QDBusConnection>

#include <memory>
#include <string>
#include <string_view>

#include "comms/host_logon.h"

class PormelPS;

namespace tarvo {

class PormelLogonClient final : public HostLogon {
 public:
  // Talks to the server on the given bus (the session bus in the programs).
  explicit PormelLogonClient(QDBusConnection connection = QDBusConnection::sessionBus());
  ~PormelLogonClient() override;

  // Blocks until the server answers: the logon may wait for the user and
  // for the router, so the call has no time limit of its own; it ends when
  // the server answers, fails or leaves the bus.
  [[nodiscard]] Status LogonToRouter(std::string_view address, std::uint32_t port) override;
  [[nodiscard]] Result<std::uint32_t> Token() override;
  // Drops every logon of the server.
  [[nodiscard]] Status ResetConnections();

  // The start of the text of a call that did not reach the server.
  static constexpr std::string_view kUnreachableText = "The logon server (com.korvane.Pormel) cannot be reached: ";

 private:
  std::unique_ptr<PormelPS> proxy_;
};

}  // namespace tarvo
