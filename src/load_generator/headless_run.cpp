/*
 * Runs a load without a window. ParseHeadlessArgs turns the command line into HeadlessOptions. It
 * either loads a load document or builds the definition from --doc, --host, --port and --stations,
 * then applies the numeric and paired options on top. RunHeadless fits the station count to the
 * open-file limit, sets up TLS and, for scripted stations, a session-bus broadcaster. It then
 * starts a LoadController and pumps the Qt event loop, printing one SecondLine per tick until the
 * duration ends or a signal arrives. Afterwards it stops offering, waits up to the reply time-out
 * for outstanding requests, prints the summary and memory use, writes reports, and takes the exit
 * status from RequestsWentUnanswered.
 */
#include "load_generator/headless_run.h"

#include <QCoreApplication>
#include <QDBusConnection>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include "comms/broadcaster.h"
#include "comms/session_endpoint.h"
#include "comms/tls_layer.h"
#include "utils/file_limit.h"
#include "utils/signal_watch.h"
#include "utils/text.h"

namespace tarvo {
namespace {

// The options that take a value, and the flags.
constexpr std::string_view kValueOptions[] = {"--doc",   "--host",  "--port",  "--stations",      "--delay",
                                              "--retry", "--script", "--rate", "--message",       "--ramp",
                                              "--match", "--reply-timeout",   "--duration",      "--report",
                                              "--ca"};
constexpr std::string_view kFlagOptions[] = {"--share", "--tls"};

// The comparison is exact, so a value option written as "--port=80" is not recognised and falls to
// the unknown-option branch.
bool IsValueOption(std::string_view a) {
  return std::find(std::begin(kValueOptions), std::end(kValueOptions), a) != std::end(kValueOptions);
}
bool IsFlagOption(std::string_view a) {
  return std::find(std::begin(kFlagOptions), std::end(kFlagOptions), a) != std::end(kFlagOptions);
}

// Parses base-10 text into [min, max], or fails with a message naming the option and the range.
Result<long> Number(std::string_view option, const std::string& text, long min, long max) {
  char* end = nullptr;
  errno = 0;
  const long n = std::strtol(text.c_str(), &end, 10);
  // strtol on "" leaves end at the terminator, so the empty check is what rejects it. errno
  // catches overflow, and *end catches trailing text such as "10ms". Leading spaces are accepted
  // by strtol.
  if (text.empty() || *end != '\0' || errno != 0 || n < min || n > max) {
    return Status::Fail(std::string(option) + " expects a whole number from " + std::to_string(min) + " to " +
                        std::to_string(max) + ", got '" + text + "'");
  }
  return n;
}

// Splits on commas into upper-cased fields and drops empty ones: "pan,,stan," gives {"PAN",
// "STAN"}.
std::vector<std::string> SplitFields(const std::string& text) {
  std::vector<std::string> out;
  std::string field;
  // The appended comma sends the last field through the same flushing branch.
  for (const char c : text + ",") {
    if (c != ',') {
      field += c;
      continue;
    }
    if (!field.empty()) out.push_back(ToUpperAscii(field));
    field.clear();
  }
  return out;
}

// The program's resident memory in bytes (0 when unknown).
std::uint64_t ResidentBytes() {
  // Reads VmRSS, which the kernel gives in kB, from the process's status file. Without the file or
  // that line the result is 0.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // strtoull skips the spaces after the six-character "VmRSS:" tag and stops at the " kB"
    // suffix.
    if (line.rfind("VmRSS:", 0) == 0) return std::strtoull(line.c_str() + 6, nullptr, 10) * 1024;
  }
  return 0;
}

}  // namespace

// Returns nothing when the stations fit. Example: a limit of 1024 and 2000 stations gives 1024 -
// 64 = 960 stations and a message saying so.
std::optional<std::string> FitStationsToFileLimit(LoadDefinition& definition) {
  const std::uint64_t files = RaiseOpenFileLimit();
  // Every station takes a descriptor; some stay for the program itself.
  constexpr std::uint64_t kReserved = 64;
  // A limit of 64 or less leaves the count as asked, rather than lowering it to zero or below.
  if (files <= kReserved || static_cast<std::uint64_t>(definition.stationCount) <= files - kReserved) {
    return std::nullopt;
  }
  const int possible = static_cast<int>(files - kReserved);
  std::string text = "the open-file limit (" + std::to_string(files) + ") allows " + std::to_string(possible) +
                     " of " + std::to_string(definition.stationCount) + " stations; running " +
                     std::to_string(possible);
  definition.stationCount = possible;
  return text;
}

