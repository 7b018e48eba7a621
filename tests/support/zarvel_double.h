// A stand-in for the host routing process on loopback: TLS server (or plain
// text), 2-byte big-endian length framing, and the protocol of
// zarvel_router.h: "AU" logons that issue tokens, "AS" token checks, "GV",
// "VU", "CN" with "CR", routed "SV" "SN" messages delivered as "MR" with an
// XPNET header, and "SV" "EQ" key service requests answered with "ER". Tests
// drive it in-process; zarvel-double runs it as a program.
//
// This class is the socket side only: it accepts connections, runs TLS and
// the framing, and hands every message to the router. A request that breaks
// its layout is recorded in protocolErrors() and its connection closed.
//
// Fault switches change its behaviour at any time; later features (file
// requests, audit reading) add request handlers through OnRequest.
#pragma once

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "comms/station_framer.h"
#include "comms/tls_layer.h"
#include "model/host_header.h"
#include "support/zarvel_router.h"

class QTcpServer;
class QTcpSocket;

namespace tarvo::testing {

struct ZarvelOptions : RouterOptions {
  bool useTls = true;
  // Certificate and key the double presents; the test CA's server
  // certificate (localhost, 127.0.0.1, ::1) when empty.
  std::string certificatePem;
  FramingSettings framing;  // 2-byte length, not counting itself
};

// Behaviour a test can switch on to see how clients cope.
struct ZarvelFaults {
  bool silent = false;            // read requests, never answer
  int closeAfterMessages = -1;    // drop the connection after N received messages
  bool closeWithoutNotify = false;  // closes skip the TLS close notification
  std::size_t writeChunk = 0;     // write in pieces of this many bytes, one per event-loop turn
  bool corruptNextLength = false; // the next frame announces 30001 bytes
  bool garbageInsteadOfTls = false;  // answer the client's hello with junk
  // The next message sent is cut to this many bytes (and framed as such),
  // to see a client meet a reply shorter than its layout.
  std::optional<std::size_t> truncateNextMessage;
};

class ZarvelDouble : public QObject {
  Q_OBJECT

 public:
  using ClientId = ZarvelRouter::ClientId;
  using RoutedMessage = ZarvelRouter::RoutedMessage;

  explicit ZarvelDouble(ZarvelOptions options = {}, QObject* parent = nullptr);
  ~ZarvelDouble() override;

  // Listens on 127.0.0.1, on any free port unless one is given.
  [[nodiscard]] bool Start(std::uint16_t port = 0);
  std::uint16_t port() const;

  ZarvelFaults& faults() { return faults_; }
  ZarvelOptions& options() { return options_; }
  ZarvelRouter& router() { return router_; }
  const ZarvelRouter& router() const { return router_; }

  // Handler for "RT" requests with the given two-letter code (or for other
  // messages by their first four bytes); replaces the built-in one.
  using RequestHandler = std::function<void(ClientId, std::string_view request)>;
  void OnRequest(const std::string& code, RequestHandler handler) { handlers_[code] = std::move(handler); }
  // Handler for routed messages; the default delivers them as "MR" to the
  // client registered under the destination name.
  void OnRouted(ZarvelRouter::RoutedHandler handler) { router_.OnRouted(std::move(handler)); }

  // Frames (and encrypts) one message to a client; false when the client is
  // gone or the message does not fit the framing.
  bool Send(ClientId client, std::string_view message);
  // "MR" with the source symbolic name and the XPNET data (header and text).
  bool SendMr(ClientId client, std::string_view source, std::string_view xpnetData);
  // The XPNET data the double makes for a routed message.
  static std::string MakeXpnetData(std::string_view source, const RoutingHeader& header, std::string_view text);
  // Closes a client, with the TLS close notification unless the fault says no.
  void Close(ClientId client);

  // What arrived so far.
  const std::vector<std::pair<ClientId, std::string>>& received() const { return received_; }
  const std::vector<RoutedMessage>& routed() const { return router_.routed(); }
  // Requests that broke their layout (the connection was closed), and
  // messages the double could not frame.
  const std::vector<std::pair<ClientId, std::string>>& protocolErrors() const { return protocolErrors_; }
  std::vector<ClientId> clients() const;
  int acceptedCount() const { return accepted_; }
  int closedCount() const { return closed_; }
  bool handshakeDone(ClientId client) const;
  // Symbolic name a client got with "CN" (empty before).
  std::string symbolicName(ClientId client) const { return router_.symbolicName(client); }

  // Runs the event loop until pred holds or the time is up.
  static bool WaitFor(const std::function<bool()>& pred, int timeoutMs = 5000);

 signals:
  void messageReceived(int client);
  void clientClosed(int client);

 private:
  struct Client;
  void OnNewConnection();
  void OnReadable(ClientId id);
  void Dispatch(ClientId id, std::string_view message);
  void WriteWire(ClientId id, std::string_view bytes);
  void FlushChunks(ClientId id);
  void Forget(ClientId id);
  void Drop(ClientId id);
  Client* Find(ClientId id) const;

  ZarvelOptions options_;
  ZarvelFaults faults_;
  ZarvelRouter router_;
  std::shared_ptr<TlsContext> tls_;
  QTcpServer* server_ = nullptr;
  std::map<ClientId, std::unique_ptr<Client>> clients_;
  std::map<std::string, RequestHandler> handlers_;
  std::vector<std::pair<ClientId, std::string>> received_;
  std::vector<std::pair<ClientId, std::string>> protocolErrors_;
  ClientId nextId_ = 1;
  int accepted_ = 0;
  int closed_ = 0;
};

}  // namespace tarvo::testing
