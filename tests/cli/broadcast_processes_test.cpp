// Broadcasts between separate programs on a private session bus (the test
// runs under dbus-run-session; the hub fanmere is started by activation):
// two script runs that behave as workbenches do (`tarvo-cli run`, each a
// broadcast client from its first script on) and a `tarvo-cli broadcast
// --listen`, driven by `tarvo-cli broadcast` sends. Also: a counted client
// killed with SIGKILL neither stops the others nor keeps the hub alive.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/child_process.h"
#include "support/hub_test.h"
#include "support/qt_app.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;
using testing::Child;

const std::string kDoc = std::string(TARVO_SOURCE_DIR) + "/examples/iso8583_base24.tarvo";

// A workbench's script: named by the run's parameter, it announces itself,
// logs every broadcast it gets, passes "relay" on to BETA and ends on
// "quit".
constexpr const char* kWorkbenchScript = R"(
Dim name
name = TarvoComm.GetRuntimeParams()
TarvoComm.MyServiceName = name
TarvoTimer.AddTimer 60000, "alive", ""
TarvoComm.Broadcast "*", "ready " & name

Sub TarvoComm_OnBroadcast(Source_Service, Dest_Service, params)
  TarvoComm.Log "got " & Source_Service & " " & Dest_Service & " " & params
  If params = "relay" Then TarvoComm.Broadcast "beta", "relayed by " & TarvoComm.MyServiceName
  If params = "quit" Then WScript.Quit 0
End Sub
)";

using testing::HubRuns;

bool WaitUntil(const std::function<bool()>& done) { return testing::WaitFor(done, 15000); }

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The log lines of a script run without their times, or a listener's lines.
std::vector<std::string> Lines(const std::string& text, bool timed) {
  std::vector<std::string> out;
  std::istringstream in(text);
  const std::regex time("^[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{2} ");
  for (std::string line; std::getline(in, line);) out.push_back(timed ? std::regex_replace(line, time, "") : line);
  return out;
}

class BroadcastProcessesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::EnsureQtApp();
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
    ASSERT_TRUE(WaitUntil([] { return !HubRuns(); })) << "a hub of an earlier test is still running";
    dir_ = fs::temp_directory_path() / ("tarvo-broadcast-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    script_ = dir_ / "workbench.vbs";
    std::ofstream(script_) << kWorkbenchScript;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::unique_ptr<Child> Cli(const std::vector<std::string>& args, const std::string& tag) {
    return std::make_unique<Child>(TARVO_CLI_PATH, args, dir_, tag);
  }
  int Send(const std::string& to, const std::string& params, const std::string& from = {}) {
    std::vector<std::string> args{"broadcast", "--to", to, "--params", params};
    if (!from.empty()) args.insert(args.end(), {"--from", from});
    auto send = Cli(args, "send");
    const int status = send->Wait(std::chrono::seconds(30));
    EXPECT_EQ(send->err(), "");
    return status;
  }
  // A listener that has shown it receives: pings until it prints one.
  std::unique_ptr<Child> Listener(const std::string& tag) {
    auto listener = Cli({"broadcast", "--listen", "--for", "120"}, tag);
    const bool up = WaitUntil([&] {
      if (Contains(listener->out(), "* SYNC ping")) return true;
      EXPECT_EQ(Send("sync", "ping"), 0);
      return Contains(listener->out(), "* SYNC ping");
    });
    EXPECT_TRUE(up) << listener->err();
    return listener;
  }
  std::unique_ptr<Child> Workbench(const std::string& name) {
    return Cli({"run", "--doc", kDoc, "--script", script_.string(), "--params", name, "--timeout", "120"}, name);
  }

  fs::path dir_;
  fs::path script_;
};

