// The automatic-reply path on the example document: received bytes ->
// recognise -> capture -> build the reply -> reply bytes. One iteration is
// one request answered, as a session does it.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "document/tarvo_doc.h"
#include "engine/message_builder.h"
#include "engine/message_decoder.h"
#include "engine/message_instance.h"
#include "model/notifier.h"
#include "rules/field_group_session.h"
#include "rules/message_rules.h"
#include "rules/token_buffer.h"

namespace {

using namespace tarvo;

// The document is loaded on the first call and never deleted, so every benchmark shares it. A
// failed load aborts the whole program instead of skipping one benchmark.
CTarvoDoc& Example() {
  static CTarvoDoc* doc = [] {
    auto* d = new CTarvoDoc;
    NullNotifier n;
    if (!d->Load(TARVO_SOURCE_DIR "/examples/iso8583_base24.tarvo", n)) std::abort();
    return d;
  }();
  return *doc;
}

// A single fixed clock serves both the request builds and the rules, so time-based fields come out
// the same on every run.
const FixedClock& Clock() {
  static const FixedClock clock({2024, 3, 5, 14, 30, 15, 250, 64}, 1709649015250);
  return clock;
}

// The port keeps only the latest reply; each Send replaces the one before it. Log output is
// dropped, and Settings returns default ReplySettings.
class BenchPort final : public ReplyPort {
 public:
  void Send(std::unique_ptr<MessageInstance> m) override { reply = std::move(m); }
  void Log(std::string_view) override {}
  ReplySettings Settings() const override { return {}; }
  std::unique_ptr<MessageInstance> reply;
};

// Builds the named message of the example document through the caller's field-group session and
// returns its bytes. A failed build aborts the program.
std::string Request(FieldGroupSession& groups, std::string_view name) {
  MessageInstance m(&Example(), Clock(), RulesEngineHooks());
  BuildRequest r;
  r.messageName = name;
  r.fieldGroups = &groups;
  if (!BuildMessage(m, r)) std::abort();
  return m.Bytes();
}

void Reply(benchmark::State& state, const char* request) {
  CTarvoDoc& doc = Example();
  VariableStore vars;
  FieldGroupSession groups(doc, vars);
  MessageRules rules(doc, groups, Clock());
  // The same FieldGroupSession that MessageRules holds is the one used to build the request.
  const std::string data = Request(groups, request);
  BenchPort port;
  std::size_t replyBytes = 0;
  for (auto _ : state) {
    // Each iteration feeds identical request bytes to Received, the way a session hands over one
    // received message.
    ReceiveResult r = rules.Received(data, port);
    // Without a reply the benchmark is marked as an error and the loop stops, so a request that is
    // no longer answered cannot show up as a fast time.
    if (!r.replied || !port.reply) {
      state.SkipWithError("no reply");
      break;
    }
    // Serialising the reply happens inside the loop, so it is part of the measured cost.
    std::string out = port.reply->Bytes();
    replyBytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  // These counters hold plain sizes from the last iteration, not rates.
  state.counters["request bytes"] = static_cast<double>(data.size());
  state.counters["reply bytes"] = static_cast<double>(replyBytes);
}

// Each message name gets its own run, with its own variables, field-group session and rules.
void BM_ReplyAuth0100(benchmark::State& state) { Reply(state, "AUTH-REQUEST-0100"); }
void BM_ReplyReversal0420(benchmark::State& state) { Reply(state, "REVERSAL-ADVICE-0420"); }
void BM_ReplyNetwork0800(benchmark::State& state) { Reply(state, "NETWORK-MGMT-0800"); }
BENCHMARK(BM_ReplyAuth0100);
BENCHMARK(BM_ReplyReversal0420);
BENCHMARK(BM_ReplyNetwork0800);

// The token buffer on its own: parse and rebuild the example's two tokens.
void BM_TokenBufferDecode(benchmark::State& state) {
  CTarvoDoc& doc = Example();
  VariableStore vars;
  FieldGroupSession groups(doc, vars);
  const std::string data = Request(groups, "AUTH-REQUEST-0100");
  for (auto _ : state) {
    MessageInstance m(&doc, Clock(), RulesEngineHooks());
    // A fresh instance recognises the request bytes each iteration. The result is only kept from
    // being optimised away and is never checked.
    benchmark::DoNotOptimize(Recognise(m, data));
  }
}
BENCHMARK(BM_TokenBufferDecode);

}  // namespace

BENCHMARK_MAIN();
