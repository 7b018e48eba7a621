// CStation: one TCP connection to a peer, as a client or as a server that
// accepts one peer, with message framing and optional TLS. The framing and
// TLS work is done by StationFramer and TlsLayer; this class only moves
// their bytes to and from a Qt socket and reports the four events.
#pragma once

#include <QObject>
#include <QPointer>

#include <memory>
#include <string>
#include <string_view>

#include "comms/station_framer.h"
#include "comms/tls_layer.h"
#include "utils/result.h"

class QTcpServer;
class QTcpSocket;
class QTimer;

namespace tarvo {

class CStation;
class Notifier;

// The owner's side. A handler may destroy the station (CStation::Destroy);
// the station then reports nothing more.
class StationEvents {
 public:
  virtual ~StationEvents() = default;
  virtual void ConnectFailed(int socketError, CStation& station) = 0;
  virtual void MessageReceived(std::string_view message) = 0;
  virtual void Disconnected() = 0;
  virtual void Connected(CStation& station) = 0;
};

// Ends a station through Destroy (never a plain delete).
struct StationDeleter {
  void operator()(CStation* station) const;
};
using StationPtr = std::unique_ptr<CStation, StationDeleter>;

class CStation final : public QObject {
  Q_OBJECT

 public:
  // Texts shown through the notifier.
  static constexpr const char* kUnresolvedText = "Unable to resolve host address, %s";
  static constexpr const char* kBindFailedText = "Bind failed to port %d, Socket Error %d";
  static constexpr const char* kAddressInUseText = "Socket Error %d, Address in use.";
  static constexpr const char* kInvalidLengthText = "Invalid Message Length Received.";
  static constexpr const char* kTooLargeText = "Message Too Large Received.";
  // Listen's failure on a station that already has a connection or a
  // listener; a caller's mistake, so not shown.
  static constexpr const char* kInUseText = "The station is already connected or listening.";
  // Send's failures; the owner decides what to show.
  static constexpr const char* kClosedText = "The station is closed; the message was not sent.";
  static constexpr const char* kCannotFrameText =
      "The message does not fit the length indicator; the message was not sent.";
  static constexpr const char* kSendBufferFullText =
      "The peer is not taking what was sent; the message was not sent.";

  // Bytes a station holds for a peer that does not read before Send
  // refuses more.
  static constexpr std::size_t kDefaultSendHighWater = 16u * 1024u * 1024u;

  // useTls is ignored when "USE-RELAY" is set in "Tarvo.ini". Framing
  // settings that cannot be framed (CheckFramingSettings says why) give
  // nullptr.
  static StationPtr Create(StationEvents& events, BoundaryMode mode, int indicatorLength,
                           bool lengthIncludesIndicator, bool useTls, Notifier* notifier = nullptr);
  static StationPtr Create(StationEvents& events, const FramingSettings& framing, bool useTls,
                           Notifier* notifier = nullptr);

  // Client: a local port to bind before connecting, 0 = any. False (and
  // unchanged) outside 0..65535.
  [[nodiscard]] bool SetLocalPort(int port);
  // Certificate material for this station instead of the process's.
  void SetTlsContext(std::shared_ptr<TlsContext> context) { tlsContext_ = std::move(context); }
  // A connection attempt that has not completed after this many
  // milliseconds is reported as ConnectFailed(ETIMEDOUT); 0 = the system's.
  void SetConnectTimeout(int milliseconds) { connectTimeoutMs_ = milliseconds; }

  // Client mode; the outcome arrives as an event. A port outside 1..65535
  // is refused with ConnectFailed(EINVAL).
  void Connect(const std::string& host, int port);
  // Server mode: accepts one peer. Port 0 takes any free port (see
  // listenPort()). Fails when the port cannot be bound, with the text also
  // shown through the notifier.
  [[nodiscard]] Status Listen(int port, const std::string& bindAddress = "0.0.0.0");
  int listenPort() const;

  // Frames, encrypts and sends the whole message, or nothing of it. Fails
  // when the message cannot be framed (its length does not fit the
  // indicator), the station is closed, or the bytes still waiting for the
  // peer would pass the high-water mark with it (a peer that does not read
  // must not make the station grow without limit). A single message is
  // always taken when nothing is waiting.
  [[nodiscard]] Status Send(std::string_view message);