TEST_F(BroadcastProcessesTest, TwoWorkbenchesAndAListenerHearWhatIsMeantForThem) {
  auto listener = Listener("listener");
  auto alpha = Workbench("alpha");
  auto beta = Workbench("beta");
  ASSERT_TRUE(WaitUntil([&] {
    const std::string heard = listener->out();
    return Contains(heard, "ALPHA * ready alpha\n") && Contains(heard, "BETA * ready beta\n");
  })) << listener->out() << alpha->err() << beta->err();

  ASSERT_EQ(Send("alpha", "hello", "tester"), 0);
  ASSERT_TRUE(WaitUntil([&] { return Contains(alpha->out(), "got TESTER ALPHA hello"); })) << alpha->out();
  // Every workbench passes "relay" on to BETA.
  ASSERT_EQ(Send("*", "relay"), 0);
  ASSERT_TRUE(WaitUntil([&] {
    return Contains(beta->out(), "got ALPHA BETA relayed by ALPHA") &&
           Contains(beta->out(), "got BETA BETA relayed by BETA");
  })) << beta->out();
  ASSERT_EQ(Send("*", "quit"), 0);
  EXPECT_EQ(alpha->Wait(), 0) << alpha->err();
  EXPECT_EQ(beta->Wait(), 0) << beta->err();

  // What each heard, in order; BETA may have started after ALPHA's "ready".
  std::vector<std::string> alphaHeard = Lines(alpha->out(), true);
  std::erase(alphaHeard, "got BETA * ready beta");
  EXPECT_EQ(alphaHeard, (std::vector<std::string>{"got ALPHA * ready alpha", "got TESTER ALPHA hello", "got * * relay",
                                                  "got * * quit"}));
  std::vector<std::string> betaHeard = Lines(beta->out(), true);
  std::erase(betaHeard, "got ALPHA * ready alpha");
  ASSERT_EQ(betaHeard.size(), 5U) << beta->out();
  EXPECT_EQ(betaHeard[0], "got BETA * ready beta");
  EXPECT_EQ(betaHeard[1], "got * * relay");
  EXPECT_EQ(betaHeard.back(), "got * * quit");

  listener->Signal(SIGTERM);
  EXPECT_EQ(listener->Wait(), 0);
  const std::vector<std::string> heard = Lines(listener->out(), false);
  for (const char* line : {"TESTER ALPHA hello", "* * relay", "ALPHA BETA relayed by ALPHA",
                           "BETA BETA relayed by BETA", "* * quit"}) {
    EXPECT_NE(std::find(heard.begin(), heard.end(), line), heard.end()) << line << "\n" << listener->out();
  }
  // Every client has gone: so has the hub.
  EXPECT_TRUE(WaitUntil([] { return !HubRuns(); }));
}

TEST_F(BroadcastProcessesTest, AClientKilledWhileCountedNeitherStopsTheOthersNorKeepsTheHubAlive) {
  auto listener = Listener("listener");
  auto doomed = Listener("doomed");
  doomed->Signal(SIGKILL);
  EXPECT_EQ(doomed->Wait(), 128 + SIGKILL);

  ASSERT_EQ(Send("anyone", "after the kill"), 0);
  EXPECT_TRUE(WaitUntil([&] { return Contains(listener->out(), "* ANYONE after the kill\n"); })) << listener->out();
  auto alpha = Workbench("alpha");
  ASSERT_TRUE(WaitUntil([&] { return Contains(listener->out(), "ALPHA * ready alpha\n"); })) << alpha->err();
  ASSERT_EQ(Send("alpha", "quit"), 0);
  EXPECT_EQ(alpha->Wait(), 0) << alpha->err();

  listener->Signal(SIGTERM);
  EXPECT_EQ(listener->Wait(), 0);
  EXPECT_TRUE(WaitUntil([] { return !HubRuns(); }));
}

TEST_F(BroadcastProcessesTest, BadUsesAndAMissingHubEndWithStatusOne) {
  struct Case {
    std::vector<std::string> args;
    const char* err;
  };
  const Case cases[] = {
      {{"broadcast", "--to", "x"}, "--params"},
      {{"broadcast", "--params", "x"}, "--to"},
      {{"broadcast", "--listen", "--to", "x"}, "--listen takes no"},
      {{"broadcast", "--to", "x", "--params", "y", "--for", "3"}, "--for goes with --listen"},
      {{"broadcast", "--listen", "--for", "0"}, "--for expects seconds"},
  };
  for (const Case& c : cases) {
    auto run = Cli(c.args, "bad");
    EXPECT_EQ(run->Wait(), 1) << c.err;
    EXPECT_TRUE(Contains(run->err(), c.err)) << run->err();
  }

  // No session bus at all.
  const std::string bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (dir_ / "no-bus").string()).c_str(), 1);
  auto lonely = Cli({"broadcast", "--to", "x", "--params", "y"}, "lonely");
  ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
  EXPECT_EQ(lonely->Wait(), 1);
  EXPECT_TRUE(Contains(lonely->err(), "the broadcast hub (com.korvane.Fanmere) cannot be reached")) << lonely->err();
}

}  // namespace
}  // namespace tarvo
