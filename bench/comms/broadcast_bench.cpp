// Broadcasts from one sending process to three receiving processes through
// the hub fanmere, on the session bus this runs on (scripts/bench-broadcast.sh
// runs it under a private dbus-run-session and starts the built hub):
//
//   latency     Broadcast to OnBroadcast, the script value Array(phase, seq,
//               time) converted both ways as in the scripts, at a steady
//               1,000 broadcasts a second: p50, p99, max over every
//               delivery in every receiving process;
//   throughput  broadcasts a second when the sender sends as fast as the
//               hub takes them, until every receiver has had them all.
//
// The sender is a counted client too, as a workbench is: each broadcast is
// one AddEvent and four GetEventData calls on the hub.
//
//   broadcast_bench [--receivers N] [--latency-count N] [--count N]
//   broadcast_bench --receiver              (one receiving process)
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QEventLoop>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "comms/broadcaster.h"
#include "scripting/broadcast_params.h"

namespace {

using tarvo::BroadcastEvent;
using tarvo::BroadcastReceiver;
using tarvo::CBroadcaster;
using tarvo::vbs::Variant;

constexpr int kLatencyPhase = 1;
constexpr int kThroughputPhase = 2;

std::int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

QDBusVariant Params(int phase, int seq) {
  std::vector<Variant> v{Variant::Long(phase), Variant::Long(seq), Variant::Double(static_cast<double>(NowNs()))};
  return *tarvo::scripting::ToBroadcastParams(Variant::FromArray(tarvo::vbs::ArrayData::Make1D(std::move(v))));
}

// One receiving process: latencies of the first phase, the count and the
// time of the last delivery of the second; prints them when the last
// broadcast of the second phase has come.
class BenchReceiver final : public BroadcastReceiver {
 public:
  BenchReceiver(int latencyCount, int count) : latencyCount_(latencyCount), count_(count) {}
  std::string_view BroadcastServiceName() const override { return "BENCH"; }
  void OnBroadcast(const BroadcastEvent& event) override {
    const std::int64_t now = NowNs();
    const Variant value = tarvo::scripting::FromBroadcastParams(event.params);
    if (!value.IsArray() || value.Arr()->data.size() != 3) return;
    const auto& d = value.Arr()->data;
    const int phase = static_cast<int>(d[0].RawInt());
    const int seq = static_cast<int>(d[1].RawInt());
    if (phase == kLatencyPhase) {
      latencies_.push_back(now - static_cast<std::int64_t>(d[2].RawDouble()));
      return;
    }
    if (phase != kThroughputPhase) return;
    ++received_;
    if (seq == count_ - 1) {
      std::ostringstream out;
      out << "result " << received_ << ' ' << now << ' ' << latencies_.size();
      for (const std::int64_t ns : latencies_) out << ' ' << ns;
      std::printf("%s\n", out.str().c_str());
      std::fflush(stdout);
      QCoreApplication::quit();
    }
  }

 private:
  int latencyCount_;
  int count_;
  int received_ = 0;
  std::vector<std::int64_t> latencies_;
};

int Receiver(int latencyCount, int count) {
  CBroadcaster client(QDBusConnection::sessionBus());
  if (!client.hubOpen()) {
    std::fprintf(stderr, "receiver: %s\n", client.openError().c_str());
    return 1;
  }
  BenchReceiver receiver(latencyCount, count);
  client.Register(&receiver);
  std::printf("ready\n");
  std::fflush(stdout);
  return QCoreApplication::exec();
}

double Percentile(std::vector<std::int64_t> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1));
  return static_cast<double>(v[i]) / 1000.0;
}

int Sender(const QString& self, int receivers, int latencyCount, int count) {
  CBroadcaster client(QDBusConnection::sessionBus());
  if (!client.hubOpen()) {
    std::fprintf(stderr, "broadcast_bench: the hub cannot be reached: %s\n", client.openError().c_str());
    return 1;
  }
  std::vector<std::unique_ptr<QProcess>> children;
  for (int i = 0; i < receivers; ++i) {
    auto p = std::make_unique<QProcess>();
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start(self, {QStringLiteral("--receiver"), QStringLiteral("--latency-count"), QString::number(latencyCount),
                    QStringLiteral("--count"), QString::number(count)});
    if (!p->waitForStarted() || !p->waitForReadyRead(15000) || !p->readLine().startsWith("ready")) {
      std::fprintf(stderr, "broadcast_bench: a receiver did not start\n");
      return 1;
    }
    children.push_back(std::move(p));
  }

  // Latency: a steady 1,000 a second, one broadcast a millisecond.
  {
    int seq = 0;
    QEventLoop loop;
    QTimer pace;
    pace.setTimerType(Qt::PreciseTimer);
    QObject::connect(&pace, &QTimer::timeout, [&] {
      if (seq == latencyCount) return loop.quit();
      client.Send("BENCH", "bench", Params(kLatencyPhase, seq++));
    });
    pace.start(1);
    loop.exec();
  }
  while (client.busy()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
  QThread::msleep(200);

  // Throughput: every broadcast handed over at once; the client keeps
  // kMaxCallsInFlight calls going and the rest waiting in order.
  const std::int64_t start = NowNs();
  for (int seq = 0; seq < count; ++seq) {
    client.Send("BENCH", "bench", Params(kThroughputPhase, seq), [](const tarvo::Result<int>& added) {
      if (!added) std::fprintf(stderr, "broadcast_bench: %s\n", added.text().c_str());
    });
  }
  std::vector<std::int64_t> latencies;
  std::int64_t last = start;
  int worst = count;
  for (auto& p : children) {
    while (!p->canReadLine() && p->state() != QProcess::NotRunning) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      p->waitForReadyRead(10);
    }
    std::istringstream in(p->readLine().toStdString());
    std::string word;
    long long received = 0, at = 0, n = 0;
    in >> word >> received >> at >> n;
    worst = std::min(worst, static_cast<int>(received));
    last = std::max<std::int64_t>(last, at);
    for (long long i = 0; i < n; ++i) {
      long long ns = 0;
      in >> ns;
      latencies.push_back(ns);
    }
    p->waitForFinished(10000);
  }
  const double seconds = static_cast<double>(last - start) / 1e9;
  std::printf("broadcast_bench: 1 sender, %d receiving processes (every process a counted hub client)\n", receivers);
  std::printf("latency Broadcast -> OnBroadcast, %d broadcasts at 1000/s, %zu deliveries: p50 %.0f us, p99 %.0f us, "
              "max %.0f us\n",
              latencyCount, latencies.size(), Percentile(latencies, 0.50), Percentile(latencies, 0.99),
              Percentile(latencies, 1.0));
  std::printf("throughput: %d broadcasts in %.3f s = %.0f broadcasts/s (%d delivered to the slowest receiver)\n",
              count, seconds, count / seconds, worst);
  return worst == count ? 0 : 1;
}

int IntOption(int argc, char** argv, const char* name, int fallback) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], name) == 0) return std::max(1, std::atoi(argv[i + 1]));
  }
  return fallback;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int latencyCount = IntOption(argc, argv, "--latency-count", 2000);
  const int count = IntOption(argc, argv, "--count", 20000);
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--receiver") == 0) return Receiver(latencyCount, count);
  }
  return Sender(QCoreApplication::applicationFilePath(), IntOption(argc, argv, "--receivers", 3), latencyCount, count);
}
