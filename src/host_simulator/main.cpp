// tarvoxpnet: the host simulator. With a display it shows its dialog; with
// --headless it starts at once and prints a one-line status whenever it
// changes (checked once a second; servers, CI). Ctrl-C or SIGTERM closes
// every connection.
//
//   tarvoxpnet [--headless] [--port N] [--max-stations N] [--bind ADDRESS]
//              [--length-indicator FORM:WIDTH[:included]]
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTimer>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "comms/station_framer.h"
#include "host_simulator/host_simulator_controller.h"
#include "host_simulator/host_simulator_dialog.h"
#include "utils/file_limit.h"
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


struct Args {
  bool headless = false;
  std::optional<long long> port;
  std::optional<long long> maxStations;
  std::optional<std::string> bind;
  std::optional<tarvo::FramingSettings> framing;
};

constexpr const char* kUsage =
    "usage: tarvoxpnet [--headless] [--port N] [--max-stations N] [--bind ADDRESS]\n"
    "                  [--length-indicator FORM:WIDTH[:included]]\n"
    "  FORM is binary, ascii or bcd; messages are then counted whole\n";
constexpr const char* kIndicatorSyntax =
    "--length-indicator needs FORM:WIDTH[:included] with FORM binary, ascii or bcd";

// Writes a line to a descriptor only when that cannot block: a reader that
// has stopped reading must never stop the relay (nor its SIGTERM). A line
// that does not fit is dropped; the next change prints a fresh one. Lines
// stay below the size the system writes to a pipe in one piece.
void WriteLineIfRoom(int fd, std::string_view line) {
  if (line.size() > 512) line = line.substr(0, 512);
  pollfd p{fd, POLLOUT, 0};
  if (::poll(&p, 1, 0) != 1 || (p.revents & POLLOUT) == 0) return;
  (void)!::write(fd, line.data(), line.size());
}

std::optional<tarvo::FramingSettings> ParseIndicator(std::string_view text) {
  tarvo::FramingSettings f;
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto form = tarvo::ParseLengthFormName(text.substr(0, colon));
  if (!form) return std::nullopt;
  f.lengthForm = *form;
  std::string_view rest = text.substr(colon + 1);
  const auto second = rest.find(':');
  if (second != std::string_view::npos) {
    if (rest.substr(second + 1) != "included") return std::nullopt;
    f.lengthIncludesIndicator = true;
    rest = rest.substr(0, second);
  }
  if (rest.empty() || rest.size() > 2) return std::nullopt;
  int w = 0;
  for (const char c : rest) {
    if (c < '0' || c > '9') return std::nullopt;
    w = w * 10 + (c - '0');
  }
  f.indicatorLength = w;
  return f;
}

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
    } else if (a == "--length-indicator") {
      const char* v = value();
      args.framing = v ? ParseIndicator(v) : std::nullopt;
      if (!args.framing) return Status::Fail(kIndicatorSyntax);
    } else if (a == "--help" || a == "-h") {
      std::printf("%s", kUsage);
      std::exit(0);
    } else {
      return Status::Fail("unknown argument: " + a);
    }
  }
  return args;
}

// The headless status: one compact line, printed only when it changed.
std::string StatusLine(const HostSimulatorController& c) {
  std::uint64_t in = 0;
  std::uint64_t out = 0;
  for (std::size_t k = 0; k < c.rowCount(); ++k) {
    if (!c.engine().connected(k)) continue;
    in += c.engine().inMsgs(k);
    out += c.engine().outMsgs(k);
  }
  char line[200];
  std::snprintf(line, sizeof line, "TPS: %llu  Connected: %zu/%zu  In Msgs: %llu  Out Msgs: %llu\n",
                static_cast<unsigned long long>(c.tps()), c.engine().connectedCount(), c.rowCount(),
                static_cast<unsigned long long>(in), static_cast<unsigned long long>(out));
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  const Result<Args> parsed = ParseArgs(argc, argv);
  if (!parsed) {
    std::fprintf(stderr, "%s\n", parsed.text().c_str());
    return 1;
  }
  const Args& args = *parsed;
  // Ten thousand stations need more descriptors than the usual soft limit.
  (void)tarvo::RaiseOpenFileLimit();

  HostSimulatorController controller;
  const auto refused = [](const Status& set) {
    if (set.ok()) return false;
    std::fprintf(stderr, "%s\n", set.text().c_str());
    return true;
  };
  if (args.port && refused(controller.SetPort(*args.port))) return 1;
  if (args.maxStations && refused(controller.SetMaxStations(*args.maxStations))) return 1;
  if (args.bind) controller.SetBindAddress(*args.bind);
  if (args.framing && refused(controller.SetFraming(args.framing))) return 1;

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
  std::string lastStatus;
  std::uint64_t framingErrorsShown = 0;
  QObject::connect(&refresh, &QTimer::timeout, [&] {
    controller.Tick(clock.restart());
    if (dialog) {
      dialog->Refresh(controller.engine().TakeListChanged());
      return;
    }
    if (!controller.running()) return;
    if (controller.engine().framingErrors() != framingErrorsShown) {
      framingErrorsShown = controller.engine().framingErrors();
      WriteLineIfRoom(STDERR_FILENO, controller.engine().lastFramingError() + "\n");
    }
    std::string status = StatusLine(controller);
    if (status == lastStatus) return;
    WriteLineIfRoom(STDOUT_FILENO, status);
    lastStatus = std::move(status);
  });
  refresh.start();

  if (args.headless) {
    if (const Status started = controller.Start(); !started.ok()) {
      std::fprintf(stderr, "%s\n", started.text().c_str());
      return 1;
    }
    char line[300];
    std::snprintf(line, sizeof line, "TarvoXPNET listening on %s:%d\n", controller.bindAddress().c_str(),
                  controller.boundPort());
    WriteLineIfRoom(STDOUT_FILENO, line);
    return app->exec();
  }
  dialog = std::make_unique<tarvo::HostSimulatorDialog>(controller);
  QObject::connect(dialog.get(), &QDialog::finished, [] { QCoreApplication::quit(); });
  dialog->show();
  const int rc = app->exec();
  controller.Stop();
  return rc;
}
