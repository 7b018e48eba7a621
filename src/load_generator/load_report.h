// The reports of a load run: one row a second ("seconds.csv"), the run's
// totals ("summary.json") and one page a person opens in a browser
// ("report.html", self-contained: its charts are inline SVG and it loads
// nothing).
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "load_generator/latency_histogram.h"
#include "utils/result.h"

namespace tarvo {

// Round-trip times of a histogram, in microseconds.
struct LatencyFigures {
  std::uint64_t p50 = 0;
  std::uint64_t p90 = 0;
  std::uint64_t p99 = 0;
  std::uint64_t p999 = 0;
  std::uint64_t max = 0;

  friend bool operator==(const LatencyFigures&, const LatencyFigures&) = default;
};

[[nodiscard]] LatencyFigures LatencyFiguresOf(const LatencyHistogram& histogram) noexcept;

// One second of a run.
struct LoadSecond {
  std::uint64_t timeS = 0;      // seconds since the load started, at the end of this second
  std::uint64_t connected = 0;  // stations connected at the end of this second
  // Counted during this second.
  std::uint64_t sent = 0;
  std::uint64_t received = 0;
  std::uint64_t matched = 0;    // replies matched to a request sent
  std::uint64_t timeouts = 0;   // requests given up without a reply
  double tps = 0;               // matched requests per second of this interval
  LatencyFigures latencyUs;     // of the requests matched during this second

  friend bool operator==(const LoadSecond&, const LoadSecond&) = default;
};

// The whole run.
struct LoadSummary {
  std::uint64_t stations = 0;   // stations the load was started with
  std::uint64_t connected = 0;  // stations connected when the run ended
  std::uint64_t sent = 0;
  std::uint64_t received = 0;
  std::uint64_t matched = 0;
  std::uint64_t timeouts = 0;
  double durationS = 0;
  double tps = 0;               // matched requests per second of the run
  LatencyFigures latencyUs;     // of the whole-run histogram
};

// The csv: a header line and one line per second, "\n" line ends.
[[nodiscard]] std::string SecondsCsv(std::span<const LoadSecond> seconds);
[[nodiscard]] std::string SummaryJson(const LoadSummary& summary);
[[nodiscard]] std::string ReportHtml(std::span<const LoadSecond> seconds, const LoadSummary& summary,
                                     std::string_view title);

// Writes "seconds.csv", "summary.json" and "report.html" into `dir`, creating
// it when needed. A failure carries the file error text of the file at fault.
[[nodiscard]] Status WriteLoadReport(const std::filesystem::path& dir, std::span<const LoadSecond> seconds,
                                     const LoadSummary& summary, std::string_view title);

}  // namespace tarvo
