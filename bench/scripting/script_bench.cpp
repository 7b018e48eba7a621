// A script answering a stream of the example's authorisation requests
// through the host simulator: its OnMsgReceived handler reads a field of
// the request, changes one, and sends the response built from it
// (GetFieldValue, SetFieldValue, SendMsg). The session's automatic reply is
// off, so every response is the script's. A send-style client keeps a
// window of requests in flight.
//
// Counters: events answered per second, the session thread's CPU per event,
// and where the time in the script goes: the interpreter itself
// (interpreter_share, of the session thread's CPU time) versus the
// TarvoComm members it calls (building, logging and sending).
//
//   bench/scripting/script_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include "comms/comm_session.h"
#include "comms/session_registry.h"
#include "scripting/tarvo_scripter.h"
#include "support/xpnet_bench_support.h"

namespace {

using namespace tarvo;
using namespace tarvo::bench;

constexpr std::string_view kScript = R"(
Dim answered
answered = 0
Sub TarvoComm_OnMsgReceived(MsgSource, MsgName, MsgTag)
  Dim stan, tag
  If MsgName <> "AUTH-REQUEST-0100" Then Exit Sub
  If Not TarvoComm.GetFieldValue(MsgTag, "STAN", stan) Then Exit Sub
  TarvoComm.SetFieldValue MsgTag, "STAN", stan
  If TarvoComm.SendMsg("AUTH-RESPONSE-0110", MsgTag, tag) Then answered = answered + 1
End Sub
)";

void BM_ScriptAnswersThroughSimulator(benchmark::State& state) {
  const long events = state.range(0);
  const int window = static_cast<int>(state.range(1));
  SimulatorStation station;
  if (!station.Open(state)) return;
  CommSession& session = *station.session;
  session.core().options().autoReply = false;
  auto started = scripting::TarvoScripter::Start(session, kScript, {});
  if (!started) {
    state.SkipWithError(started.text().c_str());
    return;
  }
  QPointer<scripting::TarvoScripter> scripter = started.value();
  if (!station.Connect(state)) return;
  const std::string& request = station.request;
  Simulator& sim = station.sim;

  Client client;
  std::thread clientThread([&] { client.Run(sim.port, request, window); });
  // Warm up on a thousand, then time `events` answers.
  (void)RunUntil([&] { return client.answered >= 1000; }, 10000);
  session.core().ClearLog();
  const long startCount = client.answered;
  const auto scriptStart = scripter->scriptTime();
  const auto memberStart = scripter->commMemberTime();
  const double cpuStart = ThreadCpuSeconds();
  const auto start = SteadyClock::now();
  const bool done = RunUntil([&] { return client.answered - startCount >= events; }, 120000);
  const double seconds = std::chrono::duration<double>(SteadyClock::now() - start).count();
  const double cpu = ThreadCpuSeconds() - cpuStart;
  const long answered = client.answered - startCount;
  const double script = std::chrono::duration<double>(scripter->scriptTime() - scriptStart).count();
  const double members = std::chrono::duration<double>(scripter->commMemberTime() - memberStart).count();
  client.stop = true;
  (void)RunUntil([] { return false; }, 200);
  clientThread.join();
  if (scripter) scripter->Stop();
  if (client.failed || !done) {
    state.SkipWithError(client.failed ? "the client did not connect" : "the answers did not come in time");
    return;
  }
  for (auto _ : state) state.SetIterationTime(seconds);
  state.counters["events_per_s"] = static_cast<double>(answered) / seconds;
  state.counters["session_cpu_us_per_event"] = cpu * 1e6 / static_cast<double>(answered);
  state.counters["interpreter_us_per_event"] = (script - members) * 1e6 / static_cast<double>(answered);
  state.counters["members_us_per_event"] = members * 1e6 / static_cast<double>(answered);
  state.counters["interpreter_share"] = (script - members) / cpu;
}

BENCHMARK(BM_ScriptAnswersThroughSimulator)
    ->Args({10'000, 1})
    ->Args({10'000, 64})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
