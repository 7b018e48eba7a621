// The program itself: --headless starts at once without a display, prints
// where it listens and its list, relays, and ends cleanly on SIGTERM.
#include <gtest/gtest.h>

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
};

Child Spawn(const std::vector<std::string>& args) {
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
  ::close(pipeFd[1]);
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

TEST(TarvoxpnetHeadless, RelaysPrintsAndStopsOnSigterm) {
  Child c = Spawn({"--headless", "--port", "0", "--max-stations", "4"});
  const std::string first = Line(c.out);
  ASSERT_EQ(first.rfind("TarvoXPNET listening on 127.0.0.1:", 0), 0u) << first;
  const int port = std::stoi(first.substr(first.rfind(':') + 1));
  testing::LoopbackClient a(port), b(port);
  ASSERT_TRUE(a.connected() && b.connected());
  a.WriteSome(std::string("\x00\x02OK", 4));
  std::string got;
  for (int i = 0; i < 300 && got.size() < 4; ++i) {
    b.ReadSome(got);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(got, std::string("\x00\x02OK", 4));

  // The once-a-second list.
  std::string line;
  do {
    line = Line(c.out);
  } while (!line.empty() && line.rfind("TPS: ", 0) != 0);
  ASSERT_FALSE(line.empty());
  EXPECT_NE(line.find("Connected: 2/4"), std::string::npos) << line;
  EXPECT_EQ(Line(c.out).rfind("Station  Status", 0), 0u);
  EXPECT_EQ(Line(c.out).rfind("1        Connected      1         0", 0), 0u);

  ::kill(c.pid, SIGTERM);
  EXPECT_EQ(Wait(c.pid), 0);
  std::string rest;
  EXPECT_FALSE(a.ReadSome(rest));  // the simulator closed the connection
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
