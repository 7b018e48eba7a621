// The program itself: --headless starts at once without a display, prints
// where it listens and a status line when it changes, relays, and ends
// cleanly on SIGTERM, also when nobody reads what it prints.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "support/loopback_client.h"

namespace tarvo {
namespace {

struct Child {
  pid_t pid = -1;
  FILE* out = nullptr;
  FILE* err = nullptr;
  int outWriter = -1;  // a copy of the write end of the child's stdout, when asked for
};

Child Spawn(const std::vector<std::string>& args, bool keepOutWriter = false) {
  int pipeFd[2];
  int errFd[2];
  EXPECT_EQ(::pipe(pipeFd), 0);
  EXPECT_EQ(::pipe(errFd), 0);
  Child c;
  c.pid = ::fork();
  if (c.pid == 0) {
    ::dup2(pipeFd[1], 1);
    ::dup2(errFd[1], 2);
    ::close(pipeFd[0]);
    ::close(errFd[0]);
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(TARVOXPNET_PATH));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(TARVOXPNET_PATH, argv.data());
    ::_exit(127);
  }
  if (keepOutWriter) {
    c.outWriter = pipeFd[1];
  } else {
    ::close(pipeFd[1]);
  }
  ::close(errFd[1]);
  c.out = ::fdopen(pipeFd[0], "r");
  c.err = ::fdopen(errFd[0], "r");
  return c;
}

std::string Rest(FILE* f) {
  std::string all;
  char buf[512];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) all.append(buf, n);
  return all;
}

std::string Line(FILE* f) {
  char buf[512];
  return std::fgets(buf, sizeof buf, f) ? std::string(buf) : std::string();
}

int Wait(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The exit code, or -2 when the child has not ended within ms (it is then
// killed).
int WaitAtMost(pid_t pid, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (std::chrono::steady_clock::now() > end) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -2;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Sends text from one station and waits for the other to get it.
bool Relayed(testing::LoopbackClient& from, testing::LoopbackClient& to, const std::string& text, int ms = 2000) {
  from.WriteSome(text);
  std::string got;
  for (int i = 0; i < ms / 10; ++i) {
    to.ReadSome(got);
    if (got.size() >= text.size()) return got == text;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(TarvoxpnetHeadless, RelaysPrintsAndStopsOnSigterm) {
  Child c = Spawn({"--headless", "--port", "0", "--max-stations", "4", "--length-indicator", "ascii:4"});
  const std::string first = Line(c.out);
  ASSERT_EQ(first.rfind("TarvoXPNET listening on 127.0.0.1:", 0), 0u) << first;
  const int port = std::stoi(first.substr(first.rfind(':') + 1));
  testing::LoopbackClient a(port), b(port);
  ASSERT_TRUE(a.connected() && b.connected());
  EXPECT_TRUE(Relayed(a, b, "0002OK"));

  // The status line, once it shows the message.
  std::string line;
  do {
    line = Line(c.out);
  } while (!line.empty() && line.find("Connected: 2/4  In Msgs: 1  Out Msgs: 1") == std::string::npos);
  ASSERT_FALSE(line.empty());
  EXPECT_EQ(line.rfind("TPS: ", 0), 0u) << line;

  ::kill(c.pid, SIGTERM);
  EXPECT_EQ(Wait(c.pid), 0);
  std::string rest;
  EXPECT_FALSE(a.ReadSome(rest));  // the simulator closed the connection
  // A line is printed only when it differs from the one before.
  std::string previous = line;
  std::string all = Rest(c.out);
  for (std::size_t at = 0; at < all.size();) {
    const auto end = all.find('\n', at);
    const std::string next = all.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at);
    EXPECT_NE(next, previous);
    previous = next;
    at = end == std::string::npos ? all.size() : end + 1;
  }
  std::fclose(c.out);
  std::fclose(c.err);
}

// Nobody reads the simulator's output and its pipe is full: it must go on
// relaying, and SIGTERM must still end it at once.
TEST(TarvoxpnetHeadless, RelaysAndStopsWhileNobodyReadsItsOutput) {
  Child c = Spawn({"--headless", "--port", "0", "--max-stations", "4"}, true);
  const std::string first = Line(c.out);
  ASSERT_EQ(first.rfind("TarvoXPNET listening on 127.0.0.1:", 0), 0u) << first;
  const int port = std::stoi(first.substr(first.rfind(':') + 1));
  // Fill the pipe to the brim through our copy of its write end.
  const std::string block(4096, '#');
  for (;;) {
    pollfd p{c.outWriter, POLLOUT, 0};
    if (::poll(&p, 1, 0) != 1) break;
    ASSERT_GT(::write(c.outWriter, block.data(), block.size()), 0);
  }
  testing::LoopbackClient a(port), b(port);
  ASSERT_TRUE(a.connected() && b.connected());
  // Several seconds of traffic: the status changes every second and cannot
  // be printed.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(3500);
  bool flowing = true;
  int n = 0;
  for (; flowing && std::chrono::steady_clock::now() < end; ++n) {
    flowing = Relayed(n % 2 ? a : b, n % 2 ? b : a, "message " + std::to_string(n));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(flowing) << "relaying stopped at message " << n - 1;
  ::kill(c.pid, SIGTERM);
  EXPECT_EQ(WaitAtMost(c.pid, 3000), 0);
  ::close(c.outWriter);
  std::fclose(c.out);
  std::fclose(c.err);
}

TEST(TarvoxpnetHeadless, RefusesBadArguments) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const Case cases[] = {
      {{"--headless", "--port", "70000"}, "Port Number must be between 1 and 65535 (0 takes any free port)\n"},
      {{"--headless", "--max-stations", "1"}, "Max Station Count must be between 2 and 10000\n"},
      {{"--headless", "--bind", "not-an-address", "--port", "0"},
       " Socket Create Failed, please verify the port not already in use \n  \n"},
      {{"--headless", "--port"}, "--port needs a number\n"},
      {{"--headless", "--max-stations", "2x"}, "--max-stations needs a number\n"},
      {{"--headless", "--bind"}, "--bind needs an address\n"},
      {{"--headless", "--frobnicate"}, "unknown argument: --frobnicate\n"},
      {{"--headless", "--length-indicator", "ascii:3"},
       "Length indicator of 3 decimal digits is not supported (2, 4 or 6)\n"},
      {{"--headless", "--length-indicator", "bcd:4:included"},
       "Packed decimal length indicator of 4 bytes is not supported (2)\n"},
      {{"--headless", "--length-indicator", "binary:0"},
       "Messages are counted only with a length indicator in front of each\n"},
      {{"--headless", "--length-indicator", "decimal:4"},
       "--length-indicator needs FORM:WIDTH[:included] with FORM binary, ascii or bcd\n"},
      {{"--headless", "--length-indicator", "ascii:4:yes"},
       "--length-indicator needs FORM:WIDTH[:included] with FORM binary, ascii or bcd\n"},
      {{"--headless", "--length-indicator", "ascii"},
       "--length-indicator needs FORM:WIDTH[:included] with FORM binary, ascii or bcd\n"},
      {{"--headless", "--length-indicator"},
       "--length-indicator needs FORM:WIDTH[:included] with FORM binary, ascii or bcd\n"},
  };
  for (const auto& c : cases) {
    Child child = Spawn(c.args);
    const std::string error = Rest(child.err);
    EXPECT_EQ(Wait(child.pid), 1) << c.args[1];
    EXPECT_EQ(error, c.error) << c.args[1];
    std::fclose(child.out);
    std::fclose(child.err);
  }
}

}  // namespace
}  // namespace tarvo
