// The load without a window, against a host in this test on loopback that
// answers the example's authorisation requests with the document's own
// automatic reply: at once, late, in reverse order or never. Covered: the
// document loaded once or once per station, replaced stations keeping slot
// and document, the response delay (and a station that goes in between),
// a script name without Run Script, RetrySec 0, TPS, the offered rate, and
// matching with time-outs.
#include "load_generator/load_controller.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "comms/station_framer.h"
#include "document/tarvo_doc.h"
#include "engine/message_instance.h"
#include "model/notifier.h"
#include "rules/field_group_session.h"
#include "rules/message_rules.h"
#include "comms/station.h"
#include "comms/tls_layer.h"
#include "support/qt_app.h"
#include "support/temp_dir_test.h"
#include "support/test_certs.h"
#include "support/test_tls.h"

namespace tarvo {
namespace {

const std::string kDoc = std::string(TARVO_SOURCE_DIR) + "/examples/iso8583_base24.tarvo";
constexpr const char* kRequest = "AUTH-REQUEST-0100";

// Pumps the Qt event loop in slices of at most 10 ms until done returns true, and returns false
// once timeoutMs passes. Sockets and timers in these tests only progress inside such loops.
bool WaitFor(const std::function<bool()>& done, int timeoutMs = 10000) {
  QDeadlineTimer deadline(timeoutMs);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// Runs events for a fixed time whatever happens, for waits that must not end early.
void RunFor(int ms) {
  QDeadlineTimer deadline(ms);
  while (!deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Discards messages, so loading the document prints nothing.
struct Quiet final : Notifier {
  void Message(std::string_view, Kind) override {}
};

// A host that answers what it receives with the document's automatic
// reply, held back as the test says.
class FakeHost final : public ReplyPort {
 public:
  // AtOnce writes the automatic reply immediately, Hold keeps it in held until Release, and Never
  // drops it. Incoming messages are recorded in requests in every mode.
  enum class Mode { AtOnce, Hold, Never };

  // Members are built in declaration order, with groups_ taking doc_ and variables_ and rules_
  // taking doc_ and groups_. The groups are rebuilt after the document loads, and port 0 lets the
  // system pick a free port.
  FakeHost() : groups_(doc_, variables_), rules_(doc_, groups_) {
    Quiet quiet;
    EXPECT_TRUE(doc_.Load(kDoc, quiet));
    groups_.Rebuild();
    EXPECT_TRUE(server_.listen(QHostAddress::LocalHost, 0));
    // Each accepted socket gets a Conn with its own framer, kept alive both by conns_ and by the
    // readyRead handler that captures it.
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* s = server_.nextPendingConnection()) {
        auto conn = std::make_shared<Conn>(s);
        conns_.push_back(conn);
        QObject::connect(s, &QTcpSocket::readyRead, [this, conn] { Read(*conn); });
      }
    });
  }
  int port() const { return server_.serverPort(); }
  // Counts connections ever accepted; closed ones stay in conns_.
  std::size_t connections() const { return conns_.size(); }

  // The held replies, in the order they were made.
  std::vector<std::pair<QTcpSocket*, std::string>> held;
  std::vector<std::string> requests;  // names of what came in
  Mode mode = Mode::AtOnce;

  // Takes the list before writing, so held is empty afterwards; reverse sends the newest reply
  // first.
  void Release(bool reverse) {
    auto out = std::move(held);
    held.clear();
    if (reverse) std::reverse(out.begin(), out.end());
    for (auto& [socket, bytes] : out) Write(socket, bytes);
  }
  // The bytes of the named message of the document.
  std::string Build(const std::string& name) {
    // A failed build gives an empty string, not an error.
    auto m = rules_.Build(name, nullptr, *this);
    return m ? m->Bytes() : std::string();
  }
  // connection is an index in accept order; at throws if it is out of range.
  void SendTo(std::size_t connection, const std::string& name) {
    auto m = rules_.Build(name, nullptr, *this);
    ASSERT_TRUE(m);
    Write(conns_.at(connection)->socket, m->Bytes());
  }
  void CloseAll() {
    // abort drops each connection at once, so the stations see a disconnect.
    for (auto& c : conns_) c->socket->abort();
  }

 private:
  struct Conn {
    explicit Conn(QTcpSocket* s) : socket(s), framer(FramingSettings{}) {}
    QTcpSocket* socket;
    StationFramer framer;
  };
  // Feeds whatever arrived and handles every whole message cut from it. current_ is set first
  // because rules_.Received may call Send, which answers on current_.
  void Read(Conn& c) {
    const QByteArray data = c.socket->readAll();
    c.framer.Feed(std::string_view(data.constData(), static_cast<std::size_t>(data.size())));
    while (c.framer.Cut() == StationFramer::CutResult::Message) {
      current_ = c.socket;
      ReceiveResult r = rules_.Received(c.framer.message(), *this);
      if (r.received) requests.push_back(r.received->name);
    }
  }
  // A fresh framer with default settings is built for each write, so framing keeps no state
  // between writes.
  void Write(QTcpSocket* socket, const std::string& bytes) {
    std::string framed;
    ASSERT_TRUE(StationFramer(FramingSettings{}).Frame(bytes, framed));
    socket->write(framed.data(), static_cast<qint64>(framed.size()));
  }
  // ReplyPort
  void Send(std::unique_ptr<MessageInstance> reply) override {
    if (mode == Mode::Never) return;
    if (mode == Mode::Hold) {
      held.emplace_back(current_, reply->Bytes());
      return;
    }
    Write(current_, reply->Bytes());
  }
  void Log(std::string_view) override {}
  ReplySettings Settings() const override { return {}; }

  CTarvoDoc doc_;
  VariableStore variables_;
  FieldGroupSession groups_;
  MessageRules rules_;
  QTcpServer server_;
  std::vector<std::shared_ptr<Conn>> conns_;
  QTcpSocket* current_ = nullptr;
};

// Uses a shared document by default; tests that need one per station override it.
LoadDefinition Definition(int port, int stations) {
  LoadDefinition d;
  d.documentPath = kDoc;
  d.hostAddress = "127.0.0.1";
  d.hostPort = port;
  d.stationCount = stations;
  d.shareDocument = true;
  return d;
}

class LoadTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::EnsureQtApp(); }
  // Loads documents through CTarvoDoc but counts each call in loads, and returns a load's failure
  // status unchanged.
  LoadServices CountingServices() {
    LoadServices s;
    s.loadDocument = [this](const std::string& path) -> Result<std::unique_ptr<CTarvoDoc>> {
      ++loads;
      auto doc = std::make_unique<CTarvoDoc>();
      Quiet quiet;
      if (Status ok = doc->Load(path, quiet); !ok) return ok;
      return doc;
    };
    return s;
  }
  int loads = 0;
};

