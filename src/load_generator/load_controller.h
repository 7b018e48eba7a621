// LoadController: the load of the load generator, without a window. Start
// loads the simulation document (once, or once per station), makes one
// LoadStation per slot and connects them; once a second it counts the
// connected stations and the messages handed for sending (TPS) and replaces
// stations that have not been connected for RetrySec seconds; Stop ends
// every station.
//
// Beyond the stations' own automatic replies, the load can offer a rate: it
// sends a named message itself at a fixed total rate, spread over the
// connected stations on a fixed schedule whatever the replies do, matches
// each reply to its request (in order per station, or by key fields) and
// measures the round trip from the moment the request was due, so that a
// stalled host shows as latency rather than as a lower rate.
//
// Everything runs on the thread of the Qt event loop.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "load_generator/latency_histogram.h"
#include "load_generator/load_definition.h"
#include "load_generator/load_report.h"
#include "load_generator/load_station.h"
#include "utils/result.h"

namespace tarvo {

class CTarvoDoc;
class TlsContext;

class CBroadcaster;
namespace vbs {
struct Program;
}
namespace scripting {
class ScriptWatchdog;
}

// The load's fixed texts.
struct LoadTexts {
  static constexpr std::string_view kFailedToOpenDocument = kMtfOpenFailedText;
  // The largest script read; a longer file is cut there.
  static constexpr std::size_t kMaxScriptBytes = 2'000'000;
  // Ours: the offered rate's own requests and their matching work on
  // stations without a script.
  static constexpr std::string_view kRateWithScript =
      "An offered rate works on stations without a script; clear Run Script or the rate.";
};

// What the load offers beyond its stations' replies.
struct OfferedLoad {
  double rate = 0;           // messages a second in total; 0: none
  std::string message;       // the definition sent
  int rampSeconds = 0;       // stations and rate come up over this time
  std::vector<std::string> matchFields;  // empty: replies in order per station
  int replyTimeoutMs = 5000;
};

struct LoadServices {
  // Loads a simulation document; null: CTarvoDoc::Load with a quiet notifier.
  std::function<Result<std::unique_ptr<CTarvoDoc>>(const std::string& path)> loadDocument;
  // Monotonic microseconds; null: the steady clock.
  std::function<std::int64_t()> nowUs;
  // Lines of the shared log as they come (the window or stdout); null: kept only.
  std::function<void(std::string_view line)> onLog;
  // The stations speak TLS with this context; null: plain TCP.
  std::shared_ptr<TlsContext> tls;
  // The process's broadcast client: the stations' scripts send and receive
  // broadcasts through it; null: they do neither.
  QPointer<CBroadcaster> broadcaster;
};

// The counters of the load.
struct LoadCounters {
  std::uint64_t sent = 0;      // messages handed for sending
  std::uint64_t received = 0;  // messages received
  std::uint64_t requests = 0;  // offered requests sent
  std::uint64_t matched = 0;   // offered requests answered
  std::uint64_t timeouts = 0;  // offered requests not answered in time
  std::uint64_t dropped = 0;   // delayed messages and requests a station took down with it
  std::uint64_t unsent = 0;    // offered requests due while no station was connected
};

class LoadController final : public QObject, private LoadStationHost {
  Q_OBJECT

 public:
  explicit LoadController(LoadServices services = {}, QObject* parent = nullptr);
  ~LoadController() override;

  // Starts the load; the failure text when the script or the document
  // cannot be read (or the script does not compile).
  [[nodiscard]] Status Start(const LoadDefinition& definition, const OfferedLoad& offered = {});
  void Stop();
  [[nodiscard]] bool running() const noexcept { return running_; }
  // Ends the offered rate; the stations go on answering.
  void StopOffering() { offerTimer_.stop(); }
  // Offered requests still waiting for their reply.
  [[nodiscard]] std::uint64_t outstanding() const;

