#include "host_simulator/host_simulator_controller.h"

namespace tarvo {

bool HostSimulatorController::SetPort(long long port) {
  if (port < 0 || port > 65535) return false;
  port_ = static_cast<int>(port);
  return true;
}

bool HostSimulatorController::SetMaxStations(long long count) {
  if (count < kMinStations || count > kMaxStations) return false;
  maxStations_ = static_cast<int>(count);
  return true;
}

std::optional<std::string> HostSimulatorController::Start() {
  if (running()) return std::nullopt;
  RelayEngine::Options o;
  o.bindAddress = bindAddress_;
  o.port = port_;
  o.maxStations = maxStations_;
  int error = 0;
  switch (engine_.Start(o, &error)) {
    case RelayEngine::StartError::None:
      lastRelayed_ = 0;
      tps_ = 0;
      return std::nullopt;
    case RelayEngine::StartError::Socket:
      return std::string(HostSimulatorTexts::kPortUsed);
    case RelayEngine::StartError::Bind:
      return std::string(HostSimulatorTexts::kBindFailed);
  }
  return std::string(HostSimulatorTexts::kBindFailed);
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
  tps_ = elapsedMs > 0 ? delta * 1000 / static_cast<std::uint64_t>(elapsedMs) : 0;
}

HostSimulatorController::Row HostSimulatorController::RowAt(std::size_t slot) const {
  Row r;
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
