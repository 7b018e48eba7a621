// The message engine's hot paths, CPU time per message:
// - Build26 / DecodeRecognise26: a 26-field 0100 with primary and secondary
//   bitmaps and LLVAR fields, no token buffer (bench/engine/iso8583_26.tarvo);
//   recognition chooses among eight message definitions on three templates.
// - BuildTokenRequest / DecodeTokenRequest: the example document's
//   authorisation request with its BASE24 token buffer.
// - FieldLinesTokenRequest / CompareTokenRequest: what the message views and
//   `tarvo-cli show` make of that decoded request: its field lines and copied
//   text, and its comparison with a copy that differs in one field.
// Allocations are counted by replacing the global operator new.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "document/tarvo_doc.h"
#include "engine/field_lines.h"
#include "engine/message_builder.h"
#include "engine/message_decoder.h"
#include "engine/message_instance.h"
#include "model/notifier.h"
#include "rules/field_group_session.h"
#include "rules/token_buffer.h"

namespace {
// gAllocations counts every call to the replaced global operator new, from any code in the
// process. Relaxed ordering is enough for a plain counter.
std::atomic<std::size_t> gAllocations{0};
}

void* operator new(std::size_t n) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  // A zero-byte request asks malloc for 1 byte, so that a null result always means failure and
  // throws bad_alloc.
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// These deletes release with free to match the malloc above. The default array forms forward to
// these operators, so new[] allocations are counted too.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace tarvo;

// The document is heap-allocated and never freed, so the static references in Bench26 and Example
// stay valid until the program exits. A failed load aborts.
CTarvoDoc& Load(const char* path) {
  auto* d = new CTarvoDoc;
  NullNotifier n;
  if (!d->Load(path, n)) std::abort();
  return *d;
}

CTarvoDoc& Bench26() {
  // The document is loaded on first use and then shared by every benchmark that uses this case.
  static CTarvoDoc& doc = Load(TARVO_SOURCE_DIR "/bench/engine/iso8583_26.tarvo");
  return doc;
}

CTarvoDoc& Example() {
  static CTarvoDoc& doc = Load(TARVO_SOURCE_DIR "/examples/iso8583_base24.tarvo");
  return doc;
}

const FixedClock& Clock() {
  static const FixedClock clock({2024, 3, 5, 14, 30, 15, 250, 64}, 1709649015250);
  return clock;
}

// A Case pairs a document with the name of the message definition to build or recognise.
struct Case {
  CTarvoDoc& doc;
  const char* message;
};

Case Case26() { return {Bench26(), "0100-AUTH-REQUEST"}; }
Case CaseToken() { return {Example(), "AUTH-REQUEST-0100"}; }

// The variables and field groups are created once and shared by every iteration. Each iteration
// counts only the allocations made while it runs; 3,000 allocations over 100 iterations give
// allocs/msg 30. The fields and bytes counters come from the last iteration.
void Build(benchmark::State& state, Case c) {
  VariableStore variables;
  FieldGroupSession groups(c.doc, variables);
  BuildRequest req;
  req.messageName = c.message;
  req.fieldGroups = &groups;
  std::size_t allocs = 0;
  std::size_t fields = 0;
  std::size_t size = 0;
  for (auto _ : state) {
    const std::size_t before = gAllocations.load(std::memory_order_relaxed);
    MessageInstance m(&c.doc, Clock(), RulesEngineHooks());
    if (!BuildMessage(m, req)) state.SkipWithError("build failed");
    std::string bytes = m.Bytes();
    benchmark::DoNotOptimize(bytes.data());
    fields = m.fields().size();
    size = bytes.size();
    allocs += gAllocations.load(std::memory_order_relaxed) - before;
  }
  state.counters["allocs/msg"] = benchmark::Counter(static_cast<double>(allocs) / state.iterations());
  state.counters["fields"] = static_cast<double>(fields);
  state.counters["bytes"] = static_cast<double>(size);
}

// This does the same build as Build, but once and outside any timing, to give the decoding
// benchmarks their input.
std::string BuiltBytes(Case c) {
  VariableStore variables;
  FieldGroupSession groups(c.doc, variables);
  BuildRequest req;
  req.messageName = c.message;
  req.fieldGroups = &groups;
  MessageInstance m(&c.doc, Clock(), RulesEngineHooks());
  if (!BuildMessage(m, req)) std::abort();
  return m.Bytes();
}

void DecodeRecognise(benchmark::State& state, Case c) {
  const std::string data = BuiltBytes(c);
  std::size_t allocs = 0;
  for (auto _ : state) {
    const std::size_t before = gAllocations.load(std::memory_order_relaxed);
    MessageInstance m(&c.doc, Clock(), RulesEngineHooks());
    // The recognised name must equal the built one, so choosing any other of the document's
    // definitions counts as a failure.
    if (!Recognise(m, data) || m.name != c.message) state.SkipWithError("not recognised");
    benchmark::DoNotOptimize(m.name.data());
    allocs += gAllocations.load(std::memory_order_relaxed) - before;
  }
  state.counters["allocs/msg"] = benchmark::Counter(static_cast<double>(allocs) / state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

std::unique_ptr<MessageInstance> Decoded(Case c, std::string_view data) {
  auto m = std::make_unique<MessageInstance>(&c.doc, Clock(), RulesEngineHooks());
  if (!Recognise(*m, data)) std::abort();
  return m;
}

// Decoding happens once before the loop, so only making the field lines and the copied text is
// timed.
void BM_FieldLinesTokenRequest(benchmark::State& state) {
  const Case c = CaseToken();
  const auto m = Decoded(c, BuiltBytes(c));
  std::size_t lines = 0;
  for (auto _ : state) {
    const std::vector<FieldLine> made = MakeFieldLines(*m);
    const std::string text = DetailCopyText(HeaderTextsOf(*m), made);
    benchmark::DoNotOptimize(text.data());
    lines = made.size();
  }
  state.counters["lines"] = static_cast<double>(lines);
}

void BM_CompareTokenRequest(benchmark::State& state) {
  const Case c = CaseToken();
  const std::string data = BuiltBytes(c);
  const auto first = Decoded(c, data);
  const auto second = Decoded(c, data);
  // The second copy differs only in TXN-AMOUNT, so the entries counter reports what one changed
  // field produces.
  if (!second->SetValue("TXN-AMOUNT", "000000025000")) std::abort();
  std::size_t entries = 0;
  for (auto _ : state) {
    const std::vector<CompareEntry> found = CompareMessages(*first, *second);
    benchmark::DoNotOptimize(found.data());
    entries = found.size();
  }
  state.counters["entries"] = static_cast<double>(entries);
}

// These wrappers bind each shared routine to one case, so the build and decode code is identical
// for both documents.
void BM_Build26(benchmark::State& state) { Build(state, Case26()); }
void BM_DecodeRecognise26(benchmark::State& state) { DecodeRecognise(state, Case26()); }
void BM_BuildTokenRequest(benchmark::State& state) { Build(state, CaseToken()); }
void BM_DecodeTokenRequest(benchmark::State& state) { DecodeRecognise(state, CaseToken()); }
BENCHMARK(BM_Build26);
BENCHMARK(BM_DecodeRecognise26);
BENCHMARK(BM_BuildTokenRequest);
BENCHMARK(BM_DecodeTokenRequest);
BENCHMARK(BM_FieldLinesTokenRequest);
BENCHMARK(BM_CompareTokenRequest);

}  // namespace

BENCHMARK_MAIN();
