// Sessions on the event loop with real stations: two sessions of one process
// through the routing-process test double (TLS, logon, password, refusals,
// routing by symbolic name, automatic replies, the queue, forwarding, the
// key service request), two direct sessions paired by the host simulator,
// the server role, and sessions closed from inside their own callbacks.
#include "comms/comm_session.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTimer>

#include "comms/session_fakes.h"
#include "comms/session_registry.h"
#include "model/notifier.h"
#include "rules/rules_fixture.h"
#include "support/host_simulator_process.h"
#include "support/qt_app.h"
#include "support/test_certs.h"
#include "support/test_tls.h"
#include "support/zarvel_double.h"

namespace tarvo {
namespace {

using testing::FakeLogon;
using testing::FakePrompt;
using testing::ListenerEvent;
using testing::RecordingListener;
using testing::ZarvelDouble;
using testing::ZarvelOptions;

// On failure this records a non-fatal test failure with the error text and returns null instead of
// aborting the test.
std::shared_ptr<TlsContext> ClientTls() {
  auto context = testing::TestClientTls();
  EXPECT_TRUE(context) << context.text();
  return context ? *std::move(context) : nullptr;
}

// The default 8000 ms bounds every wait in these tests.
bool WaitFor(const std::function<bool()>& pred, int ms = 8000) { return ZarvelDouble::WaitFor(pred, ms); }

// One session with its document and everything it is given.
struct Endpoint {
  // The session is created with new and held in a QPointer, so tests can see it turn null once a
  // deferred delete has run. direct selects the XPNET mode before any Connect.
  Endpoint(SessionRegistry& registry, FakeLogon& logon, FakePrompt& prompt, MachineCommsSettings machine,
           std::string ppd, std::string destination, bool direct = false) {
    testing::FillRulesDoc(doc);
    doc.SetPpdName(std::move(ppd));
    doc.SetDestSymProcess(std::move(destination));
    SessionServices services;
    services.notifier = &notifier;
    services.logon = &logon;
    services.prompt = &prompt;
    services.registry = &registry;
    SessionSetup setup;
    setup.documentTitle = "doc";
    setup.machine = std::move(machine);
    session = new CommSession(doc, services, setup);
    session->SetTlsContext(ClientTls());
    session->SetListenAddress("127.0.0.1");
    core().options().connectToXpnet = direct;
    core().SetListener(&listener);
  }
  // A session that already closed and deleted itself leaves the QPointer null, and deleting null
  // does nothing, so there is no double delete.
  ~Endpoint() { delete session.data(); }
  SessionCore& core() { return session->core(); }
  // Tests compare these lines from character 11 onward, skipping a fixed-width prefix.
  std::string Line(int tag) { return LogLineText(*core().log().Find(tag)); }

  CTarvoDoc doc;
  RecordingNotifier notifier;
  RecordingListener listener;
  QPointer<CommSession> session;
};

class RouterSessions : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::EnsureQtApp();
    ASSERT_TRUE(router.Start());
    // Only the router port is given; the direct port is -1.
    machine = {"127.0.0.1", router.port(), -1};
    // The logon server stands in with a token the router issued.
    logon.token = testing::ZarvelRouter::TokenWord(router.router().IssueToken());
  }
  std::unique_ptr<Endpoint> Make(std::string ppd, std::string destination) {
    return std::make_unique<Endpoint>(registry, logon, prompt, machine, std::move(ppd), std::move(destination));
  }
  // True only if Connect is accepted and the connected state is reached within the wait.
  bool Connect(Endpoint& e) {
    if (!e.core().Connect().ok()) return false;
    return WaitFor([&] { return e.core().connected(); });
  }

  ZarvelDouble router;
  MachineCommsSettings machine;
  SessionRegistry registry;
  FakeLogon logon;
  FakePrompt prompt;
};

