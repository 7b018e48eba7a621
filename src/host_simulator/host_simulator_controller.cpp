/*
 * Keeps validated settings for the relay engine and starts and stops the engine with them. It maps
 * the engine's start errors to the simulator's texts and turns its counters into station rows and
 * a per-second rate.
 */
#include "host_simulator/host_simulator_controller.h"

namespace tarvo {

Status HostSimulatorController::SetPort(long long port) {
  // 0 is accepted and leaves the choice of port to the system at start.
  if (port < 0 || port > 65535) return Status::Fail(HostSimulatorTexts::kInvalidPort);
  port_ = static_cast<int>(port);
  return Status::Ok();
}

Status HostSimulatorController::SetMaxStations(long long count) {
  if (count < kMinStations || count > kMaxStations) return Status::Fail(HostSimulatorTexts::kInvalidCount);
  maxStations_ = static_cast<int>(count);
  return Status::Ok();
}

Status HostSimulatorController::SetFraming(std::optional<FramingSettings> framing) {
  if (framing) {
    // Only a length indicator of nonzero length passes, before the general framing check runs.
    if (framing->mode != BoundaryMode::MsgLength || framing->indicatorLength == 0) {
      return Status::Fail(HostSimulatorTexts::kFramingNeedsLength);
    }
    if (Status ok = CheckFramingSettings(*framing); !ok.ok()) return ok;
  }
  framing_ = std::move(framing);
  return Status::Ok();
}

Status HostSimulatorController::Start() {
  // Calling Start while running leaves the engine as it is.
  if (running()) return Status::Ok();
  RelayEngine::Options o;
  o.bindAddress = bindAddress_;
  o.port = port_;
  o.maxStations = maxStations_;
  o.framing = framing_;
  const Status started = engine_.Start(o);
  if (started.ok()) {
    // Zeroing lastRelayed_ makes the next Tick take the engine's whole total as its delta.
    lastRelayed_ = 0;
    tps_ = 0;
    return started;
  }
  // The user sees the simulator's own texts; the system's reason is in the
  // engine's text.
  if (started.CodeAs<RelayEngine::StartError>() == RelayEngine::StartError::Socket) {
    return Status::Fail(HostSimulatorTexts::kPortUsed);
  }
  return Status::Fail(HostSimulatorTexts::kBindFailed);
}

void HostSimulatorController::Stop() {
  engine_.Stop();
  tps_ = 0;
  lastRelayed_ = 0;
}

void HostSimulatorController::Tick(std::int64_t elapsedMs) {
  const std::uint64_t now = engine_.relayedTotal();
  const std::uint64_t delta = now - lastRelayed_;
  lastRelayed_ = now;
  // Rate per second from the growth of the total: 250 relayed in 500 ms gives 500, and a zero or
  // negative interval gives 0.
  tps_ = elapsedMs > 0 ? delta * 1000 / static_cast<std::uint64_t>(elapsedMs) : 0;
}

HostSimulatorController::Row HostSimulatorController::RowAt(std::size_t slot) const {
  Row r;
  // Stations are numbered from 1.
  r.station = std::to_string(slot + 1);
  if (engine_.connected(slot)) {
    r.status = HostSimulatorTexts::kConnected;
    r.inMsgs = std::to_string(engine_.inMsgs(slot));
    r.outMsgs = std::to_string(engine_.outMsgs(slot));
  } else {
    r.status = HostSimulatorTexts::kNotConnected;
  }
  return r;
}

std::vector<HostSimulatorController::Row> HostSimulatorController::Rows() const {
  std::vector<Row> rows;
  rows.reserve(engine_.slotCount());
  for (std::size_t k = 0; k < engine_.slotCount(); ++k) rows.push_back(RowAt(k));
  return rows;
}

}  // namespace tarvo
