// A headless communication session answering a stream of the example's
// authorisation requests with its automatic replies, through the host
// simulator: the session is one station of `tarvoxpnet --headless`, a
// send-style client (framed requests on a plain socket, a window of them in
// flight) the other. Counters: answered requests per second and the
// session's log lines.
//
// A second benchmark logs N received authorisation requests in a session
// core (no sockets) and reports the heap it takes per logged message
// (mallinfo2 before and after), split into the message instances and the
// log's own entries.
//
//   bench/comms/session_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <arpa/inet.h>
#include <fcntl.h>
#include <malloc.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "comms/comm_session.h"
#include "comms/session_registry.h"
#include "document/tarvo_doc.h"
#include "engine/message_builder.h"
#include "engine/message_instance.h"
#include "model/notifier.h"
#include "rules/field_group_session.h"
#include "rules/token_buffer.h"
#include "support/xpnet_bench_support.h"

namespace {

using namespace tarvo;
using namespace tarvo::bench;

void BM_SessionAnswersThroughSimulator(benchmark::State& state) {
  const int window = static_cast<int>(state.range(0));
  SimulatorStation station;
  if (!station.Open(state) || !station.Connect(state)) return;
  CommSession& session = *station.session;
  const std::string& request = station.request;
  Simulator& sim = station.sim;

  Client client;
  std::thread clientThread([&] { client.Run(sim.port, request, window); });
  // Warm up, then measure for three seconds. The log keeps every message,
  // as a session window does; it is cleared between the two phases.
  (void)RunUntil([&] { return client.answered >= 2000; }, 5000);
  session.core().ClearLog();
  const long startCount = client.answered;
  const double cpuStart = ThreadCpuSeconds();
  const auto start = SteadyClock::now();
  (void)RunUntil([] { return false; }, 3000);
  const double seconds = std::chrono::duration<double>(SteadyClock::now() - start).count();
  const double cpu = ThreadCpuSeconds() - cpuStart;
  const long answered = client.answered - startCount;
  const int logLines = session.core().log().size();
  client.stop = true;
  // The client's last poll ends within its 100 ms.
  (void)RunUntil([] { return false; }, 200);
  clientThread.join();
  if (client.failed) {
    state.SkipWithError("the client did not connect");
    return;
  }
  for (auto _ : state) state.SetIterationTime(seconds);
  state.counters["answered_per_s"] = static_cast<double>(answered) / seconds;
  state.counters["log_lines"] = logLines;
  // The session's own thread: what one answer costs it, whatever else the
  // machine is doing, and the rate that cost allows.
  if (answered > 0) {
    state.counters["session_cpu_us_per_answer"] = cpu * 1e6 / static_cast<double>(answered);
    state.counters["cpu_bound_answers_per_s"] = static_cast<double>(answered) / cpu;
  }
}

BENCHMARK(BM_SessionAnswersThroughSimulator)
    ->Arg(1)
    ->Arg(64)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// ---- Memory per logged message ----------------------------------------------------

class NoStation final : public SessionHost {
 public:
  Result<int> OpenStation(const SessionEndpoint&) override { return 0; }
  Status SendToStation(std::string_view) override { return Status::Ok(); }
  void CloseStation() override {}
  void StartTimer(SessionTimer, std::chrono::milliseconds) override {}
  void StopTimer(SessionTimer) override {}
  bool TimerRunning(SessionTimer) const override { return false; }
};

std::size_t HeapInUse() {
  const struct mallinfo2 mi = ::mallinfo2();
  return mi.uordblks + mi.hblkhd;
}

void BM_MemoryPerLoggedMessage(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  CTarvoDoc doc;
  NullNotifier quiet;
  if (!LoadExample(state, doc, quiet)) return;
  const std::string request = AuthRequest(doc);
  NoStation host;
  SessionServices services;
  services.notifier = &quiet;
  SessionSetup setup;
  SessionCore core(doc, host, services, setup);
  core.options().connectToXpnet = true;
  core.options().autoReply = false;  // only the received requests are logged
  (void)core.Connect();
  core.StationConnected();
  // One message first: the document's compiled plan and the arenas' first
  // blocks are not what a logged message costs.
  core.StationMessage(request);
  core.ClearLog();
  ::malloc_trim(0);

  const std::size_t before = HeapInUse();
  for (int i = 0; i < count; ++i) core.StationMessage(request);
  const std::size_t after = HeapInUse();
  // What the log's own entries take, without their messages: the entry
  // array's capacity and the texts that outgrew the small-string buffer.
  std::size_t entryBytes = static_cast<std::size_t>(core.log().size()) * sizeof(LogEntry);
  std::size_t rawBytes = 0;
  for (int t = 0; t < core.log().size(); ++t) {
    const LogEntry& e = *core.log().Find(t);
    for (const std::string* s : {&e.name, &e.peer, &e.text, &e.raw})
      if (s->capacity() > 15) rawBytes += s->capacity() + 1;
  }
  for (auto _ : state) state.SetIterationTime(1.0);
  const double perMessage = static_cast<double>(after - before) / count;
  state.counters["bytes_per_message"] = perMessage;
  state.counters["entry_bytes"] = static_cast<double>(sizeof(LogEntry));
  state.counters["entry_texts_bytes"] = static_cast<double>(rawBytes) / count;
  state.counters["message_bytes"] = perMessage - static_cast<double>(entryBytes + rawBytes) / count;
  state.counters["wire_bytes"] = static_cast<double>(request.size());
}

BENCHMARK(BM_MemoryPerLoggedMessage)->Arg(10'000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
