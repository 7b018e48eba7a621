// The logon server's rules against the routing double on loopback with TLS:
// a logon kept and shared, every way a logon fails with its text, the
// router closing a kept logon, reset, and a requester that goes away.
#include "logon_server/logon_server.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>

#include <optional>

#include "comms/comms_config.h"
#include "logon_server/logon_form.h"
#include "logon_server/logon_settings.h"
#include "logon_server/fake_prompt.h"
#include "support/qt_app.h"
#include "support/test_certs.h"
#include "support/test_tls.h"
#include "support/zarvel_double.h"
#include "utils/hex.h"

namespace tarvo::testing {
namespace {

// The same 48 hex digits are given to the router double and to the settings; some failure cases
// replace the settings' copy with a missing, shorter or non-hex value.
const char kKeyHex[] = "0123456789ABCDEFFEDCBA987654321089ABCDEF01234567";

// The token word the router double derives from a logon record's bytes, compared with the token in
// the outcome.
std::uint32_t TokenOf(const std::string& bytes) { return ZarvelRouter::TokenWord(bytes); }

// Listening on port 0 gets a port from the system. The socket closes when s goes, so the port is
// very likely unserved when used.
int UnusedPort() {
  QTcpServer s;
  (void)s.listen(QHostAddress::LocalHost, 0);
  return s.serverPort();  // closed again when s goes
}

// Public so the failure table's arrange lambdas can change the prompt, key and router double.
class LogonServerTest : public ::testing::Test {
 public:  // the table's arrangements reach in
  // The old server is released before the prompt it was built with is replaced and a new router
  // double starts.
  void SetUp() override {
    // Also called again by table tests, for a fresh router and server.
    server.reset();
    zarvel.reset();
    prompt = FakePrompt();
    EnsureQtApp();
    // Points the process at a temporary Tarvo.ini holding only an empty [PRIVATE] section.
    SetTarvoIniPathForProcess(WriteTempFile("Tarvo.ini", "[PRIVATE]\n"));
    auto context = TestClientTls();
    ASSERT_TRUE(context) << context.text();
    options.tls = *std::move(context);
    // The 400 ms reply wait makes a silent router end a request with the timeout text well inside
    // the 8000 ms that Logon waits.
    options.connectWaitMs = 3000;
    options.replyWaitMs = 400;
    ZarvelOptions z;
    z.logonKey = FromHex(kKeyHex).value();
    zarvel = std::make_unique<ZarvelDouble>(z);
    ASSERT_TRUE(zarvel->Start());
    keyHex = kKeyHex;
    // The settings read keyHex through this lambda on each call, so cases that change keyHex after
    // SetUp take effect.
    settings.logonKeyHex = [this] { return keyHex; };
    settings.presetUserId = [this](std::string_view address, std::uint32_t port) -> std::optional<std::string> {
      if (address == "127.0.0.1" && port == zarvel->port()) return std::string("PRESET");
      return std::nullopt;
    };
    server = std::make_unique<LogonServer>(prompt, settings, options);
  }

  // Runs one request to its outcome.
  LogonOutcome Logon(const std::string& address, std::uint32_t port) {
    // If the callback never fires within 8000 ms, the result carries errorText "(no outcome)" and
    // token 0, which fails the callers' checks.
    std::optional<LogonOutcome> outcome;
    (void)server->LogonToZarvel(address, port, [&](const LogonOutcome& o) { outcome = o; });
    EXPECT_TRUE(ZarvelDouble::WaitFor([&] { return outcome.has_value(); }, 8000));
    return outcome.value_or(LogonOutcome{"(no outcome)", 0});
  }
  LogonOutcome Logon() { return Logon("127.0.0.1", zarvel->port()); }

