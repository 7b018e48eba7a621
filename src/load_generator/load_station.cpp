#include "load_generator/load_station.h"

#include "document/tarvo_doc.h"
#include "engine/message_instance.h"
#include "model/comms_settings.h"

namespace tarvo {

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
      rules_(document, groups_) {
  groups_.Rebuild();
}

LoadStation::~LoadStation() = default;

void LoadStation::Connect(const std::string& host, int port) {
  if (state_ == State::Connected) return;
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

void LoadStation::ConnectFailed(int, CStation&) {
  station_.reset();
  Lost();
}

void LoadStation::Disconnected() {
  station_.reset();
  Lost();
}

void LoadStation::Connected(CStation&) {
  state_ = State::Connected;
  host_.ConnectionChanged(*this);
}

void LoadStation::MessageReceived(std::string_view message) {
  ReceiveResult result = rules_.Received(message, *this);
  host_.Received(*this, result.recognised ? result.received.get() : nullptr);
}

void LoadStation::Send(std::unique_ptr<MessageInstance> message) { host_.HandOver(*this, std::move(message)); }

void LoadStation::Log(std::string_view line) { host_.Log(line); }

ReplySettings LoadStation::Settings() const {
  ReplySettings settings;
  settings.logReceived = false;
  return settings;
}

}  // namespace tarvo