TEST_F(RouterSessions, TwoSessionsRouteBySymbolicNameAndAnswerAutomatically) {
  auto a = Make("$SIMA", "$SIMB");
  auto b = Make("$SIMB", "$SIMA");
  ASSERT_TRUE(Connect(*a));
  ASSERT_TRUE(Connect(*b));
  EXPECT_EQ(a->core().symbolicName(), "$SIMA");
  EXPECT_EQ(a->core().logicalNetwork(), "NET1");
  // Both presented the logon server's token first.
  int tokens = 0;
  // Counts the frames that equal the token request, one per session.
  for (const auto& [client, bytes] : router.received())
    if (bytes == TokenRequest(logon.token)) ++tokens;
  EXPECT_EQ(tokens, 2);

  // Send returns the tag of the new log entry; A's log reaching 2 entries means its send plus the
  // answer.
  auto tag = a->core().Send({"REQ"});
  ASSERT_TRUE(tag) << tag.text();
  // B recognises the request from A and answers; A recognises the answer.
  ASSERT_TRUE(WaitFor([&] { return a->core().log().size() == 2; }));
  // B logs the request and then its automatic RSP; its third listener event is the RSP being
  // built.
  EXPECT_EQ(b->Line(0).substr(11), " Message REQ Received From $SIMA");
  EXPECT_EQ(b->Line(1).substr(11), " Message RSP sent to $SIMA");
  EXPECT_EQ(a->Line(1).substr(11), " Message RSP Received From $SIMB");
  EXPECT_EQ(b->listener.events[2], (ListenerEvent{"built", "RSP", 1, 0, -1}));
  // The answer carries the request's header values back.
  EXPECT_EQ(a->core().Message(1)->envelope.size(), XpnetHeader::kSize);
}

TEST_F(RouterSessions, LogonWithPassword) {
  // The prompt is shared by the fixture, so each Type answers whichever session is waiting for a
  // password.
  router.options().askPassword = true;
  auto a = Make("$SIMA", "$SIMB");
  ASSERT_TRUE(a->core().Connect().ok());
  ASSERT_TRUE(WaitFor([&] { return a->core().state() == SessionState::WaitingForPassword; }));
  // The prompt was asked once, for the user "TESTUSER".
  EXPECT_EQ(prompt.users, std::vector<std::string>{"TESTUSER"});
  (void)prompt.Type("SECRET");
  ASSERT_TRUE(WaitFor([&] { return a->core().connected(); }));

  auto b = Make("$SIMB", "$SIMA");
  ASSERT_TRUE(b->core().Connect().ok());
  ASSERT_TRUE(WaitFor([&] { return b->core().state() == SessionState::WaitingForPassword; }));
  (void)prompt.Type("WRONG");
  // A wrong password ends in Disconnected with a single notifier message.
  ASSERT_TRUE(WaitFor([&] { return b->core().state() == SessionState::Disconnected; }));
  EXPECT_EQ(b->notifier.messages, std::vector<std::string>{"Invalid username or password"});
}

TEST_F(RouterSessions, OldRouterVersionIsRefusedWithoutConnectRequest) {
  // With minor set to 9 the reply is refused, and no frame with "CN" at offset 4 reaches the
  // router, so no connect request was sent.
  router.options().versionReply.minor = 9;
  auto a = Make("$SIMA", "$SIMB");
  ASSERT_TRUE(a->core().Connect().ok());
  ASSERT_TRUE(WaitFor([&] { return !a->notifier.messages.empty(); }));
  EXPECT_EQ(a->notifier.messages, std::vector<std::string>{"Please upgrade ZARVEL process on the Tandem system"});
  EXPECT_EQ(a->core().state(), SessionState::Disconnected);
  for (const auto& [client, bytes] : router.received()) EXPECT_NE(bytes.substr(4, 2), "CN");
}

TEST_F(RouterSessions, GuardianErrorInConnectReply) {
  // The error number from the connect reply is shown in the message, here 12.
  router.options().connectError = 12;
  auto a = Make("$SIMA", "$SIMB");
  ASSERT_TRUE(a->core().Connect().ok());
  ASSERT_TRUE(WaitFor([&] { return !a->notifier.messages.empty(); }));
  EXPECT_EQ(a->notifier.messages, std::vector<std::string>{"Connection failed, Guardian Error 12"});
  EXPECT_EQ(a->core().state(), SessionState::Disconnected);
}