  FakePrompt prompt;
  LogonServerSettings settings;
  LogonServerOptions options;
  std::optional<std::string> keyHex;
  std::unique_ptr<ZarvelDouble> zarvel;
  std::unique_ptr<LogonServer> server;
};

// The first request asks once, logs on with the prompt's reply and gets the token the router
// recorded. The second request reuses that token without asking, and busy ends cleared.
TEST_F(LogonServerTest, FirstRequestAsksAndLogsOnLaterOnesShareTheToken) {
  const LogonOutcome first = Logon();
  ASSERT_EQ(first.errorText, "");
  ASSERT_EQ(prompt.asked.size(), 1u);
  EXPECT_EQ(prompt.asked[0].address, "127.0.0.1");
  EXPECT_EQ(prompt.asked[0].port, zarvel->port());
  EXPECT_EQ(prompt.asked[0].presetUserId, "PRESET");
  ASSERT_EQ(zarvel->router().logons().size(), 1u);
  const auto& record = zarvel->router().logons()[0];
  EXPECT_TRUE(record.loggedOn);
  EXPECT_EQ(record.userId, "TESTUSER");
  EXPECT_TRUE(record.endpointMatches) << "the local end sent is not the connection's";
  EXPECT_EQ(first.token, TokenOf(record.token));
  EXPECT_NE(first.token, 0u);
  // Nothing of the password crossed the wire in the clear.
  for (const auto& [client, message] : zarvel->received()) EXPECT_EQ(message.find("SECRET"), std::string::npos);

  const LogonOutcome second = Logon();
  EXPECT_EQ(second.errorText, "");
  EXPECT_EQ(second.token, first.token);
  EXPECT_EQ(prompt.asked.size(), 1u);
  EXPECT_EQ(server->loggedOnCount(), 1u);
  EXPECT_FALSE(prompt.busy);
}

// A kept logon is found by the exact address text and port. "localhost", "LocalHost" and a second
// double's port make three logons. Repeating the first pair asks no more.
TEST_F(LogonServerTest, AnotherPortOrAddressTextIsAnotherLogon) {
  ASSERT_EQ(Logon("localhost", zarvel->port()).errorText, "");
  // Letter case counts: the same host under another spelling is asked again.
  ASSERT_EQ(Logon("LocalHost", zarvel->port()).errorText, "");
  ZarvelDouble other(zarvel->options());
  ASSERT_TRUE(other.Start());
  ASSERT_EQ(Logon("localhost", other.port()).errorText, "");
  EXPECT_EQ(prompt.asked.size(), 3u);
  EXPECT_EQ(server->loggedOnCount(), 3u);
  EXPECT_EQ(Logon("localhost", zarvel->port()).errorText, "");
  EXPECT_EQ(prompt.asked.size(), 3u);
}

// For each case SetUp runs again for a fresh router and server before the arrangement. Every
// failure must leave token 0, nothing logged on or pending, and busy cleared. Cases marked false
// fail on the logon key before any question is asked.
TEST_F(LogonServerTest, FailuresGiveTheirTextAndKeepNoLogon) {
  struct Case {
    const char* name;
    std::function<void(LogonServerTest&)> arrange;
    std::function<std::string(LogonServerTest&)> expected;
    bool asks = true;
  };
  const Case cases[] = {
      {"wrong password", [](auto& t) { t.prompt.reply.password = "WRONG"; },
       [](auto&) { return std::string("Invalid user ID or password"); }},
      {"refused without a text",
       [](auto& t) {
         t.prompt.reply.password = "WRONG";
         // Refused with an empty reject text gives kRefusedWithoutText instead of the router's
         // text.
         t.zarvel->options().logonRejectText = "";
       },
       [](auto&) { return std::string(LogonTexts::kRefusedWithoutText); }},
      {"cancel", [](auto& t) { t.prompt.reply.cancel = true; },
       [](auto&) { return std::string(LogonTexts::kUserCanceled); }},
      {"cancel answered at once",
       [](auto& t) {
         t.prompt.reply.cancel = true;
         // Covers the answer arriving inside Ask, before it returns.
         t.prompt.mode = FakePrompt::Mode::AtOnce;
       },
       [](auto&) { return std::string(LogonTexts::kUserCanceled); }},
      {"router silent", [](auto& t) { t.zarvel->faults().silent = true; },
       [](auto&) { return std::string(LogonTexts::kTimeout); }},
      {"router closes without a reply",
       [](auto& t) {
         t.zarvel->faults().silent = true;
         // The router closing after the first message still reads as a timeout.
         t.zarvel->faults().closeAfterMessages = 1;
       },
       [](auto&) { return std::string(LogonTexts::kTimeout); }},
      {"router's certificate not trusted",
       [](auto& t) {
         ZarvelOptions z = t.zarvel->options();
         z.certificatePem = GetTestCertificates().untrustedPem;
         // The started double is replaced by one with an untrusted certificate, so the expected
         // text must use the new double's port.
         t.zarvel = std::make_unique<ZarvelDouble>(z);
         ASSERT_TRUE(t.zarvel->Start());
       },
       [](auto& t) { return "Unable to connect to 127.0.0.1:" + std::to_string(t.zarvel->port()); }},
      {"short reply", [](auto& t) { t.zarvel->faults().truncateNextMessage = 60; },
       [](auto&) { return std::string(kLogonInvalidDataText); }},
      {"no logon key", [](auto& t) { t.keyHex.reset(); },
       [](auto&) { return std::string(LogonTexts::kNoLogonKey); }, false},
      {"logon key not 48 digits", [](auto& t) { t.keyHex = "0123456789ABCDEF"; },
       [](auto&) { return std::string(LogonTexts::kBadLogonKey); }, false},
      {"logon key not hexadecimal", [](auto& t) { t.keyHex = std::string(48, 'Z'); },
       [](auto&) { return std::string(LogonTexts::kBadLogonKey); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    c.arrange(*this);
    const LogonOutcome outcome = Logon();
    EXPECT_EQ(outcome.errorText, c.expected(*this));
    EXPECT_EQ(outcome.token, 0u);
    EXPECT_EQ(prompt.asked.size(), c.asks ? 1u : 0u);
    EXPECT_EQ(server->loggedOnCount(), 0u);
    EXPECT_EQ(server->pendingCount(), 0u);
    EXPECT_FALSE(prompt.busy);
  }
}

// An address with no listener names both address and port in the error text.
TEST_F(LogonServerTest, UnreachableRouterNamesAddressAndPort) {
  const int port = UnusedPort();
  const LogonOutcome outcome = Logon("127.0.0.1", static_cast<std::uint32_t>(port));
  EXPECT_EQ(outcome.errorText, "Unable to connect to 127.0.0.1:" + std::to_string(port));
  // A port no socket can have fails the same way.
  EXPECT_EQ(Logon("127.0.0.1", 70000).errorText, "Unable to connect to 127.0.0.1:70000");
}

// When the router closes a kept logon, the server drops it, and the next request asks again.
// ResetConnections drops kept logons at once, while the double sees its connections close only
// later, so that is waited for.
TEST_F(LogonServerTest, RouterClosingAKeptLogonOrResetMakesTheNextRequestAsk) {
  ASSERT_EQ(Logon().errorText, "");
  ASSERT_EQ(zarvel->clients().size(), 1u);
  zarvel->Close(zarvel->clients()[0]);
  ASSERT_TRUE(ZarvelDouble::WaitFor([&] { return server->loggedOnCount() == 0; }));
  ASSERT_EQ(Logon().errorText, "");
  EXPECT_EQ(prompt.asked.size(), 2u);

  server->ResetConnections();
  EXPECT_EQ(server->loggedOnCount(), 0u);
  ASSERT_TRUE(ZarvelDouble::WaitFor([&] { return zarvel->clients().empty(); }));
  ASSERT_EQ(Logon().errorText, "");
  EXPECT_EQ(prompt.asked.size(), 3u);
}

// With Mode::Never the request waits at the prompt; Abandon cancels ticket 1 and removes it. The
// second request is abandoned after the router has received a message, during the router exchange.
// Waiting past the 400 ms reply wait shows no late answer comes.
TEST_F(LogonServerTest, AbandonedRequestClosesItsPromptAndNeverAnswers) {
  prompt.mode = FakePrompt::Mode::Never;
  bool answered = false;
  const auto id = server->LogonToZarvel("127.0.0.1", zarvel->port(), [&](const LogonOutcome&) { answered = true; });
  ASSERT_EQ(server->pendingCount(), 1u);
  server->Abandon(id);
  EXPECT_EQ(prompt.cancelled, std::vector<int>{1});
  EXPECT_EQ(server->pendingCount(), 0u);

  // Given up while the router is being asked: the connection goes too.
  prompt.mode = FakePrompt::Mode::Later;
  zarvel->faults().silent = true;
  const auto second =
      server->LogonToZarvel("127.0.0.1", zarvel->port(), [&](const LogonOutcome&) { answered = true; });
  ASSERT_TRUE(ZarvelDouble::WaitFor([&] { return !zarvel->received().empty(); }));
  server->Abandon(second);
  ASSERT_TRUE(ZarvelDouble::WaitFor([&] { return zarvel->clients().empty(); }));
  ZarvelDouble::WaitFor([] { return false; }, 600);  // past the reply wait
  EXPECT_FALSE(answered);
  EXPECT_FALSE(prompt.busy);
}

// The key is read with surrounding spaces removed, and a missing key reads as nullopt. Preset user
// ids sit under "users/ADDRESS:PORT": 100 characters are kept, 101 are refused, and an absent
// entry gives nullopt.
TEST(LogonSettings, LogonKeyAndPresetUserIdAreReadAsStored) {
  EnsureQtApp();
  QTemporaryDir dir;
  QSettings s(dir.filePath("Tarvo.conf"), QSettings::IniFormat);
  EXPECT_EQ(ReadLogonKeyHex(s), std::nullopt);
  s.setValue("Pormel/LogonKey", QString("  ") + kKeyHex + " ");
  EXPECT_EQ(ReadLogonKeyHex(s), std::string(kKeyHex));

  s.setValue("users/10.1.2.3:2000", "ALICE");
  s.setValue("users/10.1.2.3:2001", QString(101, 'X'));
  s.setValue("users/10.1.2.3:2002", QString(100, 'X'));
  EXPECT_EQ(ReadPresetUserId(s, "10.1.2.3", 2000), "ALICE");
  EXPECT_EQ(ReadPresetUserId(s, "10.1.2.3", 2001), std::nullopt);  // longer than 100 bytes
  EXPECT_EQ(ReadPresetUserId(s, "10.1.2.3", 2002), std::string(100, 'X'));
  EXPECT_EQ(ReadPresetUserId(s, "10.1.2.3", 2003), std::nullopt);
}

// Form texts join address and port with a colon. 23 characters pass in either field, while 24 in
// either field fail.
TEST(LogonForm, TextsAndLimits) {
  EXPECT_EQ(LogonToText("10.1.2.3", 2000), "Logon to 10.1.2.3:2000");
  EXPECT_EQ(UnableToConnectText("zarvel.local", 65535), "Unable to connect to zarvel.local:65535");
  EXPECT_TRUE(CheckLogonEntries(std::string(23, 'u'), std::string(23, 'p')));
  EXPECT_FALSE(CheckLogonEntries(std::string(24, 'u'), ""));
  EXPECT_FALSE(CheckLogonEntries("", std::string(24, 'p')));
}

}  // namespace
}  // namespace tarvo::testing
