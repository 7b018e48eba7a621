// The logon server on a private session bus (run under dbus-run-session):
// client processes through the generated proxy sharing one logon, cancel,
// a client that leaves while it waits, the idle end, reset, and a client
// without a server.
#include "logon_server/logon_cntrl.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>

#include <memory>

#include "comms/comms_config.h"
#include "comms/logon_client.h"
#include "logon_server/fake_prompt.h"
#include "support/qt_app.h"
#include "support/test_certs.h"
#include "support/test_tls.h"
#include "support/zarvel_double.h"
#include "utils/hex.h"

namespace tarvo::testing {
namespace {

// Hex text of the logon key; the router double gets it as bytes and the server settings get it as
// text, so both sides hold the same key.
const char kKeyHex[] = "0123456789ABCDEFFEDCBA987654321089ABCDEF01234567";

// Turns the token bytes the router double recorded into the number a probe prints, so an "OK n"
// line can be checked against the router's own record.
std::uint32_t TokenOf(const std::string& bytes) { return ZarvelRouter::TokenWord(bytes); }

class PormelDbusTest : public ::testing::Test {
 protected:
  // Every test starts with a private ini file, client TLS, and a running router double, all before
  // the server is built; any failed ASSERT here ends the test before Serve is reached.
  void SetUp() override {
    EnsureQtApp();
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
    SetTarvoIniPathForProcess(WriteTempFile("Tarvo.ini", "[PRIVATE]\n"));
    auto context = TestClientTls();
    ASSERT_TRUE(context) << context.text();
    options.tls = *std::move(context);
    options.replyWaitMs = 2000;
    ZarvelOptions z;
    z.logonKey = FromHex(kKeyHex).value();
    zarvel = std::make_unique<ZarvelDouble>(z);
    ASSERT_TRUE(zarvel->Start());
    // The server reads its key through this callable, which always hands back the same hex the
    // router double was started with.
    settings.logonKeyHex = [] { return std::optional<std::string>(kKeyHex); };
    server = std::make_unique<LogonServer>(prompt, settings, options);
  }
  // The service was built on *server, so it is destroyed first.
  void TearDown() override {
    service.reset();
    server.reset();
  }

  // Builds and registers the bus service around the shared server with the given idle time in
  // milliseconds. Each idle signal bumps the idle counter, which the idle test polls.
  void Serve(int idleMs = 60000) {
    service = std::make_unique<LogonCntrlService>(*server, prompt, QDBusConnection::sessionBus(), idleMs);
    QObject::connect(service.get(), &LogonCntrlService::idle, [this] { ++idle; });
    const Status registered = service->Register();
    ASSERT_TRUE(registered) << registered.text();
  }

  // Runs the probe to its end, serving the bus meanwhile; its output line.
  std::string Probe(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(LOGON_PROBE_PATH), args);
    if (!p.waitForStarted()) return "(not started)";
    // Polls for the probe's end instead of blocking in waitForFinished. A probe still running
    // after 15 s is killed and reported as "(hung)", so the test fails on that text rather than
    // stalling.
    const bool ended = ZarvelDouble::WaitFor([&] { return p.state() == QProcess::NotRunning; }, 15000);
    if (!ended) {
      p.kill();
      p.waitForFinished();
      return "(hung)";
    }
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed().toStdString();
  }
  // A logon probe aimed at the router double's local port.
  std::string ProbeLogon() { return Probe({"logon", "127.0.0.1", QString::number(zarvel->port())}); }

