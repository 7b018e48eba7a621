/*
 * Runs one communication session, either directly with a peer or through a router, and keeps its
 * message log. The host reports connection events, timers and incoming bytes through the Station*
 * and TimerFired calls. Connect and these callbacks move a single state value through the router
 * handshake: token and version request, "GV", an optional password checked by "VU", then "CR".
 * Received bytes are recognised, logged, passed to the listener and observers, and may be answered
 * automatically; sends are built, logged, then queued or sent. Calls that can run the event loop
 * or a script are followed by a check of the shared alive_ flag, because the session may be gone
 * when they return.
 */
#include "comms/session_core.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <variant>

#include "audit/session_audit_file.h"
#include "comms/comm_session_listener.h"
#include "comms/host_logon.h"
#include "comms/password_prompt.h"
#include "comms/session_registry.h"
#include "document/tarvo_doc.h"
#include "engine/envelope.h"
#include "engine/message_decoder.h"
#include "engine/message_instance.h"
#include "model/host_header.h"
#include "model/notifier.h"

namespace tarvo {
namespace {

// SetDestination cuts longer destination names to this many characters.
constexpr std::size_t kDestinationMax = 16;

// Fills one int into a printf-style pattern. The pattern is copied into a std::string so it ends
// in a null character, and snprintf cuts the result to 199 characters.
std::string Format(std::string_view pattern, int value) {
  char buf[200];
  std::snprintf(buf, sizeof buf, std::string(pattern).c_str(), value);
  return buf;
}

// Replaces the first "%s" with a and every later "%s" with b; other sequences stay as written. For
// example, "Message %s not sent: %s" with a "X" and b "busy" gives "Message X not sent: busy".
std::string Format(std::string_view pattern, std::string_view a, std::string_view b) {
  std::string out;
  std::size_t from = 0;
  int arg = 0;
  // The first search starts at 0; each later search starts just past the "%s" already replaced.
  for (std::size_t at = pattern.find("%s"); at != std::string_view::npos; at = pattern.find("%s", from)) {
    out.append(pattern.substr(from, at - from));
    out.append(arg++ == 0 ? a : b);
    from = at + 2;
  }
  out.append(pattern.substr(from));
  return out;
}

// Both the major and the minor number must match exactly; a newer minor number also counts as a
// mismatch.
bool IsRouterVersion(std::uint16_t major, std::uint16_t minor) {
  return major == kRouterMajorVersion && minor == kRouterMinorVersion;
}

// The routing header's six words from the message's "#MSG[n]" and
// "#MSG-FAIL" fields.
std::vector<RoutingHeader::Override> OverridesOf(const MessageInstance& m) {
  // Slot i belongs to RoutingHeader::kOverrideWords[i] and stays empty when the message has no
  // field for that word.
  std::array<std::optional<std::string_view>, RoutingHeader::kOverrideCount> values;
  const std::size_t failWord = XpnetLayout(XpnetField::Fail).word();
  for (std::size_t i = 0; i < RoutingHeader::kOverrideCount; ++i) {
    const std::uint16_t word = RoutingHeader::kOverrideWords[i];
    const FieldInstance* f =
        word == failWord ? m.FindFieldInstance(kMsgFail, 0) : m.FindFieldInstance(kMsgWord, word);
    // The view points into the field's bytes, so the message must outlive the call to
    // OverridesFrom below.
    if (f) values[i] = std::string_view(f->bytes.data(), f->bytes.size());
  }
  return RoutingHeader::OverridesFrom(values);
}

}  // namespace

// The "?" is returned only for a value outside the enumeration.
std::string_view SessionStateName(SessionState state) noexcept {
  switch (state) {
    case SessionState::Disconnected: return "disconnected";
    case SessionState::WaitingForPeer: return "waiting for a peer";
    case SessionState::Connecting: return "connecting";
    case SessionState::LoggingOn: return "logging on";
    case SessionState::WaitingForVersion: return "waiting for \"GV\"";
    case SessionState::WaitingForPassword: return "waiting for a password";
    case SessionState::WaitingForValidation: return "waiting for \"VU\"";
    case SessionState::WaitingForConnectReply: return "waiting for \"CR\"";
    case SessionState::Connected: return "connected";
  }
  return "?";
}

// What the message rules need from the session: its log and its settings.
class SessionCore::Port final : public ReplyPort {
 public:
  // Holds a reference to its session, so it must not outlive the session; the session owns it
  // through port_.
  explicit Port(SessionCore& s) : s_(s) {}
  void Send(std::unique_ptr<MessageInstance>) override {}  // the session sends through its own path
  void Log(std::string_view line) override { (void)s_.LogText(line); }
  // Read on each call, so a change to auto reply or trace takes effect at the next recognition or
  // build.
  ReplySettings Settings() const override {
    return ReplySettings{s_.options_.autoReply, s_.throughRouter(), s_.options_.enableTrace};
  }

