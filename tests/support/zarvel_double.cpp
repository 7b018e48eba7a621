#include "support/zarvel_double.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include "support/test_certs.h"

namespace tarvo::testing {

// socket is a QPointer, so it reads null once Qt has destroyed the socket; chunkQueue and
// flushScheduled serve the chunked-write fault; messages counts toward closeAfterMessages.
struct ZarvelDouble::Client {
  explicit Client(const FramingSettings& f) : framer(f) {}
  QPointer<QTcpSocket> socket;
  StationFramer framer;
  std::unique_ptr<TlsLayer> tls;
  bool handshakeDone = false;
  bool garbageSent = false;
  std::string chunkQueue;
  bool flushScheduled = false;
  int messages = 0;
};

ZarvelDouble::ZarvelDouble(ZarvelOptions options, QObject* parent)
    : QObject(parent), options_(std::move(options)), router_(options_) {}

// Deletes sockets at once rather than later, since the event loop may not run again. Disconnecting
// first keeps abort's disconnected signal from calling Drop during destruction.
ZarvelDouble::~ZarvelDouble() {
  for (auto& [id, c] : clients_) {
    if (c->socket) {
      c->socket->disconnect(this);
      c->socket->abort();
      delete c->socket;
    }
  }
}

// Builds the TLS context before listening and returns false if it cannot be made or the listen
// fails. Port 0 lets the system choose, and port() reads the choice back.
bool ZarvelDouble::Start(std::uint16_t port) {
  if (options_.useTls) {
    TlsSettings s;
    s.certificatePem = options_.certificatePem.empty() ? GetTestCertificates().serverPem : options_.certificatePem;
    auto context = TlsContext::Create(s);
    if (!context) return false;
    tls_ = *std::move(context);
  }
  server_ = new QTcpServer(this);
  server_->setMaxPendingConnections(1000);
  connect(server_, &QTcpServer::newConnection, this, &ZarvelDouble::OnNewConnection);
  return server_->listen(QHostAddress::LocalHost, port);
}

std::uint16_t ZarvelDouble::port() const { return server_ ? server_->serverPort() : 0; }

std::vector<ZarvelDouble::ClientId> ZarvelDouble::clients() const {
  std::vector<ClientId> ids;
  for (const auto& [id, c] : clients_) ids.push_back(id);
  return ids;
}

bool ZarvelDouble::handshakeDone(ClientId id) const {
  const Client* c = Find(id);
  return c && c->handshakeDone;
}

ZarvelDouble::Client* ZarvelDouble::Find(ClientId id) const {
  const auto it = clients_.find(id);
  return it == clients_.end() ? nullptr : it->second.get();
}

void ZarvelDouble::OnNewConnection() {
  // Loops because one newConnection signal can stand for several pending sockets. Plain
  // connections count as handshake-done at once. Bytes that arrived before the readyRead
  // connection would not signal again, so they are read here.
  while (QTcpSocket* socket = server_->nextPendingConnection()) {
    const ClientId id = nextId_++;
    ++accepted_;
    auto client = std::make_unique<Client>(options_.framing);
    client->socket = socket;
    if (options_.useTls) {
      client->tls = std::make_unique<TlsLayer>(tls_);
      (void)client->tls->Start(TlsLayer::Role::Server);
    } else {
      client->handshakeDone = true;
    }
    clients_[id] = std::move(client);
    bool isIpv4 = false;
    const quint32 ipv4 = socket->peerAddress().toIPv4Address(&isIpv4);
    router_.Connected(id, {isIpv4 ? ipv4 : 0, socket->peerPort()});
    connect(socket, &QTcpSocket::readyRead, this, [this, id] { OnReadable(id); });
    connect(socket, &QTcpSocket::disconnected, this, [this, id] { Drop(id); });
    if (socket->bytesAvailable() > 0) OnReadable(id);
  }
}

void ZarvelDouble::OnReadable(ClientId id) {
  Client* c = Find(id);
  if (!c || !c->socket) return;
  const QByteArray bytes = c->socket->readAll();
  std::string plain;
  bool peerClosed = false;
  if (c->tls) {
    // With this fault the double answers once with 200 filler bytes and ignores all later input.
    if (faults_.garbageInsteadOfTls) {
      if (!c->garbageSent) {
        c->garbageSent = true;
        WriteWire(id, std::string(200, '\x17'));
      }
      return;
    }
    const auto r = c->tls->Feed(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), plain);
    std::string out;
    c->tls->TakeOutput(out);
    WriteWire(id, out);
    if (r.handshakeDone) c->handshakeDone = true;
    if (!r.status.ok()) {
      Drop(id);
      return;
    }
    // A peer may send its last request and its close notification in one
    // read: the request is handled before the close is answered.
    peerClosed = r.peerClosed;
  } else {
    plain.assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  }
  c->framer.Feed(plain);
  for (;;) {
    // Looked up again each time round, because Dispatch or a slot of messageReceived may have
    // closed or dropped this client. Any cut result other than Message or NeedMore counts as
    // broken framing and aborts the connection.
    c = Find(id);
    if (!c) return;
    const auto r = c->framer.Cut();
    if (r == StationFramer::CutResult::NeedMore) break;
    if (r != StationFramer::CutResult::Message) {
      protocolErrors_.emplace_back(id, "the framing of the stream is broken");
      Drop(id);
      return;
    }
    const std::string message(c->framer.message());
    ++c->messages;
    received_.emplace_back(id, message);
    if (!faults_.silent) Dispatch(id, message);
    emit messageReceived(id);
    c = Find(id);
    // A negative closeAfterMessages never closes; 1 closes right after the first message.
    if (c && faults_.closeAfterMessages >= 0 && c->messages >= faults_.closeAfterMessages) {
      Close(id);
      return;
    }
  }
  if (peerClosed) Close(id);  // answer the close notification and go
}

