/*
 * Runs a load of stations against one host. Start loads the document once to share, or once per
 * station. It checks the framing and the offered message, then creates a LoadStation per slot,
 * each of which connects at once or runs its own copy of the compiled script. Stations hand their
 * bytes back through Hand, which sends them immediately or queues them for SendDelayed. Replies
 * arrive through Received, which matches them against the slot's outstanding requests and records
 * latency. With an offered rate, the 1 ms Offer timer deals requests round-robin to connected
 * stations on a ramped schedule. The one-second Tick builds a row per second, expires late
 * requests and replaces stations that stayed disconnected.
 */
#include "load_generator/load_controller.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "document/tarvo_doc.h"
#include "engine/message_instance.h"
#include "model/notifier.h"
#include "scripting/script_watchdog.h"
#include "scripting/tarvo_comm.h"
#include "scripting/tarvo_scripter.h"
#include "utils/read_file.h"
#include "utils/text.h"
#include "vbscript/engine.h"

namespace tarvo {
namespace {

// Lines the shared log keeps; older ones go.
constexpr std::size_t kMaxLogLines = 10000;
// How often the offered load is topped up and late requests expired.
constexpr int kOfferPeriodMs = 1;
// Besides every Tick, ExpireRequests runs on every hundredth Offer, roughly every 100 ms at the 1
// ms period.
constexpr int kExpireEveryOffers = 100;

// Swallows what document loading reports; a failure still reaches the caller through the returned
// Status.
class QuietNotifier final : public Notifier {
 public:
  void Message(std::string_view, Kind) override {}
};

Result<std::unique_ptr<CTarvoDoc>> LoadDocumentFile(const std::string& path) {
  auto doc = std::make_unique<CTarvoDoc>();
  QuietNotifier quiet;
  if (Status loaded = doc->Load(path, quiet); !loaded) return loaded;
  return doc;
}

// Uses the steady clock, so the schedule and the latencies do not jump with wall-clock changes.
std::int64_t SteadyUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Offered requests due by `elapsedMs` at `rate` a second, rising linearly
// over `rampMs` first.
double DueBy(double elapsedMs, double rate, double rampMs) {
  // The rate rises linearly from 0 over rampMs, so the due count is the area under it: a triangle
  // during the ramp, then the full rate less half the ramp. Example: rate 1000 and ramp 2000 ms
  // give 1*1000*1000/4000 = 250 due at 1000 ms, and 1*(3000-1000) = 2000 due at 3000 ms.
  if (elapsedMs <= 0) return 0;
  const double perMs = rate / 1000.0;
  if (rampMs <= 0) return elapsedMs * perMs;
  if (elapsedMs < rampMs) return perMs * elapsedMs * elapsedMs / (2 * rampMs);
  return perMs * (elapsedMs - rampMs / 2);
}

// When the request with this index was due, in ms after the start (the
// inverse of DueBy).
double DueAt(double index, double rate, double rampMs) {
  // Solves DueBy for time. Same example: index 250 is below the ramp count of 1000 and gives
  // sqrt(2*2000*250) = 1000 ms; index 2000 gives 2000 + 1000 = 3000 ms.
  const double perMs = rate / 1000.0;
  if (rampMs <= 0) return index / perMs;
  const double rampCount = perMs * rampMs / 2;
  if (index < rampCount) return std::sqrt(2 * rampMs * index / perMs);
  return index / perMs + rampMs / 2;
}

}  // namespace

LoadController::LoadController(LoadServices services, QObject* parent)
    : QObject(parent), services_(std::move(services)) {
  // A missing document loader or clock falls back to loading the file and to the steady clock, so
  // tests can inject either one.
  if (!services_.loadDocument) services_.loadDocument = LoadDocumentFile;
  if (!services_.nowUs) services_.nowUs = SteadyUs;
  tickTimer_.setInterval(1000);
  connect(&tickTimer_, &QTimer::timeout, this, &LoadController::Tick);
  // The delay timer is single-shot and is re-armed for the earliest queued send each time.
  delayTimer_.setSingleShot(true);
  delayTimer_.setTimerType(Qt::PreciseTimer);
  connect(&delayTimer_, &QTimer::timeout, this, &LoadController::SendDelayed);
  offerTimer_.setInterval(kOfferPeriodMs);
  offerTimer_.setTimerType(Qt::PreciseTimer);
  connect(&offerTimer_, &QTimer::timeout, this, &LoadController::Offer);
}

LoadController::~LoadController() {
  // Stations report nothing more once the load is gone.
  for (Slot& s : slots_) s.station.reset();
}

std::int64_t LoadController::NowMs() const { return services_.nowUs() / 1000; }

// A slot uses its own document when it has one, otherwise the shared one; Start gives each run
// exactly one of the two.
CTarvoDoc& LoadController::DocumentOf(int slot) {
  Slot& s = slots_[static_cast<std::size_t>(slot)];
  return s.ownDocument ? *s.ownDocument : *sharedDocument_;
}

LoadStation* LoadController::station(int slot) const {
  if (slot < 0 || static_cast<std::size_t>(slot) >= slots_.size()) return nullptr;
  return slots_[static_cast<std::size_t>(slot)].station.get();
}

Status LoadController::Start(const LoadDefinition& definition, const OfferedLoad& offered) {
  // A Start while running does nothing and reports success. The checks below fail before the
  // earlier run's slots and counters are replaced, but definition_, offered_ and the script are
  // already new by then.
  if (running_) return Status::Ok();
  definition_ = definition;
  offered_ = offered;
  documentLoads_ = 0;
  const auto load = [this]() -> std::unique_ptr<CTarvoDoc> {
    // Counts every load attempt, failed ones included.
    ++documentLoads_;
    auto doc = services_.loadDocument(definition_.documentPath);
    return doc ? std::move(*doc) : nullptr;
  };
  if (definition_.runScript) {
    // A script and an offered rate exclude each other.
    if (offered_.rate > 0) return Status::Fail(LoadTexts::kRateWithScript);
    if (Status prepared = PrepareScript(); !prepared) return prepared;
  } else {
    script_.reset();
  }
  const auto checked = CheckStationCount(definition_.stationCount);
  if (!checked) return checked.status();
  const int count = *checked;
  std::vector<Slot> made(static_cast<std::size_t>(count));
  std::unique_ptr<CTarvoDoc> shared;
  if (definition_.shareDocument) {
    shared = load();
    if (!shared) return Status::Fail(LoadTexts::kFailedToOpenDocument);
  } else {
    for (Slot& s : made) {
      s.ownDocument = load();
      if (!s.ownDocument) return Status::Fail(LoadTexts::kFailedToOpenDocument);
    }
  }
  // Only the first document is checked for framing and for the offered message.
  const CTarvoDoc& first = shared ? *shared : *made.front().ownDocument;
  auto framing = LoadStationFraming(first.Comms());
  if (!framing) return framing.status();
  if (offered_.rate > 0 && !first.FindMessage(offered_.message)) {
    return Status::Fail("No message definition " + offered_.message + " in the document");
  }

  framing_ = *framing;
  // The earlier load's stations go before the document they worked on.
  slots_ = std::move(made);
  sharedDocument_ = std::move(shared);
  counters_ = {};
  lastSecond_ = {};
  seconds_.clear();
  secondLatency_.Reset();
  runLatency_.Reset();
  handedThisSecond_ = 0;
  tps_ = 0;
  connected_ = 0;
  offeredSoFar_ = 0;
  nextOfferSlot_ = 0;
  running_ = true;
  // Stations are made after running_ is set. startUs_ is taken afterwards, so the time spent
  // creating stations is not counted as scheduled load.
  for (int slot = 0; slot < count; ++slot) NewStation(slot);
  // The schedule starts once every station is under way.
  startUs_ = services_.nowUs();
  tickTimer_.start();
  if (offered_.rate > 0) offerTimer_.start();
  emit runningChanged(true);
  return Status::Ok();
}

// Compiles once; every station later runs this same program with its own setup. The watchdog is
// created once and kept across runs.
Status LoadController::PrepareScript() {
  script_.reset();
  Result<std::string> text = ReadUserFile(definition_.scriptName, LoadTexts::kMaxScriptBytes);
  if (!text) return text.status();
  auto program = scripting::TarvoScripter::Compile(*text, scripting::ScripterSetup{});
  if (!program) return program.status();
  script_ = std::move(*program);
  if (!watchdog_) watchdog_ = std::make_shared<scripting::ScriptWatchdog>();
  return Status::Ok();
}

void LoadController::Stop() {
  if (!running_) return;
  // Every script gets OnStopScript. A call into one that is still on the
  // stack (a handler that runs long lets the event loop run, and the Stop
  // came from there) ends first: the stations go once it has returned.
  bool inScript = false;
  for (Slot& s : slots_) {
    if (!s.station) continue;
    s.station->StopScript();
    if (const scripting::TarvoScripter* script = s.station->script(); script && script->inScript()) inScript = true;
  }
  if (inScript) {
    // Retries on the event loop in 10 ms, asking every station to stop its script again.
    QTimer::singleShot(10, this, [this] { Stop(); });
    return;
  }
  running_ = false;
  tickTimer_.stop();
  offerTimer_.stop();
  delayTimer_.stop();
  // Requests still outstanding or still queued for delay count as dropped.
  for (Slot& s : slots_) {
    DropOutstanding(s);
    s.station.reset();
  }
  counters_.dropped += delayed_.size();
  delayed_.clear();
  connected_ = 0;
  emit runningChanged(false);
}

// Replacing a station drops its outstanding requests and bumps the slot's generation. Bytes the
// old station queued for delay are therefore dropped by SendDelayed rather than sent by its
// successor.
void LoadController::NewStation(int slot) {
  Slot& s = slots_[static_cast<std::size_t>(slot)];
  DropOutstanding(s);
  LoadStationHost& host = *this;
  s.station = std::make_unique<LoadStation>(slot, ++s.generation, DocumentOf(slot), host, framing_, services_.tls);
  if (script_) {
    // The station's script starts now and decides when to connect.
    scripting::ScripterSetup setup;
    setup.program = script_;
    setup.watchdog = watchdog_;
    setup.comm.broadcaster = services_.broadcaster;
    auto role = std::make_shared<scripting::LoadStationRole>();
    role->slot = slot;
    role->log = [this](std::string_view line) { Log(line); };
    role->clearLog = [this] { ClearLog(); };
    setup.comm.loadStation = std::move(role);
    setup.onError = [this, slot](const vbs::ErrorInfo& error) {
      Log("Station " + std::to_string(slot) + ": " + error.Format());
    };
    if (Status started = s.station->RunScript(std::move(setup), definition_.hostAddress, definition_.hostPort); !started)
      Log("Station " + std::to_string(slot) + ": " + started.text());
    return;
  }
  // With a script name but no script the station waits for nothing.
  if (definition_.scriptName.empty()) s.station->Connect(definition_.hostAddress, definition_.hostPort);
}

void LoadController::ClearLog() {
  log_.clear();
  emit logCleared();
}

// Requests sent and not yet matched, expired or dropped, summed over all slots.
std::uint64_t LoadController::outstanding() const {
  std::uint64_t n = 0;
  for (const Slot& s : slots_) n += s.outstanding.size();
  return n;
}

void LoadController::DropOutstanding(Slot& slot) {
  counters_.dropped += slot.outstanding.size();
  slot.outstanding.clear();
}

std::string LoadController::TpsText() const {
  char text[16];
  // Zero-padded to at least three digits: 7 prints as "007".
  std::snprintf(text, sizeof text, "%03u", tps_);
  return text;
}

// ---- What the stations hand over ----------------------------------------------------

Status LoadController::HandOver(LoadStation& station, std::string bytes) { return Hand(station, std::move(bytes)); }

Status LoadController::Hand(LoadStation& station, std::string bytes) {
  // Every handed message counts as sent and toward this second's tps, even when it is delayed or
  // later dropped.
  ++handedThisSecond_;
  ++counters_.sent;
  if (definition_.responseDelayMs > 0) {
    // Keyed by the millisecond it is due, together with the slot and generation that identify the
    // station that built it.
    delayed_.emplace(NowMs() + definition_.responseDelayMs, Delayed{station.slot(), station.generation(), std::move(bytes)});
    ArmDelayTimer();
    return Status::Ok();
  }
  Status sent = station.SendBytes(bytes);
  if (!sent) ++counters_.dropped;
  return sent;
}

void LoadController::ArmDelayTimer() {
  if (delayed_.empty()) return;
  // Overdue entries give a wait of 0. The timer is restarted only for an earlier deadline, so a
  // new later entry never postpones an earlier one.
  const std::int64_t wait = std::max<std::int64_t>(0, delayed_.begin()->first - NowMs());
  if (!delayTimer_.isActive() || delayTimer_.remainingTime() > wait) delayTimer_.start(static_cast<int>(wait));
}

void LoadController::SendDelayed() {
  const std::int64_t now = NowMs();
  // Sends everything due by now, then re-arms the timer for whatever remains.
  while (!delayed_.empty() && delayed_.begin()->first <= now) {
    Delayed d = std::move(delayed_.begin()->second);
    delayed_.erase(delayed_.begin());
    LoadStation* s = station(d.slot);
    // Only the station that built it sends it, and only while connected.
    if (!s || s->generation() != d.generation || !s->connected() || !s->SendBytes(d.bytes)) ++counters_.dropped;
  }
  ArmDelayTimer();
}

void LoadController::Received(LoadStation& station, const MessageInstance* message) {
  ++counters_.received;
  // Every incoming message counts as received; only a non-null message can match.
  if (!message) return;
  Slot& s = slots_[static_cast<std::size_t>(station.slot())];
  if (s.outstanding.empty()) return;
  // With match fields, a reply may answer any outstanding request with the same reply name and
  // key; without them it must answer the oldest. Example: with A then B outstanding and no fields,
  // a reply naming B's reply is ignored when A expects a different one.
  const bool byKey = !offered_.matchFields.empty();
  const std::string key = byKey ? KeyOf(*message) : std::string();
  auto it = std::find_if(s.outstanding.begin(), s.outstanding.end(), [&](const Outstanding& o) {
    return o.replyName == message->name && (!byKey || o.key == key);
  });
  // In order: only the oldest request can be answered.
  if (it == s.outstanding.end() || (!byKey && it != s.outstanding.begin())) return;
  // Latency counts from when the request was scheduled, not when it was sent, so a lagging offer
  // timer shows up as latency; it is clamped at 0.
  const std::int64_t micros = std::max<std::int64_t>(0, services_.nowUs() - it->dueUs);
  secondLatency_.Record(static_cast<std::uint64_t>(micros));
  runLatency_.Record(static_cast<std::uint64_t>(micros));
  ++counters_.matched;
  s.outstanding.erase(it);
}

void LoadController::ConnectionChanged(LoadStation& station) {
  // A disconnect drops every outstanding request of that slot.
  if (!station.connected()) DropOutstanding(slots_[static_cast<std::size_t>(station.slot())]);
}

void LoadController::Log(std::string_view line) {
  log_.emplace_back(line);
  // Keeps at most kMaxLogLines, dropping the oldest.
  if (log_.size() > kMaxLogLines) log_.pop_front();
  if (services_.onLog) services_.onLog(line);
  emit logged();
}

void LoadController::Execute(const std::string& text) {
  // Nothing runs on any station when PushExecuteHistory refuses the text.
  if (!scripting::PushExecuteHistory(executeHistory_, text)) return;
  for (Slot& s : slots_) {
    if (!s.station) continue;
    if (scripting::TarvoScripter* script = s.station->script()) script->Execute(text);
  }
}

// Joins the match fields' values, each followed by a 0x1F separator, so that absent fields keep
// their position. Example: fields A and B with only B = "12" give "\x1f12\x1f".
std::string LoadController::KeyOf(const MessageInstance& message) const {
  std::string key;
  for (const std::string& field : offered_.matchFields) {
    const FieldInstance* f = message.FindFieldInstance(field);
    if (f && f->IsPresent()) key += f->value;
    key += '\x1f';
  }
  return key;
}

// ---- The offered load ----------------------------------------------------------------

void LoadController::Offer() {
  // Hands out every request that has fallen due since the last call, so a late timer catches up in
  // one burst instead of losing requests.
  if (!running_ || slots_.empty()) return;
  const std::int64_t nowUs = services_.nowUs();
  const std::int64_t now = nowUs / 1000;
  const double rampMs = offered_.rampSeconds * 1000.0;
  const auto due = static_cast<std::uint64_t>(
      DueBy(static_cast<double>(nowUs - startUs_) / 1000.0, offered_.rate, rampMs));
  while (offeredSoFar_ < due) {
    // The request's scheduled time from DueAt, which is where its latency starts.
    const std::int64_t dueUs =
        startUs_ + static_cast<std::int64_t>(1000.0 * DueAt(static_cast<double>(offeredSoFar_), offered_.rate, rampMs));
    ++offeredSoFar_;
    // The next connected station in turn.
    LoadStation* target = nullptr;
    // Round-robin from where the last request went, trying each slot at most once. With no
    // connected station the request counts as unsent but still advances the schedule.
    for (std::size_t tried = 0; tried < slots_.size() && !target; ++tried) {
      LoadStation* s = slots_[nextOfferSlot_].station.get();
      nextOfferSlot_ = (nextOfferSlot_ + 1) % slots_.size();
      if (s && s->connected()) target = s;
    }
    if (!target) {
      ++counters_.unsent;
      continue;
    }
    auto request = target->Build(offered_.message);
    if (!request) {
      ++counters_.unsent;
      continue;
    }
    Slot& slot = slots_[static_cast<std::size_t>(target->slot())];
    // The request is registered as outstanding before it is handed over, with its key built from
    // the same fields that replies are matched on.
    slot.outstanding.push_back(Outstanding{dueUs, target->ReplyNameOf(*request),
                                           offered_.matchFields.empty() ? std::string() : KeyOf(*request)});
    ++counters_.requests;
    (void)Hand(*target, request->Bytes());
  }
  if (++offersSinceExpire_ >= kExpireEveryOffers) {
    offersSinceExpire_ = 0;
    ExpireRequests(now);
  }
}

void LoadController::ExpireRequests(std::int64_t now) {
  for (Slot& s : slots_) {
    // A slot's outstanding requests are queued in due order, so everything before the first one
    // still within replyTimeoutMs has timed out. Example: with a time-out of 2000 and now at 10
    // 000 ms, requests due at 7 000 and 7 999 ms expire, while one due at 8 000 ms stays.
    const auto firstInTime = std::find_if(s.outstanding.begin(), s.outstanding.end(), [&](const Outstanding& o) {
      return now - o.dueUs / 1000 <= offered_.replyTimeoutMs;
    });
    counters_.timeouts += static_cast<std::uint64_t>(firstInTime - s.outstanding.begin());
    s.outstanding.erase(s.outstanding.begin(), firstInTime);
  }
}

// ---- Once a second -------------------------------------------------------------------

void LoadController::Tick() {
  if (!running_) return;
  const std::int64_t now = NowMs();
  connected_ = static_cast<int>(std::count_if(slots_.begin(), slots_.end(),
                                              [](const Slot& s) { return s.station && s.station->connected(); }));
  // The tps figure is the count handed since the previous tick.
  tps_ = handedThisSecond_;
  handedThisSecond_ = 0;
  ExpireRequests(now);

  LoadSecond row;
  // Seconds since start, rounded to the nearest: 2499 ms gives 2, and 2500 ms gives 3.
  row.timeS = static_cast<std::uint64_t>(std::max<std::int64_t>(0, now - startUs_ / 1000) + 500) / 1000;
  row.connected = static_cast<std::uint64_t>(connected_);
  // Each row holds differences from the counters saved at the previous tick.
  row.sent = counters_.sent - lastSecond_.sent;
  row.received = counters_.received - lastSecond_.received;
  row.matched = counters_.matched - lastSecond_.matched;
  row.timeouts = counters_.timeouts - lastSecond_.timeouts;
  row.tps = tps_;
  row.latencyUs = LatencyFiguresOf(secondLatency_);
  seconds_.push_back(row);
  secondLatency_.Reset();
  lastSecond_ = counters_;

  // Stations that have not been connected for RetrySec whole seconds are
  // replaced (a script decides about its own station).
  if (definition_.scriptName.empty()) {
    const std::int64_t nowSeconds = now / 1000;
    for (int slot = 0; slot < static_cast<int>(slots_.size()); ++slot) {
      const LoadStation* s = slots_[static_cast<std::size_t>(slot)].station.get();
      // Compared in whole seconds: with retrySec 5, a station that last changed at 10.9 s is
      // replaced at the first tick where now reaches 16 s.
      if (s && !s->connected() && nowSeconds - s->changedMs() / 1000 > definition_.retrySec) NewStation(slot);
    }
  }
  emit ticked();
}

LoadSummary LoadController::Summary() const {
  LoadSummary summary;
  summary.stations = slots_.size();
  summary.connected = static_cast<std::uint64_t>(connected_);
  summary.sent = counters_.sent;
  summary.received = counters_.received;
  summary.matched = counters_.matched;
  summary.timeouts = counters_.timeouts;
  // The duration runs from the schedule start to the moment of the call.
  summary.durationS = static_cast<double>(services_.nowUs() - startUs_) / 1e6;
  // With an offered rate the run's rate is its answered requests; without,
  // what the stations handed for sending.
  const std::uint64_t done = offered_.rate > 0 ? counters_.matched : counters_.sent;
  // Example: 12 000 matched over 60 s gives a rate of 200.
  summary.tps = summary.durationS > 0 ? static_cast<double>(done) / summary.durationS : 0;
  summary.latencyUs = LatencyFiguresOf(runLatency_);
  return summary;
}

}  // namespace tarvo
