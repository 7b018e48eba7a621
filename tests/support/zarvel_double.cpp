#include "support/zarvel_double.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include "support/test_certs.h"

namespace tarvo::testing {
namespace {

void Put16(std::string& out, unsigned v) {
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
  out.push_back(static_cast<char>(v & 0xFF));
}

std::string Padded(std::string_view text, std::size_t n, char pad = ' ') {
  std::string out(text.substr(0, n));
  out.resize(n, pad);
  return out;
}

std::string Trimmed(std::string_view text) {
  const auto zero = text.find('\0');
  if (zero != std::string_view::npos) text = text.substr(0, zero);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return std::string(text);
}

}  // namespace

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
  std::string symbolicName;
};

ZarvelDouble::ZarvelDouble(ZarvelOptions options, QObject* parent) : QObject(parent), options_(std::move(options)) {}

ZarvelDouble::~ZarvelDouble() {
  for (auto& [id, c] : clients_) {
    if (c->socket) {
      c->socket->disconnect(this);
      c->socket->abort();
      delete c->socket;
    }
  }
}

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

std::string ZarvelDouble::symbolicName(ClientId id) const {
  const Client* c = Find(id);
  return c ? c->symbolicName : std::string();
}

ZarvelDouble::Client* ZarvelDouble::Find(ClientId id) const {
  const auto it = clients_.find(id);
  return it == clients_.end() ? nullptr : it->second.get();
}

void ZarvelDouble::OnNewConnection() {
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
    // Requests that came in the same read as the close notification are
    // answered first.
    peerClosed = r.peerClosed;
  } else {
    plain.assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  }
  c->framer.Feed(plain);
  for (;;) {
    c = Find(id);
    if (!c) return;
    const auto r = c->framer.Cut();
    if (r == StationFramer::CutResult::NeedMore) {
      if (peerClosed) Close(id);  // answer the close notification and go
      return;
    }
    if (r != StationFramer::CutResult::Message) {
      Drop(id);
      return;
    }
    const std::string message(c->framer.message());
    ++c->messages;
    received_.emplace_back(id, message);
    if (!faults_.silent) Dispatch(id, message);
    emit messageReceived(id);
    c = Find(id);
    if (c && faults_.closeAfterMessages >= 0 && c->messages >= faults_.closeAfterMessages) {
      Close(id);
      return;
    }
  }
}

void ZarvelDouble::Dispatch(ClientId id, std::string_view message) {
  if (message.size() >= 6 && message.substr(0, 2) == "RT") {
    HandleRt(id, message);
    return;
  }
  if (message.size() >= 4 && message.substr(0, 4) == "SVSN") {
    auto header = RoutingHeader::Parse(message);
    if (!header) return;  // a real router would drop it too
    RoutedMessage routed{id, *header, std::string(message.substr(header->size()))};
    routed_.push_back(routed);
    if (routedHandler_) {
      routedHandler_(routed);
      return;
    }
    const std::string source = symbolicName(id);
    for (const auto& [other, c] : clients_) {
      if (!c->symbolicName.empty() && c->symbolicName == routed.header.destination) {
        SendMr(other, source, MakeXpnetData(source, routed.header, routed.text));
        return;
      }
    }
    return;
  }
  const std::string code(message.substr(0, std::min<std::size_t>(message.size(), 4)));
  if (auto it = handlers_.find(code); it != handlers_.end()) it->second(id, message);
}

void ZarvelDouble::HandleRt(ClientId id, std::string_view m) {
  const std::string code(m.substr(4, 2));
  if (auto it = handlers_.find(code); it != handlers_.end()) {
    it->second(id, m);
    return;
  }
  std::string reply;
  if (code == "GV") {
    reply = "GV";
    Put16(reply, options_.majorVersion);
    Put16(reply, options_.minorVersion);
    Put16(reply, options_.askPassword ? 1 : 0);
    reply += Padded(options_.userName, 16, '\0');
  } else if (code == "VU") {
    if (m.size() < 30) return;
    const bool ok = Trimmed(m.substr(6, 16)) == options_.userName && Trimmed(m.substr(22, 8)) == options_.password;
    reply = "VU";
    Put16(reply, ok ? 1 : 0);
  } else if (code == "CN") {
    if (m.size() < 9) return;
    std::string name = Trimmed(m.substr(8, std::min<std::size_t>(40, m.size() - 8)));
    if (name.empty()) name = "$TV" + std::to_string(id);
    if (Client* c = Find(id)) c->symbolicName = name.substr(0, 16);
    reply = "CR";
    Put16(reply, options_.connectError);
    reply += Padded(name, 16);
    reply += Padded(options_.logicalNetwork, 4);
    Put16(reply, options_.majorVersion);
    Put16(reply, options_.minorVersion);
  } else {
    return;  // "AS" (token) has no reply; unknown codes are ignored
  }
  Send(id, reply);
}

std::string ZarvelDouble::MakeXpnetData(std::string_view source, const RoutingHeader& header, std::string_view text) {
  std::string data = XpnetHeader::MakeDefault();
  constexpr std::size_t kName = XpnetHeader::kSymNameLength;
  data.replace(XpnetHeader::Offset(XpnetField::SymSource), kName, Padded(source, kName));
  data.replace(XpnetHeader::Offset(XpnetField::SymDest), kName, Padded(header.destination, kName));
  // Words the header does not have are ignored, as the router does.
  for (const auto& o : header.overrides) (void)XpnetHeader::SetWord(data, o.word, o.value);
  (void)XpnetHeader::SetWord(data, XpnetLayout(XpnetField::Length).word(), static_cast<std::uint16_t>(text.size()));
  data.append(text);
  return data;
}

void ZarvelDouble::SendMr(ClientId client, std::string_view source, std::string_view xpnetData) {
  std::string m = "MR";
  Put16(m, 0);
  m += Padded(source, 16);
  m.append(xpnetData);
  Send(client, m);
}

void ZarvelDouble::Send(ClientId id, std::string_view message) {
  Client* c = Find(id);
  if (!c) return;
  std::string framed;
  if (faults_.corruptNextLength) {
    faults_.corruptNextLength = false;
    framed = "\x75\x31";  // 30001
    framed.append(message);
  } else if (!c->framer.Frame(message, framed)) {
    return;
  }
  if (c->tls) {
    if (!c->tls->Encrypt(framed)) return;
    framed.clear();
    c->tls->TakeOutput(framed);
  }
  WriteWire(id, framed);
}

void ZarvelDouble::WriteWire(ClientId id, std::string_view bytes) {
  Client* c = Find(id);
  if (!c || !c->socket || bytes.empty()) return;
  if (faults_.writeChunk == 0 && c->chunkQueue.empty()) {
    c->socket->write(bytes.data(), static_cast<qint64>(bytes.size()));
    return;
  }
  c->chunkQueue.append(bytes);
  FlushChunks(id);
}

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

void ZarvelDouble::Close(ClientId id) {
  Client* c = Find(id);
  if (!c || !c->socket) return;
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
  clients_.erase(id);
  ++closed_;
  emit clientClosed(id);
}

void ZarvelDouble::Drop(ClientId id) {
  Client* c = Find(id);
  if (!c) return;
  if (c->socket) {
    c->socket->disconnect(this);
    c->socket->abort();
    c->socket->deleteLater();
  }
  clients_.erase(id);
  ++closed_;
  emit clientClosed(id);
}

bool ZarvelDouble::WaitFor(const std::function<bool()>& pred, int timeoutMs) {
  QDeadlineTimer deadline(timeoutMs);
  while (!pred()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  return true;
}

}  // namespace tarvo::testing