// Sharing shows both in the count of loads and in whether the first and last stations return the
// same document object.
TEST_F(LoadTest, ASharedDocumentIsLoadedOnceAndOtherwiseOncePerStation) {
  FakeHost host;
  for (const bool share : {true, false}) {
    loads = 0;
    LoadController load(CountingServices());
    LoadDefinition d = Definition(host.port(), 100);
    d.shareDocument = share;
    ASSERT_TRUE(load.Start(d));
    EXPECT_EQ(loads, share ? 1 : 100);
    EXPECT_EQ(&load.station(0)->document() == &load.station(99)->document(), share);
    load.Stop();
  }
}

// Fails before any station exists, so no host is needed.
TEST_F(LoadTest, ADocumentThatDoesNotLoadStartsNothing) {
  LoadController load;
  LoadDefinition d = Definition(1, 3);
  d.documentPath = "/nonexistent/doc.tarvo";
  const Status started = load.Start(d);
  EXPECT_EQ(started.text(), "Failed to open Document");
  EXPECT_FALSE(load.running());
  EXPECT_EQ(load.stationCount(), 0U);
}

TEST_F(LoadTest, StationsConnectAndAnswerTheHostsRequestsWithTheirAutomaticReply) {
  FakeHost host;
  LoadController load;
  ASSERT_TRUE(load.Start(Definition(host.port(), 5)));
  ASSERT_TRUE(WaitFor([&] { return host.connections() == 5; }));
  // Tick is what refreshes connectedStations and tps from the stations.
  load.Tick();
  EXPECT_EQ(load.connectedStations(), 5);
  // Never keeps the host from answering the stations' replies, so requests holds only those
  // replies.
  host.mode = FakeHost::Mode::Never;
  for (std::size_t c = 0; c < 5; ++c) host.SendTo(c, kRequest);
  ASSERT_TRUE(WaitFor([&] { return host.requests.size() == 5; }));
  EXPECT_EQ(host.requests, std::vector<std::string>(5, "AUTH-RESPONSE-0110"));
  load.Tick();
  // Five replies in one tick give 5, and TpsText pads it to three digits.
  EXPECT_EQ(load.tps(), 5U);
  EXPECT_EQ(load.TpsText(), "005");
  EXPECT_EQ(load.counters().received, 5U);
}

