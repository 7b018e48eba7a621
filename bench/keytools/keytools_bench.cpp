// DUKPT encryptions and PIN blocks per second.
#include <benchmark/benchmark.h>

#include <string>

#include "keytools/dukpt.h"
#include "keytools/pin_block.h"

namespace {

// These hex strings are the key tools' text inputs. kInitialKey is both what the PIN pad loads and
// what the host derives from, so both sides start from the same key. kClearBlock's digits are also
// the block that BM_PinFromPinBlockIso0 decodes.
constexpr const char* kInitialKey = "6AC292FAA1315B4D858AB3A3D7D5933A";
constexpr const char* kKsn = "FFFF9876543210E0";
constexpr const char* kClearBlock = "041274EDCBA9876F";

// The PIN pad: one transaction per iteration, counters in sequence.
void BM_DukptEncryptDoubleLength(benchmark::State& state) {
  tarvo::DukptState pad;
  // When SkipWithError is called before the loop, the timed loop runs no iterations, so a failed
  // load reports an error instead of timing failing calls.
  if (!pad.DUKPTLoadKey(kInitialKey, kKsn)) state.SkipWithError("load");
  std::string block, ksn;
  for (auto _ : state) {
    // DUKPTEncrypt works on block in place, so the clear block is copied back before every call.
    block = kClearBlock;
    // On a false return, the key and starting KSN are loaded again and the call is made once more
    // with its result ignored. The loop then goes on timing encryptions, and the occasional reload
    // falls inside the measured time.
    if (!pad.DUKPTEncrypt(block, ksn)) {
      (void)pad.DUKPTLoadKey(kInitialKey, kKsn);  // the counter ran out: start again
      block = kClearBlock;
      (void)pad.DUKPTEncrypt(block, ksn);
    }
    benchmark::DoNotOptimize(block.data());
  }
  // Each iteration counts as one item, so the report gives encryptions per second.
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DukptEncryptDoubleLength);

void BM_DukptEncryptSingleLength(benchmark::State& state) {
  tarvo::DukptState pad;
  // Only the first 16 hex digits of the same key are loaded, with the same KSN, for the
  // single-length case.
  if (!pad.DUKPTLoadKey("6AC292FAA1315B4D", kKsn)) state.SkipWithError("load");
  std::string block, ksn;
  for (auto _ : state) {
    block = kClearBlock;
    if (!pad.DUKPTEncrypt(block, ksn)) {
      (void)pad.DUKPTLoadKey("6AC292FAA1315B4D", kKsn);
      block = kClearBlock;
      (void)pad.DUKPTEncrypt(block, ksn);
    }
    benchmark::DoNotOptimize(block.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DukptEncryptSingleLength);

// The host side: a fresh load and derivation for every PIN block; a counter
// with ten one-bits is the most work a derivation can take.
void BM_DukptHostDecryptWorstCase(benchmark::State& state) {
  tarvo::DukptState host;
  std::string clear;
  for (auto _ : state) {
    // The same KSN, initial key and encrypted block are passed as hex text on every call, so each
    // iteration repeats the whole host-side derivation from scratch.
    if (!host.DUKPTGetClearPinBlock("FFFF9876543210EFFC00", kInitialKey, "DEFC6F09F8927B71", clear)) {
      state.SkipWithError("decrypt");
    }
    benchmark::DoNotOptimize(clear.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DukptHostDecryptWorstCase);

void BM_GeneratePinBlockIso0(benchmark::State& state) {
  std::string block;
  for (auto _ : state) {
    // The PAN, PIN and trailing arguments never change, so every iteration does identical work.
    if (!tarvo::GeneratePinBlock("4012345678909", "1234", 1, "F", block)) state.SkipWithError("generate");
    benchmark::DoNotOptimize(block.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GeneratePinBlockIso0);

void BM_PinFromPinBlockIso0(benchmark::State& state) {
  std::string pin;
  for (auto _ : state) {
    // This call uses the same PAN and trailing arguments as the generate benchmark above.
    if (!tarvo::PinFromPinBlock("4012345678909", "041274EDCBA9876F", 1, "F", pin)) state.SkipWithError("decode");
    benchmark::DoNotOptimize(pin.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PinFromPinBlockIso0);

}  // namespace

// BENCHMARK_MAIN supplies main, which reads the --benchmark_* flags and runs each registered
// benchmark.
BENCHMARK_MAIN();
