// The DES primitive: blocks and key schedules per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "utils/des.h"
#include "utils/triple_des.h"

namespace {

// The key schedule is built once, outside the loop. Each block encrypts the previous result, so
// every call depends on the one before it.
void BM_DesEncryptBlock(benchmark::State& state) {
  const tarvo::DesKeySchedule ks(std::uint64_t{0x0123456789ABCDEF});
  std::uint64_t block = 0x4E6F772069732074;
  for (auto _ : state) {
    block = ks.Encrypt(block);
    benchmark::DoNotOptimize(block);
  }
  state.SetItemsProcessed(state.iterations());
  // A DES block is 8 bytes, so the byte rate is eight times the item rate.
  state.SetBytesProcessed(state.iterations() * 8);
}
BENCHMARK(BM_DesEncryptBlock);

void BM_DesKeySchedule(benchmark::State& state) {
  tarvo::DesKeySchedule ks;
  std::uint64_t key = 0x0123456789ABCDEF;
  for (auto _ : state) {
    // The key changes on every iteration, so each SetKey builds a schedule for a new key.
    ks.SetKey(key++);
    benchmark::DoNotOptimize(ks);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DesKeySchedule);

void BM_TripleDesEncryptBlock(benchmark::State& state) {
  // The 48 hex digits make up three 8-byte keys.
  const auto des = tarvo::TripleDes::FromKeyHex("0123456789ABCDEF23456789ABCDEF01456789ABCDEF0123");
  std::uint64_t block = 0x5468652071756663;
  for (auto _ : state) {
    block = des->Encrypt(block);
    benchmark::DoNotOptimize(block);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TripleDesEncryptBlock);

void BM_DesEncryptHex(benchmark::State& state) {
  std::string out;
  for (auto _ : state) {
    // The key and data go in as hex text and the result comes back into the same reused string, so
    // the text handling is part of each measured call.
    if (!tarvo::DesEncryptHex("0123456789ABCDEFFEDCBA9876543210", "041274EDCBA9876F", out)) {
      state.SkipWithError("encrypt");
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DesEncryptHex);

}  // namespace

BENCHMARK_MAIN();
