// The host simulator's dialog rules without a display: its texts, the
// settings and their ranges, Start/Stop/Reset, the station list and the
// "TPS" read-out. The dialog and the headless mode both show this.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host_simulator/relay_engine.h"
#include "utils/result.h"

namespace tarvo {

struct HostSimulatorTexts {
  static constexpr std::string_view kTitle = "TarvoXPNET";
  static constexpr std::string_view kPortNumber = "Port Number";
  static constexpr std::string_view kMaxStationCount = "Max Station Count";
  static constexpr std::string_view kBindAddress = "Bind Address";
  static constexpr std::string_view kColumnStation = "Station ";
  static constexpr std::string_view kColumnStatus = "Status";
  static constexpr std::string_view kColumnIn = "In Msgs  ";
  static constexpr std::string_view kColumnOut = "Out Msgs ";
  static constexpr std::string_view kConnected = "Connected";
  static constexpr std::string_view kNotConnected = "Not Connected";
  static constexpr std::string_view kTps = "TPS";
  static constexpr std::string_view kStart = "Start";
  static constexpr std::string_view kStop = "Stop";
  static constexpr std::string_view kReset = "Reset";
  static constexpr std::string_view kExit = "Exit";
  static constexpr std::string_view kAbout = "&About TarvoXPNET...";
  static constexpr std::string_view kBindFailed =
      " Socket Create Failed, please verify the port not already in use \n  ";
  static constexpr std::string_view kPortUsed = " Port Used ";
  static constexpr std::string_view kInvalidPort = "Port Number must be between 1 and 65535 (0 takes any free port)";
  static constexpr std::string_view kInvalidCount = "Max Station Count must be between 2 and 10000";
  static constexpr std::string_view kFramingNeedsLength =
      "Messages are counted only with a length indicator in front of each";
};

class HostSimulatorController {
 public:
  static constexpr int kDefaultPort = 4112;
  static constexpr int kDefaultMaxStations = 2;
  static constexpr int kMinStations = 2;
  static constexpr int kMaxStations = 10000;

  struct Row {
    std::string station;  // slot + 1
    std::string status;
    std::string inMsgs;   // empty when not connected
    std::string outMsgs;
  };

  // Settings; each fails with kInvalidPort or kInvalidCount (value
  // unchanged) outside its range. Port 0 takes any free port (tests, scripts
  // that read the port back).
  [[nodiscard]] Status SetPort(long long port);
  [[nodiscard]] Status SetMaxStations(long long count);
  void SetBindAddress(std::string address) { bindAddress_ = std::move(address); }
  // The stations' length indicator, so that messages are counted whole;
  // nullopt counts reads. Fails (unchanged) for framing that cannot be
  // done, with CheckFramingSettings' text; only lengths count messages.
  [[nodiscard]] Status SetFraming(std::optional<FramingSettings> framing);
  const std::optional<FramingSettings>& framing() const { return framing_; }
  int port() const { return port_; }
  int maxStations() const { return maxStations_; }
  const std::string& bindAddress() const { return bindAddress_; }

  // Start; a failure carries the text to show (the simulator stays stopped).
  [[nodiscard]] Status Start();
  void Stop();
  void Reset() { engine_.Reset(); }

  bool running() const { return engine_.running(); }
  bool startEnabled() const { return !running(); }
  bool stopEnabled() const { return running(); }
  bool inputsEnabled() const { return !running(); }
  int boundPort() const { return engine_.boundPort(); }

  // Called once a second: works out the messages relayed per second since
  // the last tick (elapsedMs since then).
  void Tick(std::int64_t elapsedMs);
  std::uint64_t tps() const { return tps_; }

  std::vector<Row> Rows() const;
  Row RowAt(std::size_t slot) const;
  std::size_t rowCount() const { return engine_.slotCount(); }

  RelayEngine& engine() { return engine_; }
  const RelayEngine& engine() const { return engine_; }

 private:
  RelayEngine engine_;
  int port_ = kDefaultPort;
  int maxStations_ = kDefaultMaxStations;
  std::string bindAddress_ = "127.0.0.1";
  std::optional<FramingSettings> framing_;
  std::uint64_t lastRelayed_ = 0;
  std::uint64_t tps_ = 0;
};

}  // namespace tarvo