// A station that is not connected is replaced once it has been so for more
// than RetrySec whole seconds; the new one keeps the slot and the document.
TEST_F(LoadTest, AReplacedStationKeepsItsSlotAndItsDocument) {
  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
  const int port = closed.serverPort();
  closed.close();  // nobody listens there now
  for (const bool share : {true, false}) {
    LoadController load;
    LoadDefinition d = Definition(port, 2);
    d.shareDocument = share;
    // With RetrySec 0 the replacement comes after at least a whole second, and the 4 s wait leaves
    // room for that.
    d.retrySec = 0;
    ASSERT_TRUE(load.Start(d));
    const CTarvoDoc* doc = &load.station(1)->document();
    // A generation above this one shows the slot's station was replaced.
    const std::uint32_t first = load.station(1)->generation();
    ASSERT_TRUE(WaitFor([&] { return load.station(1)->state() == LoadStation::State::Disconnected; }));
    ASSERT_TRUE(WaitFor([&] { return load.station(1)->generation() > first; }, 4000));
    EXPECT_EQ(load.station(1)->slot(), 1);
    EXPECT_EQ(&load.station(1)->document(), doc);
  }
}

TEST_F(LoadTest, AScriptNameWithoutRunScriptNeitherRunsNorConnects) {
  FakeHost host;
  LoadController load;
  LoadDefinition d = Definition(host.port(), 3);
  d.scriptName = "station.SSF";
  d.runScript = false;
  ASSERT_TRUE(load.Start(d));
  // Waits 1.5 s to see that nothing connects later either.
  RunFor(1500);
  EXPECT_EQ(host.connections(), 0U);
  EXPECT_EQ(load.connectedStations(), 0);
  EXPECT_EQ(load.station(0)->generation(), 1U);  // not replaced either
}

TEST_F(LoadTest, DelayedRepliesLeaveAfterTheDelayAndDieWithTheirStation) {
  FakeHost host;
  LoadController load;
  LoadDefinition d = Definition(host.port(), 2);
  d.responseDelayMs = 500;
  ASSERT_TRUE(load.Start(d));
  ASSERT_TRUE(WaitFor([&] { return host.connections() == 2; }));
  host.mode = FakeHost::Mode::Never;
  QElapsedTimer clock;
  clock.start();
  host.SendTo(0, kRequest);
  // sent counts the reply when it is handed to the delay, before it reaches the host.
  ASSERT_TRUE(WaitFor([&] { return load.counters().sent == 1; }));
  // Handed over (and counted) at once, sent half a second later.
  load.Tick();
  EXPECT_EQ(load.tps(), 1U);
  ASSERT_TRUE(WaitFor([&] { return host.requests.size() == 1; }));
  // The reply reaches the host no sooner than the 500 ms delay after the request went out.
  EXPECT_GE(clock.elapsed(), 500);

  // The station goes before its delayed reply is due: nothing is sent.
  host.SendTo(1, kRequest);
  ASSERT_TRUE(WaitFor([&] { return load.counters().sent == 2; }));
  // Closing while the second reply is still delayed must drop it: the host keeps one request and
  // dropped counts one.
  host.CloseAll();
  RunFor(800);
  EXPECT_EQ(host.requests.size(), 1U);
  EXPECT_EQ(load.counters().dropped, 1U);
}

