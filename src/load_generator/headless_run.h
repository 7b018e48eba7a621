// A load run without a window: the command line of `multitarvo --headless`,
// one line a second on stdout, the summary at the end, the reports.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>

#include "load_generator/load_controller.h"
#include "load_generator/load_definition.h"
#include "utils/result.h"

namespace tarvo {

struct HeadlessOptions {
  LoadDefinition definition;
  OfferedLoad offered;
  int durationSeconds = 0;  // 0: until SIGINT or SIGTERM
  std::string reportDir;    // empty: no reports
  bool tls = false;         // the stations speak TLS, trusting the certificates of caFile
  std::string caFile;
};

// Raises the open-file limit as far as allowed; when it still cannot hold
// the stations asked for, lowers their count to what it can and says so.
[[nodiscard]] std::optional<std::string> FitStationsToFileLimit(LoadDefinition& definition);

// The TLS context the stations speak with: null without --tls, else one
// trusting the certificates of --ca (or why it could not be made).
[[nodiscard]] Result<std::shared_ptr<TlsContext>> StationTls(const HeadlessOptions& options);

// Reads the arguments after "--headless": a ".mtf" file, or the options.
[[nodiscard]] Result<HeadlessOptions> ParseHeadlessArgs(std::span<const std::string> args);

// The line printed each second: "time connected sent received tps p50 p99"
// (latency in microseconds).
[[nodiscard]] std::string SecondLine(const LoadSecond& second);

// Whether the run failed: a request went unanswered although the host kept
// up with the rate (its replies came well inside the time-out).
[[nodiscard]] bool RequestsWentUnanswered(const LoadCounters& counters, const LoadSummary& summary,
                                          const OfferedLoad& offered);

// Runs the load on the event loop until the duration is over or a signal
// comes; prints to `out`, errors to `err`; the exit status.
int RunHeadless(const HeadlessOptions& options, std::ostream& out, std::ostream& err);

inline constexpr const char* kHeadlessUsage =
    "usage: multitarvo --headless FILE.mtf [--duration S] [--report DIR]\n"
    "       multitarvo --headless --doc FILE --host HOST --port PORT --stations N [--delay MS] [--retry S]\n"
    "                  [--share] [--script FILE] [--rate N --message NAME] [--ramp S] [--match FIELDS]\n"
    "                  [--reply-timeout MS] [--tls --ca FILE] [--duration S] [--report DIR]\n";

}  // namespace tarvo
