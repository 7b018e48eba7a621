// tarvoxpnet: the host simulator. With a display it shows its dialog; with
// --headless it starts at once and prints the station list and the TPS once
// a second (servers, CI). Ctrl-C or SIGTERM closes every connection.
//
//   tarvoxpnet [--headless] [--port N] [--max-stations N] [--bind ADDRESS]
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTimer>

#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "host_simulator/host_simulator_controller.h"
#include "host_simulator/host_simulator_dialog.h"
#include "utils/result.h"

namespace {

using tarvo::HostSimulatorController;
using tarvo::HostSimulatorTexts;
using tarvo::Result;
using tarvo::Status;

int g_signalPipe[2] = {-1, -1};

void OnSignal(int) {
  const char c = 1;
  (void)!::write(g_signalPipe[1], &c, 1);
}

// Ten thousand stations need more descriptors than the usual soft limit.
void RaiseFileLimit() {
  rlimit rl{};
  if (::getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur < rl.rlim_max) {
    rl.rlim_cur = rl.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &rl);
  }
}

struct Args {
  bool headless = false;
  std::optional<long long> port;
  std::optional<long long> maxStations;
  std::optional<std::string> bind;
};

std::optional<long long> Number(const char* text) {
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0') return std::nullopt;
  return v;
}

Result<Args> ParseArgs(int argc, char** argv) {
  Args args;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (a == "--headless") {
      args.headless = true;
    } else if (a == "--port" || a == "--max-stations") {
      const char* v = value();
      auto n = v ? Number(v) : std::nullopt;
      if (!n) return Status::Fail(a + " needs a number");
      (a == "--port" ? args.port : args.maxStations) = n;
    } else if (a == "--bind") {
      const char* v = value();
      if (!v) return Status::Fail("--bind needs an address");
      args.bind = v;
    } else if (a == "--help" || a == "-h") {
      std::printf("usage: tarvoxpnet [--headless] [--port N] [--max-stations N] [--bind ADDRESS]\n");
      std::exit(0);
    } else {
      return Status::Fail("unknown argument: " + a);
    }
  }
  return args;
}

void PrintList(const HostSimulatorController& c) {
  std::string out;
  out.reserve(64 + 48 * c.engine().connectedCount());
  char line[128];
  std::snprintf(line, sizeof line, "TPS: %llu  Connected: %zu/%zu\n", static_cast<unsigned long long>(c.tps()),
                c.engine().connectedCount(), c.rowCount());
  out += line;
  std::snprintf(line, sizeof line, "%-9s%-15s%-10s%s\n", HostSimulatorTexts::kColumnStation.data(),
                HostSimulatorTexts::kColumnStatus.data(), HostSimulatorTexts::kColumnIn.data(),
                HostSimulatorTexts::kColumnOut.data());
  out += line;
  // Long lists show only the connected stations.
  const bool all = c.rowCount() <= 64;
  for (std::size_t k = 0; k < c.rowCount(); ++k) {
    if (!all && !c.engine().connected(k)) continue;
    const auto r = c.RowAt(k);
    std::snprintf(line, sizeof line, "%-9s%-15s%-10s%s\n", r.station.c_str(), r.status.c_str(), r.inMsgs.c_str(),
                  r.outMsgs.c_str());
    out += line;
  }
  out += '\n';
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const Result<Args> parsed = ParseArgs(argc, argv);
  if (!parsed) {
    std::fprintf(stderr, "%s\n", parsed.text().c_str());
    return 1;
  }
  const Args& args = *parsed;
  RaiseFileLimit();

  HostSimulatorController controller;
  const auto refused = [](const Status& set) {
    if (set.ok()) return false;
    std::fprintf(stderr, "%s\n", set.text().c_str());
    return true;
  };
  if (args.port && refused(controller.SetPort(*args.port))) return 1;
  if (args.maxStations && refused(controller.SetMaxStations(*args.maxStations))) return 1;
  if (args.bind) controller.SetBindAddress(*args.bind);

  // Qt's own poll-based dispatcher: fewer steps per wake-up than the GLib
  // one, and the relay adds a single descriptor to it whatever the number
  // of stations.
  qputenv("QT_NO_GLIB", "1");
  std::unique_ptr<QCoreApplication> app;
  if (args.headless) {
    app = std::make_unique<QCoreApplication>(argc, argv);
  } else {
    app = std::make_unique<QApplication>(argc, argv);
  }

  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0) return 1;
  struct sigaction sa{};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &sa, nullptr);
  ::sigaction(SIGTERM, &sa, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
  QSocketNotifier signalNotifier(g_signalPipe[0], QSocketNotifier::Read);
  QObject::connect(&signalNotifier, &QSocketNotifier::activated, [&] {
    char buf[16];
    (void)!::read(g_signalPipe[0], buf, sizeof buf);
    controller.Stop();
    QCoreApplication::quit();
  });

  // The relay's own epoll descriptor is the only one the event loop sees.
  QSocketNotifier relayNotifier(controller.engine().pollFd(), QSocketNotifier::Read);
  std::unique_ptr<tarvo::HostSimulatorDialog> dialog;
  QObject::connect(&relayNotifier, &QSocketNotifier::activated, [&] {
    controller.engine().Poll(0);
    if (dialog && controller.engine().TakeListChanged()) dialog->Refresh(true);
  });

  QElapsedTimer clock;
  clock.start();
  QTimer refresh;
  refresh.setInterval(1000);
  QObject::connect(&refresh, &QTimer::timeout, [&] {
    controller.Tick(clock.restart());
    if (dialog) {
      dialog->Refresh(controller.engine().TakeListChanged());
    } else if (controller.running()) {
      PrintList(controller);
    }
  });
  refresh.start();

  if (args.headless) {
    if (const Status started = controller.Start(); !started.ok()) {
      std::fprintf(stderr, "%s\n", started.text().c_str());
      return 1;
    }
    std::printf("TarvoXPNET listening on %s:%d\n", controller.bindAddress().c_str(), controller.boundPort());
    std::fflush(stdout);
    return app->exec();
  }
  dialog = std::make_unique<tarvo::HostSimulatorDialog>(controller);
  QObject::connect(dialog.get(), &QDialog::finished, [] { QCoreApplication::quit(); });
  dialog->show();
  const int rc = app->exec();
  controller.Stop();
  return rc;
}
