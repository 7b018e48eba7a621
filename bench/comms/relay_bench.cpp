// Host simulator relay under load, against a minimal epoll relay as the
// baseline. N station pairs ping-pong framed 200-byte messages on loopback
// (2-byte length + 200 bytes); each pair has one message in flight.
//
// Reported per run: relayed messages per second, round-trip p50/p99, and
// for the simulator the resident memory per idle connection.
//
//   bench/comms/relay_bench [--benchmark_filter=...]
// The open-file limit is raised to the hard limit for the 10,000 sockets.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// Each frame on the wire is a 2-byte big-endian length followed by the payload, so a 200-byte
// payload travels as 202 bytes.
constexpr std::size_t kPayload = 200;
constexpr std::size_t kFrame = kPayload + 2;

// ---------------------------------------------------------------- relays

struct Relay {
  // A pid of -1 means no process to stop, and StopRelay skips it. A port of 0 means the relay's
  // port was never learned, which BM_Simulator treats as a failed start.
  pid_t pid = -1;
  int port = 0;
};

// The baseline: accept, pair by accept order (k with k XOR 1), read and
// write straight through. Nothing else.
[[noreturn]] void BaselineRelayMain(int reportFd) {
  // The listening socket is nonblocking so that the accept loop below can drain every pending
  // connection and stop when accept4 fails instead of blocking.
  const int lfd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  const int on = 1;
  ::setsockopt(lfd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  // The port field stays zero from the value-initialisation, so bind lets the kernel pick a free
  // loopback port, which getsockname then reads back.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(lfd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(lfd, 4096);
  socklen_t len = sizeof a;
  ::getsockname(lfd, reinterpret_cast<sockaddr*>(&a), &len);
  const int port = ntohs(a.sin_port);
  (void)!::write(reportFd, &port, sizeof port);
  ::close(reportFd);
  const int ep = ::epoll_create1(0);
  epoll_event ev{};
  ev.events = EPOLLIN;
  // All bits set marks the listening socket. Client sockets carry their fd in the same field, and
  // an fd can never reach that value.
  ev.data.u64 = ~0ull;
  ::epoll_ctl(ep, EPOLL_CTL_ADD, lfd, &ev);
  std::vector<int> bySlot;
  // slotOfFd maps an fd to its accept-order slot, and bySlot maps back. Slots pair by XOR 1, so
  // slot 0 goes with 1 and 2 with 3, and the connect order in ConnectPairs decides who talks to
  // whom.
  std::vector<long> slotOfFd(65536, -1);
  std::vector<char> buf(65536);
  epoll_event events[512];
  for (;;) {
    const int n = ::epoll_wait(ep, events, 512, -1);
    for (int i = 0; i < n; ++i) {
      if (events[i].data.u64 == ~0ull) {
        for (;;) {
          const int fd = ::accept4(lfd, nullptr, nullptr, SOCK_NONBLOCK);
          if (fd < 0) break;
          ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
          slotOfFd[static_cast<std::size_t>(fd)] = static_cast<long>(bySlot.size());
          bySlot.push_back(fd);
          epoll_event e{};
          e.events = EPOLLIN;
          e.data.u64 = static_cast<std::uint64_t>(fd);
          ::epoll_ctl(ep, EPOLL_CTL_ADD, fd, &e);
        }
        continue;
      }
      const int fd = static_cast<int>(events[i].data.u64);
      // There is one recv per readiness event. EPOLLIN is level-triggered, so bytes left unread
      // are reported again by the next epoll_wait.
      const ssize_t r = ::recv(fd, buf.data(), buf.size(), 0);
      if (r <= 0) {
        ::close(fd);
        continue;
      }
      // Worked example: slot 5 sends to 5^1 = 4, and slot 4 to 5. If slot 6 speaks while only 7
      // sockets are accepted, its partner 7 is not yet in bySlot and the bytes are dropped. Bytes
      // are forwarded as they arrive, with no framing, so a partial frame passes through
      // unchanged.
      const auto partner = static_cast<std::size_t>(slotOfFd[static_cast<std::size_t>(fd)] ^ 1);
      if (partner < bySlot.size()) ::send(bySlot[partner], buf.data(), static_cast<std::size_t>(r), MSG_NOSIGNAL);
    }
  }
}

// The child never returns from the [[noreturn]] relay loop. If the pipe cannot be made, the
// default Relay (pid -1, port 0) comes back and nothing is forked.
Relay StartBaseline() {
  int p[2];
  if (::pipe(p) != 0) return {};
  Relay r;
  r.pid = ::fork();
  if (r.pid == 0) {
    ::close(p[0]);
    BaselineRelayMain(p[1]);
  }
  ::close(p[1]);
  // A short read, for example when the child died before listening, leaves the port at 0.
  if (::read(p[0], &r.port, sizeof r.port) != sizeof r.port) r.port = 0;
  ::close(p[0]);
  return r;
}

// The simulator listens on port 0 with its stdout sent to a temporary file. The port is taken from
// the first line of that file once it contains "listening on", as the digits after its last ':'; a
// line ending ":41234" gives 41234.
Relay StartSimulator(int maxStations) {
  char outPath[] = "/tmp/tarvoxpnet-bench-XXXXXX";
  const int outFd = ::mkstemp(outPath);
  Relay r;
  r.pid = ::fork();
  // The child's stdout becomes the temporary file. _exit(127) is reached only when execl fails.
  if (r.pid == 0) {
    ::dup2(outFd, 1);
    const std::string max = std::to_string(maxStations);
    ::execl(TARVOXPNET_PATH, TARVOXPNET_PATH, "--headless", "--port", "0", "--max-stations", max.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(outFd);
  // The file is polled up to 500 times at 10 ms intervals, about 5 s. If no matching line appears
  // in that time, the port stays 0.
  for (int i = 0; i < 500 && r.port == 0; ++i) {
    std::ifstream in(outPath);
    std::string line;
    if (std::getline(in, line) && line.find("listening on") != std::string::npos) {
      r.port = std::stoi(line.substr(line.rfind(':') + 1));
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ::unlink(outPath);
  return r;
}

// SIGTERM is followed by a blocking waitpid that reaps the child. The pid is then reset, so a
// second call does nothing.
void StopRelay(Relay& r) {
  if (r.pid <= 0) return;
  ::kill(r.pid, SIGTERM);
  int status = 0;
  ::waitpid(r.pid, &status, 0);
  r.pid = -1;
}

// User + system CPU time of a process, in microseconds.
double CpuMicros(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The command name in parentheses may itself contain spaces or ')', so parsing starts after the
  // last ')'. Skipping ") " makes field 3 the first token, so the counter reaches utime at 14 and
  // stime at 15, both in clock ticks.
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(stat.substr(close + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  // Worked example: 250 ticks at 100 ticks a second give 2.5e6 µs. An unreadable stat file gives
  // 0.
  return static_cast<double>(utime + stime) * 1e6 / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The value is in kB: std::stol skips the spaces after "VmRSS:" and stops at " kB". The result is
// -1 when the line is absent, for example after the process has exited.
long RssKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// ---------------------------------------------------------------- driver

struct Station {
  int fd = -1;
  // have counts bytes received but not yet consumed as whole frames. Only its count matters, since
  // the frame contents are never read.
  std::size_t have = 0;
  bool initiator = false;
  // sentAt is the time of the initiator's latest send, and roundTrips counts its answers over the
  // whole run, warm-up included.
  Clock::time_point sentAt;
  long roundTrips = 0;
};

std::vector<Station> ConnectPairs(int port, int pairs) {
  // Stations 2k and 2k+1 form pair k, and the even one starts. Under the baseline's XOR pairing
  // these two are each other's partner.
  std::vector<Station> st(static_cast<std::size_t>(2 * pairs));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const int on = 1;
  // One at a time, so that the relay's slots follow this order.
  for (std::size_t i = 0; i < st.size(); ++i) {
    st[i].fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Connect is blocking, and the socket is switched to nonblocking only afterwards. A failed
    // connect ends the whole benchmark process.
    if (::connect(st[i].fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      std::perror("connect");
      std::exit(1);
    }
    ::setsockopt(st[i].fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    ::fcntl(st[i].fd, F_SETFL, O_NONBLOCK);
    st[i].initiator = (i % 2) == 0;
  }
  return st;
}

void ClosePairs(std::vector<Station>& st) {
  for (auto& s : st) ::close(s.fd);
  st.clear();
}

struct Result {
  double messagesPerSecond = 0;
  double p50us = 0;
  double p99us = 0;
  // stalledPairs counts initiators that never completed a single round trip during the run.
  long stalledPairs = 0;
  // The relay's own CPU time per relayed message: a figure that holds even
  // when other programs compete for the processors.
  double relayCpuUsPerMessage = 0;
};

// Before anything is sent, the function waits 300 ms plus 1 ms per 20 stations; 5,000 pairs
// (10,000 stations) wait 800 ms.
Result PingPong(std::vector<Station>& st, double warmupS, double measureS, pid_t relayPid) {
  // Let the relay accept every connection before the first message: a
  // message for a partner it has not accepted yet would be dropped.
  std::this_thread::sleep_for(std::chrono::milliseconds(300 + static_cast<int>(st.size() / 20)));
  const int ep = ::epoll_create1(0);
  for (std::size_t i = 0; i < st.size(); ++i) {
    epoll_event e{};
    e.events = EPOLLIN;
    // The epoll data holds the station's index into st, so each event leads straight back to its
    // Station.
    e.data.u64 = i;
    ::epoll_ctl(ep, EPOLL_CTL_ADD, st[i].fd, &e);
  }
  std::string frame(kFrame, 'p');
  // The length prefix is big-endian: 200 becomes the bytes 0x00 and 0xC8.
  frame[0] = static_cast<char>(kPayload >> 8);
  frame[1] = static_cast<char>(kPayload & 0xFF);
  const auto start = Clock::now();
  for (auto& s : st) {
    if (!s.initiator) continue;
    s.sentAt = start;
    ::send(s.fd, frame.data(), frame.size(), MSG_NOSIGNAL);
  }
  // Messages and round trips count only when the wake-up time t falls within [start + 0.5 s, start
  // + 3.5 s), so the warm-up traffic keeps the pairs busy but is not counted.
  const auto measureFrom = start + std::chrono::duration<double>(warmupS);
  const auto measureTo = measureFrom + std::chrono::duration<double>(measureS);
  long messages = 0;
  double cpuAtStart = -1;
  std::vector<float> rtt;
  rtt.reserve(1 << 20);
  std::vector<char> buf(65536);
  epoll_event events[1024];
  for (;;) {
    const auto now = Clock::now();
    if (now >= measureTo) break;
    // The 50 ms timeout lets the loop reach the measureTo check even when every pair has stalled
    // and no event comes.
    const int n = ::epoll_wait(ep, events, 1024, 50);
    const auto t = Clock::now();
    const bool inWindow = t >= measureFrom && t < measureTo;
    // The relay's CPU time is sampled at the first wake-up inside the window. If no wake-up falls
    // inside it, cpuAtStart stays -1 and relayCpuUsPerMessage stays 0.
    if (inWindow && cpuAtStart < 0) cpuAtStart = CpuMicros(relayPid);
    for (int i = 0; i < n; ++i) {
      Station& s = st[events[i].data.u64];
      // One recv reads up to 64 KiB. A stream has no message boundaries, so every full 202 bytes
      // counts as one frame and the rest is carried over; r = 404 with have = 0 yields two frames.
      const ssize_t r = ::recv(s.fd, buf.data(), buf.size(), 0);
      if (r <= 0) continue;
      s.have += static_cast<std::size_t>(r);
      while (s.have >= kFrame) {
        s.have -= kFrame;
        if (inWindow) ++messages;
        // Every complete frame is answered with one new frame: an echo from the partner, or the
        // next ping from the initiator. messages therefore counts every frame either side
        // receives.
        if (s.initiator) {
          // The round trip runs from the last send to the moment epoll_wait returned, so its
          // resolution is one wake-up, not one recv.
          if (inWindow) rtt.push_back(std::chrono::duration<float, std::micro>(t - s.sentAt).count());
          ++s.roundTrips;
          s.sentAt = t;
        }
        ::send(s.fd, frame.data(), frame.size(), MSG_NOSIGNAL);
      }
    }
  }
  const double cpuAtEnd = CpuMicros(relayPid);
  ::close(ep);
  Result res;
  // The rate divides by the nominal window length, not by the measured elapsed time.
  res.messagesPerSecond = static_cast<double>(messages) / measureS;
  if (messages > 0 && cpuAtStart >= 0) res.relayCpuUsPerMessage = (cpuAtEnd - cpuAtStart) / static_cast<double>(messages);
  if (!rtt.empty()) {
    std::sort(rtt.begin(), rtt.end());
    res.p50us = rtt[rtt.size() / 2];
    // Worked example: with 1,000 samples the percentiles read indices 500 and 990; with 1 sample
    // both read index 0.
    res.p99us = rtt[std::min(rtt.size() - 1, rtt.size() * 99 / 100)];
  }
  for (const auto& s : st) {
    if (s.initiator && s.roundTrips == 0) ++res.stalledPairs;
  }
  return res;
}

// ---------------------------------------------------------------- benchmarks

void Report(benchmark::State& state, const Result& r, double seconds) {
  // With UseManualTime the reported iteration time is the 3 s window, not the wall time spent
  // starting and stopping processes.
  state.SetIterationTime(seconds);
  state.counters["msgs_per_s"] = r.messagesPerSecond;
  state.counters["rtt_p50_us"] = r.p50us;
  state.counters["rtt_p99_us"] = r.p99us;
  state.counters["stalled_pairs"] = static_cast<double>(r.stalledPairs);
  state.counters["relay_cpu_us_per_msg"] = r.relayCpuUsPerMessage;
}

constexpr double kWarmup = 0.5;
constexpr double kMeasure = 3.0;

void BM_Simulator(benchmark::State& state) {
  const int pairs = static_cast<int>(state.range(0));
  for (auto _ : state) {
    // The simulator is given room for two stations per pair and never fewer than 2.
    Relay relay = StartSimulator(std::max(2, 2 * pairs));
    if (relay.port == 0) {
      state.SkipWithError("tarvoxpnet did not start");
      return;
    }
    auto st = ConnectPairs(relay.port, pairs);
    const Result r = PingPong(st, kWarmup, kMeasure, relay.pid);
    ClosePairs(st);
    StopRelay(relay);
    Report(state, r, kMeasure);
  }
}

void BM_Baseline(benchmark::State& state) {
  const int pairs = static_cast<int>(state.range(0));
  for (auto _ : state) {
    Relay relay = StartBaseline();
    auto st = ConnectPairs(relay.port, pairs);
    const Result r = PingPong(st, kWarmup, kMeasure, relay.pid);
    ClosePairs(st);
    StopRelay(relay);
    Report(state, r, kMeasure);
  }
}

// Resident memory of the simulator per idle connection: 5,000 pairs
// connected and silent.
void BM_SimulatorIdleMemory(benchmark::State& state) {
  const int pairs = static_cast<int>(state.range(0));
  for (auto _ : state) {
    Relay relay = StartSimulator(2 * pairs);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const long before = RssKb(relay.pid);
    auto st = ConnectPairs(relay.port, pairs);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // a list refresh included
    const long after = RssKb(relay.pid);
    ClosePairs(st);
    StopRelay(relay);
    state.SetIterationTime(1.0);
    state.counters["rss_before_kb"] = static_cast<double>(before);
    state.counters["rss_after_kb"] = static_cast<double>(after);
    // Worked example: a growth of 40,000 kB over 5,000 pairs (10,000 connections) gives 40,960,000
    // / 10,000 = 4,096 bytes a connection.
    state.counters["bytes_per_conn"] = static_cast<double>(after - before) * 1024.0 / (2.0 * pairs);
  }
}

}  // namespace

// Each argument is run once, with 1, 100 and 5,000 pairs; that is 2, 200 and 10,000 client sockets
// here, plus as many in the relay.
BENCHMARK(BM_Baseline)->Arg(1)->Arg(100)->Arg(5000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Simulator)->Arg(1)->Arg(100)->Arg(5000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_SimulatorIdleMemory)->Arg(5000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
  // The soft limit is raised before any relay is forked, so the relay processes inherit it; the
  // simulator is started with exec and keeps it too.
  rlimit rl{};
  if (::getrlimit(RLIMIT_NOFILE, &rl) == 0) {
    rl.rlim_cur = rl.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &rl);
  }
  ::signal(SIGPIPE, SIG_IGN);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
