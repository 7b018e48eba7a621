#include "logon_server/logon_server.h"

#include <openssl/crypto.h>

#include <QTimer>

#include <cstdio>
#include <vector>

namespace tarvo {

void LogonCredentials::Wipe() noexcept {
  for (std::string* s : {&userId, &password}) {
    // The whole capacity: a shorter value may have left bytes past size().
    s->resize(s->capacity());
    OPENSSL_cleanse(s->data(), s->size());
    s->clear();
  }
}

std::string UnableToConnectText(std::string_view address, std::uint32_t port) {
  const std::string addr(address);
  std::vector<char> buf(std::string_view(LogonTexts::kUnableToConnect).size() + addr.size() + 16);
  std::snprintf(buf.data(), buf.size(), LogonTexts::kUnableToConnect, addr.c_str(), static_cast<int>(port));
  return buf.data();
}

// One logon at one router: its station, the waits and, once logged on, the
// token. Reports the end of the logon (Status) once, and later, when the
// router closes a kept logon, that it is lost; the owner acts on both from
// the event loop, never inside a station callback.
class LogonConnection final : public StationEvents, public CTimerObjEvents {
 public:
  enum class State : std::uint8_t { NotConnected, Connecting, AwaitingReply, LoggedOn };

  struct Hooks {
    std::function<void(Status)> finished;
    std::function<void()> lost;
  };

  LogonConnection(std::string address, std::uint32_t port, const LogonServerOptions& options)
      : address_(std::move(address)), port_(port), options_(options), timer_(this) {}
  ~LogonConnection() override { credentials_.Wipe(); }

  const std::string& address() const { return address_; }
  std::uint32_t port() const { return port_; }
  std::uint32_t token() const { return token_; }
  State state() const { return state_; }

  void Start(LogonCredentials& credentials, TripleDes key, Hooks hooks) {
    hooks_ = std::move(hooks);
    key_.emplace(std::move(key));
    credentials_.userId.reserve(kLogonCredentialMax + 1);
    credentials_.password.reserve(kLogonCredentialMax + 1);
    credentials_.userId.assign(credentials.userId);
    credentials_.password.assign(credentials.password);
    station_ = CStation::Create(*this, BoundaryMode::MsgLength, 2, false, true);
    if (!station_) return Fail(Status::Fail(UnableToConnectText(address_, port_)));
    if (options_.tls) station_->SetTlsContext(options_.tls);
    station_->SetConnectTimeout(options_.connectWaitMs);
    state_ = State::Connecting;
    (void)timer_.SetTimer(kConnectWait, static_cast<std::uint32_t>(options_.connectWaitMs));
    // A port outside 1..65535 is refused by the station as a failed connect.
    station_->Connect(address_, port_ > 65535 ? 0 : static_cast<int>(port_));
  }

  // ---- StationEvents
  void Connected(CStation& station) override {
    if (state_ != State::Connecting) return;
    timer_.DeleteTimer(kConnectWait);
    const CStation::LocalEnd end = station.localEnd();
    const LogonEndpoint endpoint{end.ipv4 ? kLogonFamilyIpv4 : kLogonFamilyIpv6, end.port, end.address};
    auto request = BuildLogonRequest(credentials_.userId, credentials_.password, endpoint, *key_);
    credentials_.Wipe();
    key_.reset();
    if (!request) return Fail(request.status());
    const Status sent = station_->Send(*request);
    if (!sent) return Fail(Status::Fail(LogonTexts::kTimeout));
    state_ = State::AwaitingReply;
    (void)timer_.SetTimer(kReplyWait, static_cast<std::uint32_t>(options_.replyWaitMs));
  }

  void ConnectFailed(int, CStation&) override {
    if (state_ == State::Connecting) Fail(Status::Fail(UnableToConnectText(address_, port_)));
  }

