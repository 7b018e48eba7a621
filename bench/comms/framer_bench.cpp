// Framing and cutting 200-byte messages: the per-message cost a station
// pays on its hot path.
#include <benchmark/benchmark.h>

#include <string>

#include "comms/station_framer.h"

namespace {

void BM_FrameAndCut(benchmark::State& state) {
  tarvo::FramingSettings s;
  s.mode = static_cast<tarvo::BoundaryMode>(state.range(0));
  tarvo::StationFramer sender(s), receiver(s);
  const std::string message(200, 'm');
  std::string wire;
  for (auto _ : state) {
    wire.clear();
    for (int i = 0; i < 64; ++i) (void)sender.Frame(message, wire);
    receiver.Feed(wire);
    while (receiver.Cut() == tarvo::StationFramer::CutResult::Message) benchmark::DoNotOptimize(receiver.message());
  }
  state.SetItemsProcessed(state.iterations() * 64);
  state.SetBytesProcessed(state.iterations() * 64 * 200);
}

}  // namespace

BENCHMARK(BM_FrameAndCut)->Arg(0)->Arg(1);  // MsgLength, EOT
BENCHMARK_MAIN();