  // The read-outs.
  [[nodiscard]] int connectedStations() const noexcept { return connected_; }
  [[nodiscard]] std::string TpsText() const;
  [[nodiscard]] std::uint32_t tps() const noexcept { return tps_; }
  [[nodiscard]] const LoadCounters& counters() const noexcept { return counters_; }
  [[nodiscard]] const std::vector<LoadSecond>& seconds() const noexcept { return seconds_; }
  [[nodiscard]] LoadSummary Summary() const;
  [[nodiscard]] const LatencyHistogram& runLatency() const noexcept { return runLatency_; }
  [[nodiscard]] std::size_t stationCount() const noexcept { return slots_.size(); }
  [[nodiscard]] LoadStation* station(int slot) const;
  // How many times a simulation document was loaded since Start.
  [[nodiscard]] int documentLoads() const noexcept { return documentLoads_; }
  [[nodiscard]] const std::deque<std::string>& log() const noexcept { return log_; }
  // Empties the shared log (a script's ClearLog).
  void ClearLog();
  [[nodiscard]] const LoadDefinition& definition() const noexcept { return definition_; }

  // "Execute ->": the text goes to the top of the history (an equal older
  // entry leaves it) and to every station's script.
  void Execute(const std::string& text);
  [[nodiscard]] const std::vector<std::string>& executeHistory() const noexcept { return executeHistory_; }

  // The once-a-second work (a timer runs it while the load runs).
  void Tick();

 signals:
  // After each Tick: the read-outs changed.
  void ticked();
  void runningChanged(bool running);
  // A line was added to the shared log (log().back()).
  void logged();
  void logCleared();

 private:
  struct Outstanding {
    std::int64_t dueUs;  // when it was due to be sent
    std::string replyName;
    std::string key;  // the match fields' values, when matching by key
  };
  struct Delayed {
    int slot;
    std::uint32_t generation;
    std::string bytes;
  };
  struct Slot {
    std::unique_ptr<CTarvoDoc> ownDocument;  // without a shared document
    std::unique_ptr<LoadStation> station;
    std::uint32_t generation = 0;
    // Oldest first. Few per station: a vector, which costs nothing while
    // empty (a deque allocates its first block at once).
    std::vector<Outstanding> outstanding;
  };

  // LoadStationHost
  Status HandOver(LoadStation& station, std::string bytes) override;
  void Received(LoadStation& station, const MessageInstance* message) override;
  void ConnectionChanged(LoadStation& station) override;
  void Log(std::string_view line) override;
  [[nodiscard]] std::int64_t NowMs() const override;

  void NewStation(int slot);
  Status Hand(LoadStation& station, std::string bytes);
  // Reads and compiles the script of a load with "Run Script".
  Status PrepareScript();
  void SendDelayed();
  void ArmDelayTimer();
  void Offer();
  void ExpireRequests(std::int64_t now);
  void DropOutstanding(Slot& slot);
  [[nodiscard]] std::string KeyOf(const MessageInstance& message) const;
  [[nodiscard]] CTarvoDoc& DocumentOf(int slot);

  LoadServices services_;
  LoadDefinition definition_;
  OfferedLoad offered_;
  FramingSettings framing_;
  bool running_ = false;
  std::unique_ptr<CTarvoDoc> sharedDocument_;
  // With "Run Script": the script compiled once for every station, and the
  // watchdog of their calls.
  std::shared_ptr<const vbs::Program> script_;
  std::shared_ptr<scripting::ScriptWatchdog> watchdog_;
  std::vector<Slot> slots_;
  int connected_ = 0;
  std::uint32_t handedThisSecond_ = 0;
  std::uint32_t tps_ = 0;
  int documentLoads_ = 0;
  LoadCounters counters_;
  LoadCounters lastSecond_;
  std::multimap<std::int64_t, Delayed> delayed_;
  QTimer tickTimer_;
  QTimer delayTimer_;
  QTimer offerTimer_;
  std::int64_t startUs_ = 0;
  int offersSinceExpire_ = 0;
  std::uint64_t offeredSoFar_ = 0;
  std::size_t nextOfferSlot_ = 0;
  LatencyHistogram secondLatency_;
  LatencyHistogram runLatency_;
  std::vector<LoadSecond> seconds_;
  std::deque<std::string> log_;
  std::vector<std::string> executeHistory_;
};

}  // namespace tarvo