  void MessageReceived(std::string_view message) override {
    if (state_ != State::AwaitingReply) return;  // only the first reply counts
    timer_.DeleteTimer(kReplyWait);
    auto reply = ParseLogonReply(message);
    if (!reply) return Fail(Status::Fail(LogonTexts::kInvalidData));
    if (!reply->loggedOn) {
      return Fail(Status::Fail(reply->errorText.empty() ? std::string(LogonTexts::kRefusedWithoutText)
                                                        : reply->errorText));
    }
    token_ = reply->token;
    state_ = State::LoggedOn;
    Report(Status::Ok());
  }

  void Disconnected() override {
    switch (state_) {
      case State::Connecting:
        return Fail(Status::Fail(UnableToConnectText(address_, port_)));
      case State::AwaitingReply:
        return Fail(Status::Fail(LogonTexts::kTimeout));
      case State::LoggedOn:
        state_ = State::NotConnected;
        station_.reset();
        if (hooks_.lost) hooks_.lost();
        return;
      case State::NotConnected:
        return;
    }
  }

  // ---- CTimerObjEvents
  void TimerFired(std::uint32_t eventId) override {
    if (eventId == kConnectWait && state_ == State::Connecting) {
      return Fail(Status::Fail(UnableToConnectText(address_, port_)));
    }
    if (eventId == kReplyWait && state_ == State::AwaitingReply) return Fail(Status::Fail(LogonTexts::kTimeout));
  }

 private:
  static constexpr std::uint32_t kConnectWait = 1;
  static constexpr std::uint32_t kReplyWait = 2;

  void Fail(Status status) {
    state_ = State::NotConnected;
    timer_.DeleteTimer(kConnectWait);
    timer_.DeleteTimer(kReplyWait);
    credentials_.Wipe();
    key_.reset();
    station_.reset();  // Destroy: the station reports nothing more
    Report(std::move(status));
  }

  void Report(Status status) {
    if (reported_) return;
    reported_ = true;
    if (hooks_.finished) hooks_.finished(std::move(status));
  }