 private:
  SessionCore& s_;
};

// When services give no variable store, groups_ uses *ownVariables_. Members are initialised in
// their declared order, so ownVariables_ must be declared before groups_.
SessionCore::SessionCore(CTarvoDoc& document, SessionHost& host, SessionServices services, SessionSetup setup)
    : document_(document),
      host_(host),
      services_(services),
      setup_(std::move(setup)),
      ownVariables_(services.variables ? nullptr : std::make_unique<VariableStore>()),
      groups_(document, services.variables ? *services.variables : *ownVariables_),
      rules_(document, groups_, services.clock ? *services.clock : SystemClock()),
      port_(std::make_unique<Port>(*this)) {
  // Recording the revision here lets RefreshGroups skip rebuilding until the document changes.
  groups_.Rebuild();
  groupsRevision_ = document_.Revision();
  // An lpParameter given at setup wins over the document's name.
  nameField_ = setup_.lpParameter.empty() ? document_.PpdName() : setup_.lpParameter;
  SetDestination(document_.DestSymProcess());
  options_.simulateStation = document_.SimulateStation();
  // sendThrough_ starts at the session's own index, so PassToConnection uses this session's own
  // connection until SetSendThrough picks another one.
  if (services_.registry) {
    registryIndex_ = services_.registry->Register(this, setup_.documentTitle);
    sendThrough_ = registryIndex_;
  }
}

SessionCore::~SessionCore() {
  *alive_ = false;
  // Clearing the flag first makes any callback holding a copy of alive_ return at once. A pending
  // prompt is cancelled only while a password is being asked for.
  if (state_ == SessionState::WaitingForPassword && services_.prompt) services_.prompt->Cancel();
  if (services_.registry) services_.registry->Unregister(registryIndex_);
}

// A 20-character name, for example, is stored as its first 16 characters.
void SessionCore::SetDestination(std::string name) {
  if (name.size() > kDestinationMax) name.resize(kDestinationMax);
  destination_ = std::move(name);
}

void SessionCore::SetScriptServer(std::string address, int port) {
  scriptServerAddress_ = std::move(address);
  scriptServerPort_ = port;
}

std::string SessionCore::Title() const {
  if (state_ == SessionState::Connected)
    return setup_.documentTitle + std::string(SessionTexts::kConnectedTitle) + symbolicName_;
  return setup_.documentTitle + std::string(SessionTexts::kCommunicateTitle);
}

// Queued entries whose line has gone, so that TagOf gives a negative tag, are left out.
std::vector<int> SessionCore::QueuedTags() const {
  std::vector<int> tags;
  for (const auto& q : queue_)
    if (const int t = log_.TagOf(q.entryId); t >= 0) tags.push_back(t);
  return tags;
}

// Each state change makes the host redraw, so callers need no separate ViewChanged call.
void SessionCore::SetState(SessionState state) {
  state_ = state;
  host_.ViewChanged();
}

bool SessionCore::Show(std::string_view text) {
  if (!services_.notifier) return true;
  // A message box runs the event loop: anything may happen meanwhile.
  const auto alive = alive_;
  // Show returns true when there is no notifier. It returns false when the session was destroyed
  // while the message was up, and callers must then touch no member.
  services_.notifier->Message(text, Notifier::Kind::Warning);
  return *alive;
}

std::uint32_t SessionCore::Now() const { return LogTimeOf(clock().LocalNow()); }

// Rebuilds only when the document's revision moved; DocumentChanged below rebuilds in every case.
void SessionCore::RefreshGroups() {
  if (document_.Revision() == groupsRevision_) return;
  groups_.Rebuild();
  groupsRevision_ = document_.Revision();
}

void SessionCore::DocumentChanged() {
  groups_.Rebuild();
  groupsRevision_ = document_.Revision();
}

// ---- Connecting ---------------------------------------------------------------------

Status SessionCore::Connect() {
  // Connect works only from Disconnected. A listening session finishes in StationConnected; a
  // router session also passes through LoggingOn.
  if (state_ != SessionState::Disconnected) return Status::Fail("The session is already connected or connecting.");
  // The controls go into the document, as the document keeps them.
  if (document_.PpdName() != nameField_) document_.SetPpdName(nameField_);
  if (document_.DestSymProcess() != destination_) document_.SetDestSymProcess(destination_);
  if (document_.SimulateStation() != options_.simulateStation) document_.SetSimulateStation(options_.simulateStation);

  SessionEndpointInputs in;
  in.document = document_.Comms();
  in.machine = setup_.machine;
  in.connectToXpnet = options_.connectToXpnet;
  in.nameField = nameField_;
  in.sessionLocalPort = localPort_;
  in.saAddress = setup_.saAddress;
  in.saPort = setup_.saPort;
  in.lpParameter = setup_.lpParameter;
  in.scriptServerAddress = scriptServerAddress_;
  in.scriptServerPort = scriptServerPort_;
  // A failure to resolve the endpoint is shown and also returned.
  auto endpoint = ResolveSessionEndpoint(in);
  if (!endpoint) {
    (void)Show(endpoint.text());
    return endpoint.status();
  }

  // Listening opens a station that waits for a peer. The port it reports goes into a blinking
  // status text, and StationConnected ends the wait.
  if (endpoint->listen) {
    auto port = host_.OpenStation(*endpoint);
    if (!port) return port.status();
    statusText_ = Format(SessionTexts::kWaitingForConnection, *port);
    statusBlinking_ = true;
    SetState(SessionState::WaitingForPeer);
    return Status::Ok();
  }

  // The router logon runs before any station is opened. The session may be destroyed during the
  // call, and a Disconnect during it moves the state away from LoggingOn; both are checked
  // afterwards.
  if (throughRouter()) {
    SetState(SessionState::LoggingOn);
    if (!services_.logon) {
      SetState(SessionState::Disconnected);
      const Status failed = Status::Fail(std::string(SessionTexts::kLogonUnavailable) + std::string(SessionTexts::kLogonFailed));
      (void)Show(failed.text());
      return failed;
    }
    const auto alive = alive_;
    const Status logon =
        services_.logon->LogonToRouter(endpoint->address, static_cast<std::uint32_t>(std::max(endpoint->port, 0)));
    if (!*alive) return Status::Fail("The session was closed.");
    if (!logon) {
      SetState(SessionState::Disconnected);
      const Status failed = Status::Fail(logon.text() + std::string(SessionTexts::kLogonFailed));
      (void)Show(failed.text());
      return failed;
    }
    if (state_ != SessionState::LoggingOn) return Status::Fail("The connection was given up.");
  }
  SetState(SessionState::Connecting);
  // Timer 1 also bounds a direct connection attempt: a peer that never
  // answers would otherwise leave the session connecting for good.
  host_.StartTimer(SessionTimer::Connection, setup_.connectionTimeout);
  // Through a router the window stays disabled until OnConnectReply, Disconnect or the failure
  // below enables it again.
  if (throughRouter()) windowEnabled_ = false;
  // If opening fails, the timer and window are put back so that nothing is left running in the
  // Disconnected state.
  auto opened = host_.OpenStation(*endpoint);
  if (!opened) {
    host_.StopTimer(SessionTimer::Connection);
    windowEnabled_ = true;
    SetState(SessionState::Disconnected);
    return opened.status();
  }
  host_.ViewChanged();
  return Status::Ok();
}

// When already disconnected, only the station is closed. This also stops a listening station that
// was never marked as connecting.
void SessionCore::Disconnect() {
  if (state_ == SessionState::Disconnected) {
    host_.CloseStation();
    return;
  }
  const bool wasAsking = state_ == SessionState::WaitingForPassword;
  ++passwordAsk_;  // an answer still on its way is no longer wanted
  if (wasAsking && services_.prompt) services_.prompt->Cancel();
  host_.StopTimer(SessionTimer::Connection);
  host_.StopTimer(SessionTimer::Version);
  host_.CloseStation();
  windowEnabled_ = true;
  statusText_.clear();
  statusBlinking_ = false;
  options_.enableTrace = false;
  routerUser_.clear();
  // The state is set directly rather than through SetState, so the host redraws once, at the end.
  state_ = SessionState::Disconnected;
  if (services_.registry) {
    if (SessionRegistryEntry* e = services_.registry->Find(registryIndex_); e && e->connected) {
      e->connected = false;
      services_.registry->Changed();
    }
  }
  EndKeyService();
  host_.ViewChanged();
  // The listener is told last, after every field has been reset.
  if (listener_) listener_->OnDisconnect();
}

// Used by both paths: a direct or listening connection passes nameField_ and an empty network, and
// a router connection passes the names from "CR".
void SessionCore::EnterConnected(std::string symbolicName, std::string logicalNetwork) {
  symbolicName_ = std::move(symbolicName);
  logicalNetwork_ = std::move(logicalNetwork);
  windowEnabled_ = true;
  statusText_.clear();
  statusBlinking_ = false;
  SetState(SessionState::Connected);
  const auto alive = alive_;
  if (services_.registry) {
    if (SessionRegistryEntry* e = services_.registry->Find(registryIndex_)) {
      e->connected = true;
      e->nameField = nameField_;
      e->symbolicName = symbolicName_;
      // The observers are copied before Changed, so handlers that add or remove observers do not
      // disturb the loop; alive is checked after each call.
      const auto observers = e->observers;
      services_.registry->Changed();
      if (!*alive) return;
      for (SessionObserver* o : observers) {
        o->OnSessionConnected(symbolicName_, logicalNetwork_);
        if (!*alive) return;
      }
    }
  }
  if (listener_) listener_->OnConnect();
}

void SessionCore::StationConnected() {
  // A listening or direct connection counts as connected as soon as the station is up. The
  // connection timer is stopped because the attempt has succeeded.
  if (state_ == SessionState::WaitingForPeer || (state_ == SessionState::Connecting && !throughRouter())) {
    host_.StopTimer(SessionTimer::Connection);
    EnterConnected(nameField_, std::string());
    return;
  }
  if (state_ != SessionState::Connecting) return;
  // Without a logon service there is no token, and the attempt ends as a failed logon.
  auto token = services_.logon ? services_.logon->Token() : Result<std::uint32_t>(Status::Fail(SessionTexts::kLogonUnavailable));
  if (!token) {
    Disconnect();
    (void)Show(token.text() + std::string(SessionTexts::kLogonFailed));
    return;
  }
  SetState(SessionState::WaitingForVersion);
  // A failed send has already disconnected, so nothing more is done. The connection timer keeps
  // running through the handshake.
  if (!SendRequestBytes(TokenRequest(*token))) return;
  if (!SendRequestBytes(VersionRequest())) return;
  host_.StartTimer(SessionTimer::Version, setup_.versionTimeout);
}

bool SessionCore::SendRequestBytes(std::string_view bytes) {
  if (Status sent = host_.SendToStation(bytes); !sent) {
    // The request's two-character code is read from offset 4 for the log line.
    const std::string code(bytes.substr(4, 2));
    LogText(" Request \"" + code + "\" could not be sent: " + sent.text());
    Disconnect();
    return false;
  }
  return true;
}

void SessionCore::StationDisconnected() {
  if (state_ == SessionState::Disconnected) return;
  // The connection timer is stopped once a connection completes. If it is still running, the peer
  // went away in the middle of the handshake, and that is reported as a timeout.
  const bool unfinished = host_.TimerRunning(SessionTimer::Connection);
  Disconnect();
  if (unfinished) (void)Show(SessionTexts::kConnectionTimedOut);
}

void SessionCore::StationConnectFailed(int socketError) {
  if (state_ == SessionState::Disconnected) return;
  // The refusal says what happened; the connection did not time out.
  host_.StopTimer(SessionTimer::Connection);
  Disconnect();
  (void)Show(Format(SessionTexts::kUnableToConnect, socketError));
}

// The connection timer ends the attempt in any connected-or-connecting state. The version timer
// counts only while "GV" is awaited.
void SessionCore::TimerFired(SessionTimer timer) {
  if (state_ == SessionState::Disconnected) return;
  if (timer == SessionTimer::Connection) {
    Disconnect();
    (void)Show(SessionTexts::kConnectionTimedOut);
    return;
  }
  if (state_ != SessionState::WaitingForVersion) return;
  Disconnect();
  (void)Show(SessionTexts::kVersionTimedOut);
}

// ---- The router's handshake and messages ----------------------------------------

void SessionCore::StationMessage(std::string_view message) {
  // Bytes that arrive before the station is up are dropped.
  switch (state_) {
    case SessionState::Disconnected:
    case SessionState::WaitingForPeer:
    case SessionState::Connecting:
    case SessionState::LoggingOn:
      return;  // nothing can arrive before the connection is up
    default: break;
  }
  // For a direct connection, the incoming bytes are the message itself and carry the setup's
  // network source.
  if (!throughRouter()) {
    // Recorded as it came, before anything answers it.
    if (audit_) {
      if (Status written = audit_->AppendMessage(destination_, nameField_, message); !written) AuditFailed(written);
    }
    OnReceivedData(message, setup_.networkSource);
    return;
  }
  OnRouterMessage(message);
}

void SessionCore::OnRouterMessage(std::string_view message) {
  // Failing to parse a reply ends the connection.
  auto parsed = ParseRouterReply(message);
  if (!parsed) {
    // A message that does not hold what its code promises: nothing of it is
    // read, and the connection is not to be trusted any more.
    LogText(" " + parsed.text() + "; disconnected.");
    Disconnect();
    return;
  }
  // Each reply is accepted only in the state that waits for it; any other is logged as unexpected
  // and ignored. "MR" needs Connected, and "ER" needs a pending key service request.
  std::visit(
      [&](const auto& reply) {
        using T = std::decay_t<decltype(reply)>;
        if constexpr (std::is_same_v<T, VersionReply>) {
          if (state_ == SessionState::WaitingForVersion) return OnVersion(reply);
          return Unexpected("GV");
        } else if constexpr (std::is_same_v<T, ValidateReply>) {
          if (state_ == SessionState::WaitingForValidation) return OnValidate(reply);
          return Unexpected("VU");
        } else if constexpr (std::is_same_v<T, ConnectReply>) {
          if (state_ == SessionState::WaitingForConnectReply) return OnConnectReply(reply);
          return Unexpected("CR");
        } else if constexpr (std::is_same_v<T, RoutedMessage>) {
          if (state_ != SessionState::Connected) return Unexpected("MR");
          if (!audit_) return OnReceivedData(reply.data, reply.source);
          // The audit numbers and stamps the message; the session goes on
          // with the values the audit gave it.
          std::string data(reply.data);
          if (Status written = audit_->AppendRouted(data); !written) AuditFailed(written);
          return OnReceivedData(data, reply.source);
        } else if constexpr (std::is_same_v<T, KeyServiceReply>) {
          if (keyPending_) return OnKeyServiceReply(reply);
          return Unexpected("ER");
        } else {
          // Codes the session has no use for are left alone.
        }
      },
      *parsed);
}

void SessionCore::Unexpected(std::string_view code) {
  LogText(" Reply \"" + std::string(code) + "\" was not expected now and is ignored");
}

// When the version reply asks for no password, the connect request goes out at once. Otherwise the
// connection timer stops while the prompt is open, and OnPassword restarts it once the validation
// request has been sent.
void SessionCore::OnVersion(const VersionReply& reply) {
  host_.StopTimer(SessionTimer::Version);
  if (!IsRouterVersion(reply.major, reply.minor)) {
    Disconnect();
    (void)Show(SessionTexts::kUpgradeRouter);
    return;
  }
  if (reply.passwordFlag == 0) {
    SetState(SessionState::WaitingForConnectReply);
    (void)SendRequestBytes(ConnectRequest(nameField_));
    return;
  }
  host_.StopTimer(SessionTimer::Connection);
  routerUser_ = reply.userName;
  SetState(SessionState::WaitingForPassword);
  if (!services_.prompt) {
    LogText(" The router asks for a password and nobody can type it");
    Disconnect();
    return;
  }
  // Each prompt gets a new number. Disconnect also bumps the counter, so OnPassword discards an
  // answer to an older prompt. The callback holds only a weak_ptr, so after the session is gone it
  // just wipes the password.
  const std::uint64_t ask = ++passwordAsk_;
  const std::weak_ptr<bool> alive = alive_;
  services_.prompt->Ask(routerUser_, [this, ask, alive](std::string* password) {
    const auto still = alive.lock();
    if (!still || !*still) {
      if (password) WipeSecret(*password);
      return;
    }
    OnPassword(password, ask);
  });
}

// An answer to an older prompt, or one that comes in another state, is wiped and ignored. A null
// password means the prompt was cancelled, and the session disconnects.
void SessionCore::OnPassword(std::string* password, std::uint64_t askId) {
  if (askId != passwordAsk_ || state_ != SessionState::WaitingForPassword) {
    if (password) WipeSecret(*password);
    return;
  }
  if (!password) {
    Disconnect();
    return;
  }
  // The password is wiped as soon as the request has been built from it, and the request itself is
  // wiped after it has been sent.
  auto request = ValidateRequest(routerUser_, *password);
  WipeSecret(*password);
  if (!request) {
    // The dialog checks the length; an answer that slipped through is asked
    // again, as the dialog would stay open.
    if (!Show(SessionTexts::kInvalidPasswordLength)) return;
    // Show ran the event loop, so the state and the prompt number are checked again before asking
    // anew.
    if (state_ != SessionState::WaitingForPassword || askId != passwordAsk_) return;
    const std::uint64_t ask = ++passwordAsk_;
    const std::weak_ptr<bool> alive = alive_;
    services_.prompt->Ask(routerUser_, [this, ask, alive](std::string* again) {
      const auto still = alive.lock();
      if (!still || !*still) {
        if (again) WipeSecret(*again);
        return;
      }
      OnPassword(again, ask);
    });
    return;
  }
  SetState(SessionState::WaitingForValidation);
  const bool sent = SendRequestBytes(*request);
  WipeSecret(*request);
  if (!sent) return;
  // The connection timer now bounds the wait for "VU".
  host_.StartTimer(SessionTimer::Connection, setup_.connectionTimeout);
}

void SessionCore::OnValidate(const ValidateReply& reply) {
  // A nonzero result accepts the password and goes on to the connect request; zero means the
  // password was rejected, and the session disconnects.
  if (reply.result != 0) {
    SetState(SessionState::WaitingForConnectReply);
    (void)SendRequestBytes(ConnectRequest(nameField_));
    return;
  }
  host_.StopTimer(SessionTimer::Connection);
  Disconnect();
  (void)Show(SessionTexts::kPasswordRejected);
}

void SessionCore::OnConnectReply(const ConnectReply& reply) {
  host_.StopTimer(SessionTimer::Connection);
  windowEnabled_ = true;
  // A nonzero Guardian error, or a version mismatch, ends the session even though the router
  // answered.
  if (reply.guardianError != 0) {
    Disconnect();
    (void)Show(Format(SessionTexts::kGuardianError, reply.guardianError));
    return;
  }
  if (!IsRouterVersion(reply.major, reply.minor)) {
    Disconnect();
    (void)Show(SessionTexts::kUpgradeProcesses);
    return;
  }
  EnterConnected(reply.symbolicName, reply.logicalNetwork);
}

// ---- Receiving -----------------------------------------------------------------------

void SessionCore::OnReceivedData(std::string_view data, std::string_view source) {
  // Recognises the message, logs it, lets the rules capture its values, and tells the listener. It
  // then auto-replies, notifies observers, and finally cuts the line down to bytes. m stays valid
  // because the log entry or result.received owns the instance until the function returns.
  RefreshGroups();
  const ReplySettings settings = port_->Settings();
  ReceiveResult result = rules_.RecogniseReceived(data, settings, source);
  MessageInstance* m = result.received.get();

  LogEntry entry;
  entry.time = Now();
  entry.created = clock().UtcMillisNow();
  entry.direction = LogDirection::Received;
  entry.unknown = !result.recognised;
  entry.name = m->name;
  entry.peer = std::string(source);
  entry.failCode = m->failCode;
  if (result.recognised) {
    entry.message = std::move(result.received);
  } else {
    // An unknown message keeps its raw bytes, so it can be shown but never decoded again.
    entry.raw = std::string(data);
    // The decode's trace is what "Debug Message" shows for it.
    if (m->tracing()) entry.message = std::move(result.received);
  }
  const std::string name = entry.name;
  // The line's tag is what the listener, the reply and the observers use to refer to this message.
  const int tag = log_.Append(std::move(entry));
  if (result.recognised) rules_.CaptureReceived(*m, *port_);

  const auto alive = alive_;
  if (listener_) {
    listener_->OnMsgReceived(source, name, tag);
    if (!*alive) return;
  }
  if (result.recognised && options_.autoReply) {
    // The message may have gone from the log while the script ran.
    const LogEntry* logged = log_.Find(tag);
    // The pointer comparison confirms that the line still holds this very instance and not one
    // that was decoded again or replaced.
    if (logged && logged->message.get() == m) {
      const std::string reply = rules_.ReplyNameOf(*m);
      if (!reply.empty()) {
        // As a reply, the send ignores the highlighted selection. incomingTag tells the listener
        // which message is being answered.
        SendRequest request;
        request.messageName = reply;
        request.isReply = true;
        request.incomingTag = tag;
        (void)Send(request);
        if (!*alive) return;
      }
    }
  }
  if (services_.registry) {
    if (const SessionRegistryEntry* e = services_.registry->Find(registryIndex_)) {
      const auto observers = e->observers;
      for (SessionObserver* o : observers) {
        o->OnSessionMessage(name, tag);
        if (!*alive) return;
      }
    }
  }
  // Handled: the line keeps the bytes, which is all a long log can afford.
  if (const LogEntry* logged = log_.Find(tag); logged && logged->message.get() == m) KeepBytesOnly(tag, data);
}

// The bytes are read with their envelope, and headerSize records the header's length for later
// decoding. A decoded instance is kept only when it is recognised and tracing; otherwise Message
// decodes the bytes again on demand.
int SessionCore::LogDecoded(std::string_view bytes, LogDirection direction) {
  RefreshGroups();
  ReplySettings settings = port_->Settings();
  settings.withEnvelope = true;
  ReceiveResult result = rules_.RecogniseReceived(bytes, settings);
  LogEntry entry;
  entry.time = Now();
  entry.created = clock().UtcMillisNow();
  entry.direction = direction;
  entry.unknown = !result.recognised;
  entry.name = result.received->name;
  entry.failCode = result.received->failCode;
  entry.raw = std::string(bytes);
  entry.headerSize = static_cast<std::uint16_t>(SplitEnvelope(bytes).header.size());
  if (result.recognised && result.received->tracing()) entry.message = std::move(result.received);
  // Trailing blanks and null characters are cut from the source, so "ABC  " is logged as peer
  // "ABC".
  if (result.recognised) {
    // The header's "Sym. Source" is blank padded.
    std::string_view source = entry.message ? entry.message->source : result.received->source;
    while (!source.empty() && (source.back() == ' ' || source.back() == '\0')) source.remove_suffix(1);
    entry.peer = std::string(source);
  } else {
    // Unrecognised bytes are attributed to the script, since the header gave no usable source.
    entry.peer = std::string(SessionTexts::kScriptSource);
  }
  return log_.Append(std::move(entry));
}

int SessionCore::DecodeBytes(std::string_view bytes) { return LogDecoded(bytes, LogDirection::Decoded); }

int SessionCore::ImportBytes(std::string_view bytes) {
  const int tag = LogDecoded(bytes, LogDirection::Imported);
  // The tag was just appended, so Find finds its line.
  const std::string name = log_.Find(tag)->name;
  if (listener_) listener_->OnMsgImported(name, tag);
  return tag;
}

void SessionCore::OnKeyServiceReply(const KeyServiceReply& reply) {
  // The result waits for TakeKeyServiceResult; EndKeyService clears the pending flag and tells the
  // host.
  keyResult_ = KeyServiceResultFrom(reply);
  EndKeyService();
}

// ---- Lines that keep bytes ------------------------------------------------------

void SessionCore::KeepBytesOnly(int tag, std::string_view receivedData) {
  // Queued lines keep their instance so that later edits go out with them, and tracing lines keep
  // theirs for "Debug Message". Received lines keep the received bytes with the envelope size as
  // headerSize. Sent lines rebuild header plus message bytes.
  LogEntry* e = log_.Find(tag);
  if (!e || !e->message || e->direction == LogDirection::Queued) return;
  // "Debug Message" shows the trace of the instance itself.
  if (e->message->tracing()) return;
  const MessageInstance& m = *e->message;
  if (!receivedData.empty()) {
    e->raw.assign(receivedData);
    e->headerSize = static_cast<std::uint16_t>(m.envelope.size());
  } else {
    std::string bytes = m.envelope;
    // The prepared header names no length; the copy kept must, or the
    // message text could not be cut from behind it again.
    const std::size_t length = m.ByteSize();
    // For example, a 300-byte message gets 300 in the header's Length word. Above 65535, or when
    // the word cannot be set, the line keeps its instance.
    if (!bytes.empty() && (length > 0xFFFF ||
                           !XpnetHeader::SetWord(bytes, XpnetLayout(XpnetField::Length).word(),
                                                 static_cast<std::uint16_t>(length)))) {
      return;
    }
    e->headerSize = static_cast<std::uint16_t>(bytes.size());
    m.AppendBytes(bytes);
    e->raw = std::move(bytes);
  }
  // From now on, Message(tag) decodes the line again from raw.
  e->message.reset();
}

// Returns the line's instance, decoding it from raw on first use. It gives null for non-message
// lines, for unknown lines without an instance, and when decoding fails. The decoded instance
// replaces the bytes in the line.
MessageInstance* SessionCore::Message(int tag) {
  LogEntry* e = log_.Find(tag);
  if (!e || !e->IsMessage()) return nullptr;
  if (e->message) return e->message.get();
  if (e->unknown) return nullptr;
  RefreshGroups();
  ReplySettings settings = port_->Settings();
  settings.tracing = false;
  settings.withEnvelope = e->headerSize > 0;
  ReceiveResult again = rules_.RecogniseReceived(e->raw, settings);
  std::unique_ptr<MessageInstance> m = std::move(again.received);
  // Recognition may pick another definition or none. The line's own name then selects the
  // template, read with the header split off when headerSize is positive.
  if (!again.recognised || m->name != e->name) {
    // A sent message need not be one that recognition finds (its
    // definition may have no condition): decode it with its own template.
    const MessageDef* def = document_.FindMessage(e->name);
    if (!def) return nullptr;
    auto decoded = rules_.NewMessage();
    std::string_view text = e->raw;
    if (e->headerSize > 0) {
      const EnvelopeSplit split = SplitEnvelope(e->raw);
      decoded->envelope.assign(split.header);
      AddEnvelopePseudoFields(*decoded, split.header);
      text = split.text;
    }
    std::size_t end = 0;
    if (!DecodeTemplate(*decoded, def->templateName, text, 0, text.size(), end)) return nullptr;
    decoded->name = e->name;
    decoded->built = true;
    decoded->length = text.size();
    m = std::move(decoded);
  }
  // Source and destination are not carried in the bytes, so they are restored from the line's
  // direction and peer.
  if (e->direction == LogDirection::Sent) {
    m->source = std::string(SessionTexts::kSimulatorSource);
    m->destination = e->peer;
  } else if (e->direction == LogDirection::Received) {
    m->source = e->peer;
  }
  m->failCode = e->failCode;
  // Decoded again: it was made when it was logged, not now.
  m->createdUtcMillis = e->created;
  e->message = std::move(m);
  e->raw.clear();
  // shrink_to_fit releases the raw buffer now that the instance holds the message.
  e->raw.shrink_to_fit();
  e->headerSize = 0;
  return e->message.get();
}

// ---- Building and sending -------------------------------------------------------

Result<int> SessionCore::Send(const SendRequest& request) {
  // A single highlighted line is used as the reference, unless this is a reply. An explicit
  // usingTag overrides it and must name a decodable line.
  RefreshGroups();
  MessageInstance* reference = nullptr;
  if (!request.isReply && options_.useHighlighted && selection_.size() == 1) reference = Message(selection_.front());
  if (request.usingTag >= 0) {
    reference = Message(request.usingTag);
    if (!reference) return Status::Fail("No message with tag " + std::to_string(request.usingTag));
  }
  // A reference that was neither built nor recognised gives nothing.
  if (reference && !reference->built) reference = nullptr;

  const auto alive = alive_;
  auto m = rules_.Build(request.messageName, reference, *port_);
  if (!m) return Status::Fail("Message " + request.messageName + " could not be built");

  const bool queued = options_.queueMessages;
  m->source = std::string(SessionTexts::kSimulatorSource);
  m->destination = destination_;
  MessageInstance* built = m.get();
  LogEntry entry;
  entry.time = Now();
  entry.created = clock().UtcMillisNow();
  entry.direction = queued ? LogDirection::Queued : LogDirection::Sent;
  entry.name = m->name;
  entry.peer = destination_;
  entry.failCode = m->failCode;
  entry.message = std::move(m);
  const std::string name = entry.name;
  const int tag = log_.Append(std::move(entry));
  // The queue keeps the line's id; the tag is looked up again with TagOf whenever it is needed.
  const std::uint64_t id = log_.Find(tag)->id;

  // The line count and the id-to-tag mapping are noted so that a log changed by the listener can
  // be detected below.
  const int lines = log_.size();
  if (listener_) {
    listener_->OnMsgBuilt(name, tag, request.incomingTag, request.usingTag);
    if (!*alive) return Status::Fail("The session was closed.");
  }
  // A script that changed the log while the message was built decided
  // against it: it is neither queued nor sent.
  if (log_.size() != lines || log_.TagOf(id) != tag)
    return Status::Fail("The log changed while message " + name + " was built; it was not sent");

  if (queued) {
    queue_.push_back(Queued{destination_, id});
  } else if (!request.buildOnly) {
    if (Status sent = SendBuilt(*built, destination_); !sent) {
      LogText(Format(SessionTexts::kNotSent, name, sent.text()));
      // The highlighted reference is used for one send only and is cleared even when sending
      // fails.
      options_.useHighlighted = false;
      return sent;
    }
    if (listener_) {
      listener_->OnMsgSent(name, tag);
      // If the session is gone, the tag is still returned, but the line keeps its instance.
      if (!*alive) return tag;
    }
    if (const LogEntry* logged = log_.Find(tag); logged && logged->message.get() == built) KeepBytesOnly(tag);
  }
  // A build-only request leaves the highlighted option and the window as they were.
  if (!request.buildOnly) {
    options_.useHighlighted = false;
    if (options_.minimizeOnSend) host_.MinimizeMainWindow();
  }
  return tag;
}

// Resends the line's message as it now decodes. No new line is logged, and the listener gets the
// same tag again.
Status SessionCore::SendAgain(int tag) {
  const MessageInstance* m = Message(tag);
  if (!m) return Status::Fail("No message with tag " + std::to_string(tag));
  const std::string name = log_.Find(tag)->name;
  if (Status sent = SendBuilt(*m, destination_); !sent) {
    LogText(Format(SessionTexts::kNotSent, name, sent.text()));
    return sent;
  }
  if (listener_) listener_->OnMsgSent(name, tag);
  return Status::Ok();
}

// The audit records a message only after it has been passed on successfully.
Status SessionCore::SendBuilt(const MessageInstance& message, std::string_view destination) {
  if (Status sent = PassToConnection(message, destination); !sent) return sent;
  // Only what went out is recorded: the engine's bytes, without the routing
  // header, to the name the message went to.
  if (audit_) {
    if (Status written = audit_->AppendMessage(symbolicName_, destination, message.Bytes()); !written)
      AuditFailed(written);
  }
  return Status::Ok();
}

// When another registered session is chosen, it must exist, be connected and have its window open.
// Otherwise the problem is shown and returned, and nothing is sent.
Status SessionCore::PassToConnection(const MessageInstance& message, std::string_view destination) {
  if (sendThrough_ == registryIndex_ || !services_.registry) return SendOverConnection(message, destination);
  const SessionRegistryEntry* e = services_.registry->Find(sendThrough_);
  Status problem;
  if (!e || !e->session) {
    problem = Status::Fail(SessionTexts::kSendThroughGone);
  } else if (!e->connected) {
    problem = Status::Fail(SessionTexts::kSendThroughNotConnected);
  } else if (!e->windowOpen) {
    problem = Status::Fail(SessionTexts::kSendThroughNoWindow);
  } else {
    return e->session->SendOverConnection(message, destination);
  }
  (void)Show(problem.text());
  return problem;
}

// Through a router, a routing header with the destination and the message's overrides comes before
// the message bytes; a direct connection sends the bytes alone.
Status SessionCore::SendOverConnection(const MessageInstance& message, std::string_view destination) {
  if (state_ != SessionState::Connected) return Status::Fail(SessionTexts::kNotConnected);
  std::string bytes;
  if (throughRouter()) {
    RoutingHeader header;
    header.simulateStation = options_.simulateStation;
    header.destination = std::string(destination);
    header.overrides = OverridesOf(message);
    header.AppendTo(bytes);
  }
  message.AppendBytes(bytes);
  return host_.SendToStation(bytes);
}

void SessionCore::SetSendThrough(int index) {
  // An invalid choice falls back to the session's own connection; the warning is shown only while
  // connected.
  if (index < 0 || !services_.registry || !services_.registry->Find(index)) {
    if (connected()) (void)Show(SessionTexts::kInvalidSelection);
    sendThrough_ = registryIndex_;
    return;
  }
  sendThrough_ = index;
}

// ---- The queue -------------------------------------------------------------------------

void SessionCore::SetQueueMessages(bool on) {
  // Turning queueing on, or off with an empty queue, only sets the option. Turning it off sends
  // every queued message in the order it was queued.
  options_.queueMessages = on;
  if (on || queue_.empty()) return;
  const auto alive = alive_;
  LogText(SessionTexts::kQueuedMessagesSent);
  // Handlers may queue or unqueue while the queue is sent: work on a copy.
  const std::vector<Queued> pending = std::move(queue_);
  // A moved-from vector has an unspecified state, so it is cleared before handlers can queue
  // again.
  queue_.clear();
  for (const Queued& q : pending) {
    SendQueued(q);
    if (!*alive) return;
  }
  if (listener_) listener_->OnQMsg();
}

void SessionCore::SendQueued(const Queued& q) {
  // The caller has already taken the entry off the queue. A failed send is logged, and its line
  // stays marked Queued without being retried.
  const int tag = log_.TagOf(q.entryId);
  LogEntry* e = log_.Find(tag);
  if (!e || !e->message) return;  // the line was deleted
  // The bytes come from the message's current field values: an edit made
  // while it waited goes out with it.
  const std::string name = e->name;
  if (Status sent = SendBuilt(*e->message, q.destination); !sent) {
    LogText(Format(SessionTexts::kNotSent, name, sent.text()));
    return;
  }
  // Sending may show a message and run the event loop, so the line is looked up again.
  e = log_.Find(tag);
  e->direction = LogDirection::Sent;
  log_.RowChanged(tag);
  if (listener_) listener_->OnMsgSent(name, tag);
}

void SessionCore::Unqueue(std::span<const int> tags) {
  // Sorting the tags sends the chosen messages in log order; tags that are not queued, or whose
  // line is gone, are skipped.
  std::vector<int> sorted(tags.begin(), tags.end());
  std::sort(sorted.begin(), sorted.end());
  const auto alive = alive_;
  for (int tag : sorted) {
    const LogEntry* e = log_.Find(tag);
    if (!e) continue;
    const std::uint64_t id = e->id;
    const auto it = std::find_if(queue_.begin(), queue_.end(), [id](const Queued& q) { return q.entryId == id; });
    if (it == queue_.end()) continue;
    const Queued q = *it;
    queue_.erase(it);
    SendQueued(q);
    if (!*alive) return;
  }
}

// ---- The log ----------------------------------------------------------------------------

int SessionCore::LogText(std::string_view text) {
  // With a textLines callback set, the text goes there, nothing is logged, and -1 is returned.
  // Otherwise a leading space is ensured: "abc" is logged as " abc", and " abc" stays as it is.
  if (setup_.textLines) {
    setup_.textLines(text);
    return -1;
  }
  LogEntry entry;
  entry.time = Now();
  entry.created = clock().UtcMillisNow();
  entry.text = text.empty() || text.front() != ' ' ? " " + std::string(text) : std::string(text);
  return log_.Append(std::move(entry));
}

void SessionCore::TrimLog(int keep) {
  int drop = log_.size() - std::max(keep, 0);
  for (const Queued& q : queue_)
    if (const int tag = log_.TagOf(q.entryId); tag >= 0) drop = std::min(drop, tag - log_.firstTag());
  if (drop > 0) log_.DropOldest(log_.size() - drop);
}

// Queued entries refer to log lines, so the queue goes with the log.
void SessionCore::ClearLog() {
  queue_.clear();
  log_.Clear();
}

void SessionCore::DeleteLines(std::span<const int> tags) {
  log_.Remove(tags);
  // A queued message whose line went goes with it.
  queue_.erase(std::remove_if(queue_.begin(), queue_.end(), [this](const Queued& q) { return log_.TagOf(q.entryId) < 0; }),
               queue_.end());
}

// ---- The session's audit -----------------------------------------------------------

Status SessionCore::AuditStart(std::string path) {
  // Closed first, so that the same file can be started again.
  audit_.reset();
  // The audit file uses the session's clock for its stamps.
  auto opened = SessionAuditFile::Open(std::move(path), clock());
  if (!opened) return opened.status();
  audit_ = std::move(*opened);
  return Status::Ok();
}

// Returns whether an audit was running.
bool SessionCore::AuditEnd() {
  if (!audit_) return false;
  audit_.reset();
  return true;
}

const std::string* SessionCore::AuditName() const noexcept { return audit_ ? &audit_->name() : nullptr; }

void SessionCore::AuditFailed(const Status& status) {
  switch (status.CodeAs<AuditError>()) {
    case AuditError::TooLong: LogText(status.text()); return;
    // The first "%s" of the stopped text gets the error; the second is left empty.
    case AuditError::WriteFailed: LogText(Format(SessionTexts::kAuditStopped, status.text(), {})); return;
    case AuditError::Stopped: return;  // logged when it stopped
  }
}

// ---- Key service ----------------------------------------------------------------------

Status SessionCore::StartKeyService(const KeyServiceRequest& request) {
  // Works only through a connected router, with one request at a time. An older result is dropped,
  // and the request counts as pending only after it has been sent.
  if (state_ != SessionState::Connected || !throughRouter()) return Status::Fail(SessionTexts::kKeyServiceNotConnected);
  if (keyPending_) return Status::Fail("A key service request is already waiting for its reply.");
  keyResult_.reset();
  if (Status sent = host_.SendToStation(BuildKeyServiceRequest(request)); !sent) return sent;
  keyPending_ = true;
  return Status::Ok();
}

// The host is not told. An "ER" that arrives after this is logged as unexpected.
void SessionCore::CancelKeyService() noexcept { keyPending_ = false; }

// Each result can be taken once; a second call gives nothing until another reply arrives.
std::optional<KeyServiceResult> SessionCore::TakeKeyServiceResult() {
  auto r = std::move(keyResult_);
  keyResult_.reset();
  return r;
}

// Also called by Disconnect; the host hears of it only when a request was pending.
void SessionCore::EndKeyService() {
  if (!keyPending_) return;
  keyPending_ = false;
  host_.KeyServiceDone();
}

}  // namespace tarvo
