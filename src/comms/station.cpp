#include "comms/station.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "comms/comms_config.h"
#include "comms/session_endpoint.h"
#include "model/notifier.h"

namespace tarvo {
namespace {

constexpr qint64 kReadChunk = 32768;

// errno-style number for a socket error, used in the shown texts and in
// ConnectFailed.
int ErrnoFor(QAbstractSocket::SocketError e) {
  switch (e) {
    case QAbstractSocket::ConnectionRefusedError: return ECONNREFUSED;
    case QAbstractSocket::RemoteHostClosedError: return ECONNRESET;
    case QAbstractSocket::HostNotFoundError: return EHOSTUNREACH;
    case QAbstractSocket::SocketAccessError: return EACCES;
    case QAbstractSocket::SocketResourceError: return EMFILE;
    case QAbstractSocket::SocketTimeoutError: return ETIMEDOUT;
    case QAbstractSocket::NetworkError: return ENETUNREACH;
    case QAbstractSocket::AddressInUseError: return EADDRINUSE;
    case QAbstractSocket::SocketAddressNotAvailableError: return EADDRNOTAVAIL;
    case QAbstractSocket::UnsupportedSocketOperationError: return EOPNOTSUPP;
    default: return ECONNABORTED;
  }
}

std::string Format(const char* pattern, int a, int b = 0) {
  char buf[160];
  std::snprintf(buf, sizeof buf, pattern, a, b);
  return buf;
}

bool& RelayFlag() {
  static bool relay = false;
  return relay;
}

}  // namespace

void StationDeleter::operator()(CStation* station) const {
  if (station) station->Destroy();
}

StationPtr CStation::Create(StationEvents& events, BoundaryMode mode, int indicatorLength,
                            bool lengthIncludesIndicator, bool useTls, Notifier* notifier) {
  FramingSettings f;
  f.mode = mode;
  f.indicatorLength = indicatorLength;
  f.lengthIncludesIndicator = lengthIncludesIndicator;
  return Create(events, f, useTls, notifier);
}

StationPtr CStation::Create(StationEvents& events, const FramingSettings& framing, bool useTls,
                            Notifier* notifier) {
  if (!StationFramer(framing).valid()) return nullptr;
  // The relay flag is read by every new station and never cleared.
  if (ReadUseRelay()) RelayFlag() = true;
  if (RelayFlag()) useTls = false;
  return StationPtr(new CStation(events, framing, useTls, notifier));
}

Result<std::shared_ptr<TlsContext>> CStation::ProcessTlsContext() {
  static std::weak_ptr<TlsContext> shared;
  if (auto ctx = shared.lock()) return ctx;
  auto ctx = TlsContext::Create(ReadTlsSettings());
  if (ctx) shared = *ctx;
  return ctx;
}

CStation::CStation(StationEvents& events, const FramingSettings& framing, bool useTls, Notifier* notifier)
    : events_(&events), notifier_(notifier), framer_(framing), useTls_(useTls) {}

CStation::~CStation() {
  *alive_ = false;
  if (socket_) socket_->deleteLater();
  if (server_) server_->deleteLater();
}

bool CStation::SetLocalPort(int port) {
  if (port < 0 || port > 65535) return false;
  localPort_ = port;
  return true;
}

void CStation::Connect(const std::string& host, int port) {
  if (destroyed_ || socket_ || server_) return;
  host_ = host;
  if (!IsValidPort(port)) {
    QTimer::singleShot(0, this, [this] { ReportConnectFailed(EINVAL); });
    return;
  }
  if (useTls_ && !tlsContext_) {
    auto context = ProcessTlsContext();
    if (!context) {
      tlsError_ = context.text();
      QTimer::singleShot(0, this, [this] { ReportConnectFailed(EPROTO); });
      return;
    }
    tlsContext_ = *std::move(context);
  }
  auto* socket = new QTcpSocket();
  socket_ = socket;
  if (localPort_ != 0) {
    const QHostAddress literal(QString::fromStdString(host));
    const QHostAddress any = literal.protocol() == QAbstractSocket::IPv6Protocol ? QHostAddress(QHostAddress::AnyIPv6)
                                                                                 : QHostAddress(QHostAddress::AnyIPv4);
    if (!socket->bind(any, static_cast<quint16>(localPort_), QAbstractSocket::ReuseAddressHint)) {
      // Connecting from another port than the one asked for would go
      // unnoticed by a peer that checks it, so the failure is reported.
      const int err = ErrnoFor(socket->error());
      Notify(Format(kAddressInUseText, err));
      QTimer::singleShot(0, this, [this, err] { ReportConnectFailed(err); });
      return;
    }
  }
  AttachSocket(socket);
  if (connectTimeoutMs_ > 0) {
    connectTimer_ = new QTimer(this);
    connectTimer_->setSingleShot(true);
    connect(connectTimer_, &QTimer::timeout, this, [this] {
      if (tcpUp_ || finished_) return;
      CloseSocket();
      ReportConnectFailed(ETIMEDOUT);
    });
    connectTimer_->start(connectTimeoutMs_);
  }
  socket->connectToHost(QString::fromStdString(host), static_cast<quint16>(port));
}

Status CStation::Listen(int port, const std::string& bindAddress) {
  if (destroyed_ || socket_ || server_) return Status::Fail(kInUseText);
  isServer_ = true;
  if (port < 0 || port > 65535) return BindFailed(port, EINVAL);
  if (useTls_ && !tlsContext_) {
    auto context = ProcessTlsContext();
    if (context) {
      tlsContext_ = *std::move(context);
    } else {
      tlsError_ = context.text();
    }
  }
  // A TLS server cannot start without a certificate to present.
  if (useTls_ && (!tlsContext_ || !tlsContext_->hasCertificate())) return BindFailed(port, EPROTO);
  auto* server = new QTcpServer();
  server->setMaxPendingConnections(1);
  if (!server->listen(QHostAddress(QString::fromStdString(bindAddress)), static_cast<quint16>(port))) {
    const int error = ErrnoFor(server->serverError());
    delete server;
    return BindFailed(port, error);
  }
  server_ = server;
  connect(server, &QTcpServer::newConnection, this, &CStation::OnAccept);
  return Status::Ok();
}

Status CStation::BindFailed(int port, int error) {
  std::string text = Format(kBindFailedText, port, error);
  Notify(text);
  return Status::Fail(std::move(text));
}

int CStation::listenPort() const {
  if (server_) return server_->serverPort();
  if (socket_ && isServer_) return socket_->localPort();
  return 0;
}

CStation::LocalEnd CStation::localEnd() const {
  LocalEnd end;
  if (!socket_ || socket_->state() != QAbstractSocket::ConnectedState) return end;
  end.port = socket_->localPort();
  bool isV4 = false;
  const quint32 v4 = socket_->localAddress().toIPv4Address(&isV4);
  end.ipv4 = isV4;
  end.address = isV4 ? v4 : 0;
  return end;
}

void CStation::AttachSocket(QTcpSocket* socket) {
  socket_ = socket;
  connect(socket, &QTcpSocket::connected, this, &CStation::OnTcpConnected);
  connect(socket, &QTcpSocket::readyRead, this, &CStation::Receive);
  connect(socket, &QTcpSocket::errorOccurred, this, &CStation::OnSocketError);
  connect(socket, &QTcpSocket::disconnected, this, &CStation::OnSocketClosed);
}

void CStation::OnAccept() {
  if (!server_) return;
  QTcpSocket* peer = server_->nextPendingConnection();
  if (!peer) return;
  // One peer only: nothing listens any more once it is in.
  server_->close();
  server_->deleteLater();
  server_ = nullptr;
  peer->setParent(nullptr);
  AttachSocket(peer);
  OnTcpConnected();
  if (socket_ && socket_->bytesAvailable() > 0) Receive();
}

void CStation::OnTcpConnected() {
  if (destroyed_ || tcpUp_) return;
  tcpUp_ = true;
  if (connectTimer_) connectTimer_->stop();
  socket_->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
  socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
  if (!pending_.empty()) {
    socket_->write(pending_.data(), static_cast<qint64>(pending_.size()));
    pending_.clear();
  }
  if (!useTls_) {
    ReportConnected();
    return;
  }
  tls_ = std::make_unique<TlsLayer>(tlsContext_);
  // The owner hears of the connection when the handshake is done.
  Status started = tls_->Start(isServer_ ? TlsLayer::Role::Server : TlsLayer::Role::Client, host_);
  if (started.ok() && !heldPlain_.empty()) {
    started = tls_->Encrypt(heldPlain_);
    std::string().swap(heldPlain_);
  }
  cipher_.clear();
  tls_->TakeOutput(cipher_);
  WriteRaw(cipher_);
  if (!started.ok()) {
    tlsError_ = started.text();
    PostDisconnected();
  }
}

void CStation::Receive() {
  if (receiving_ || destroyed_ || !socket_) return;
  receiving_ = true;
  const std::shared_ptr<bool> alive = alive_;
  char chunk[kReadChunk];
  for (;;) {
    if (!socket_) break;
    const qint64 n = socket_->read(chunk, kReadChunk);
    if (n <= 0) break;
    const std::string_view bytes(chunk, static_cast<std::size_t>(n));
    if (!tls_) {
      framer_.Feed(bytes);
      if (!CutMessages(alive)) return;
      continue;
    }
    plain_.clear();
    const TlsLayer::FeedResult r = tls_->Feed(bytes, plain_);
    cipher_.clear();
    tls_->TakeOutput(cipher_);
    WriteRaw(cipher_);
    if (r.handshakeDone) {
      ReportConnected();
      if (!*alive || destroyed_) return;
    }
    if (!plain_.empty()) {
      framer_.Feed(plain_);
      if (!CutMessages(alive)) return;
    }
    if (!r.status.ok()) {
      tlsError_ = r.status.text();
      receiving_ = false;
      CloseSocket();
      ReportDisconnected();
      return;
    }
    if (r.peerClosed) {
      peerClosedTls_ = true;
      break;
    }
  }
  receiving_ = false;
  if (peerClosedTls_) {
    if (!CutAtEnd(alive)) return;
    CloseSocket();
    ReportDisconnected();
  }
}

bool CStation::CutAtEnd(const std::shared_ptr<bool>& alive) {
  framer_.FeedEnd();
  return CutMessages(alive);
}

bool CStation::CutMessages(const std::shared_ptr<bool>& alive) {
  for (;;) {
    switch (framer_.Cut()) {
      case StationFramer::CutResult::Message:
        events_->MessageReceived(framer_.message());
        // The owner may have destroyed the station while handling it.
        if (!*alive) return false;
        if (destroyed_) {
          receiving_ = false;
          return false;
        }
        continue;
      case StationFramer::CutResult::NeedMore:
        return true;
      case StationFramer::CutResult::TooLarge:
        Notify(kTooLargeText);
        break;
      case StationFramer::CutResult::InvalidLength:
      case StationFramer::CutResult::BadSettings:
        Notify(kInvalidLengthText);
        break;
    }
    // The stream cannot be resynchronised: stop reading and report.
    if (!*alive) return false;
    receiving_ = false;
    if (socket_) socket_->disconnect(this);
    CloseSocket();
    PostDisconnected();
    return false;
  }
}

std::size_t CStation::queuedBytes() const {
  std::size_t n = pending_.size() + heldPlain_.size() + outbox_.size();
  if (tls_) n += tls_->heldBytes();
  if (socket_) n += static_cast<std::size_t>(std::max<qint64>(socket_->bytesToWrite(), 0));
  return n;
}

Status CStation::Send(std::string_view message) {
  if (destroyed_ || finished_) return Status::Fail(kClosedText);
  framed_.clear();
  if (!framer_.Frame(message, framed_)) return Status::Fail(kCannotFrameText);
  const std::size_t queued = queuedBytes();
  if (queued > 0 && queued + framed_.size() > sendHighWater_) return Status::Fail(kSendBufferFullText);
  if (useTls_ && !tls_) {
    // Nothing may pass in the clear: held until the TLS layer exists, which
    // sends it once the handshake is done.
    heldPlain_.append(framed_);
    return Status::Ok();
  }
  if (!tls_) {
    WriteRaw(framed_);
    return Status::Ok();
  }
  if (Status sent = tls_->Encrypt(framed_); !sent.ok()) {
    tlsError_ = sent.text();
    PostDisconnected();
    return sent;
  }
  cipher_.clear();
  tls_->TakeOutput(cipher_);
  WriteRaw(cipher_);
  return Status::Ok();
}

namespace {

// Stations of this thread with bytes in their outbox, and whether the call
// that sends them is already on its way.
struct Outboxes {
  std::vector<QPointer<CStation>> stations;
  bool posted = false;
};
thread_local Outboxes tOutboxes;

}  // namespace

void CStation::SendOutboxes() {
  std::vector<QPointer<CStation>> stations;
  stations.swap(tOutboxes.stations);
  tOutboxes.posted = false;
  for (const QPointer<CStation>& s : stations)
    if (s) s->SendOutbox();
}

void CStation::WriteRaw(std::string_view bytes) {
  if (bytes.empty()) return;
  if (!socket_ || !tcpUp_) {
    pending_.append(bytes);
    return;
  }
  // While nothing waits in the socket's own buffer, the bytes of a turn of
  // the loop go to the system together, once the turn is over, straight
  // from the outbox: no copy into the socket's buffer, no write
  // notification per message, and a peer on this machine is woken once for
  // the lot rather than once a message (at 10,000 stations all three
  // count). Behind bytes the socket holds, bytes join them there, in order.
  if (socket_->bytesToWrite() > 0) {
    socket_->write(bytes.data(), static_cast<qint64>(bytes.size()));
    return;
  }
  if (outbox_.empty()) {
    tOutboxes.stations.emplace_back(this);
    if (!tOutboxes.posted) {
      tOutboxes.posted = true;
      QMetaObject::invokeMethod(QCoreApplication::instance(), [] { SendOutboxes(); }, Qt::QueuedConnection);
    }
  }
  outbox_.append(bytes);
}

void CStation::SendOutbox() {
  if (outbox_.empty()) return;
  if (!socket_ || !tcpUp_) {
    outbox_.clear();
    return;
  }
  // What the system does not take, and everything after a failure, goes to
  // the socket, which writes it when it can (a message is never cut) or
  // reports the failure from the event loop.
  std::size_t sent = 0;
  const qintptr fd = socket_->socketDescriptor();
  if (fd >= 0 && socket_->bytesToWrite() == 0 && socket_->state() == QAbstractSocket::ConnectedState) {
    const ssize_t n = ::send(static_cast<int>(fd), outbox_.data(), outbox_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) sent = static_cast<std::size_t>(n);
  }
  if (sent < outbox_.size()) socket_->write(outbox_.data() + sent, static_cast<qint64>(outbox_.size() - sent));
  outbox_.clear();
}

void CStation::OnSocketError() {
  if (destroyed_ || !socket_) return;
  const auto e = socket_->error();
  if (e == QAbstractSocket::RemoteHostClosedError) return;  // disconnected() follows
  if (!tcpUp_ && !isServer_) {
    if (e == QAbstractSocket::HostNotFoundError) {
      char buf[300];
      std::snprintf(buf, sizeof buf, kUnresolvedText, host_.c_str());
      Notify(buf);
      ReportDisconnected();
      return;
    }
    const int err = ErrnoFor(e);
    if (e == QAbstractSocket::AddressInUseError) Notify(Format(kAddressInUseText, err));
    ReportConnectFailed(err);
    return;
  }
  ReportDisconnected();
}

void CStation::OnSocketClosed() {
  if (destroyed_) return;
  if (!tcpUp_) return;  // a failed attempt, reported by OnSocketError
  // Bytes still buffered by the socket are delivered before the close, and
  // then a message that ends with the stream.
  const std::shared_ptr<bool> alive = alive_;
  if (socket_ && socket_->bytesAvailable() > 0) {
    Receive();
    if (!*alive || destroyed_) return;
  }
  // The stream was given up while reading (its disconnection is on its way).
  if (finished_ || !socket_) return;
  if (!CutAtEnd(alive)) return;
  ReportDisconnected();
}

void CStation::ReportConnected() {
  if (connectedReported_ || finished_ || destroyed_) return;
  connectedReported_ = true;
  events_->Connected(*this);
}

void CStation::ReportDisconnected() {
  if (finished_ || destroyed_) return;
  finished_ = true;
  events_->Disconnected();
}

void CStation::ReportConnectFailed(int error) {
  if (finished_ || destroyed_) return;
  finished_ = true;
  events_->ConnectFailed(error, *this);
}

void CStation::PostDisconnected() {
  QTimer::singleShot(0, this, [this] { ReportDisconnected(); });
}

void CStation::Notify(const std::string& text) {
  if (notifier_) notifier_->Message(text, Notifier::Kind::Error);
}

void CStation::CloseSocket() {
  if (!socket_) return;
  QTcpSocket* s = socket_;
  socket_ = nullptr;
  s->disconnect(this);
  s->abort();
  s->deleteLater();
}

void CStation::Destroy() {
  if (destroyed_) return;
  destroyed_ = true;
  *alive_ = false;
  if (connectTimer_) connectTimer_->stop();
  if (server_) {
    server_->close();
    server_->deleteLater();
    server_ = nullptr;
  }
  if (socket_) {
    // What this turn sent goes before the close.
    SendOutbox();
    QTcpSocket* s = socket_;
    socket_ = nullptr;
    s->disconnect(this);
    if (tls_ && tls_->state() == TlsLayer::State::Established && tcpUp_) {
      tls_->Shutdown();
      cipher_.clear();
      tls_->TakeOutput(cipher_);
      s->write(cipher_.data(), static_cast<qint64>(cipher_.size()));
    }
    // Let the socket finish writing what it holds, then close; a peer that
    // never reads is cut off after a few seconds.
    s->disconnectFromHost();
    if (s->state() == QAbstractSocket::UnconnectedState) {
      s->deleteLater();
    } else {
      QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
      QTimer::singleShot(5000, s, [s] { s->abort(); s->deleteLater(); });
    }
  }
  deleteLater();
}

}  // namespace tarvo