TEST_F(RouterSessions, QueueAndUnqueueInOrderWithAnEditedMessage) {
  auto a = Make("$SIMA", "$SIMB");
  auto b = Make("$SIMB", "$SIMA");
  ASSERT_TRUE(Connect(*a));
  ASSERT_TRUE(Connect(*b));
  // With auto-reply off, B's log counts only the requests that arrive.
  b->core().options().autoReply = false;
  // While queueing, the three sends are held. The second is edited in the queue, and only the
  // third is unqueued, so B sees exactly one message first.
  a->core().SetQueueMessages(true);
  auto first = a->core().Send({"REQ"});
  auto second = a->core().Send({"REQ"});
  auto third = a->core().Send({"REQ"});
  ASSERT_TRUE(first && second && third);
  ASSERT_TRUE(a->core().Message(*second)->SetValue("STAN", "222222").ok());
  const std::vector<int> one = {*third};
  a->core().Unqueue(one);
  ASSERT_TRUE(WaitFor([&] { return b->core().log().size() == 1; }));
  // Turning queueing off sends the rest in their original order: first, then the edited second.
  a->core().SetQueueMessages(false);
  ASSERT_TRUE(WaitFor([&] { return b->core().log().size() == 3; }));
  const auto stan = [&](int tag) {
    return std::string(b->core().Message(tag)->FindFieldInstance("STAN")->value);
  };
  EXPECT_EQ(stan(0), "000001");  // the third, unqueued first
  EXPECT_EQ(stan(1), "000001");
  EXPECT_EQ(stan(2), "222222");  // the second, with its edit
}

TEST_F(RouterSessions, SendThroughAnotherSessionAndTheKeyServiceRequest) {
  auto carrier = Make("$SIMA", "$SIMB");
  auto target = Make("$SIMB", "$SIMA");
  auto receiveOnly = Make("$SIMC", "$SIMB");
  ASSERT_TRUE(Connect(*carrier));
  ASSERT_TRUE(Connect(*target));
  target->core().options().autoReply = false;
  // The third session never connects: its messages go over the carrier.
  receiveOnly->core().SetSendThrough(carrier->core().registryIndex());
  ASSERT_TRUE(receiveOnly->core().Send({"REQ"}));
  ASSERT_TRUE(WaitFor([&] { return target->core().log().size() == 1; }));
  EXPECT_EQ(target->Line(0).substr(11), " Message REQ Received From $SIMA");

  // Key service: the router answers "SV" "EQ" with "ER".
  std::string seen;
  // The reply is "ER", a four-byte value 5, a 16-byte result field and an 80-byte error field (11
  // characters plus 69 spaces).
  router.OnRequest("SVEQ", [&](ZarvelDouble::ClientId id, std::string_view request) {
    seen = std::string(request);
    std::string er = "ER";
    er += std::string("\0\0\0\x05", 4);
    er += "RESULT-OK       ";
    er += "NO SUCH KEY" + std::string(69, ' ');
    router.Send(id, er);
  });
  KeyServiceRequest request;
  request.first = "KEYNAME";
  auto result = carrier->session->KeyService(request);
  ASSERT_TRUE(result) << result.text();
  // The frame the router saw matches BuildKeyServiceRequest byte for byte.
  EXPECT_EQ(seen, BuildKeyServiceRequest(request));
  EXPECT_EQ(result->resultText, "RESULT-OK       ");
  // The error field's trailing spaces are dropped and the value 5 is appended after a space.
  EXPECT_EQ(result->errorText, "NO SUCH KEY 5");
}

