/*
 * Turns a run's per-second records and its summary into three files: a CSV with one row per
 * second, a JSON summary, and an HTML page with a summary table and two SVG charts. The tables
 * kSummaryFields and kLatencyFields drive both the JSON keys and the HTML rows, so the two list
 * the same figures in the same order. Every number goes through AppendUint or AppendFixed.
 * WriteLoadReport creates the directory and then writes the CSV, the JSON and the HTML in that
 * order, stopping at the first failure.
 */
#include "load_generator/load_report.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <system_error>

#include "utils/file_error.h"

namespace tarvo {
namespace {

// Numbers are written with to_chars: the program's locale (which a GUI sets
// from the environment) must not turn a decimal point into a comma.
void AppendUint(std::string& out, std::uint64_t value) {
  // 24 chars hold the largest 64-bit value, which has 20 digits, so the error code is not checked
  // here.
  char buffer[24];
  auto [end, ec] = std::to_chars(std::begin(buffer), std::end(buffer), value);
  out.append(buffer, end);
}

void AppendFixed(std::string& out, double value, int decimals) {
  if (!std::isfinite(value)) value = 0;  // JSON has no NaN or infinity
  char buffer[64];
  // A finite but huge value, such as 1e100 printed in fixed form, needs more than 64 chars;
  // to_chars then fails and a lone '0' is written instead.
  auto [end, ec] = std::to_chars(std::begin(buffer), std::end(buffer), value, std::chars_format::fixed, decimals);
  if (ec != std::errc()) {
    out += '0';
    return;
  }
  out.append(buffer, end);
}

// Returns the text as a string, for the field tables and tick labels that need one instead of
// appending.
std::string Uint(std::uint64_t value) {
  std::string out;
  AppendUint(out, value);
  return out;
}

std::string Fixed(double value, int decimals) {
  std::string out;
  AppendFixed(out, value, decimals);
  return out;
}

constexpr int kDurationDecimals = 3;
constexpr int kTpsDecimals = 1;

// The run's figures, once for the JSON keys and the page's table.
struct SummaryField {
  std::string_view key;
  std::string_view label;
  std::string (*text)(const LoadSummary&);
};

// The order here is the order of both the JSON keys and the first table rows. Each entry's text
// function picks and formats one figure of the summary.
constexpr std::array<SummaryField, 8> kSummaryFields{{
    {"stations", "Stations", [](const LoadSummary& s) { return Uint(s.stations); }},
    {"connected", "Connected", [](const LoadSummary& s) { return Uint(s.connected); }},
    {"sent", "Sent", [](const LoadSummary& s) { return Uint(s.sent); }},
    {"received", "Received", [](const LoadSummary& s) { return Uint(s.received); }},
    {"matched", "Matched", [](const LoadSummary& s) { return Uint(s.matched); }},
    {"timeouts", "Time-outs", [](const LoadSummary& s) { return Uint(s.timeouts); }},
    {"duration_s", "Duration (s)", [](const LoadSummary& s) { return Fixed(s.durationS, kDurationDecimals); }},
    {"tps", "TPS", [](const LoadSummary& s) { return Fixed(s.tps, kTpsDecimals); }},
}};

struct LatencyField {
  std::string_view key;
  std::string_view label;
  std::uint64_t LatencyFigures::*value;
};

// Member pointers pick each figure out of LatencyFigures, so JSON and HTML read the same member
// for a key. All are whole microseconds, written with AppendUint.
constexpr std::array<LatencyField, 5> kLatencyFields{{
    {"p50", "Round trip p50 (\xC2\xB5s)", &LatencyFigures::p50},
    {"p90", "Round trip p90 (\xC2\xB5s)", &LatencyFigures::p90},
    {"p99", "Round trip p99 (\xC2\xB5s)", &LatencyFigures::p99},
    {"p999", "Round trip p99.9 (\xC2\xB5s)", &LatencyFigures::p999},
    {"max", "Round trip max (\xC2\xB5s)", &LatencyFigures::max},
}};

// ---- HTML -------------------------------------------------------------------

void AppendEscaped(std::string& out, std::string_view text) {
  // Both kinds of quote are escaped, so the result can also stand inside a double-quoted
  // attribute, as the chart title does in aria-label.
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
}

struct Series {
  std::string_view name;
  std::string_view colour;
  double (*value)(const LoadSecond&);
};

// Each series turns one second into a y value; the chart's scale is taken over every series it
// shows.
constexpr std::array<Series, 2> kRateSeries{{
    {"Sent", "#1f77b4", [](const LoadSecond& s) { return static_cast<double>(s.sent); }},
    {"Matched", "#2ca02c", [](const LoadSecond& s) { return static_cast<double>(s.matched); }},
}};

constexpr std::array<Series, 3> kLatencySeries{{
    {"p50", "#1f77b4", [](const LoadSecond& s) { return static_cast<double>(s.latencyUs.p50); }},
    {"p99", "#ff7f0e", [](const LoadSecond& s) { return static_cast<double>(s.latencyUs.p99); }},
    {"p99.9", "#d62728", [](const LoadSecond& s) { return static_cast<double>(s.latencyUs.p999); }},
}};

struct Chart {
  std::string_view id;
  std::string_view title;
  std::string_view yLabel;
  std::span<const Series> series;
};

// The chart's frame in SVG units.
constexpr double kWidth = 760, kHeight = 320;
// The plot area is 760-80-20 = 660 units wide and 320-36-50 = 234 units high.
constexpr double kLeft = 80, kRight = 20, kTop = 36, kBottom = 50;
constexpr double kPlotW = kWidth - kLeft - kRight, kPlotH = kHeight - kTop - kBottom;

// The smallest step of 1, 2 or 5 times a power of ten that divides `range`
// into at most `ticks` parts.
std::uint64_t NiceStep(std::uint64_t range, std::uint64_t ticks) {
  // Example: range 37 over 5 ticks gives wanted = (37+4)/5 = 8. 1, 2 and 5 are all below 8, so the
  // step is 10.
  const std::uint64_t wanted = std::max<std::uint64_t>(1, (range + ticks - 1) / ticks);
  for (std::uint64_t magnitude = 1;; magnitude *= 10) {
    for (std::uint64_t m : {1, 2, 5}) {
      if (m * magnitude >= wanted) return m * magnitude;
    }
    // Stops before magnitude*10 could wrap around and returns the unrounded step.
    if (magnitude > UINT64_MAX / 100) return wanted;
  }
}

void AppendText(std::string& svg, double x, double y, std::string_view anchor, std::string_view text,
                std::string_view extra = {}) {
  svg += "<text x=\"";
  AppendFixed(svg, x, 1);
  svg += "\" y=\"";
  AppendFixed(svg, y, 1);
  svg += "\" text-anchor=\"";
  svg += anchor;
  svg += '"';
  svg += extra;
  svg += '>';
  AppendEscaped(svg, text);
  svg += "</text>\n";
}

void AppendLine(std::string& svg, double x1, double y1, double x2, double y2, std::string_view style) {
  svg += "<line x1=\"";
  AppendFixed(svg, x1, 1);
  svg += "\" y1=\"";
  AppendFixed(svg, y1, 1);
  svg += "\" x2=\"";
  AppendFixed(svg, x2, 1);
  svg += "\" y2=\"";
  AppendFixed(svg, y2, 1);
  svg += "\" ";
  svg += style;
  svg += "/>\n";
}

// Writes the SVG frame and the axes, then the y ticks, the x ticks, one polyline per series and a
// legend entry for each. Every text passes through AppendEscaped.
void AppendChart(std::string& out, const Chart& chart, std::span<const LoadSecond> seconds) {
  out += "<svg id=\"";
  out += chart.id;
  out += "\" xmlns=\"http://www.w3.org/2000/svg\" width=\"760\" height=\"320\" viewBox=\"0 0 760 320\" "
         "role=\"img\" aria-label=\"";
  AppendEscaped(out, chart.title);
  out += "\">\n<title>";
  AppendEscaped(out, chart.title);
  out += "</title>\n";
  AppendText(out, kWidth / 2, 20, "middle", chart.title, " font-weight=\"bold\"");

  // Axes.
  AppendLine(out, kLeft, kTop, kLeft, kTop + kPlotH, "stroke=\"#000\"");
  AppendLine(out, kLeft, kTop + kPlotH, kLeft + kPlotW, kTop + kPlotH, "stroke=\"#000\"");
  AppendText(out, kLeft + kPlotW / 2, kHeight - 8, "middle", "Time (s)");
  out += "<text transform=\"translate(16,";
  AppendFixed(out, kTop + kPlotH / 2, 1);
  out += ") rotate(-90)\" text-anchor=\"middle\">";
  AppendEscaped(out, chart.yLabel);
  out += "</text>\n";

  if (seconds.empty()) {
    AppendText(out, kLeft + kPlotW / 2, kTop + kPlotH / 2, "middle", "No data");
    out += "</svg>\n";
    return;
  }

  // Scales: time from the first to the last second; values from 0 to a
  // round number at or above the largest.
  double largest = 0;
  for (const LoadSecond& s : seconds)
    for (const Series& series : chart.series) largest = std::max(largest, series.value(s));
  // Example: largest 37 gives yStep 10 and yTop 40. Largest 0 gives yStep NiceStep(1,5) = 1 and
  // yTop 1, so y() never divides by zero.
  const auto top0 = static_cast<std::uint64_t>(std::ceil(largest));
  const std::uint64_t yStep = NiceStep(std::max<std::uint64_t>(top0, 1), 5);
  const std::uint64_t yTop = std::max<std::uint64_t>(1, (top0 + yStep - 1) / yStep) * yStep;
  const std::uint64_t tFirst = seconds.front().timeS;
  // Keeps the time span at least 1, so a run of one second still gives x() a nonzero divisor.
  const std::uint64_t tLast = std::max(seconds.back().timeS, tFirst + 1);
  // Maps tFirst to kLeft and tLast to kLeft + kPlotW.
  auto x = [&](double t) { return kLeft + (t - static_cast<double>(tFirst)) / static_cast<double>(tLast - tFirst) * kPlotW; };
  // SVG y grows downward: 0 lands on the x axis at 270 and yTop at kTop, 36.
  auto y = [&](double v) { return kTop + kPlotH - v / static_cast<double>(yTop) * kPlotH; };

  // The grid line is skipped at 0 because the x axis lies there. yTop is a multiple of yStep, so
  // the break fires exactly at v == yTop and v is never stepped past it.
  for (std::uint64_t v = 0; v <= yTop; v += yStep) {
    const double yy = y(static_cast<double>(v));
    if (v > 0) AppendLine(out, kLeft, yy, kLeft + kPlotW, yy, "stroke=\"#ddd\"");
    AppendLine(out, kLeft - 5, yy, kLeft, yy, "stroke=\"#000\"");
    AppendText(out, kLeft - 8, yy + 4, "end", Uint(v));
    if (yTop - v < yStep) break;
  }
  const std::uint64_t tStep = NiceStep(tLast - tFirst, 10);
  // Ticks start at the first multiple of tStep at or after tFirst. Example: tFirst 3 and tLast 47
  // give a step of (44+9)/10 = 5 → 5, with ticks at 5, 10, … 45.
  for (std::uint64_t t = (tFirst + tStep - 1) / tStep * tStep; t <= tLast; t += tStep) {
    const double xx = x(static_cast<double>(t));
    AppendLine(out, xx, kTop + kPlotH, xx, kTop + kPlotH + 5, "stroke=\"#000\"");
    AppendText(out, xx, kTop + kPlotH + 20, "middle", Uint(t));
    if (tLast - t < tStep) break;
  }

  // Legend entries sit in the top margin, 90 units apart from left to right.
  double legendX = kLeft + 10;
  for (const Series& series : chart.series) {
    out += "<polyline class=\"series\" fill=\"none\" stroke-width=\"1.5\" stroke=\"";
    out += series.colour;
    out += "\" points=\"";
    for (const LoadSecond& s : seconds) {
      AppendFixed(out, x(static_cast<double>(s.timeS)), 1);
      out += ',';
      AppendFixed(out, y(series.value(s)), 1);
      out += ' ';
    }
    // Drops the space after the last point.
    if (out.back() == ' ') out.pop_back();
    out += "\"/>\n";
    // A run of one second has no line to draw: a dot shows the value.
    if (seconds.size() == 1) {
      out += "<circle r=\"3\" fill=\"";
      out += series.colour;
      out += "\" cx=\"";
      AppendFixed(out, x(static_cast<double>(seconds.front().timeS)), 1);
      out += "\" cy=\"";
      AppendFixed(out, y(series.value(seconds.front())), 1);
      out += "\"/>\n";
    }
    // A short thick stroke in the series' colour is the legend swatch.
    AppendLine(out, legendX, kTop - 6, legendX + 18, kTop - 6,
               std::string("stroke-width=\"3\" stroke=\"").append(series.colour).append("\""));
    AppendText(out, legendX + 22, kTop - 2, "start", series.name);
    legendX += 90;
  }
  out += "</svg>\n";
}

// Put into a style element, which the page's Content-Security-Policy admits through style-src
// 'unsafe-inline'.
constexpr std::string_view kStyle =
    "body{font-family:sans-serif;margin:2em;color:#222}"
    "table{border-collapse:collapse}"
    "td,th{border:1px solid #bbb;padding:4px 10px;text-align:left}"
    "td.n{text-align:right;font-variant-numeric:tabular-nums}"
    "svg{display:block;margin:1em 0;font-size:12px}";

// ---- Files ------------------------------------------------------------------

constexpr std::string_view kOpen = "Open";
constexpr std::string_view kWrite = "Write";

// Truncates and writes over the path itself, so a failure partway through can leave only part of
// the bytes in the file.
Status WriteWholeFile(const std::filesystem::path& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return Status::Fail(FileErrorText(FileErrorCauseOfErrno(errno), kOpen, path.string()));
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    // A write cut short by a signal before any byte went out is simply tried again.
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes counts as EIO, so the loop cannot spin without progress.
    if (n <= 0) {
      const int error = n < 0 ? errno : EIO;
      ::close(fd);
      return Status::Fail(FileErrorText(FileErrorCauseOfErrno(error), kWrite, path.string()));
    }
    // A short write keeps the rest for the next round.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  // A full disk may only show when the data leaves for it.
  if (::close(fd) != 0)
    return Status::Fail(FileErrorText(FileErrorCauseOfErrno(errno), kWrite, path.string()));
  return Status::Ok();
}

}  // namespace

// The braces fill LatencyFigures' members in their declared order: p50, p90, p99, p99.9 and then
// the maximum.
LatencyFigures LatencyFiguresOf(const LatencyHistogram& histogram) noexcept {
  return {histogram.ValueAtPercentile(50), histogram.ValueAtPercentile(90), histogram.ValueAtPercentile(99),
          histogram.ValueAtPercentile(99.9), histogram.Max()};
}

std::string SecondsCsv(std::span<const LoadSecond> seconds) {
  // Columns follow the write order below: six integers, TPS with one decimal, then four latency
  // figures. p90 is reported only in the summary.
  std::string out = "time,connected,sent,received,matched,timeouts,tps,p50_us,p99_us,p999_us,max_us\n";
  for (const LoadSecond& s : seconds) {
    for (std::uint64_t v : {s.timeS, s.connected, s.sent, s.received, s.matched, s.timeouts}) {
      AppendUint(out, v);
      out += ',';
    }
    AppendFixed(out, s.tps, kTpsDecimals);
    for (std::uint64_t v : {s.latencyUs.p50, s.latencyUs.p99, s.latencyUs.p999, s.latencyUs.max}) {
      out += ',';
      AppendUint(out, v);
    }
    out += '\n';
  }
  return out;
}

// latency_us always comes after the summary fields, so every field line ends in a comma. Only the
// last latency key goes without one.
std::string SummaryJson(const LoadSummary& summary) {
  // Keys and numbers only, none of them needs escaping.
  std::string out = "{\n";
  for (const SummaryField& field : kSummaryFields) {
    out += "  \"";
    out += field.key;
    out += "\": ";
    out += field.text(summary);
    out += ",\n";
  }
  out += "  \"latency_us\": {\n";
  for (std::size_t i = 0; i < kLatencyFields.size(); ++i) {
    out += "    \"";
    out += kLatencyFields[i].key;
    out += "\": ";
    AppendUint(out, summary.latencyUs.*kLatencyFields[i].value);
    out += i + 1 < kLatencyFields.size() ? ",\n" : "\n";
  }
  out += "  }\n}\n";
  return out;
}

// The title is escaped both in the title element and in the heading. The summary rows come first,
// then the rate chart and the latency chart over the same seconds.
std::string ReportHtml(std::span<const LoadSecond> seconds, const LoadSummary& summary, std::string_view title) {
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      // The page is opened from disk: it may not fetch or run anything.
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'\">\n"
      "<title>";
  AppendEscaped(out, title);
  out += "</title>\n<style>";
  out += kStyle;
  out += "</style>\n</head>\n<body>\n<h1>";
  AppendEscaped(out, title);
  out += "</h1>\n<h2>Summary</h2>\n<table id=\"summary\">\n";
  // Values are escaped as well, although field texts are digits and dots only.
  auto row = [&](std::string_view label, const std::string& value) {
    out += "<tr><th>";
    AppendEscaped(out, label);
    out += "</th><td class=\"n\">";
    AppendEscaped(out, value);
    out += "</td></tr>\n";
  };
  for (const SummaryField& field : kSummaryFields) row(field.label, field.text(summary));
  for (const LatencyField& field : kLatencyFields) row(field.label, Uint(summary.latencyUs.*field.value));
  out += "</table>\n<h2>Rate</h2>\n";
  AppendChart(out, {"rate", "Messages per second", "Messages per second", kRateSeries}, seconds);
  out += "<h2>Latency</h2>\n";
  AppendChart(out, {"latency", "Round-trip time", "Round-trip time (\xC2\xB5s)", kLatencySeries}, seconds);
  out += "</body>\n</html>\n";
  return out;
}

// create_directories reports no error for a directory that already exists. A failed later file
// leaves the files written before it in place.
Status WriteLoadReport(const std::filesystem::path& dir, std::span<const LoadSecond> seconds,
                       const LoadSummary& summary, std::string_view title) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return Status::Fail(FileErrorText(FileErrorCauseOfErrno(ec.value()), kOpen, dir.string()));
  if (Status s = WriteWholeFile(dir / "seconds.csv", SecondsCsv(seconds)); !s) return s;
  if (Status s = WriteWholeFile(dir / "summary.json", SummaryJson(summary)); !s) return s;
  return WriteWholeFile(dir / "report.html", ReportHtml(seconds, summary, title));
}

}  // namespace tarvo