// The offered rate: requests at a fixed rate, replies matched in order and
// timed; a host that answers late, in reverse order or never.
TEST_F(LoadTest, OfferedRequestsAreMatchedInOrderOrByKeyAndTimedOut) {
  struct Case {
    const char* name;
    FakeHost::Mode mode;
    bool reverse;
    // Field names to match replies by; empty means replies are matched in order.
    std::vector<std::string> match;
    bool allMatched;
  };
  const Case cases[] = {
      {"at once", FakeHost::Mode::AtOnce, false, {}, true},
      {"late, in order", FakeHost::Mode::Hold, false, {}, true},
      {"reversed, by key", FakeHost::Mode::Hold, true, {"STAN"}, true},
      {"never", FakeHost::Mode::Never, false, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHost host;
    host.mode = c.mode;
    LoadController load;
    OfferedLoad offered;
    // 200 requests a second for 300 ms is about 60, so more than 20 shows the rate is running.
    offered.rate = 200;
    offered.message = kRequest;
    offered.matchFields = c.match;
    offered.replyTimeoutMs = 1500;
    ASSERT_TRUE(load.Start(Definition(host.port(), 1), offered));
    ASSERT_TRUE(WaitFor([&] { return load.station(0)->connected(); }));
    RunFor(300);
    const std::uint64_t requests = load.counters().requests;
    ASSERT_GT(requests, 20U);
    // All requests must reach the host before Hold releases, so every reply is in held.
    ASSERT_TRUE(WaitFor([&] { return host.requests.size() >= requests; }));
    if (c.mode == FakeHost::Mode::Hold) {
      RunFor(200);
      host.Release(c.reverse);
    }
    // A host that never answers needs more than the 1500 ms reply timeout for every request to
    // time out.
    RunFor(c.allMatched ? 300 : 2500);
    load.Tick();
    const LoadCounters counters = load.counters();
    load.Stop();
    if (c.allMatched) {
      // Up to two fewer matches than the requests seen by both sides are tolerated.
      EXPECT_GE(counters.matched, std::min<std::uint64_t>(requests, host.requests.size()) - 2) << counters.requests;
      EXPECT_EQ(counters.timeouts, 0U);
      // Held back for 200 ms at least: the round trip shows it.
      if (c.mode == FakeHost::Mode::Hold) EXPECT_GE(load.runLatency().ValueAtPercentile(50), 200000U);
    } else {
      EXPECT_EQ(counters.matched, 0U);
      // At least the requests counted after 300 ms time out; more were sent after that count.
      EXPECT_GE(counters.timeouts, requests);
    }
  }
}

// A host that speaks TLS: the stations connect through the handshake,
// trusting the test CA, and answer over it.
class TlsHost final : public StationEvents {
 public:
  // Listens with the test server certificate on a free loopback port. Events from the accepted
  // connection set connected and collect received messages.
  TlsHost() {
    TlsSettings server;
    server.certificatePem = testing::GetTestCertificates().serverPem;
    auto context = TlsContext::Create(server);
    EXPECT_TRUE(context) << context.text();
    station = CStation::Create(*this, FramingSettings{}, /*useTls=*/true);
    station->SetTlsContext(*context);
    EXPECT_TRUE(station->Listen(0, "127.0.0.1"));
  }
  void ConnectFailed(int, CStation&) override {}
  void MessageReceived(std::string_view message) override { received.emplace_back(message); }
  void Disconnected() override { connected = false; }
  void Connected(CStation&) override { connected = true; }
  StationPtr station;
  bool connected = false;
  std::vector<std::string> received;
};

TEST_F(LoadTest, StationsSpeakTlsWhenToldAndAnswerOverIt) {
  TlsHost host;
  LoadServices services;
  // Client TLS settings that trust the test CA, passed to the controller through its services.
  auto trust = testing::TestClientTls();
  ASSERT_TRUE(trust) << trust.text();
  services.tls = *trust;
  LoadController load(services);
  ASSERT_TRUE(load.Start(Definition(host.station->listenPort(), 1)));
  ASSERT_TRUE(WaitFor([&] { return host.connected && load.station(0)->connected(); }));
  // The host's request, answered with the automatic reply.
  FakeHost builder;
  ASSERT_TRUE(host.station->Send(builder.Build(kRequest)));
  ASSERT_TRUE(WaitFor([&] { return !host.received.empty(); }));
  // The reply went over TLS to the host and was counted as sent.
  EXPECT_EQ(load.counters().sent, 1U);
}

TEST_F(LoadTest, TheOfferedRateIsKeptWhateverTheRepliesDo) {
  FakeHost host;
  // No replies at all, so the measured rate cannot depend on them.
  host.mode = FakeHost::Mode::Never;
  LoadController load;
  OfferedLoad offered;
  offered.rate = 1000;
  offered.message = kRequest;
  ASSERT_TRUE(load.Start(Definition(host.port(), 4), offered));
  // The rate is measured only once all four stations are connected.
  ASSERT_TRUE(WaitFor([&] {
    for (int slot = 0; slot < 4; ++slot)
      if (!load.station(slot)->connected()) return false;
    return true;
  }));
  const std::uint64_t before = load.counters().requests;
  QElapsedTimer clock;
  clock.start();
  RunFor(2000);
  const double seconds = static_cast<double>(clock.elapsed()) / 1000.0;
  const double rate = static_cast<double>(load.counters().requests - before) / seconds;
  // Measured over about 2 s, and must be within 5 % of the 1000 a second asked for.
  EXPECT_NEAR(rate, 1000.0, 50.0);
  load.Stop();
}


// ---- Scripts in the stations ----------------------------------------------------------

class LoadScriptTest : public testing::TempDirTest {
 protected:
  LoadScriptTest() : TempDirTest("load-script-") {}
  void SetUp() override {
    TempDirTest::SetUp();
    testing::EnsureQtApp();
  }
  // A definition whose stations run this script.
  LoadDefinition WithScript(int port, int stations, const std::string& script) {
    // Every test writes its script to the same file in its temporary directory.
    const std::filesystem::path file = dir_ / "station.SSF";
    Write(file, script);
    LoadDefinition d = Definition(port, stations);
    d.scriptName = file.string();
    d.runScript = true;
    return d;
  }
  // True if any line of the shared log equals line exactly.
  static bool Logged(const LoadController& load, const std::string& line) {
    return std::find(load.log().begin(), load.log().end(), line) != load.log().end();
  }
};

// Each station runs the script on a session of its own: the script decides
// when to connect, StationNumber is the slot, messages come from "NETWORK"
// and are answered by the automatic reply (which the script sees built),
// and Log lines go to the shared log.
constexpr const char* kAnsweringScript = R"(
Sub TarvoComm_OnConnect()
  TarvoComm.Log "connected " & TarvoComm.StationNumber
End Sub
Sub TarvoComm_OnMsgReceived(Source, Name, Tag)
  TarvoComm.Log "received " & Name & " from " & Source & " on " & TarvoComm.StationNumber
End Sub
Sub TarvoComm_OnMsgBuilt(Name, Tag, InTag, UsingTag)
  TarvoComm.Log "built " & Name & " for " & InTag & " on " & TarvoComm.StationNumber
End Sub
Sub TarvoComm_OnStopScript()
  TarvoComm.Log "stopped " & TarvoComm.StationNumber
End Sub
TarvoComm.Log "started " & TarvoComm.StationNumber
TarvoComm.Connect
)";

