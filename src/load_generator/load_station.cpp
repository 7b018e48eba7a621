#include "load_generator/load_station.h"

#include "comms/scripted_session.h"
#include "document/tarvo_doc.h"
#include "engine/message_instance.h"
#include "model/comms_settings.h"

namespace tarvo {
namespace {

// Message lines a scripted station keeps once a message has been handled:
// enough for a script that answers a message a little later by its tag.
constexpr int kKeptLogLines = 4;
// Where a station's scripts see its messages come from.
constexpr std::string_view kStationSource = "NETWORK";

}  // namespace

// The session of a station with a script: the session's protocol and rules
// straight to the load's host (as over XPNET), on the station's connection,
// sending through the load.
class LoadStation::ScriptSession final : public ScriptedSession, private SessionHost {
 public:
  ScriptSession(LoadStation& owner, SessionSetup setup)
      : owner_(owner), core_(owner.document_, *this, SessionServices{}, std::move(setup)) {
    core_.options().connectToXpnet = true;
  }
  // The script goes first, while the session it works on is whole.
  ~ScriptSession() override { delete script.data(); }

  SessionCore& core() noexcept override { return core_; }
  Status Connect() override { return core_.Connect(); }
  Result<int> Send(const SendRequest& request) override { return core_.Send(request); }

  QPointer<scripting::TarvoScripter> script;

 private:
  // SessionHost. The station always connects: where to is the load's host,
  // or the server the script names.
  Result<int> OpenStation(const SessionEndpoint& endpoint) override {
    owner_.Open(endpoint.address, endpoint.port);
    return 0;
  }
  Status SendToStation(std::string_view bytes) override {
    if (!owner_.connected()) return Status::Fail(CStation::kClosedText);
    return owner_.host_.HandOver(owner_, std::string(bytes));
  }
  void CloseStation() override { owner_.Close(); }
  // The connection's own time-outs are the operating system's.
  void StartTimer(SessionTimer, std::chrono::milliseconds) override {}
  void StopTimer(SessionTimer) override {}
  bool TimerRunning(SessionTimer) const override { return false; }

  LoadStation& owner_;
  SessionCore core_;
};

Result<FramingSettings> LoadStationFraming(const CommsSettings& comms) {
  FramingSettings framing;
  framing.mode = comms.boundaryMethod == 1 ? BoundaryMode::EOT : BoundaryMode::MsgLength;
  framing.indicatorLength = comms.msgLengthLength;
  framing.lengthForm = static_cast<LengthForm>(comms.msgLengthForm);
  framing.lengthIncludesIndicator = false;
  if (Status ok = CheckFramingSettings(framing); !ok) return ok;
  return framing;
}

LoadStation::LoadStation(int slot, std::uint32_t generation, CTarvoDoc& document, LoadStationHost& host,
                         const FramingSettings& framing, std::shared_ptr<TlsContext> tls)
    : slot_(slot),
      generation_(generation),
      document_(document),
      host_(host),
      framing_(framing),
      tls_(std::move(tls)),
      changedMs_(host.NowMs()),
      groups_(document, variables_),
      rules_(document, groups_) {}

LoadStation::~LoadStation() {
  // The session goes before the connection it reports on.
  session_.reset();
}

Status LoadStation::RunScript(scripting::ScripterSetup setup, const std::string& host, int port) {
  SessionSetup sessionSetup;
  sessionSetup.saAddress = host;
  sessionSetup.saPort = port;
  sessionSetup.networkSource = kStationSource;
  sessionSetup.textLines = [this](std::string_view line) { host_.Log(line); };
  session_ = std::make_unique<ScriptSession>(*this, std::move(sessionSetup));
  auto started = scripting::TarvoScripter::Start(*session_, {}, std::move(setup));
  if (!started) {
    session_.reset();
    return started.status();
  }
  if (session_) session_->script = *started;
  return Status::Ok();
}

scripting::TarvoScripter* LoadStation::script() const noexcept { return session_ ? session_->script.data() : nullptr; }

void LoadStation::StopScript() {
  if (scripting::TarvoScripter* s = script()) s->Stop();
}

void LoadStation::Connect(const std::string& host, int port) {
  if (state_ == State::Connected) return;
  // The station's own field groups, which only a station without a script
  // uses (a script's session has its own).
  if (!groupsBuilt_) {
    groups_.Rebuild();
    groupsBuilt_ = true;
  }
  Open(host, port);
}

void LoadStation::Close() {
  station_.reset();
  if (state_ == State::Connected || state_ == State::Connecting) Lost();
}

void LoadStation::Open(const std::string& host, int port) {
  // Any earlier connection goes first.
  station_.reset();
  station_ = CStation::Create(*this, framing_, tls_ != nullptr);
  if (!station_) {
    Lost();
    return;
  }
  if (tls_) station_->SetTlsContext(tls_);
  state_ = State::Connecting;
  station_->Connect(host, port);
}

Status LoadStation::SendBytes(std::string_view bytes) {
  if (state_ != State::Connected || !station_) return Status::Fail(CStation::kClosedText);
  return station_->Send(bytes);
}

std::unique_ptr<MessageInstance> LoadStation::Build(std::string_view name) {
  return rules_.Build(name, nullptr, *this);
}

std::string LoadStation::ReplyNameOf(const MessageInstance& message) const { return rules_.ReplyNameOf(message); }

void LoadStation::Lost() {
  state_ = State::Disconnected;
  changedMs_ = host_.NowMs();
  host_.ConnectionChanged(*this);
}

void LoadStation::ConnectFailed(int socketError, CStation&) {
  station_.reset();
  Lost();
  if (session_) session_->core().StationConnectFailed(socketError);
}

void LoadStation::Disconnected() {
  station_.reset();
  Lost();
  if (session_) session_->core().StationDisconnected();
}

void LoadStation::Connected(CStation&) {
  state_ = State::Connected;
  host_.ConnectionChanged(*this);
  if (session_) session_->core().StationConnected();
}

void LoadStation::MessageReceived(std::string_view message) {
  if (session_) {
    session_->core().StationMessage(message);
    host_.Received(*this, nullptr);
    // Handled: the session keeps only its last few lines.
    if (session_) session_->core().TrimLog(kKeptLogLines);
    return;
  }
  ReceiveResult result = rules_.Received(message, *this);
  host_.Received(*this, result.recognised ? result.received.get() : nullptr);
}

void LoadStation::Send(std::unique_ptr<MessageInstance> message) {
  (void)host_.HandOver(*this, message->Bytes());
}

void LoadStation::Log(std::string_view line) { host_.Log(line); }

ReplySettings LoadStation::Settings() const {
  ReplySettings settings;
  settings.logReceived = false;
  return settings;
}

}  // namespace tarvo