  FakePrompt prompt;
  LogonServerSettings settings;
  LogonServerOptions options;
  std::unique_ptr<ZarvelDouble> zarvel;
  std::unique_ptr<LogonServer> server;
  std::unique_ptr<LogonCntrlService> service;
  int idle = 0;
};

TEST_F(PormelDbusTest, TwoClientProcessesShareOneLogon) {
  Serve();
  EXPECT_EQ(Probe({"token"}), "OK 0");  // before any logon of this client
  const std::string first = ProbeLogon();
  ASSERT_EQ(zarvel->router().logons().size(), 1u);
  // The token the router handed out for its single logon, printed the way a client prints it.
  const std::string expected = "OK " + std::to_string(TokenOf(zarvel->router().logons()[0].token));
  EXPECT_EQ(first, expected);
  EXPECT_EQ(prompt.asked.size(), 1u);
  // Another process, the same router: the same token, no prompt.
  EXPECT_EQ(ProbeLogon(), expected);
  EXPECT_EQ(prompt.asked.size(), 1u);
  EXPECT_EQ(zarvel->router().logons().size(), 1u);

  // Reset drops the logon; the next client is asked again.
  EXPECT_EQ(Probe({"reset"}), "OK");
  // Reset empties the server's logged-on set, so the following logon prompts again and the asked
  // count reaches 2.
  EXPECT_EQ(server->loggedOnCount(), 0u);
  EXPECT_EQ(ProbeLogon().substr(0, 3), "OK ");
  EXPECT_EQ(prompt.asked.size(), 2u);
}

TEST_F(PormelDbusTest, FailureTextReachesTheClient) {
  Serve();
  // A cancelled prompt reaches the probe as "FAIL " plus the failure text.
  prompt.reply.cancel = true;
  EXPECT_EQ(ProbeLogon(), "FAIL User Canceled");
  // A reply with a wrong password makes the router refuse; its text is passed through unchanged.
  prompt.reply = {"TESTUSER", "WRONG", false};
  EXPECT_EQ(ProbeLogon(), "FAIL Invalid user ID or password");
}

TEST_F(PormelDbusTest, ClientLeavingWhileItWaitsClosesItsPromptAndTheServerGoesIdle) {
  // A 300 ms idle time lets the idle signal arrive well inside the 5 s wait below.
  Serve(300);
  // With Never the prompt stays open, so the probe keeps waiting on its logon call.
  prompt.mode = FakePrompt::Mode::Never;
  QProcess p;
  p.start(QStringLiteral(LOGON_PROBE_PATH), {"logon", "127.0.0.1", QString::number(zarvel->port())});
  ASSERT_TRUE(ZarvelDouble::WaitFor([&] { return prompt.asked.size() == 1; }, 10000));
  EXPECT_EQ(service->clientCount(), 1u);
  EXPECT_EQ(idle, 0);
  // Killing the probe drops its bus connection. The service must then cancel that client's prompt,
  // clear the pending logon and count the client gone before it goes idle.
  p.kill();
  p.waitForFinished();
  ASSERT_TRUE(ZarvelDouble::WaitFor([&] { return !prompt.cancelled.empty(); }, 5000));
  EXPECT_EQ(server->pendingCount(), 0u);
  EXPECT_EQ(service->clientCount(), 0u);
  ASSERT_TRUE(ZarvelDouble::WaitFor([&] { return idle > 0; }, 5000));
}

TEST_F(PormelDbusTest, ServerEndingAnswersTheClientsThatWait) {
  Serve();
  prompt.mode = FakePrompt::Mode::Never;
  QProcess p;
  p.start(QStringLiteral(LOGON_PROBE_PATH), {"logon", "127.0.0.1", QString::number(zarvel->port())});
  ASSERT_TRUE(ZarvelDouble::WaitFor([&] { return prompt.asked.size() == 1; }, 10000));
  // Destroying the service while a client waits must still answer that client, whose output then
  // starts with the unreachable text.
  service.reset();
  ASSERT_TRUE(ZarvelDouble::WaitFor([&] { return p.state() == QProcess::NotRunning; }, 10000));
  const std::string out = QString::fromUtf8(p.readAllStandardOutput()).trimmed().toStdString();
  // rfind with position 0 returning 0 is a starts-with test on the probe's line.
  EXPECT_EQ(out.rfind("FAIL " + std::string(PormelLogonClient::kUnreachableText), 0), 0u) << out;
  EXPECT_EQ(server->pendingCount(), 0u);
}

TEST_F(PormelDbusTest, WithoutAServerTheClientGetsAClearText) {
  // Nothing owns the name and the test bus cannot start the server.
  const std::string out = ProbeLogon();
  EXPECT_EQ(out.rfind("FAIL " + std::string(PormelLogonClient::kUnreachableText), 0), 0u) << out;
}

}  // namespace
}  // namespace tarvo::testing