TEST_F(LoadScriptTest, EveryStationRunsTheScriptOnItsOwnSession) {
  FakeHost host;
  host.mode = FakeHost::Mode::Never;
  LoadController load;
  ASSERT_TRUE(load.Start(WithScript(host.port(), 3, kAnsweringScript)));
  // The top-level lines run inside Start, so the started lines are there before any waiting.
  for (int slot = 0; slot < 3; ++slot) EXPECT_TRUE(Logged(load, "started " + std::to_string(slot))) << slot;
  ASSERT_TRUE(WaitFor([&] { return host.connections() == 3; }));
  ASSERT_TRUE(WaitFor([&] { return Logged(load, "connected 0") && Logged(load, "connected 2"); }));
  for (std::size_t c = 0; c < 3; ++c) host.SendTo(c, kRequest);
  ASSERT_TRUE(WaitFor([&] { return host.requests.size() == 3; }));
  EXPECT_EQ(host.requests, std::vector<std::string>(3, "AUTH-RESPONSE-0110"));
  for (int slot = 0; slot < 3; ++slot) {
    const std::string n = std::to_string(slot);
    EXPECT_TRUE(Logged(load, "received AUTH-REQUEST-0100 from NETWORK on " + n)) << slot;
    EXPECT_TRUE(Logged(load, "built AUTH-RESPONSE-0110 for 0 on " + n)) << slot;
  }
  load.Tick();
  EXPECT_EQ(load.connectedStations(), 3);
  EXPECT_EQ(load.tps(), 3U);
  EXPECT_EQ(load.counters().received, 3U);
  load.Stop();
  // Stop runs every station's OnStopScript before it returns.
  for (int slot = 0; slot < 3; ++slot) EXPECT_TRUE(Logged(load, "stopped " + std::to_string(slot))) << slot;
}