  // The high-water mark of bytes waiting for the peer; 0 keeps the default.
  void SetSendHighWater(std::size_t bytes) { sendHighWater_ = bytes == 0 ? kDefaultSendHighWater : bytes; }
  std::size_t sendHighWater() const { return sendHighWater_; }
  // Bytes accepted by Send and not yet taken by the system (cipher text
  // with TLS, and text held until the handshake is done).
  std::size_t queuedBytes() const;

  // Shuts the connection down (with a TLS close notification when TLS is
  // up) and deletes the station once control is back in the event loop.
  void Destroy();

  // The local end of the connection as the socket reports it; all zero
  // without a connection. An IPv4 address is given in host order; an IPv4
  // address mapped into IPv6 counts as IPv4.
  struct LocalEnd {
    bool ipv4 = false;
    std::uint32_t address = 0;
    std::uint16_t port = 0;
  };
  LocalEnd localEnd() const;

  bool isConnected() const { return connectedReported_; }
  bool isServer() const { return isServer_; }
  bool usesTls() const { return useTls_; }
  const StationFramer& framer() const { return framer_; }
  // Diagnosis of the last TLS failure.
  const std::string& tlsError() const { return tlsError_; }

  // The process's TLS context built from "Tarvo.ini"; fails with the
  // diagnosis when its material cannot be loaded.
  [[nodiscard]] static Result<std::shared_ptr<TlsContext>> ProcessTlsContext();

 private:
  CStation(StationEvents& events, const FramingSettings& framing, bool useTls, Notifier* notifier);
  ~CStation() override;

  void AttachSocket(QTcpSocket* socket);
  void OnTcpConnected();
  void OnSocketError();
  void OnSocketClosed();
  void OnAccept();
  void Receive();
  // Delivers what the framer can cut; false when the station was destroyed
  // or the stream was given up.
  bool CutMessages(const std::shared_ptr<bool>& alive);
  // The peer closed: a message that ends with the stream (an HTTP response
  // without a length) is delivered. False as CutMessages.
  bool CutAtEnd(const std::shared_ptr<bool>& alive);
  void WriteRaw(std::string_view bytes);
  // Hands the outbox to the system (what it does not take, to the socket).
  void SendOutbox();
  // Sends the outboxes of every station of the thread (once per turn).
  static void SendOutboxes();
  void ReportConnected();
  void ReportDisconnected();
  void ReportConnectFailed(int error);
  void Notify(const std::string& text);
  // Shows a bind failure and returns it.
  Status BindFailed(int port, int error);
  void PostDisconnected();
  void CloseSocket();

  StationEvents* events_;
  Notifier* notifier_;
  StationFramer framer_;
  bool useTls_;
  std::shared_ptr<TlsContext> tlsContext_;
  std::unique_ptr<TlsLayer> tls_;
  QPointer<QTcpSocket> socket_;
  QPointer<QTcpServer> server_;
  QTimer* connectTimer_ = nullptr;
  std::string host_;
  int localPort_ = 0;
  int connectTimeoutMs_ = 0;
  std::size_t sendHighWater_ = kDefaultSendHighWater;
  std::string framed_;    // scratch for Send
  std::string plain_;     // scratch for Receive
  std::string cipher_;    // scratch for TLS output
  std::string pending_;   // bytes sent before the socket exists
  std::string outbox_;    // bytes for the system at the end of this turn of the loop
  std::string heldPlain_; // TLS: framed messages sent before the layer exists
  std::string tlsError_;
  bool tcpUp_ = false;
  bool connectedReported_ = false;
  bool finished_ = false;    // ConnectFailed or Disconnected reported
  bool receiving_ = false;
  bool isServer_ = false;
  bool peerClosedTls_ = false;
  bool destroyed_ = false;
  // Cleared when the station is destroyed; a receive loop holds a copy so
  // it can tell after each delivery whether the owner destroyed it.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  friend struct StationDeleter;
};

}  // namespace tarvo
