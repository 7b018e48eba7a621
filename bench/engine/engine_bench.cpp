// Build to bytes, and decode plus recognise, of the example's authorisation
// request (29 fields, primary and secondary bitmaps, an embedded template).
// Allocations are counted by replacing the global operator new.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "document/tarvo_doc.h"
#include "engine/message_builder.h"
#include "engine/message_decoder.h"
#include "engine/message_instance.h"
#include "model/notifier.h"
#include "rules/field_group_session.h"
#include "rules/token_buffer.h"

namespace {
std::atomic<std::size_t> gAllocations{0};
}

void* operator new(std::size_t n) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace tarvo;

CTarvoDoc& Example() {
  static CTarvoDoc* doc = [] {
    auto* d = new CTarvoDoc;
    NullNotifier n;
    // TARVO_BENCH_DOC measures another document with the same message names.
    const char* path = std::getenv("TARVO_BENCH_DOC");
    if (!d->Load(path ? path : TARVO_SOURCE_DIR "/examples/iso8583_base24.tarvo", n)) std::abort();
    return d;
  }();
  return *doc;
}

const FixedClock& Clock() {
  static const FixedClock clock({2024, 3, 5, 14, 30, 15, 250, 64}, 1709649015250);
  return clock;
}

void BM_BuildAuthRequest(benchmark::State& state) {
  CTarvoDoc& doc = Example();
  VariableStore variables;
  FieldGroupSession groups(doc, variables);
  BuildRequest req;
  req.messageName = "AUTH-REQUEST-0100";
  req.fieldGroups = &groups;
  std::size_t allocs = 0;
  std::size_t fields = 0;
  for (auto _ : state) {
    const std::size_t before = gAllocations.load(std::memory_order_relaxed);
    MessageInstance m(&doc, Clock(), RulesEngineHooks());
    if (!BuildMessage(m, req)) state.SkipWithError("build failed");
    std::string bytes = m.Bytes();
    benchmark::DoNotOptimize(bytes.data());
    fields = m.fields().size();
    allocs += gAllocations.load(std::memory_order_relaxed) - before;
  }
  state.counters["allocs/msg"] = benchmark::Counter(static_cast<double>(allocs) / state.iterations());
  state.counters["fields"] = static_cast<double>(fields);
}
BENCHMARK(BM_BuildAuthRequest);

void BM_DecodeRecogniseAuthRequest(benchmark::State& state) {
  CTarvoDoc& doc = Example();
  std::string data;
  {
    MessageInstance m(&doc, Clock(), RulesEngineHooks());
    VariableStore variables;
    FieldGroupSession groups(doc, variables);
    BuildRequest req;
    req.messageName = "AUTH-REQUEST-0100";
    req.fieldGroups = &groups;
    if (!BuildMessage(m, req)) std::abort();
    data = m.Bytes();
  }
  std::size_t allocs = 0;
  for (auto _ : state) {
    const std::size_t before = gAllocations.load(std::memory_order_relaxed);
    MessageInstance m(&doc, Clock(), RulesEngineHooks());
    if (!Recognise(m, data)) state.SkipWithError("not recognised");
    benchmark::DoNotOptimize(m.name.data());
    allocs += gAllocations.load(std::memory_order_relaxed) - before;
  }
  state.counters["allocs/msg"] = benchmark::Counter(static_cast<double>(allocs) / state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_DecodeRecogniseAuthRequest);

}  // namespace

BENCHMARK_MAIN();