TEST_F(LoadScriptTest, ExecuteReachesEveryScriptAndClearLogEmptiesTheSharedLog) {
  FakeHost host;
  LoadController load;
  int cleared = 0;
  // Counts logCleared signals; one ClearLog from one station must give exactly one.
  QObject::connect(&load, &LoadController::logCleared, [&] { ++cleared; });
  ASSERT_TRUE(load.Start(WithScript(host.port(), 4, "TarvoComm.Log \"up\"\n")));
  // One "up" line per station, from the script's top-level code.
  EXPECT_EQ(load.log().size(), 4U);
  load.Execute("TarvoComm.Log \"exec \" & TarvoComm.StationNumber");
  for (int slot = 0; slot < 4; ++slot) EXPECT_TRUE(Logged(load, "exec " + std::to_string(slot))) << slot;
  EXPECT_EQ(load.executeHistory().front(), "TarvoComm.Log \"exec \" & TarvoComm.StationNumber");
  // Only station 3 clears, yet the log is empty: it is one log for all stations.
  load.Execute("If TarvoComm.StationNumber = 3 Then TarvoComm.ClearLog");
  EXPECT_TRUE(load.log().empty());
  EXPECT_EQ(cleared, 1);
  EXPECT_EQ(host.connections(), 0U);  // the script never connected
}