// The code is characters 4 and 5 of a message that starts with "RT" and has at least 6 characters,
// otherwise the first four. For example, "RTabXY..." gives "XY" and "ABCDEF" gives "ABCD". A
// registered handler wins over the router, and a router error closes the connection gracefully.
void ZarvelDouble::Dispatch(ClientId id, std::string_view message) {
  const std::string code(message.size() >= 6 && message.substr(0, 2) == "RT"
                             ? message.substr(4, 2)
                             : message.substr(0, std::min<std::size_t>(message.size(), 4)));
  if (auto it = handlers_.find(code); it != handlers_.end()) {
    it->second(id, message);
    return;
  }
  ZarvelRouter::Outcome outcome = router_.Handle(id, message);
  if (!outcome.status.ok()) {
    protocolErrors_.emplace_back(id, outcome.status.text());
    Close(id);
    return;
  }
  for (const auto& reply : outcome.replies) (void)Send(reply.to, reply.message);
}

std::string ZarvelDouble::MakeXpnetData(std::string_view source, const RoutingHeader& header, std::string_view text) {
  return zarvel::MakeXpnetData(source, header, text);
}

bool ZarvelDouble::SendMr(ClientId client, std::string_view source, std::string_view xpnetData) {
  return Send(client, zarvel::MakeMessageDelivery(source, xpnetData));
}

bool ZarvelDouble::Send(ClientId id, std::string_view message) {
  Client* c = Find(id);
  if (!c) return false;
  // Each fault applies to one message only and is reset when used. A message too long for the
  // framing is recorded as a protocol error and not sent.
  if (faults_.truncateNextMessage) {
    message = message.substr(0, *faults_.truncateNextMessage);
    faults_.truncateNextMessage.reset();
  }
  std::string framed;
  if (faults_.corruptNextLength) {
    faults_.corruptNextLength = false;
    framed = "\x75\x31";  // 30001
    framed.append(message);
  } else if (!c->framer.Frame(message, framed)) {
    protocolErrors_.emplace_back(id, "a message of " + std::to_string(message.size()) + " bytes does not fit the framing");
    return false;
  }
  if (c->tls) {
    if (!c->tls->Encrypt(framed)) return false;
    framed.clear();
    c->tls->TakeOutput(framed);
  }
  WriteWire(id, framed);
  return true;
}

