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

#include "support/loopback_client.h"

namespace tarvo {
namespace {

struct Child {
  pid_t pid = -1;
  FILE* out = nullptr;
};

Child Spawn(const std::vector<std::string>& args) {
  int pipeFd[2];
  EXPECT_EQ(::pipe(pipeFd), 0);
  Child c;
  c.pid = ::fork();
  if (c.pid == 0) {
    ::dup2(pipeFd[1], 1);
    ::close(pipeFd[0]);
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
  c.out = ::fdopen(pipeFd[0], "r");
  return c;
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
}

TEST(TarvoxpnetHeadless, RefusesBadArguments) {
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--headless", "--port", "70000"},
           {"--headless", "--max-stations", "1"},
           {"--headless", "--bind", "not-an-address", "--port", "0"},
           {"--headless", "--port"}}) {
    Child c = Spawn(args);
    EXPECT_EQ(Wait(c.pid), 1) << args[1];
    std::fclose(c.out);
  }
}

}  // namespace
}  // namespace tarvo