// What a station's object answers in place of the members that need a
// window or an audit.
TEST_F(LoadScriptTest, MembersWithoutAWindowDoNothing) {
  FakeHost host;
  LoadController load;
  ASSERT_TRUE(load.Start(WithScript(host.port(), 1, R"(
Dim v, n : v = "kept" : n = "kept"
TarvoComm.Log "AuditStart " & TarvoComm.AuditStart("/tmp/never-written.aud", v) & " " & v
TarvoComm.Log "AuditEnd " & TarvoComm.AuditEnd()
TarvoComm.Log "AuditGetName " & TarvoComm.AuditGetName(n) & " " & n
TarvoComm.Log "DisplayMsg " & TarvoComm.DisplayMsg(0)
TarvoComm.Log "UnQueueMsg " & TarvoComm.UnQueueMsg(0)
TarvoComm.SimulateStation = True
TarvoComm.Log "SimulateStation " & TarvoComm.SimulateStation
TarvoComm.StationNumber = 7
TarvoComm.Log "StationNumber " & TarvoComm.StationNumber
TarvoComm.Log "ExecuteList [" & TypeName(TarvoComm.ExecuteList) & "]"
TarvoComm.Log "ServerSymName [" & TarvoComm.ServerSymName & "]"
TarvoComm.Log "SetWindowTitle [" & TarvoComm.SetWindowTitle("x") & "]"
TarvoComm.Log "GetMsgNames [" & TarvoComm.GetMsgNames(n) & "] " & n
TarvoComm.Log "SetFocus [" & TarvoComm.SetFocus() & "]"
)")));
  // Each of these members returns False or an empty value and leaves its out argument as it was.
  // Assignments to SimulateStation and StationNumber are ignored.
  const std::vector<std::string> expected = {
      "AuditStart False kept", "AuditEnd False",      "AuditGetName False kept", "DisplayMsg False",
      "UnQueueMsg False",      "SimulateStation False", "StationNumber 0",       "ExecuteList [Empty]",
      "ServerSymName []",      "SetWindowTitle []",   "GetMsgNames [] kept",     "SetFocus []"};
  EXPECT_EQ(std::vector<std::string>(load.log().begin(), load.log().end()), expected);
  // AuditStart must not create the file.
  EXPECT_FALSE(std::filesystem::exists("/tmp/never-written.aud"));
}

TEST_F(LoadScriptTest, AScriptThatCannotBeReadOrCompiledStartsNothing) {
  LoadController load;
  // Writes an empty script, then points the definition at a file that does not exist.
  LoadDefinition missing = WithScript(1, 2, "");
  missing.scriptName = (dir_ / "missing.SSF").string();
  const Status notRead = load.Start(missing);
  EXPECT_EQ(notRead.text(), "Error : The file could not be located.\nOperation : Open\nFile : " + missing.scriptName);
  EXPECT_FALSE(load.running());

  const Status notCompiled = load.Start(WithScript(1, 2, "If Then\n"));
  EXPECT_FALSE(notCompiled);
  // Only part of the compiler's message is checked.
  EXPECT_NE(notCompiled.text().find("compilation error"), std::string::npos) << notCompiled.text();
  EXPECT_FALSE(load.running());
  EXPECT_EQ(load.stationCount(), 0U);

  OfferedLoad offered;
  offered.rate = 10;
  offered.message = kRequest;
  // An offered rate together with a script is refused with its own text.
  EXPECT_EQ(load.Start(WithScript(1, 2, "\n"), offered).text(), LoadTexts::kRateWithScript);
}

// A script's messages go through the load: counted, and held for the
// response delay; a station whose script disconnects is not replaced.
TEST_F(LoadScriptTest, ScriptMessagesAreCountedAndDelayedAndItsStationIsNotReplaced) {
  FakeHost host;
  host.mode = FakeHost::Mode::Never;
  LoadController load;
  LoadDefinition d = WithScript(host.port(), 2, R"(
Sub TarvoComm_OnConnect()
  Dim t
  If Not TarvoComm.SendMsg("AUTH-REQUEST-0100", -1, t) Then TarvoComm.Log "not sent"
End Sub
TarvoComm.Connect
)");
  // A 300 ms delay applies to the script's own messages. RetrySec 0 would otherwise let a
  // disconnected station be replaced within about a second.
  d.responseDelayMs = 300;
  d.retrySec = 0;
  ASSERT_TRUE(load.Start(d));
  QElapsedTimer clock;
  clock.start();
  ASSERT_TRUE(WaitFor([&] { return load.counters().sent == 2; }));
  const qint64 handed = clock.elapsed();
  ASSERT_TRUE(WaitFor([&] { return host.requests.size() == 2; }));
  // At least 250 ms between hand-over and arrival shows the 300 ms delay held back the script's
  // messages.
  EXPECT_GE(clock.elapsed() - handed, 250);
  EXPECT_EQ(host.requests, std::vector<std::string>(2, kRequest));
  // SendMsg returned true in both stations.
  EXPECT_FALSE(Logged(load, "not sent"));

  // Execute runs the line in every station's script, so both stations disconnect.
  load.Execute("TarvoComm.Disconnect");
  ASSERT_TRUE(WaitFor([&] { return !load.station(0)->connected() && !load.station(1)->connected(); }));
  // 2.2 s is past the time a station took to be replaced with RetrySec 0, yet the generation stays
  // 1.
  RunFor(2200);
  load.Tick();
  EXPECT_EQ(load.station(0)->generation(), 1U);
  EXPECT_EQ(load.connectedStations(), 0);
}

// A handler that never returns does not hold the load: the one watchdog of
// the stations' scripts lets the event loop run inside it, a Stop asked for
// meanwhile ends the call, and the stations go once it has returned.
TEST_F(LoadScriptTest, StopEndsAScriptThatNeverReturns) {
  FakeHost host;
  LoadController load;
  ASSERT_TRUE(load.Start(WithScript(host.port(), 2, "Sub TarvoComm_OnStopScript()\n TarvoComm.Log \"stop\"\nEnd Sub\n")));
  // This timer can only fire because the watchdog runs the event loop inside the endless Execute.
  QTimer::singleShot(700, &load, [&] { load.Stop(); });
  QElapsedTimer clock;
  clock.start();
  // Blocks until the Stop ends the call; the 5 s bound shows the loop was ended rather than left
  // to run.
  load.Execute("Do : Loop");
  EXPECT_LT(clock.elapsed(), 5000);
  ASSERT_TRUE(WaitFor([&] { return !load.running(); }));
  // Each of the two stations ran OnStopScript exactly once.
  EXPECT_EQ(std::count(load.log().begin(), load.log().end(), "stop"), 2);
}

}  // namespace
}  // namespace tarvo
