// Regular expressions as scripts use them on message logs: a literal-led
// search, a class-led global scan, and a capture-heavy field split.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "vbscript/runtime/regex_engine.h"

namespace {

using tarvo::vbs::RegexProgram;
using tarvo::vbs::RegexSpan;
using tarvo::vbs::RegexStatus;

// Builds one log line per index. For i = 0 the line is "2024-03-15 10:22:10 STATION-0 MTI 0200 PAN
// 4000100000 AMT 0". Seconds cycle from 10 to 59, station numbers from 0 to 8, and the amount is i
// * 7.
std::string LogText(size_t lines) {
  std::string text;
  for (size_t i = 0; i < lines; ++i)
    text += "2024-03-15 10:22:" + std::to_string(10 + i % 50) + " STATION-" + std::to_string(i % 9) +
            " MTI 0200 PAN 4000" + std::to_string(100000 + i) + " AMT " + std::to_string(i * 7) + "\n";
  return text;
}

// Counts non-overlapping matches by restarting each search where the last match ended. Allowing
// pos == size lets an empty match at the very end still count.
size_t CountMatches(const RegexProgram& re, const std::string& text) {
  std::vector<RegexSpan> g;
  size_t pos = 0, n = 0;
  while (pos <= text.size() && re.Search(text, pos, g) == RegexStatus::kMatch) {
    ++n;
    size_t end = static_cast<size_t>(g[0].end);
    // An empty match would leave pos unchanged and loop forever, so it steps one byte past it.
    pos = end == static_cast<size_t>(g[0].start) ? end + 1 : end;
  }
  return n;
}

// Text and pattern are built once outside the timed loop, so only the searches are measured.
void Run(benchmark::State& state, const char* pattern, bool ignore_case, bool multiline = false) {
  const std::string text = LogText(1000);
  RegexProgram re;
  if (!re.Compile(pattern, {ignore_case, multiline}, nullptr)) state.SkipWithError("bad pattern");
  for (auto _ : state) benchmark::DoNotOptimize(CountMatches(re, text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_LiteralLed(benchmark::State& state) { Run(state, "PAN (\\d+)", false); }
void BM_ClassLedGlobal(benchmark::State& state) { Run(state, "\\d{4}-\\d\\d-\\d\\d", false); }
void BM_CaptureSplit(benchmark::State& state) {
  // The trailing true turns on multiline, so ^ and $ anchor at each of the 1000 lines.
  Run(state, "^(\\S+) (\\S+) (STATION-\\d) MTI (\\d{4}).*?AMT (\\d+)$", false, true);
}
// The pattern is lower case, so it only matches the upper-case "STATION-" in the text because case
// is ignored.
void BM_IgnoreCase(benchmark::State& state) { Run(state, "station-[0-9]", true); }

BENCHMARK(BM_LiteralLed);
BENCHMARK(BM_ClassLedGlobal);
BENCHMARK(BM_CaptureSplit);
BENCHMARK(BM_IgnoreCase);

}  // namespace
BENCHMARK_MAIN();
