// What the benchmarks that run sessions through the host simulator share:
// the application object, the example document and its authorisation
// request, tarvoxpnet as a child process, a send-style client on its own
// thread that keeps a window of requests in flight, and the CPU time of the
// calling thread.
#pragma once

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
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

namespace tarvo::bench {

using SteadyClock = std::chrono::steady_clock;

inline const std::string kDocPath = std::string(TARVO_SOURCE_DIR) + "/examples/iso8583_base24.tarvo";

inline QCoreApplication& App() {
  static int argc = 1;
  static char name[] = "bench";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}

inline std::string AuthRequest(CTarvoDoc& doc) {
  MessageInstance m(&doc, SystemClock(), RulesEngineHooks());
  VariableStore variables;
  FieldGroupSession groups(doc, variables);
  BuildRequest r;
  r.messageName = "AUTH-REQUEST-0100";
  r.fieldGroups = &groups;
  if (!BuildMessage(m, r)) return {};
  return m.Bytes();
}

struct Simulator {
  pid_t pid = -1;
  int port = 0;
  ~Simulator() {
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      int w = 0;
      ::waitpid(pid, &w, 0);
    }
  }
};

inline double ThreadCpuSeconds() {
  rusage u{};
  ::getrusage(RUSAGE_THREAD, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

inline void StartSimulator(Simulator& s) {
  char path[] = "/tmp/session_bench_xpnetXXXXXX";
  const int fd = ::mkstemp(path);
  s.pid = ::fork();
  if (s.pid == 0) {
    ::dup2(fd, 1);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 2);
    ::execl(TARVOXPNET_PATH, TARVOXPNET_PATH, "--headless", "--port", "0", "--max-stations", "2",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fd);
  for (int i = 0; i < 500 && s.port == 0; ++i) {
    std::ifstream in(path);
    std::string line;
    if (std::getline(in, line) && line.find("listening on") != std::string::npos) {
      s.port = std::stoi(line.substr(line.rfind(':') + 1));
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ::unlink(path);
}

// The send-style client: keeps `window` framed requests in flight and counts
// the replies, on its own thread with a plain socket.
struct Client {
  std::atomic<long> answered{0};
  std::atomic<bool> stop{false};
  bool failed = false;

  void Run(int port, const std::string& request, int window) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      failed = true;
      return;
    }
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    std::string frame;
    frame.push_back(static_cast<char>(request.size() >> 8));
    frame.push_back(static_cast<char>(request.size() & 0xFF));
    frame += request;
    std::string out;
    std::string in;
    long sent = 0;
    std::size_t outAt = 0;
    char buf[65536];
    while (!stop) {
      while (sent - answered < window) {
        out += frame;
        ++sent;
      }
      pollfd p{fd, static_cast<short>(POLLIN | (outAt < out.size() ? POLLOUT : 0)), 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      if (p.revents & POLLOUT) {
        const ssize_t n = ::send(fd, out.data() + outAt, out.size() - outAt, MSG_NOSIGNAL);
        if (n > 0) outAt += static_cast<std::size_t>(n);
        if (outAt == out.size()) {
          out.clear();
          outAt = 0;
        }
      }
      if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        in.append(buf, static_cast<std::size_t>(n));
        std::size_t at = 0;
        while (in.size() - at >= 2) {
          const std::size_t len = (static_cast<unsigned char>(in[at]) << 8) | static_cast<unsigned char>(in[at + 1]);
          if (in.size() - at - 2 < len) break;
          at += 2 + len;
          ++answered;
        }
        in.erase(0, at);
      }
    }
    ::close(fd);
  }
};

// Loads the example document; a benchmark without it is skipped.
inline bool LoadExample(benchmark::State& state, CTarvoDoc& doc, NullNotifier& quiet) {
  if (doc.Load(kDocPath, quiet)) return true;
  state.SkipWithError("example document did not load");
  return false;
}

// Points the document's session at the simulator as a client station with a
// 2-byte length.
inline void PointAtSimulator(CTarvoDoc& doc, int port) {
  CommsSettings c = doc.Comms();
  c.ipSettingSource = 1;
  c.clientServer = 1;
  c.serverAddress = "127.0.0.1";
  c.serverPort = static_cast<std::uint16_t>(port);
  c.boundaryMethod = 0;
  c.msgLengthLength = 2;
  doc.SetComms(c);
}

// Runs the event loop until done() or `ms` milliseconds passed.
inline bool RunUntil(const std::function<bool()>& done, int ms) {
  const auto end = SteadyClock::now() + std::chrono::milliseconds(ms);
  while (!done() && SteadyClock::now() < end) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
  return done();
}

// The example document's session as one station of a headless tarvoxpnet,
// directly to XPNET. Open() loads the document, starts the simulator and
// makes the session; Connect() connects it and waits. Each tells the
// benchmark why it could not and returns false.
struct SimulatorStation {
  CTarvoDoc doc;
  NullNotifier quiet;
  Simulator sim;
  SessionRegistry registry;
  std::string request;  // the example's authorisation request, as sent
  std::unique_ptr<CommSession> session;

  bool Open(benchmark::State& state) {
    App();
    if (!LoadExample(state, doc, quiet)) return false;
    request = AuthRequest(doc);
    StartSimulator(sim);
    if (sim.port == 0) {
      state.SkipWithError("tarvoxpnet did not start");
      return false;
    }
    PointAtSimulator(doc, sim.port);
    SessionServices services;
    services.notifier = &quiet;
    services.registry = &registry;
    SessionSetup setup;
    setup.documentTitle = "bench";
    session = std::make_unique<CommSession>(doc, services, setup);
    session->core().options().connectToXpnet = true;
    return true;
  }

  bool Connect(benchmark::State& state) {
    if (!session->core().Connect()) {
      state.SkipWithError("the session did not connect");
      return false;
    }
    if (!RunUntil([&] { return session->core().connected(); }, 5000)) {
      state.SkipWithError("no connection to tarvoxpnet");
      return false;
    }
    return true;
  }
};

}  // namespace tarvo::bench
