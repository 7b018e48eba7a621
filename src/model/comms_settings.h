// The communication settings a simulation document carries (its `Comms`
// element): where a session connects and how it frames messages.
#pragma once

#include <cstdint>
#include <string>

namespace tarvo {

struct CommsSettings {
  std::uint16_t ipSettingSource = 0;   // IPSettingSource
  std::uint16_t clientServer = 0;      // ClientServer: 1 client, 0 server
  std::uint16_t listenPort = 0;        // ListenPort
  std::uint16_t localPort = 0;         // LocalPort
  std::string serverAddress;           // ServerAddress
  std::uint16_t serverPort = 0;        // ServerPort
  std::uint16_t boundaryMethod = 0;    // BounderyMethod: 0 "MsgLength", 1 "EOT"
  std::uint16_t msgLengthLength = 2;   // MsgLengthLength
  bool msgLengthIncluded = false;      // MsgLengthIncluded
  bool useSsl = false;                 // UseSSL
  bool useHttp = false;                // UseHTTP
  // How the length indicator writes the length: 0 binary, 1 ASCII decimal
  // digits, 2 packed BCD (LengthForm of the station framer). Stored in
  // MsgLengthForm only when not binary, so that documents that do not use
  // it are saved as before.
  std::uint16_t msgLengthForm = 0;

  friend bool operator==(const CommsSettings&, const CommsSettings&) = default;
};

}  // namespace tarvo
