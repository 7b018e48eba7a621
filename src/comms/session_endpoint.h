// Where a communication session connects (or listens) and how its station
// frames messages, from the document's settings, the machine-wide
// "TCP/IP Config" values, the run-time parameters and a running script.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "comms/station_framer.h"
#include "model/comms_settings.h"
#include "utils/result.h"

namespace tarvo {

// The machine-wide values of section "TCP/IP Config"; -1 = never set.
struct MachineCommsSettings {
  std::string address;   // "Address"
  int port = -1;         // "Port": the routing process, always TLS
  int xpnetPort = -1;    // "XPNET-PORT"
  friend bool operator==(const MachineCommsSettings&, const MachineCommsSettings&) = default;
};

inline constexpr std::string_view kTcpIpConfigSection = "TCP/IP Config";

// A TCP port a user or a file gave: 1 to 65535.
[[nodiscard]] constexpr bool IsValidPort(long long port) { return port >= 1 && port <= 65535; }
// Decimal text to a port; nullopt for anything but 1..65535 (never wrapped).
[[nodiscard]] std::optional<int> ParsePort(std::string_view text);

struct SessionEndpointInputs {
  CommsSettings document;
  MachineCommsSettings machine;
  bool connectToXpnet = false;      // "Connect To XPNET" checked in the session
  std::string nameField;            // "Station Name" / "PPD Name"
  std::uint16_t sessionLocalPort = 0;  // set by a script; 0 = none
  // Run-time parameter -SA (address and port; port -1 when not given).
  std::string saAddress;
  int saPort = -1;
  std::string lpParameter;          // -LP, empty when not given
  // A running script's communication object: empty / -1 = not set.
  std::string scriptServerAddress;
  int scriptServerPort = -1;
};

struct SessionEndpoint {
  bool listen = false;
  std::string address;        // client: host to connect to
  int port = -1;              // client: port (may be invalid; the station refuses it)
  int listenPort = 0;         // server: port to listen on
  std::uint16_t localPort = 0;  // client: local port to bind, 0 = any
  FramingSettings framing;
  bool useTls = false;
};

inline constexpr std::string_view kServerNeedsXpnetText =
    "Connect To XPNET must be checked if Tarvo is a server.";

// The session's endpoint and station parameters; fails with
// kServerNeedsXpnetText when the document is a server and the session goes
// through the routing process, and with CheckFramingSettings' text when the
// document's own length indicator cannot be framed. The machine-wide
// settings always frame with a 2-byte binary length.
[[nodiscard]] Result<SessionEndpoint> ResolveSessionEndpoint(const SessionEndpointInputs& in);

}  // namespace tarvo
