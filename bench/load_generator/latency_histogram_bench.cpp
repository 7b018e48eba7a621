// The cost of recording a round trip (once per matched reply) and of reading
// a percentile (a few per second and per run).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "load_generator/latency_histogram.h"

namespace {

std::vector<std::uint64_t> Latencies(std::size_t n) {
  std::mt19937_64 random(42);
  std::lognormal_distribution<double> latency(7.0, 1.0);  // around 1 ms with a long tail
  std::vector<std::uint64_t> values(n);
  for (auto& v : values) v = static_cast<std::uint64_t>(latency(random));
  return values;
}

void BM_Record(benchmark::State& state) {
  const std::vector<std::uint64_t> values = Latencies(4096);
  tarvo::LatencyHistogram h;
  std::size_t i = 0;
  for (auto _ : state) {
    h.Record(values[i++ & 4095]);
  }
  benchmark::DoNotOptimize(h.Count());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Record);

void BM_ValueAtPercentile(benchmark::State& state) {
  tarvo::LatencyHistogram h;
  for (std::uint64_t v : Latencies(static_cast<std::size_t>(state.range(0)))) h.Record(v);
  for (auto _ : state) benchmark::DoNotOptimize(h.ValueAtPercentile(99.9));
}
BENCHMARK(BM_ValueAtPercentile)->Arg(1000)->Arg(1'000'000);

// The report of one second: four percentiles of a fresh histogram, then reset.
void BM_SecondFigures(benchmark::State& state) {
  const std::vector<std::uint64_t> values = Latencies(10'000);
  tarvo::LatencyHistogram h;
  for (auto _ : state) {
    for (std::uint64_t v : values) h.Record(v);
    for (double p : {50.0, 99.0, 99.9, 100.0}) benchmark::DoNotOptimize(h.ValueAtPercentile(p));
    h.Reset();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}
BENCHMARK(BM_SecondFigures);

}  // namespace

BENCHMARK_MAIN();