Result<std::shared_ptr<TlsContext>> StationTls(const HeadlessOptions& options) {
  // A null context means plain connections and counts as success, which is distinct from a failure
  // to build one.
  if (!options.tls) return std::shared_ptr<TlsContext>();
  TlsSettings trust;
  trust.trustedFile = options.caFile;
  return TlsContext::Create(trust);
}

// Works in two passes. The first collects options into a map keyed by their spelling and takes the
// one positional argument as the load document. The second applies them, so the order on the
// command line does not matter.
Result<HeadlessOptions> ParseHeadlessArgs(std::span<const std::string> args) {
  HeadlessOptions o;
  std::map<std::string, std::string, std::less<>> values;
  std::string mtf;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (IsFlagOption(a)) {
      // Flags may repeat without error; only value options reject a second occurrence.
      values[a] = "1";
    } else if (IsValueOption(a)) {
      if (i + 1 >= args.size()) return Status::Fail(a + " expects a value");
      if (values.count(a) != 0) return Status::Fail(a + " is given twice");
      // The next argument is taken whatever it looks like, so "--host --port" makes "--port" the
      // host.
      values[a] = args[++i];
    } else if (a.rfind("--", 0) == 0) {
      return Status::Fail("unknown option " + a);
    } else if (mtf.empty()) {
      mtf = a;
    } else {
      return Status::Fail("one load document only: " + a);
    }
  }
  const auto value = [&](std::string_view name) -> const std::string* {
    auto it = values.find(name);
    return it == values.end() ? nullptr : &it->second;
  };
  if (!mtf.empty()) {
    auto def = LoadMtfFile(mtf);
    if (!def) return def.status();
    o.definition = *def;
  } else {
    for (const char* required : {"--doc", "--host", "--port", "--stations"}) {
      if (!value(required)) return Status::Fail(std::string(required) + " is needed without a load document");
    }
    o.definition.documentPath = *value("--doc");
    o.definition.hostAddress = *value("--host");
  }
  // Options applied from here on override what a load document defined.
  if (const auto* port = value("--port")) {
    const auto p = ParsePort(*port);
    if (!p) return Status::Fail("--port expects a port from 1 to 65535, got '" + *port + "'");
    o.definition.hostPort = *p;
  }
  struct IntOption {
    const char* name;
    long min, max;
    int* target;
  };
  // Each entry names an option, its allowed range and the int field it writes. Example: --delay
  // 250 sets responseDelayMs to 250, while --delay 3600001 fails.
  const IntOption ints[] = {
      {"--stations", 1, kMaxStationCount, &o.definition.stationCount},
      {"--delay", 0, 3'600'000, &o.definition.responseDelayMs},
      {"--retry", 0, 86'400, &o.definition.retrySec},
      {"--ramp", 0, 3'600, &o.offered.rampSeconds},
      {"--reply-timeout", 1, 3'600'000, &o.offered.replyTimeoutMs},
      {"--duration", 1, 31'536'000, &o.durationSeconds},
  };
  for (const IntOption& opt : ints) {
    const auto* text = value(opt.name);
    if (!text) continue;
    const auto n = Number(opt.name, *text, opt.min, opt.max);
    if (!n) return n.status();
    *opt.target = static_cast<int>(*n);
  }
  if (value("--share")) o.definition.shareDocument = true;
  if (const auto* script = value("--script")) {
    o.definition.scriptName = *script;
    o.definition.runScript = true;
  }
  // --rate and --message must come together; the message name is upper-cased, as the match fields
  // are.
  if (const auto* rate = value("--rate")) {
    const auto n = Number("--rate", *rate, 1, 10'000'000);
    if (!n) return n.status();
    o.offered.rate = static_cast<double>(*n);
    const auto* message = value("--message");
    if (!message) return Status::Fail("--rate needs --message NAME");
    o.offered.message = ToUpperAscii(*message);
  } else if (value("--message")) {
    return Status::Fail("--message goes with --rate");
  }
  if (const auto* match = value("--match")) o.offered.matchFields = SplitFields(*match);
  if (const auto* report = value("--report")) o.reportDir = *report;
  // --tls and --ca must also come together.
  if (value("--tls")) {
    const auto* ca = value("--ca");
    if (!ca) return Status::Fail("--tls needs --ca FILE (the certificates the stations trust)");
    o.tls = true;
    o.caFile = *ca;
  } else if (value("--ca")) {
    return Status::Fail("--ca goes with --tls");
  }
  return o;
}

std::string SecondLine(const LoadSecond& s) {
  char line[160];
  // 160 bytes hold six numbers of up to 20 digits plus separators; snprintf truncates an oversized
  // tps figure instead of overflowing.
  std::snprintf(line, sizeof line, "%llu %llu %llu %llu %.0f %llu %llu", static_cast<unsigned long long>(s.timeS),
                static_cast<unsigned long long>(s.connected), static_cast<unsigned long long>(s.sent),
                static_cast<unsigned long long>(s.received), s.tps,
                static_cast<unsigned long long>(s.latencyUs.p50), static_cast<unsigned long long>(s.latencyUs.p99));
  return line;
}

bool RequestsWentUnanswered(const LoadCounters& counters, const LoadSummary& summary, const OfferedLoad& offered) {
  // Only a run with an offered rate and at least one request can fail this way.
  if (offered.rate <= 0 || counters.requests == 0) return false;
  // min keeps the subtraction from wrapping if matched ever exceeds requests.
  const std::uint64_t unanswered = counters.requests - std::min(counters.requests, counters.matched);
  // Example: a 2000 ms time-out sets the bar at 1 000 000 us. Unanswered requests with a p99 of
  // 300 000 us fail the run; with a p99 of 1 500 000 us they do not.
  if (unanswered == 0) return false;
  // A host that answered well inside the time-out kept up with the rate:
  // what it left unanswered is lost.
  return summary.latencyUs.p99 < static_cast<std::uint64_t>(offered.replyTimeoutMs) * 1000 / 2;
}

int RunHeadless(const HeadlessOptions& options, std::ostream& out, std::ostream& err) {
  // A copy, so the station count can be lowered without touching the caller's options.
  HeadlessOptions run = options;
  // A lowered count is only a warning and the run goes on.
  if (const auto fitted = FitStationsToFileLimit(run.definition)) err << "multitarvo: " << *fitted << '\n';

  LoadServices services;
  services.onLog = [&out](std::string_view line) { out << line << '\n'; };
  auto tls = StationTls(run);
  if (!tls) {
    err << "multitarvo: " << tls.text() << '\n';
    return 1;
  }
  services.tls = std::move(*tls);
  // Stations with a script broadcast as the window's do.
  std::optional<CBroadcaster> broadcaster;
  // Declared before the controller, so the broadcaster outlives the LoadController that holds a
  // pointer to it.
  if (run.definition.runScript) {
    broadcaster.emplace(QDBusConnection::sessionBus());
    services.broadcaster = &*broadcaster;
  }
  LoadController load(services);
  // Measured before any station exists, so the later difference is what the run added.
  const std::uint64_t residentBefore = ResidentBytes();
  if (Status started = load.Start(run.definition, run.offered); !started) {
    err << "multitarvo: " << started.text() << '\n';
    return 1;
  }

  bool stop = false;
  // The handler only sets a flag; the wait loop below sees it once the current processEvents call
  // returns.
  std::optional<SignalWatch> signalWatch(std::in_place, [&] { stop = true; });
  QObject::connect(&load, &LoadController::ticked, [&] {
    // Each tick appends a row to seconds(), so back() is that second's row. endl flushes, so the
    // line appears at once even when stdout is a pipe.
    out << SecondLine(load.seconds().back()) << std::endl;
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(run.durationSeconds);
  // A duration of 0 runs until a signal.
  while (!stop && (run.durationSeconds == 0 || std::chrono::steady_clock::now() < deadline)) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
  // The last requests get their time to be answered.
  load.StopOffering();
  // Draining waits at most one reply time-out and ends as soon as nothing is outstanding.
  const auto drain = std::chrono::steady_clock::now() + std::chrono::milliseconds(run.offered.replyTimeoutMs);
  while (load.outstanding() > 0 && std::chrono::steady_clock::now() < drain) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  }
  // Summary, counters and memory are read before Stop, which counts what is still outstanding as
  // dropped and destroys the stations.
  const LoadSummary summary = load.Summary();
  const LoadCounters counters = load.counters();
  const std::uint64_t resident = ResidentBytes();
  load.Stop();
  signalWatch.reset();

  out << SummaryJson(summary);
  // Memory growth spread over the stations, or 0 when memory shrank. Example: 40 MiB of growth
  // over 1000 stations gives 41943 bytes each.
  const std::uint64_t perStation =
      resident > residentBefore ? (resident - residentBefore) / static_cast<std::uint64_t>(run.definition.stationCount) : 0;
  out << "resident " << resident / 1024 << " KB, " << perStation << " bytes per station; requests " << counters.requests
      << ", unsent " << counters.unsent << ", dropped " << counters.dropped << '\n'
      << std::flush;
  if (!run.reportDir.empty()) {
    // A report that cannot be written fails the run even when the load itself passed.
    if (Status written = WriteLoadReport(run.reportDir, load.seconds(), summary, "multitarvo"); !written) {
      err << "multitarvo: " << written.text() << '\n';
      return 1;
    }
  }
  // Exit status 1 when requests were lost, otherwise 0.
  return RequestsWentUnanswered(counters, summary, run.offered) ? 1 : 0;
}

}  // namespace tarvo