  std::string address_;
  std::uint32_t port_;
  const LogonServerOptions& options_;
  State state_ = State::NotConnected;
  std::uint32_t token_ = 0;
  LogonCredentials credentials_;
  std::optional<TripleDes> key_;
  StationPtr station_;
  CTimerObj timer_;
  Hooks hooks_;
  bool reported_ = false;
};

struct LogonServer::Pending {
  std::string address;
  std::uint32_t port = 0;
  Done done;
  bool asking = false;              // the prompt has not answered
  std::optional<int> promptTicket;  // while the prompt is open
  std::unique_ptr<LogonConnection> connection;
};

LogonServer::LogonServer(LogonPrompt& prompt, LogonServerSettings settings, LogonServerOptions options)
    : prompt_(prompt), settings_(std::move(settings)), options_(std::move(options)) {}

LogonServer::~LogonServer() {
  for (auto& [id, p] : pending_) {
    if (p->promptTicket) prompt_.Cancel(*p->promptTicket);
  }
  pending_.clear();
  connections_.clear();
  if (busy_) prompt_.SetBusy(false);
}

Result<TripleDes> LogonServer::LogonKey() const {
  std::optional<std::string> hex = settings_.logonKeyHex ? settings_.logonKeyHex() : std::nullopt;
  if (!hex || hex->empty()) return Status::Fail(LogonTexts::kNoLogonKey);
  std::optional<TripleDes> key;
  if (hex->size() == 48) key = TripleDes::FromKeyHex(*hex);
  OPENSSL_cleanse(hex->data(), hex->size());
  if (!key) return Status::Fail(LogonTexts::kBadLogonKey);
  return *std::move(key);
}

LogonServer::RequestId LogonServer::LogonToZarvel(std::string address, std::uint32_t port, Done done) {
  const RequestId id = nextId_++;
  // Exact, case-sensitive address text and the same port.
  for (const auto& c : connections_) {
    if (c->port() == port && c->address() == address) {
      done(LogonOutcome{{}, c->token()});
      return id;
    }
  }
  // Without a usable key the credentials could not be sent: say so before
  // asking for them.
  if (auto key = LogonKey(); !key) {
    done(LogonOutcome{key.text(), 0});
    return id;
  }
  auto pending = std::make_unique<Pending>();
  pending->address = address;
  pending->port = port;
  pending->done = std::move(done);
  LogonPromptRequest request{std::move(address), port, {}};
  if (settings_.presetUserId) request.presetUserId = settings_.presetUserId(request.address, port).value_or("");
  pending->asking = true;
  pending_.emplace(id, std::move(pending));
  const int ticket =
      prompt_.Ask(request, [this, id](LogonCredentials* credentials) { OnCredentials(id, credentials); });
  // A prompt may answer before Ask returns; the request may be over then.
  if (const auto it = pending_.find(id); it != pending_.end() && it->second->asking) {
    it->second->promptTicket = ticket;
  }
  return id;
}

void LogonServer::OnCredentials(RequestId id, LogonCredentials* credentials) {
  const auto it = pending_.find(id);
  if (it == pending_.end()) return;
  Pending& p = *it->second;
  if (!p.asking) return;  // one answer per prompt
  p.asking = false;
  p.promptTicket.reset();
  if (!credentials) return Complete(id, LogonOutcome{std::string(LogonTexts::kUserCanceled), 0});
  auto key = LogonKey();  // read again: it may have changed while the user typed
  if (!key) return Complete(id, LogonOutcome{key.text(), 0});
  p.connection = std::make_unique<LogonConnection>(p.address, p.port, options_);
  LogonConnection::Hooks hooks;
  // Both act from the event loop, where no callback of the connection is
  // running any more, so they may destroy it.
  hooks.finished = [this, id](Status status) {
    QTimer::singleShot(0, this, [this, id, status = std::move(status)] { OnFinished(id, status); });
  };
  LogonConnection* connection = p.connection.get();
  hooks.lost = [this, connection] {
    // By pointer only to find it: it may be gone (reset) before this runs.
    QTimer::singleShot(0, this, [this, connection] { OnLost(connection); });
  };
  UpdateBusy();
  connection->Start(*credentials, *std::move(key), std::move(hooks));
  credentials->Wipe();
}

void LogonServer::OnFinished(RequestId id, Status status) {
  const auto it = pending_.find(id);
  if (it == pending_.end() || !it->second->connection) return;
  if (!status) return Complete(id, LogonOutcome{status.text(), 0});
  const std::uint32_t token = it->second->connection->token();
  connections_.push_back(std::move(it->second->connection));
  Complete(id, LogonOutcome{{}, token});
}

void LogonServer::OnLost(LogonConnection* connection) {
  std::erase_if(connections_, [connection](const auto& c) { return c.get() == connection; });
}

void LogonServer::Complete(RequestId id, LogonOutcome outcome) {
  const auto it = pending_.find(id);
  if (it == pending_.end()) return;
  Done done = std::move(it->second->done);
  pending_.erase(it);
  UpdateBusy();
  if (done) done(outcome);
}

void LogonServer::Abandon(RequestId id) {
  const auto it = pending_.find(id);
  if (it == pending_.end()) return;
  if (it->second->promptTicket) prompt_.Cancel(*it->second->promptTicket);
  pending_.erase(it);
  UpdateBusy();
}

void LogonServer::ResetConnections() {
  // Dropped connections report nothing more, so no loss can be pending for
  // a connection made later at the same address.
  connections_.clear();
}

void LogonServer::UpdateBusy() {
  bool busy = false;
  for (const auto& [id, p] : pending_) busy = busy || p->connection != nullptr;
  if (busy == busy_) return;
  busy_ = busy;
  prompt_.SetBusy(busy);
}

}  // namespace tarvo
