// Loading and saving the bundled example document in memory (no disk I/O):
// what opening and saving a document costs beyond reading the file.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>

#include "document/tarvo_doc.h"
#include "model/notifier.h"

namespace {

// The example file is read once, outside the timed loops, so the benchmarks time only parsing and
// serialising, not file access.
std::string ExampleBytes() {
  std::ifstream in(std::string(TARVO_SOURCE_DIR) + "/examples/iso8583_base24.tarvo",
                   std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void BM_LoadExample(benchmark::State& state) {
  const std::string bytes = ExampleBytes();
  tarvo::NullNotifier notifier;
  for (auto _ : state) {
    // A fresh document is built each iteration, so construction and destruction are part of the
    // load time.
    tarvo::CTarvoDoc doc;
    if (!doc.LoadFromBytes(bytes, notifier)) state.SkipWithError("example does not load");
    benchmark::DoNotOptimize(doc.Fields().size());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_LoadExample);

void BM_SaveExample(benchmark::State& state) {
  const std::string bytes = ExampleBytes();
  tarvo::NullNotifier notifier;
  tarvo::CTarvoDoc doc;
  if (!doc.LoadFromBytes(bytes, notifier)) state.SkipWithError("example does not load");
  for (auto _ : state) {
    std::string out = doc.SaveToString();
    benchmark::DoNotOptimize(out.data());
  }
  // Throughput is reported against the size of the loaded input, not the saved output.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_SaveExample);

}  // namespace

BENCHMARK_MAIN();
