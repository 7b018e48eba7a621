#include "comms/session_endpoint.h"

#include <charconv>

namespace tarvo {

std::optional<int> ParsePort(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  long long value = 0;
  const auto* end = text.data() + text.size();
  const auto r = std::from_chars(text.data(), end, value);
  if (r.ec != std::errc() || r.ptr != end || !IsValidPort(value)) return std::nullopt;
  return static_cast<int>(value);
}

Result<SessionEndpoint> ResolveSessionEndpoint(const SessionEndpointInputs& in) {
  const CommsSettings& doc = in.document;
  const bool own = doc.ipSettingSource == 1;
  const bool client = doc.clientServer == 1;
  const bool server = own && !client;
  if (server && !in.connectToXpnet) return Status::Fail(kServerNeedsXpnetText);

  SessionEndpoint ep;
  // Framing: the machine-wide mode always frames with a 2-byte length; the
  // inclusion flag is the document's either way.
  if (own) {
    ep.framing.mode = doc.useHttp ? BoundaryMode::HTTP
                                  : (doc.boundaryMethod == 1 ? BoundaryMode::EOT : BoundaryMode::MsgLength);
    ep.framing.indicatorLength = doc.msgLengthLength;
    ep.framing.lengthForm = static_cast<LengthForm>(doc.msgLengthForm);
  } else {
    ep.framing.mode = BoundaryMode::MsgLength;
    ep.framing.indicatorLength = 2;
  }
  ep.framing.lengthIncludesIndicator = doc.msgLengthIncluded;
  // A document whose indicator cannot be framed (three ASCII digits, nine
  // bytes) is refused here with the reason, rather than by a station that
  // cannot say why.
  if (Status framing = CheckFramingSettings(ep.framing); !framing.ok()) return framing;
  ep.useTls = in.connectToXpnet ? doc.useSsl : true;

  ep.address = in.machine.address;
  ep.port = in.connectToXpnet ? in.machine.xpnetPort : in.machine.port;

  ep.localPort = in.sessionLocalPort;
  if (in.connectToXpnet && ep.localPort == 0 && !in.nameField.empty() && in.nameField.front() == ':') {
    // ":4000" as station name binds local port 4000.
    if (auto p = ParsePort(std::string_view(in.nameField).substr(1))) ep.localPort = static_cast<std::uint16_t>(*p);
  }
  if (ep.localPort == 0 && own && client && doc.localPort != 0) ep.localPort = doc.localPort;

  if (own && client) {
    ep.address = doc.serverAddress;
    ep.port = doc.serverPort;
  }
  if (in.saPort != -1 && !in.saAddress.empty()) {
    ep.address = in.saAddress;
    ep.port = in.saPort;
  }
  if (!in.scriptServerAddress.empty()) ep.address = in.scriptServerAddress;
  if (in.scriptServerPort != -1) ep.port = in.scriptServerPort;

  if (server) {
    ep.listenPort = doc.listenPort;
    if (!in.lpParameter.empty()) {
      // A -LP that is no port leaves an invalid value for Listen to refuse.
      auto p = ParsePort(in.lpParameter);
      ep.listenPort = p ? *p : -1;
    }
  }
  ep.listen = server;
  return ep;
}

}  // namespace tarvo