void ZarvelDouble::WriteWire(ClientId id, std::string_view bytes) {
  Client* c = Find(id);
  if (!c || !c->socket || bytes.empty()) return;
  // Writes directly only when nothing is queued, so new bytes never overtake queued chunks.
  if (faults_.writeChunk == 0 && c->chunkQueue.empty()) {
    c->socket->write(bytes.data(), static_cast<qint64>(bytes.size()));
    return;
  }
  c->chunkQueue.append(bytes);
  FlushChunks(id);
}

// Only one timer runs at a time. Each tick writes up to writeChunk bytes and schedules the next,
// so with writeChunk 10, 25 bytes go out as 10, 10 and 5 over three ticks.
void ZarvelDouble::FlushChunks(ClientId id) {
  Client* c = Find(id);
  if (!c || !c->socket || c->chunkQueue.empty() || c->flushScheduled) return;
  c->flushScheduled = true;
  QTimer::singleShot(1, this, [this, id] {
    Client* c = Find(id);
    if (!c || !c->socket) return;
    c->flushScheduled = false;
    const std::size_t n = faults_.writeChunk == 0 ? c->chunkQueue.size() : std::min(faults_.writeChunk, c->chunkQueue.size());
    c->socket->write(c->chunkQueue.data(), static_cast<qint64>(n));
    c->socket->flush();
    c->chunkQueue.erase(0, n);
    FlushChunks(id);
  });
}

// A graceful close: queued bytes first, then the TLS close notification, sent only after a
// finished handshake. disconnectFromHost lets Qt send the pending writes, and the socket is
// deleted on disconnected, or now if it is already unconnected.
void ZarvelDouble::Close(ClientId id) {
  Client* c = Find(id);
  if (!c || !c->socket) return;
  // What is still queued in pieces goes out before the close.
  if (!c->chunkQueue.empty()) {
    c->socket->write(c->chunkQueue.data(), static_cast<qint64>(c->chunkQueue.size()));
    c->chunkQueue.clear();
  }
  if (c->tls && !faults_.closeWithoutNotify && c->handshakeDone) {
    c->tls->Shutdown();
    std::string out;
    c->tls->TakeOutput(out);
    c->socket->write(out.data(), static_cast<qint64>(out.size()));
  }
  QTcpSocket* s = c->socket;
  s->disconnect(this);
  s->disconnectFromHost();
  connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
  if (s->state() == QAbstractSocket::UnconnectedState) s->deleteLater();
  Forget(id);
}

void ZarvelDouble::Forget(ClientId id) {
  // Erasing frees the Client; its QPointer does not delete the socket, which Close or Drop has
  // already arranged.
  clients_.erase(id);
  router_.Disconnected(id);
  ++closed_;
  emit clientClosed(id);
}

// An abrupt end: abort throws away unsent bytes, unlike Close.
void ZarvelDouble::Drop(ClientId id) {
  Client* c = Find(id);
  if (!c) return;
  if (c->socket) {
    c->socket->disconnect(this);
    c->socket->abort();
    c->socket->deleteLater();
  }
  Forget(id);
}

bool ZarvelDouble::WaitFor(const std::function<bool()>& pred, int timeoutMs) {
  QDeadlineTimer deadline(timeoutMs);
  while (!pred()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Deferred deletions are also delivered, so sockets handed to deleteLater are actually
    // destroyed while the wait runs.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  return true;
}

}  // namespace tarvo::testing