TEST_F(RouterSessions, KeyServiceWaitEndsOnTimeOutAndOnClose) {
  auto a = Make("$SIMA", "$SIMB");
  ASSERT_TRUE(Connect(*a));
  // A router that never answers the key service.
  router.OnRequest("SVEQ", [](ZarvelDouble::ClientId, std::string_view) {});
  // KeyService waits for an answer; with a silent router only the 200 ms timeout ends the wait.
  a->session->SetKeyServiceTimeout(std::chrono::milliseconds(200));
  auto timedOut = a->session->KeyService({});
  ASSERT_FALSE(timedOut);
  EXPECT_EQ(timedOut.text(), "The key service did not answer in time.");

  // Closing the session while it waits ends the wait; the session goes
  // once the wait is over, not inside it.
  a->session->SetKeyServiceTimeout(std::chrono::milliseconds(60'000));
  QPointer<CommSession> s = a->session;
  // The timer uses s as its context, so it is dropped if s has already gone; Close runs while
  // KeyService is still waiting.
  QTimer::singleShot(50, s, [s] { s->Close(); });
  auto closed = s->KeyService({});
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.text(), "The session was closed.");
  // The session is not deleted inside the wait, only after KeyService returns.
  EXPECT_TRUE(s);  // still here: deleted later
  ASSERT_TRUE(WaitFor([&] { return s.isNull(); }));
}

TEST_F(RouterSessions, SessionClosedByItsScriptWhileReceivingIsDeletedLater) {
  auto a = Make("$SIMA", "$SIMB");
  auto b = Make("$SIMB", "$SIMA");
  ASSERT_TRUE(Connect(*a));
  ASSERT_TRUE(Connect(*b));
  QPointer<CommSession> s = b->session;
  bool stillThereAfterClose = false;
  // Close is called inside B's own receive callback; the session must survive that call and go
  // only later.
  b->listener.onReceived = [&](int) {
    s->Close();
    stillThereAfterClose = !s.isNull();
  };
  ASSERT_TRUE(a->core().Send({"REQ"}));
  ASSERT_TRUE(WaitFor([&] { return s.isNull(); }));
  EXPECT_TRUE(stillThereAfterClose);
  // Once B is gone, registry index 1 no longer refers to a session.
  EXPECT_EQ(registry.Find(1)->session, nullptr);
}

// A logon server that keeps the user waiting runs the event loop; a session
// closed meanwhile goes only after Connect has returned.
class ClosingLogon final : public HostLogon {
 public:
  // Closes the session while Connect is still inside the logon and flushes deferred deletes and
  // events, to check that the session survives. It then fails as a user cancel.
  Status LogonToRouter(std::string_view, std::uint32_t) override {
    if (toClose) toClose->Close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    stillThere = !toClose.isNull();
    return Status::Fail("User Canceled");
  }
  Result<std::uint32_t> Token() override { return 1u; }
  QPointer<CommSession> toClose;
  bool stillThere = false;
};

TEST_F(RouterSessions, SessionClosedDuringTheLogonGoesAfterConnectReturns) {
  ClosingLogon closing;
  CTarvoDoc doc;
  testing::FillRulesDoc(doc);
  SessionServices services;
  services.logon = &closing;
  services.registry = &registry;
  SessionSetup setup;
  setup.machine = machine;
  QPointer<CommSession> s = new CommSession(doc, services, setup);
  closing.toClose = s;
  EXPECT_FALSE(s->Connect().ok());
  // The session was still alive at the end of the logon, although Close had run and deferred
  // deletes had been flushed.
  EXPECT_TRUE(closing.stillThere);
  ASSERT_TRUE(WaitFor([&] { return s.isNull(); }));
}

TEST_F(RouterSessions, ShortReplyFromTheRouterDisconnects) {
  // Answers GV with only 4 bytes, fewer than the 24 the session needs.
  router.OnRequest("GV", [&](ZarvelDouble::ClientId id, std::string_view) { router.Send(id, std::string("GV\x00\x03", 4)); });
  auto a = Make("$SIMA", "$SIMB");
  ASSERT_TRUE(a->core().Connect().ok());
  ASSERT_TRUE(WaitFor([&] { return a->core().log().size() == 1; }));
  EXPECT_EQ(a->core().state(), SessionState::Disconnected);
  // The short reply is logged as one entry and the session disconnects.
  EXPECT_NE(a->Line(0).find("shorter than its 24 bytes; disconnected."), std::string::npos) << a->Line(0);
}

// ---- Direct to XPNET ------------------------------------------------------------------

using HostSimulator = testing::HostSimulatorProcess;

TEST(DirectSessions, TwoSessionsPairedByTheHostSimulator) {
  testing::EnsureQtApp();
  // The port is 0 or less if the simulator failed to start; its output is shown then.
  HostSimulator xpnet(TARVOXPNET_PATH);
  ASSERT_GT(xpnet.port, 0) << xpnet.out;
  SessionRegistry registry;
  FakeLogon logon;
  FakePrompt prompt;
  // Only the direct port is given; the router port is -1.
  const MachineCommsSettings machine{"127.0.0.1", -1, xpnet.port};
  Endpoint a(registry, logon, prompt, machine, "A", "B", /*direct=*/true);
  Endpoint b(registry, logon, prompt, machine, "B", "A", /*direct=*/true);
  ASSERT_TRUE(a.core().Connect().ok());
  ASSERT_TRUE(WaitFor([&] { return a.core().connected(); }));
  ASSERT_TRUE(b.core().Connect().ok());
  ASSERT_TRUE(WaitFor([&] { return b.core().connected(); }));
  // Direct sessions never call the logon server.
  EXPECT_TRUE(logon.calls.empty());

  ASSERT_TRUE(a.core().Send({"REQ"}));
  ASSERT_TRUE(WaitFor([&] { return a.core().log().size() == 2; }));
  // Direct messages are logged as from "Network", and the answer has no router envelope.
  EXPECT_EQ(b.Line(0).substr(11), " Message REQ Received From Network");
  EXPECT_EQ(a.Line(1).substr(11), " Message RSP Received From Network");
  EXPECT_TRUE(a.core().Message(1)->envelope.empty());
}

TEST(DirectSessions, ServerRoleAcceptsOneStation) {
  testing::EnsureQtApp();
  SessionRegistry registry;
  FakeLogon logon;
  FakePrompt prompt;
  Endpoint server(registry, logon, prompt, {}, "SRV", "CLI", /*direct=*/true);
  CommsSettings listen;
  listen.ipSettingSource = 1;
  listen.clientServer = 0;
  // Port 0 lets the OS pick a free port; listenPort() then reports the real one, which the status
  // text names.
  listen.listenPort = 0;
  server.doc.SetComms(listen);
  ASSERT_TRUE(server.core().Connect().ok());
  EXPECT_EQ(server.core().state(), SessionState::WaitingForPeer);
  const int port = server.session->listenPort();
  ASSERT_GT(port, 0);
  EXPECT_EQ(server.core().statusText(), "Waiting for connection using port " + std::to_string(port));

  Endpoint client(registry, logon, prompt, {}, "CLI", "SRV", /*direct=*/true);
  CommsSettings connect;
  connect.ipSettingSource = 1;
  // clientServer 1 makes this endpoint connect to serverAddress:serverPort instead of listening.
  connect.clientServer = 1;
  connect.serverAddress = "127.0.0.1";
  connect.serverPort = static_cast<std::uint16_t>(port);
  client.doc.SetComms(connect);
  ASSERT_TRUE(client.core().Connect().ok());
  ASSERT_TRUE(WaitFor([&] { return client.core().connected() && server.core().connected(); }));
  ASSERT_TRUE(client.core().Send({"REQ"}));
  ASSERT_TRUE(WaitFor([&] { return client.core().log().size() == 2; }));
  EXPECT_EQ(client.Line(1).substr(11), " Message RSP Received From Network");

  // The peer going away disconnects the server side.
  client.core().Disconnect();
  // Only the client disconnects; the server side must notice the peer leaving and drop its own
  // connection.
  ASSERT_TRUE(WaitFor([&] { return !server.core().connected(); }));
}

}  // namespace
}  // namespace tarvo
