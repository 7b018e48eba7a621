// The session without sockets: the router's handshake byte for byte, the
// failure texts, receiving and answering, the queue, forwarding through
// another session, the key service request and a session that a script
// deletes in the middle of its own event, and the audit of its traffic.
#include "comms/session_core.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

#include "audit/audit_test_util.h"
#include "audit/session_audit_file.h"
#include "comms/session_message_source.h"
#include "comms/session_registry.h"
#include "model/host_header.h"
#include "model/notifier.h"
#include "rules/rules_fixture.h"
#include "comms/session_fakes.h"
#include "utils/file_error.h"
#include "utils/hex.h"

namespace tarvo {
namespace {

using testing::FakeLogon;
using testing::FakePrompt;
using testing::FakeSessionHost;
using testing::ListenerEvent;
using testing::RecordingListener;

// Writes v big-endian, high byte first; values above 0xFFFF lose their high bits. Example: 10
// gives 00 0A.
void Put16(std::string& out, unsigned v) {
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
  out.push_back(static_cast<char>(v & 0xFF));
}

// Cuts s to n bytes, then pads, so the result is always exactly n bytes.
std::string Padded(std::string_view s, std::size_t n, char pad = ' ') {
  std::string out(s.substr(0, n));
  out.resize(n, pad);
  return out;
}

// GV reply: "GV", major, minor and flag words, then a 16-byte NUL-padded user, 24 bytes in all. In
// these tests flag 1 makes the session ask for a password.
std::string Gv(unsigned major, unsigned minor, unsigned flag, std::string_view user = "TESTUSER") {
  std::string m = "GV";
  Put16(m, major);
  Put16(m, minor);
  Put16(m, flag);
  return m + Padded(user, 16, '\0');
}

// CR reply: "CR", the error word, a 16-byte blank-padded name, the 4-byte network "NET1", then the
// major and minor words, 28 bytes in all.
std::string Cr(unsigned error, std::string_view name = "$TV1", unsigned major = 3, unsigned minor = 10) {
  std::string m = "CR";
  Put16(m, error);
  m += Padded(name, 16) + Padded("NET1", 4);
  Put16(m, major);
  Put16(m, minor);
  return m;
}

// VU reply of 4 bytes. The tests treat result 1 as accepted and 0 as rejected.
std::string Vu(unsigned result) {
  std::string m = "VU";
  Put16(m, result);
  return m;
}

// "MR" carrying text behind an XPNET header that names its length.
std::string Mr(std::string_view source, std::string_view text) {
  // Word 33 carries the text's length and header bytes 6 to 21 the source name. The session reads
  // these to split and label the text.
  std::string data = XpnetHeader::MakeDefault();
  EXPECT_TRUE(XpnetHeader::SetWord(data, 33, static_cast<std::uint16_t>(text.size())));
  data.replace(6, 16, Padded(source, 16));
  data += text;
  std::string m = "MR";
  // The 20-byte prefix is "MR", a zero word and the padded source, then the XPNET data.
  Put16(m, 0);
  return m + Padded(source, 16) + data;
}

// Wires fakes and a real SessionRegistry into one SessionCore. core is declared last, so it is
// destroyed first, while everything it was given still exists. direct sets connectToXpnet: the
// tests show a direct session skips logon and the router handshake, uses the second port and no
// TLS.
struct CoreFixture {
  explicit CoreFixture(bool direct = false) {
    testing::FillRulesDoc(doc);
    doc.SetPpdName("$TV1");
    doc.SetDestSymProcess("HOST");
    setup.documentTitle = "doc.tarvo";
    // Address, router port and XPNET port: 7000 is used through the router, 7001 directly.
    setup.machine = {"127.0.0.1", 7000, 7001};
    services.notifier = &notifier;
    services.logon = &logon;
    services.prompt = &prompt;
    services.registry = &registry;
    services.clock = &clock;
    core = std::make_unique<SessionCore>(doc, host, services, setup);
    core->options().connectToXpnet = direct;
    core->SetListener(&listener);
  }

  std::string Request(std::string_view stan = "123456") {
    auto m = testing::Build(doc, "REQ");
    EXPECT_TRUE(m->SetValue("STAN", stan).ok());
    return m->Bytes();
  }

  // Through the router without a password, up to "CR".
  void ConnectRouter() {
    ASSERT_TRUE(core->Connect().ok());
    core->StationConnected();
    core->StationMessage(Gv(3, 10, 0));
    core->StationMessage(Cr(0));
    ASSERT_EQ(core->state(), SessionState::Connected);
    host.sent.clear();
    listener.events.clear();
  }
  void ConnectDirect() {
    ASSERT_TRUE(core->Connect().ok());
    core->StationConnected();
    ASSERT_EQ(core->state(), SessionState::Connected);
    listener.events.clear();
  }
  // Collects the first display line of every log entry, index 0 to size - 1.
  std::vector<std::string> Lines() const {
    std::vector<std::string> out;
    for (int i = 0; i < core->log().size(); ++i) out.push_back(LogLineText(*core->log().Find(i)));
    return out;
  }

  CTarvoDoc doc;
  // The fixed local time's seconds and 120 ms show as "10:30:05.12" in every log line. The second
  // value is the epoch milliseconds that tests later set with Set.
  FixedClock clock{{2026, 12, 15, 10, 30, 5, 120}, 0};
  RecordingNotifier notifier;
  FakeLogon logon;
  FakePrompt prompt;
  SessionRegistry registry;
  FakeSessionHost host;
  RecordingListener listener;
  SessionSetup setup;
  SessionServices services;
  std::unique_ptr<SessionCore> core;
};

// Connect logs on with the router address and port, opens a TLS station, starts a 90 s connection
// timer and disables the window.
TEST(SessionHandshake, WithoutPasswordTheRequestsGoOutByteForByte) {
  CoreFixture fx;
  ASSERT_TRUE(fx.core->Connect().ok());
  ASSERT_EQ(fx.logon.calls.size(), 1u);
  EXPECT_EQ(fx.logon.calls[0], (std::pair<std::string, std::uint32_t>("127.0.0.1", 7000)));
  ASSERT_EQ(fx.host.opened.size(), 1u);
  EXPECT_TRUE(fx.host.opened[0].useTls);  // the router always speaks TLS
  EXPECT_EQ(fx.core->state(), SessionState::Connecting);
  EXPECT_EQ(fx.host.timers.at(SessionTimer::Connection), std::chrono::milliseconds(90'000));
  EXPECT_FALSE(fx.core->windowEnabled());

  // Once the station is up, two requests go out and the version timer starts. The second request
  // is "RT" 00 64 "GV".
  fx.core->StationConnected();
  ASSERT_EQ(fx.host.sent.size(), 2u);
  EXPECT_EQ(ToHex(fx.host.sent[0]), "52540000415300000A1B2C3D");
  EXPECT_EQ(ToHex(fx.host.sent[1]), "525400644756");
  EXPECT_EQ(fx.core->state(), SessionState::WaitingForVersion);
  EXPECT_EQ(fx.host.timers.count(SessionTimer::Version), 1u);

  // A GV of 3.10 with flag 0 stops the version timer and sends CN with the document's name "$TV1".
  fx.core->StationMessage(Gv(3, 10, 0));
  EXPECT_EQ(fx.host.timers.count(SessionTimer::Version), 0u);
  ASSERT_EQ(fx.host.sent.size(), 3u);
  EXPECT_EQ(fx.host.sent[2], ConnectRequest("$TV1"));
  EXPECT_EQ(fx.core->state(), SessionState::WaitingForConnectReply);

  // The name in CR becomes the symbolic name and title, while the registry's name field keeps
  // "$TV1". Only now are the timers gone and the window enabled.
  fx.core->StationMessage(Cr(0, "$SIM1"));
  EXPECT_EQ(fx.core->state(), SessionState::Connected);
  EXPECT_TRUE(fx.host.timers.empty());
  EXPECT_TRUE(fx.core->windowEnabled());
  EXPECT_EQ(fx.core->symbolicName(), "$SIM1");
  EXPECT_EQ(fx.core->logicalNetwork(), "NET1");
  EXPECT_EQ(fx.core->Title(), "doc.tarvo:Connected to : $SIM1");
  const SessionRegistryEntry* entry = fx.registry.Find(fx.core->registryIndex());
  ASSERT_NE(entry, nullptr);
  EXPECT_TRUE(entry->connected);
  EXPECT_EQ(entry->symbolicName, "$SIM1");
  EXPECT_EQ(entry->nameField, "$TV1");
  EXPECT_EQ(fx.listener.events, (std::vector<ListenerEvent>{{"connect"}}));
  EXPECT_TRUE(fx.notifier.messages.empty());
}

TEST(SessionHandshake, PasswordIsAskedSentPaddedAndWiped) {
  CoreFixture fx;
  ASSERT_TRUE(fx.core->Connect().ok());
  fx.core->StationConnected();
  fx.core->StationMessage(Gv(3, 10, 1, "OPERATOR"));
  EXPECT_EQ(fx.core->state(), SessionState::WaitingForPassword);
  EXPECT_EQ(fx.host.timers.count(SessionTimer::Connection), 0u);  // the user may take their time
  ASSERT_EQ(fx.prompt.users, std::vector<std::string>{"OPERATOR"});

  const std::string seen = fx.prompt.Type("abc");
  EXPECT_TRUE(seen.empty());  // wiped before the callback returned
  ASSERT_EQ(fx.host.sent.size(), 3u);
  // "RT" 00 64 "VU", the user padded with NULs to 16 bytes, and the password padded with blanks to
  // 8 bytes.
  EXPECT_EQ(fx.host.sent[2], "RT" + std::string("\x00\x64", 2) + "VU" + "OPERATOR" + std::string(8, '\0') + "abc     ");
  EXPECT_EQ(fx.core->state(), SessionState::WaitingForValidation);
  EXPECT_EQ(fx.host.timers.count(SessionTimer::Connection), 1u);

  fx.core->StationMessage(Vu(1));
  EXPECT_EQ(fx.core->state(), SessionState::WaitingForConnectReply);
  EXPECT_EQ(fx.host.sent.back(), ConnectRequest("$TV1"));
  fx.core->StationMessage(Cr(0));
  EXPECT_TRUE(fx.core->connected());
  // The password reached no log line.
  for (const auto& line : fx.Lines()) EXPECT_EQ(line.find("abc"), std::string::npos) << line;
}

// Nine characters are refused with a notice and the user is asked again, without sending VU. Eight
// are accepted, and the password starts at byte 22 (6 + 16).
TEST(SessionHandshake, PasswordOfWrongLengthIsAskedAgain) {
  CoreFixture fx;
  ASSERT_TRUE(fx.core->Connect().ok());
  fx.core->StationConnected();
  fx.core->StationMessage(Gv(3, 10, 1));
  (void)fx.prompt.Type("123456789");
  EXPECT_EQ(fx.notifier.messages, std::vector<std::string>{"Invalid password length"});
  EXPECT_EQ(fx.prompt.users.size(), 2u);
  EXPECT_EQ(fx.host.sent.size(), 2u);  // no "VU"
  (void)fx.prompt.Type("12345678");
  EXPECT_EQ(fx.host.sent.back().substr(22), "12345678");
}

// Each way the handshake fails: the text the user sees and that the session
// ends disconnected with nothing more sent.
TEST(SessionHandshake, FailuresShowTheirTextAndDisconnect) {
  // sentAfter 2 means only the two opening requests went out; 3 means CN or VU followed.
  struct Case {
    const char* name;
    std::function<void(CoreFixture&)> drive;
    std::string text;
    std::size_t sentAfter;  // requests on the wire at the end
  };
  // A version of 3.9 is refused where 3.10 passes. A CR error number appears in the Guardian text,
  // and a CR version of 3.9 asks for an upgrade. The version timer, the connection timer and a
  // close before CR each have their own text.
  const std::vector<Case> cases = {
      {"version 3.9", [](CoreFixture& fx) { fx.core->StationMessage(Gv(3, 9, 0)); },
       "Please upgrade ZARVEL process on the Tandem system", 2},
      {"password rejected",
       [](CoreFixture& fx) {
         fx.core->StationMessage(Gv(3, 10, 1));
         (void)fx.prompt.Type("wrong");
         fx.core->StationMessage(Vu(0));
       },
       "Invalid username or password", 3},
      {"guardian error",
       [](CoreFixture& fx) {
         fx.core->StationMessage(Gv(3, 10, 0));
         fx.core->StationMessage(Cr(40));
       },
       "Connection failed, Guardian Error 40", 3},
      {"old processes",
       [](CoreFixture& fx) {
         fx.core->StationMessage(Gv(3, 10, 0));
         fx.core->StationMessage(Cr(0, "$TV1", 3, 9));
       },
       "Please Upgrade Tarvo Tandem Processes.", 3},
      {"no GV reply", [](CoreFixture& fx) { fx.core->TimerFired(SessionTimer::Version); },
       "Connection Timed out\nPlease Verify the IP address\n OR you may need to upgrade ZARVEL process on the "
       "Tandem system",
       2},
      {"no CR reply",
       [](CoreFixture& fx) {
         fx.core->StationMessage(Gv(3, 10, 0));
         fx.core->TimerFired(SessionTimer::Connection);
       },
       "Connection Timed Out ", 3},
      {"closed before CR",
       [](CoreFixture& fx) {
         fx.core->StationMessage(Gv(3, 10, 0));
         fx.core->StationDisconnected();
       },
       "Connection Timed Out ", 3},
  };
  // Whichever way it fails, the session ends closed with no timers, the window enabled, the title
  // reset to ":Communicate", and "disconnect" as the last listener event.
  for (const Case& c : cases) {
    CoreFixture fx;
    ASSERT_TRUE(fx.core->Connect().ok());
    fx.core->StationConnected();
    c.drive(fx);
    EXPECT_EQ(fx.core->state(), SessionState::Disconnected) << c.name;
    EXPECT_EQ(fx.notifier.messages, std::vector<std::string>{c.text}) << c.name;
    EXPECT_EQ(fx.host.sent.size(), c.sentAfter) << c.name;
    EXPECT_FALSE(fx.host.stationOpen) << c.name;
    EXPECT_TRUE(fx.host.timers.empty()) << c.name;
    EXPECT_TRUE(fx.core->windowEnabled()) << c.name;
    EXPECT_EQ(fx.core->Title(), "doc.tarvo:Communicate") << c.name;
    ASSERT_FALSE(fx.listener.events.empty()) << c.name;
    EXPECT_EQ(fx.listener.events.back().what, "disconnect") << c.name;
  }
}

// A cancelled prompt disconnects without any notice.
TEST(SessionHandshake, CancellingThePasswordDisconnectsQuietly) {
  CoreFixture fx;
  ASSERT_TRUE(fx.core->Connect().ok());
  fx.core->StationConnected();
  fx.core->StationMessage(Gv(3, 10, 1));
  fx.prompt.CancelByUser();
  EXPECT_EQ(fx.core->state(), SessionState::Disconnected);
  EXPECT_TRUE(fx.notifier.messages.empty());
}

TEST(SessionHandshake, DisconnectingWhileThePromptIsOpenClosesItAndIgnoresALateAnswer) {
  CoreFixture fx;
  ASSERT_TRUE(fx.core->Connect().ok());
  fx.core->StationConnected();
  fx.core->StationMessage(Gv(3, 10, 1));
  // Keeps the prompt's callback so that it can be answered after the session has stopped waiting.
  auto late = fx.prompt.pending;
  fx.core->Disconnect();
  EXPECT_EQ(fx.prompt.cancels, 1);
  std::string password = "secret";
  // The late answer is still wiped, but nothing is sent.
  late(&password);
  EXPECT_TRUE(password.empty());
  EXPECT_EQ(fx.host.sent.size(), 2u);
}

// Four setups. A logon error is shown with ", logon failed." A station connect failure shows its
// socket error number. A direct session skips logon and uses port 7001 without TLS. A document set
// to server role without connectToXpnet is refused before any station opens.
TEST(SessionHandshake, LogonAndConnectionFailures) {
  {
    CoreFixture fx;
    fx.logon.error = "User Canceled";
    EXPECT_FALSE(fx.core->Connect().ok());
    EXPECT_EQ(fx.notifier.messages, std::vector<std::string>{"User Canceled, logon failed."});
    EXPECT_TRUE(fx.host.opened.empty());
    EXPECT_EQ(fx.core->state(), SessionState::Disconnected);
  }
  {
    CoreFixture fx;
    ASSERT_TRUE(fx.core->Connect().ok());
    fx.core->StationConnectFailed(111);
    EXPECT_EQ(fx.notifier.messages, std::vector<std::string>{"Unble to connect, socket error 111 "});
    EXPECT_EQ(fx.core->state(), SessionState::Disconnected);
  }
  {
    CoreFixture fx(/*direct=*/true);
    ASSERT_TRUE(fx.core->Connect().ok());
    EXPECT_TRUE(fx.logon.calls.empty());  // direct: no logon
    EXPECT_EQ(fx.host.opened[0].port, 7001);
    EXPECT_FALSE(fx.host.opened[0].useTls);
  }
  {
    CoreFixture fx;
    CommsSettings comms;
    comms.ipSettingSource = 1;
    comms.clientServer = 0;  // server
    fx.doc.SetComms(comms);
    EXPECT_FALSE(fx.core->Connect().ok());
    EXPECT_EQ(fx.notifier.messages, std::vector<std::string>{"Connect To XPNET must be checked if Tarvo is a server."});
    EXPECT_TRUE(fx.host.opened.empty());
  }
}

// In the server role, Connect waits with a blinking status naming listenPort. The peer's connect
// completes the session with no handshake, and the name field serves as the symbolic name.
TEST(SessionHandshake, ServerRoleWaitsForItsPeer) {
  CoreFixture fx(/*direct=*/true);
  CommsSettings comms;
  comms.ipSettingSource = 1;
  comms.clientServer = 0;
  comms.listenPort = 4555;
  fx.doc.SetComms(comms);
  ASSERT_TRUE(fx.core->Connect().ok());
  EXPECT_EQ(fx.core->state(), SessionState::WaitingForPeer);
  EXPECT_EQ(fx.core->statusText(), "Waiting for connection using port 4555");
  EXPECT_TRUE(fx.core->statusBlinking());
  fx.core->StationConnected();
  EXPECT_TRUE(fx.core->connected());
  EXPECT_EQ(fx.core->statusText(), "");
  EXPECT_EQ(fx.core->symbolicName(), "$TV1");  // the name field
}

// Replies that do not hold their layout: the session reads none of their
// fields, logs why and disconnects.
TEST(SessionHandshake, MalformedRepliesDisconnectWithALogLine) {
  // Each reply is too short for its layout: a bare or partial "GV", or a GV, CR or VU one byte
  // short.
  for (const std::string bad : {std::string("GV"), std::string("G"), Gv(3, 10, 0).substr(0, 23), Cr(0).substr(0, 27),
                                Vu(1).substr(0, 3)}) {
    CoreFixture fx;
    ASSERT_TRUE(fx.core->Connect().ok());
    fx.core->StationConnected();
    // CR and VU are only expected after GV, and VU only after a password, so the session is first
    // driven to the state that reads them.
    if (bad.substr(0, 2) == "CR") fx.core->StationMessage(Gv(3, 10, 0));
    if (bad.substr(0, 2) == "VU") {
      fx.core->StationMessage(Gv(3, 10, 1));
      (void)fx.prompt.Type("pw");
    }
    fx.core->StationMessage(bad);
    EXPECT_EQ(fx.core->state(), SessionState::Disconnected) << ToHex(bad);
    ASSERT_FALSE(fx.Lines().empty());
    EXPECT_NE(fx.Lines().back().find("disconnected."), std::string::npos) << fx.Lines().back();
  }
}

// In a direct session, bytes that no message matches get an unknown line with the raw bytes, from
// "Network", tag 0, and no reply.
TEST(SessionReceive, DirectUnknownMessageIsLoggedWithItsBytes) {
  CoreFixture fx(/*direct=*/true);
  fx.ConnectDirect();
  fx.core->StationMessage("NOT A MESSAGE");
  ASSERT_EQ(fx.core->log().size(), 1);
  const LogEntry& e = *fx.core->log().Find(0);
  EXPECT_TRUE(e.unknown);
  EXPECT_EQ(e.raw, "NOT A MESSAGE");
  EXPECT_EQ(LogLineText(e), "10:30:05.12 Unknown Message Received From Network");
  EXPECT_EQ(LogSecondLine(e, 0), "Received From : Network Tag : 0");
  EXPECT_EQ(fx.listener.events, (std::vector<ListenerEvent>{{"received", "Unknown Message", 0, -1, -1, "Network"}}));
  EXPECT_TRUE(fx.host.sent.empty());
}

// The REQ line is tag 0 and its automatic RSP is tag 1. A direct session sends the RSP bare,
// starting "0110".
TEST(SessionReceive, AutomaticReplyFollowsTheReceivedLine) {
  CoreFixture fx(/*direct=*/true);
  fx.ConnectDirect();
  fx.host.sent.clear();
  fx.core->StationMessage(fx.Request());
  EXPECT_EQ(fx.Lines(), (std::vector<std::string>{"10:30:05.12 Message REQ Received From Network",
                                                  "10:30:05.12 Message RSP sent to HOST"}));
  EXPECT_EQ(fx.listener.events, (std::vector<ListenerEvent>{{"received", "REQ", 0, -1, -1, "Network"},
                                                            {"built", "RSP", 1, 0, -1},
                                                            {"sent", "RSP", 1}}));
  ASSERT_EQ(fx.host.sent.size(), 1u);
  EXPECT_EQ(fx.host.sent[0], fx.core->Message(1)->Bytes());  // direct: the bare message
  EXPECT_EQ(fx.host.sent[0].substr(0, 4), "0110");

  // With autoReply off, the next REQ is logged but not answered, so the log has 3 lines and one
  // send.
  fx.core->options().autoReply = false;
  fx.core->StationMessage(fx.Request());
  EXPECT_EQ(fx.host.sent.size(), 1u);
  EXPECT_EQ(fx.core->log().size(), 3);
}

TEST(SessionReceive, ThroughTheRouterTheReplyCarriesTheRoutingHeader) {
  CoreFixture fx;
  fx.core->options().simulateStation = true;
  fx.ConnectRouter();
  fx.core->StationMessage(Mr("P1^ISO^HOST", fx.Request()));
  ASSERT_EQ(fx.core->log().size(), 2);
  EXPECT_EQ(LogLineText(*fx.core->log().Find(0)), "10:30:05.12 Message REQ Received From P1^ISO^HOST");
  // The received message keeps its XPNET header as its envelope.
  EXPECT_EQ(fx.core->Message(0)->envelope.size(), XpnetHeader::kSize);
  ASSERT_EQ(fx.host.sent.size(), 1u);
  const std::string& wire = fx.host.sent[0];
  ASSERT_GE(wire.size(), RoutingHeader::kSize);
  // "SV" "SN" 0, simulate station as 01 00, the destination blank padded,
  // six overrides: Dest. from the request's header (FFFF), the rest zero.
  EXPECT_EQ(ToHex(wire.substr(0, RoutingHeader::kSize)),
            "5356534E" "0000" "0100" + ToHex("HOST            ") + "0006" "0002FFFF" "00200000" "00300000"
            "00310000" "00320000" "00330000");
  // After the routing header comes exactly the logged reply.
  EXPECT_EQ(wire.substr(RoutingHeader::kSize), fx.core->Message(1)->Bytes());
}

// A long log keeps bytes, not instances, of the messages it has handled;
// an instance asked for is decoded again and is the same message.
TEST(SessionReceive, HandledLinesKeepBytesAndDecodeAgainWhenAsked) {
  CoreFixture fx;
  fx.ConnectRouter();
  const std::string request = fx.Request("654321");
  fx.core->StationMessage(Mr("P1^ISO^HOST", request));
  ASSERT_EQ(fx.core->log().size(), 2);
  ASSERT_EQ(fx.host.sent.size(), 1u);
  const LogEntry& received = *fx.core->log().Find(0);
  const LogEntry& sent = *fx.core->log().Find(1);
  // Both handled lines hold only bytes and a header, not a message instance.
  EXPECT_EQ(received.message, nullptr);
  EXPECT_EQ(sent.message, nullptr);
  EXPECT_EQ(received.Header().size(), XpnetHeader::kSize);
  EXPECT_EQ(sent.Header().size(), XpnetHeader::kSize);

  // Message(0) decodes the line again on demand and keeps that instance, so the next call gives
  // the same pointer.
  MessageInstance* r = fx.core->Message(0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->name, "REQ");
  EXPECT_EQ(r->Bytes(), request);
  EXPECT_EQ(std::string(r->FindFieldInstance("STAN")->value), "654321");
  EXPECT_EQ(r->source, "P1^ISO^HOST");
  EXPECT_EQ(fx.core->Message(0), r);  // kept from now on

  MessageInstance* reply = fx.core->Message(1);
  ASSERT_NE(reply, nullptr);
  EXPECT_EQ(reply->name, "RSP");
  EXPECT_EQ(reply->Bytes(), fx.host.sent[0].substr(RoutingHeader::kSize));
  EXPECT_EQ(reply->destination, "HOST");
  EXPECT_EQ(reply->envelope.size(), XpnetHeader::kSize);
}

// Before the handshake ends, an MR is logged as not expected and the state is unchanged.
TEST(SessionReceive, MessagesBeforeTheHandshakeEndsAreNotTakenAsData) {
  CoreFixture fx;
  ASSERT_TRUE(fx.core->Connect().ok());
  fx.core->StationConnected();
  fx.core->StationMessage(Mr("X", fx.Request()));
  EXPECT_EQ(fx.core->state(), SessionState::WaitingForVersion);
  ASSERT_EQ(fx.core->log().size(), 1);
  EXPECT_NE(fx.Lines()[0].find("\"MR\" was not expected"), std::string::npos);
}

TEST(SessionSend, QueueSendsInOrderWithTheEditedValue) {
  CoreFixture fx(/*direct=*/true);
  fx.ConnectDirect();
  fx.host.sent.clear();
  // While queuing, each Send logs a "queued to" line with its tag and sends nothing.
  fx.core->SetQueueMessages(true);
  auto a = fx.core->Send({"REQ"});
  auto b = fx.core->Send({"REQ"});
  ASSERT_TRUE(a && b);
  EXPECT_TRUE(fx.host.sent.empty());
  EXPECT_EQ(fx.core->QueuedTags(), (std::vector<int>{0, 1}));
  EXPECT_EQ(LogLineText(*fx.core->log().Find(1)), "10:30:05.12 Message REQ queued to HOST");
  EXPECT_EQ(LogSecondLine(*fx.core->log().Find(1), 1), "Queued To : HOST Tag : 1");

  // The queued message is edited after queuing. The flush must send the edited value, and only in
  // that message.
  ASSERT_TRUE(fx.core->Message(*b)->SetValue("STAN", "777777").ok());
  fx.listener.events.clear();
  fx.core->SetQueueMessages(false);
  ASSERT_EQ(fx.host.sent.size(), 2u);
  EXPECT_EQ(fx.host.sent[0], fx.core->Message(*a)->Bytes());
  EXPECT_NE(fx.host.sent[1].find("777777"), std::string::npos);
  EXPECT_EQ(fx.host.sent[0].find("777777"), std::string::npos);
  EXPECT_EQ(fx.listener.events,
            (std::vector<ListenerEvent>{{"sent", "REQ", 0}, {"sent", "REQ", 1}, {"qmsg"}}));
  EXPECT_TRUE(fx.core->QueuedTags().empty());
  EXPECT_EQ(fx.Lines()[2], "10:30:05.12 Queued Messages were sent ");
  EXPECT_EQ(LogLineText(*fx.core->log().Find(1)), "10:30:05.12 Message REQ sent to HOST");
}

TEST(SessionSend, UnqueueSendsOnlyTheGivenMessagesInLogOrder) {
  CoreFixture fx(/*direct=*/true);
  fx.ConnectDirect();
  fx.host.sent.clear();
  fx.core->SetQueueMessages(true);
  for (const char* stan : {"000001", "000002", "000003"}) {
    auto t = fx.core->Send({"REQ"});
    ASSERT_TRUE(t);
    ASSERT_TRUE(fx.core->Message(*t)->SetValue("STAN", stan).ok());
  }
  const std::vector<int> pick = {2, 0};
  // The picks are given as {2, 0} but go out in log order, STAN 000001 before 000003. Tag 1 stays
  // queued.
  fx.core->Unqueue(pick);
  ASSERT_EQ(fx.host.sent.size(), 2u);
  EXPECT_NE(fx.host.sent[0].find("000001"), std::string::npos);
  EXPECT_NE(fx.host.sent[1].find("000003"), std::string::npos);
  EXPECT_EQ(fx.core->QueuedTags(), std::vector<int>{1});
  // A deleted queued line leaves the queue with it.
  const std::vector<int> del = {1};
  // Deleting tag 1's line also takes it out of the queue.
  fx.core->DeleteLines(del);
  EXPECT_TRUE(fx.core->QueuedTags().empty());
}

// Trimming the log never takes a queued message (nor what follows it), and
// text lines can go elsewhere than the log.
TEST(SessionSend, TrimmingTheLogKeepsQueuedMessages) {
  CoreFixture fx(/*direct=*/true);
  fx.ConnectDirect();
  fx.host.sent.clear();
  const int first = fx.core->log().size();
  // Three sent lines, one queued and flushed line with its "were sent" line, then two queued lines
  // starting at waiting.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(fx.core->Send({"REQ"}));
  fx.core->SetQueueMessages(true);
  auto queued = fx.core->Send({"REQ"});
  ASSERT_TRUE(queued);
  fx.core->SetQueueMessages(false);  // sent; "Queued Messages were sent" logged
  fx.core->SetQueueMessages(true);
  auto waiting = fx.core->Send({"REQ"});
  ASSERT_TRUE(waiting);
  ASSERT_TRUE(fx.core->Send({"REQ"}));  // queued too
  // Trimming stops at the first queued line, so waiting becomes the log's first tag and both
  // queued tags survive.
  fx.core->TrimLog(1);
  EXPECT_EQ(fx.core->log().firstTag(), *waiting);
  EXPECT_EQ(fx.core->QueuedTags(), (std::vector<int>{*waiting, *waiting + 1}));
  fx.core->SetQueueMessages(false);
  // 3 + 1 + 2 = 6 sends once the last two are flushed. With nothing queued, TrimLog(0) empties the
  // log.
  EXPECT_EQ(fx.host.sent.size(), 6u);
  fx.core->TrimLog(0);
  EXPECT_TRUE(fx.core->log().empty());
  EXPECT_GT(*waiting, first);
}

TEST(SessionSend, AScriptThatClearsTheLogWhenBuiltStopsTheSend) {
  CoreFixture fx(/*direct=*/true);
  fx.ConnectDirect();
  fx.host.sent.clear();
  // When the built message's line is cleared from the log, Send has nothing to send and returns no
  // tag.
  fx.listener.onBuilt = [&](int) { fx.core->ClearLog(); };
  EXPECT_FALSE(fx.core->Send({"REQ"}));
  EXPECT_TRUE(fx.host.sent.empty());
}

TEST(SessionSend, AFailedSendIsLoggedAndNotCountedAsSent) {
  CoreFixture fx(/*direct=*/true);
  fx.ConnectDirect();
  // The fake's failing send makes Send return no tag. The station's failure text is logged, and no
  // "sent" event is raised.
  fx.host.sendFails = true;
  auto tag = fx.core->Send({"REQ"});
  ASSERT_FALSE(tag);
  EXPECT_EQ(fx.Lines().back(), "10:30:05.12 Message REQ was not sent: The station's send buffer is full.");
  for (const auto& e : fx.listener.events) EXPECT_NE(e.what, "sent");
}

TEST(SessionSend, UseHighlightedMessageTakesItsValuesOnce) {
  CoreFixture fx(/*direct=*/true);
  fx.ConnectDirect();
  fx.core->options().autoReply = false;
  fx.core->StationMessage(fx.Request("424242"));
  fx.core->SetSelection({0});
  // The new REQ takes the selected line's values (STAN 424242). The option resets after one send,
  // so the next Send builds a plain message.
  fx.core->options().useHighlighted = true;
  auto tag = fx.core->Send({"REQ"});
  ASSERT_TRUE(tag);
  EXPECT_NE(fx.core->Message(*tag)->Bytes().find("424242"), std::string::npos);
  EXPECT_FALSE(fx.core->options().useHighlighted);  // cleared after the send
  auto plain = fx.core->Send({"REQ"});
  ASSERT_TRUE(plain);
  EXPECT_EQ(fx.core->Message(*plain)->Bytes().find("424242"), std::string::npos);
}

TEST(SessionSend, SendThroughAnotherSession) {
  CoreFixture fx(/*direct=*/true);
  // A second session of the same registry carries the first one's messages.
  FakeSessionHost carrierHost;
  CTarvoDoc carrierDoc;
  testing::FillRulesDoc(carrierDoc);
  // The carrier shares the fixture's services and so its registry, where fx.core can find it by
  // registry index.
  SessionCore carrier(carrierDoc, carrierHost, fx.services, fx.setup);
  carrier.options().connectToXpnet = true;
  fx.ConnectDirect();

  fx.core->SetSendThrough(carrier.registryIndex());
  EXPECT_FALSE(fx.core->Send({"REQ"}));
  EXPECT_EQ(fx.notifier.messages.back(), " The Send Symbolic Name is not connected ");

  ASSERT_TRUE(carrier.Connect().ok());
  carrier.StationConnected();
  fx.host.sent.clear();
  // Through a connected carrier, the REQ goes out on the carrier's station, not on fx.core's.
  ASSERT_TRUE(fx.core->Send({"REQ"}));
  EXPECT_TRUE(fx.host.sent.empty());
  ASSERT_EQ(carrierHost.sent.size(), 1u);
  EXPECT_EQ(carrierHost.sent[0].substr(0, 4), "0100");

  // A carrier whose registry entry shows no open window is refused with another text.
  fx.registry.Find(carrier.registryIndex())->windowOpen = false;
  EXPECT_FALSE(fx.core->Send({"REQ"}));
  EXPECT_EQ(fx.notifier.messages.back(), " The send communication view does not exist ");

  // Nothing chosen while connected: the session itself again.
  fx.core->SetSendThrough(-1);
  EXPECT_EQ(fx.notifier.messages.back(), " \tInvalid Selection \n The receive symbolic name will be used to send ");
  EXPECT_EQ(fx.core->sendThrough(), fx.core->registryIndex());
}

TEST(SessionSend, ForwardingToASessionThatIsGone) {
  CoreFixture fx(/*direct=*/true);
  int gone = -1;
  {
    FakeSessionHost h;
    SessionCore other(fx.doc, h, fx.services, fx.setup);
    // When other's scope ends, the session is destroyed but gone keeps its index, so the lookup
    // finds the session missing rather than the index unknown.
    gone = other.registryIndex();
  }
  fx.ConnectDirect();
  fx.core->SetSendThrough(gone);
  EXPECT_FALSE(fx.core->Send({"REQ"}));
  EXPECT_EQ(fx.notifier.messages.back(), " The Send Symbolic Name doesn't exist anymore ");
}

TEST(SessionKeyService, RequestAndReply) {
  CoreFixture fx;
  KeyServiceRequest request;
  request.first = "KEY1";
  // Before connecting, the request is refused with a text and nothing is sent.
  Status notConnected = fx.core->StartKeyService(request);
  EXPECT_EQ(notConnected.text(),
            " The selected communication server is not connected \n Connect to the server and try again. ");
  fx.ConnectRouter();
  ASSERT_TRUE(fx.core->StartKeyService(request).ok());
  ASSERT_EQ(fx.host.sent.size(), 1u);
  EXPECT_EQ(fx.host.sent[0], BuildKeyServiceRequest(request));
  EXPECT_TRUE(fx.core->keyServicePending());
  // ER reply: "ER", a zero word, the error number 12, a 16-byte result and an 80-byte error text.
  std::string er = "ER";
  Put16(er, 0);
  Put16(er, 12);
  er += Padded("RESULT", 16) + Padded("BAD KEY", 80);
  fx.core->StationMessage(er);
  EXPECT_FALSE(fx.core->keyServicePending());
  // keyDone counts the host's completion calls: one per finished request.
  EXPECT_EQ(fx.host.keyDone, 1);
  auto result = fx.core->TakeKeyServiceResult();
  ASSERT_TRUE(result);
  // The result keeps its 16-byte blank padding. The error text is trimmed and the number appended,
  // giving "BAD KEY 12".
  EXPECT_EQ(result->resultText, "RESULT          ");
  EXPECT_EQ(result->errorText, "BAD KEY 12");
}

TEST(SessionKeyService, ADisconnectEndsTheWait) {
  CoreFixture fx;
  fx.ConnectRouter();
  ASSERT_TRUE(fx.core->StartKeyService({}).ok());
  // A disconnect while waiting ends the wait with the completion call but no result.
  fx.core->StationDisconnected();
  EXPECT_FALSE(fx.core->keyServicePending());
  EXPECT_EQ(fx.host.keyDone, 1);
  EXPECT_FALSE(fx.core->TakeKeyServiceResult());
}

TEST(SessionLifetime, AScriptThatDeletesTheSessionInItsEventStopsItCleanly) {
  CoreFixture fx(/*direct=*/true);
  fx.ConnectDirect();
  // The listener destroys the session from inside its own received event.
  fx.listener.onReceived = [&](int) { fx.core.reset(); };
  fx.host.sent.clear();
  fx.host.stationOpen = true;
  // Under the sanitizers a use of the deleted session would fail this test.
  auto core = fx.core.get();
  core->StationMessage(fx.Request());
  EXPECT_EQ(fx.core, nullptr);
  EXPECT_TRUE(fx.host.sent.empty());  // no reply from a session that is gone
  // The destroyed session has cleared its registry slot.
  EXPECT_EQ(fx.registry.Find(0)->session, nullptr);
}

TEST(SessionDecode, DecodedAndImportedLines) {
  CoreFixture fx(/*direct=*/true);
  // Same framing as Mr's XPNET data: word 33 holds the length and bytes 6 to 21 the source "SRC".
  std::string data = XpnetHeader::MakeDefault();
  const std::string request = fx.Request();
  ASSERT_TRUE(XpnetHeader::SetWord(data, 33, static_cast<std::uint16_t>(request.size())));
  data.replace(6, 16, Padded("SRC", 16));
  data += request;
  // Decoded tags 0, imported 1, imported junk 2, decoded junk 3. Decoded lines take their source
  // from the header, while junk decodes as from "script".
  const int decoded = fx.core->DecodeBytes(data);
  EXPECT_EQ(LogLineText(*fx.core->log().Find(decoded)), "10:30:05.12 Message REQ Received From SRC");
  EXPECT_EQ(LogSecondLine(*fx.core->log().Find(decoded), decoded).substr(0, 7), "Decoded");
  const int imported = fx.core->ImportBytes(data);
  EXPECT_EQ(LogLineText(*fx.core->log().Find(imported)), "10:30:05.12 Imported Message REQ");
  const int unknown = fx.core->ImportBytes("junk");
  EXPECT_EQ(LogLineText(*fx.core->log().Find(unknown)), "10:30:05.12 Imported Unknown Message ");
  EXPECT_EQ(fx.core->log().Find(unknown)->raw, "junk");
  const int script = fx.core->DecodeBytes("junk");
  EXPECT_EQ(LogLineText(*fx.core->log().Find(script)), "10:30:05.12 Unknown Message Received From script");
  // Only imported lines raise listener events. The two decoded lines raise none.
  EXPECT_EQ(fx.listener.events, (std::vector<ListenerEvent>{{"imported", "REQ", 1}, {"imported", "Unknown Message", 2}}));
}

// ---- The log as the message views see it ------------------------------------------------

// A decoded line behind an XPNET header from SRC.
std::string WithHeader(std::string_view text) {
  // Same framing as Mr's XPNET data, with the source fixed to "SRC".
  std::string data = XpnetHeader::MakeDefault();
  EXPECT_TRUE(XpnetHeader::SetWord(data, 33, static_cast<std::uint16_t>(text.size())));
  data.replace(6, 16, Padded("SRC", 16));
  data += text;
  return data;
}

TEST(SessionMessageViews, PositionsFollowTheirLinesAndStepOverTextLines) {
  CoreFixture fx(/*direct=*/true);
  SessionMessageSource source(*fx.core);
  const int first = fx.core->DecodeBytes(WithHeader(fx.Request("000001")));
  const int text = fx.core->LogText("a text line");
  const int second = fx.core->DecodeBytes(WithHeader(fx.Request("000002")));
  const int third = fx.core->ImportBytes("junk");
  // A text line has no position, and Next and Previous step over it. Both ends give -1.
  EXPECT_EQ(source.PositionOf(text), -1);
  const long p1 = source.PositionOf(first), p2 = source.PositionOf(second), p3 = source.PositionOf(third);
  EXPECT_EQ(source.Next(p1), p2);  // the text line is no message
  EXPECT_EQ(source.Previous(p2), p1);
  EXPECT_EQ(source.Next(p3), -1);
  EXPECT_EQ(source.Previous(p1), -1);

  // Removing lines before it leaves a message's position alone.
  const int removed[] = {first, text};
  // After two lines before it are removed, p2 still finds its message, whose tag is now 0.
  fx.core->DeleteLines(removed);
  EXPECT_EQ(source.TagOf(p2), 0);
  const auto item = source.Item(p2);
  ASSERT_TRUE(item);
  EXPECT_TRUE(item->decoded);
  EXPECT_EQ(item->header.name, "REQ");
  EXPECT_EQ(item->header.source, "SRC");
  EXPECT_EQ(item->raw, fx.Request("000002"));
  EXPECT_EQ(source.Previous(p2), -1);
  // Its own line gone: nothing is shown and nothing can be changed.
  EXPECT_FALSE(source.Item(p1));
  EXPECT_EQ(source.Editable(p1), nullptr);
  EXPECT_EQ(source.Next(p1), -1);
}

TEST(SessionMessageViews, UnknownLinesAreTheirBytesAndAChangeReachesTheLoggedMessage) {
  CoreFixture fx(/*direct=*/true);
  SessionMessageSource source(*fx.core);
  // Junk behind a header is imported as unknown: no field lines, raw bytes without the header,
  // length 4 from word 33, and not editable.
  const long unknown = source.PositionOf(fx.core->ImportBytes(WithHeader("junk")));
  const auto raw = source.Item(unknown);
  ASSERT_TRUE(raw);
  EXPECT_FALSE(raw->decoded);
  EXPECT_TRUE(raw->lines.empty());
  EXPECT_EQ(raw->raw, "junk");  // without the header
  EXPECT_EQ(raw->header.length, 4);
  EXPECT_EQ(source.Editable(unknown), nullptr);

  const int tag = fx.core->DecodeBytes(WithHeader(fx.Request("000001")));
  const long known = source.PositionOf(tag);
  MessageInstance* m = source.Editable(known);
  ASSERT_NE(m, nullptr);
  ASSERT_TRUE(m->SetValue("STAN", "000777").ok());
  // Changed refreshes the view of that position. The edit was made on the session's own instance,
  // so Message(tag) shows it too.
  source.Changed(known);
  const auto item = source.Item(known);
  const auto stan = std::find_if(item->lines.begin(), item->lines.end(), [](const FieldLine& l) { return l.name == "STAN"; });
  ASSERT_NE(stan, item->lines.end());
  EXPECT_EQ(stan->value, "000777");
  EXPECT_EQ(fx.core->Message(tag)->FindFieldInstance("STAN")->value, "000777");
}

// A line keeps only its bytes once handled; decoded again for a view, the
// message still carries the time it was logged.
TEST(SessionMessageViews, AMessageDecodedAgainKeepsTheTimeItWasLogged) {
  CoreFixture fx(/*direct=*/true);
  // The epoch milliseconds of the received line's timestamp.
  fx.clock.Set(fx.clock.LocalNow(), 1765794605120);
  fx.ConnectDirect();
  fx.core->StationMessage(fx.Request());
  ASSERT_EQ(fx.core->log().Find(0)->message, nullptr);  // bytes only
  // The clock moves on by an hour (3600 * 1000 ms) before the line is decoded again, but the view
  // keeps the logged time.
  fx.clock.Set(fx.clock.LocalNow(), 1765794605120 + 3600 * 1000);
  SessionMessageSource source(*fx.core);
  const auto item = source.Item(source.PositionOf(0));
  ASSERT_TRUE(item);
  EXPECT_EQ(item->header.dateTime, LocalTimestampText(1765794605120));
  EXPECT_EQ(item->header.source, "Network");
}

// ---- The session's audit --------------------------------------------------------------

// A direct session records what it receives (from the destination to its
// station name) before it answers, then the reply it sent (from its own
// symbolic name to the destination), numbered and stamped.
TEST(SessionAudit, DirectReceivedAndSentMessagesLandInTheFile) {
  audit_test::TempFolder folder;
  CoreFixture fx(/*direct=*/true);
  // The audit stamps time in 10 ms units from kHostEpochMillis, so 10 * 12345 ms is stamp 12345.
  fx.clock.Set(fx.clock.LocalNow(), audit_test::kHostEpochMillis + 10 * 12345);
  fx.ConnectDirect();
  fx.host.sent.clear();
  const std::string path = folder.Path("direct.AUD");
  EXPECT_EQ(fx.core->AuditName(), nullptr);
  ASSERT_TRUE(fx.core->AuditStart(path).ok());
  ASSERT_NE(fx.core->AuditName(), nullptr);
  EXPECT_EQ(*fx.core->AuditName(), path);

  const std::string request = fx.Request();
  fx.core->StationMessage(request);
  ASSERT_EQ(fx.host.sent.size(), 1u);  // the automatic reply

  auto records = audit_test::Records(audit_test::TempFolder::Read(path));
  ASSERT_EQ(records.size(), 2u);
  auto expectedReceived = MakeMessageRecord("HOST", "$TV1", request, AuditStamp{1, 12345});
  auto expectedSent = MakeMessageRecord("$TV1", "HOST", fx.host.sent[0], AuditStamp{2, 12345});
  ASSERT_TRUE(expectedReceived.ok() && expectedSent.ok());
  // A record is padded with a NUL to an even length when the message length is odd.
  EXPECT_EQ(ToHex(records[0]), ToHex(*expectedReceived + std::string(request.size() % 2, '\0')));
  EXPECT_EQ(ToHex(records[1]), ToHex(*expectedSent + std::string(fx.host.sent[0].size() % 2, '\0')));

  // Sending by hand is recorded too; a failed send is not.
  ASSERT_TRUE(fx.core->Send({"REQ"}));
  fx.host.sendFails = true;
  EXPECT_FALSE(fx.core->Send({"REQ"}));
  records = audit_test::Records(audit_test::TempFolder::Read(path));
  ASSERT_EQ(records.size(), 3u);
  // The hand-sent REQ is record 3, and its text starts at byte 108 of the record. The failed send
  // took no sequence number.
  EXPECT_EQ(audit_test::Sequence(records[2]), 3u);
  EXPECT_EQ(records[2].substr(108, 4), "0100");

  EXPECT_TRUE(fx.core->AuditEnd());
  EXPECT_EQ(fx.core->AuditName(), nullptr);
  // Ending twice returns false the second time. Later traffic adds no record.
  EXPECT_FALSE(fx.core->AuditEnd());
  fx.host.sendFails = false;
  ASSERT_TRUE(fx.core->Send({"REQ"}));
  fx.core->StationMessage(request);
  EXPECT_EQ(audit_test::Records(audit_test::TempFolder::Read(path)).size(), 3u);
}

// Through the router the received data is numbered and stamped before the
// session reads it, and the log keeps those values; the reply is recorded
// without its routing header.
TEST(SessionAudit, RoutedMessagesAreStampedBeforeTheSessionReadsThem) {
  audit_test::TempFolder folder;
  CoreFixture fx;
  // 10 * 0x010203 ms gives the time stamp 0x010203.
  fx.clock.Set(fx.clock.LocalNow(), audit_test::kHostEpochMillis + 10 * 0x010203);
  fx.ConnectRouter();
  const std::string path = folder.Path("routed.AUD");
  ASSERT_TRUE(fx.core->AuditStart(path).ok());

  const std::string mr = Mr("P1^ISO^HOST", fx.Request());
  fx.core->StationMessage(mr);
  ASSERT_EQ(fx.host.sent.size(), 1u);
  std::string stamped = mr.substr(20);
  // In the XPNET data, without the 20-byte MR prefix, the audit writes the time stamp as 6 bytes
  // at 78 and the sequence as 4 bytes at 90.
  stamped.replace(78, 6, audit_test::Bytes("00 00 00 01 02 03"));
  stamped.replace(90, 4, audit_test::Bytes("00 00 00 01"));

  const auto records = audit_test::Records(audit_test::TempFolder::Read(path));
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(ToHex(records[0]), ToHex(stamped + std::string(stamped.size() % 2, '\0')));
  // Bytes 6 to 37 hold the padded from and to names. The text at 108 is the reply without its
  // routing header.
  EXPECT_EQ(records[1].substr(6, 32), "$TV1            HOST            ");
  EXPECT_EQ(audit_test::Sequence(records[1]), 2u);
  EXPECT_EQ(records[1].substr(108, fx.host.sent[0].size() - RoutingHeader::kSize),
            fx.host.sent[0].substr(RoutingHeader::kSize));

  // The session went on with the audit's values.
  EXPECT_EQ(ToHex(fx.core->log().Find(0)->raw), ToHex(stamped));
  const MessageInstance* received = fx.core->Message(0);
  ASSERT_NE(received, nullptr);
  EXPECT_EQ(received->envelope.substr(90, 4), audit_test::Bytes("00 00 00 01"));
}

TEST(SessionAudit, StartingFailsWithTheOpenTextAndAStartClosesTheOpenAuditFirst) {
  audit_test::TempFolder folder;
  CoreFixture fx(/*direct=*/true);
  const std::string missing = folder.Path("no-such-folder/x.AUD");
  const Status failed = fx.core->AuditStart(missing);
  // The failure text is FileErrorText's Open text for a missing folder, and no audit is left open.
  EXPECT_EQ(failed.text(), FileErrorText(FileErrorCause::FileNotFound, "Open", missing));
  EXPECT_EQ(fx.core->AuditName(), nullptr);

  const std::string a = folder.Path("a.AUD");
  const std::string b = folder.Path("b.AUD");
  ASSERT_TRUE(fx.core->AuditStart(a).ok());
  // Starting the same file again succeeds. While it is open, a second writer is refused.
  ASSERT_TRUE(fx.core->AuditStart(a).ok());  // the same file again
  // Another writer cannot have the open one.
  EXPECT_FALSE(SessionAuditFile::Open(a, fx.clock).ok());
  // Switching to b releases a. A failed start then closes b as well.
  ASSERT_TRUE(fx.core->AuditStart(b).ok());
  EXPECT_EQ(*fx.core->AuditName(), b);
  EXPECT_TRUE(SessionAuditFile::Open(a, fx.clock).ok());
  // A failed start leaves no audit open.
  EXPECT_FALSE(fx.core->AuditStart(missing).ok());
  EXPECT_EQ(fx.core->AuditName(), nullptr);
  EXPECT_TRUE(SessionAuditFile::Open(b, fx.clock).ok());
}

TEST(SessionAudit, AFailedWriteIsLoggedOnceAndTheSessionGoesOn) {
  audit_test::TempFolder folder;
  CoreFixture fx(/*direct=*/true);
  fx.ConnectDirect();
  const std::string path = folder.Path("full.AUD");
  ASSERT_TRUE(fx.core->AuditStart(path).ok());
  {
    // A 10-byte file size limit makes the first write fail with EFBIG, the errno the expected text
    // is built from.
    audit_test::FileSizeLimit limit(10);
    ASSERT_TRUE(fx.core->Send({"REQ"}));
    ASSERT_TRUE(fx.core->Send({"REQ"}));
    fx.core->StationMessage(fx.Request());
  }
  // Every message still goes out although no record could be written.
  EXPECT_EQ(fx.host.sent.size(), 3u);  // two requests and the reply
  const std::string stopped = " The audit file is no longer written: " +
                              FileErrorText(FileErrorCauseOfErrno(EFBIG), "Write", path);
  const auto lines = fx.Lines();
  // The stop is logged exactly once, although three messages failed to be recorded.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "10:30:05.12" + stopped), 1) << ::testing::PrintToString(lines);
  EXPECT_EQ(audit_test::TempFolder::Read(path), "");
  ASSERT_NE(fx.core->AuditName(), nullptr);  // open until the script ends it
  EXPECT_TRUE(fx.core->AuditEnd());
}

// New "TCP/IP Config" values take effect at the next connect of a session
// that is open already.
TEST(SessionEndpointSettings, NewMachineSettingsApplyAtTheNextConnect) {
  CoreFixture fx;
  // Settings given before Connect decide the address and port that Connect opens.
  fx.core->SetMachineSettings({"127.0.0.2", 7100, 7101});
  ASSERT_TRUE(fx.core->Connect().ok());
  ASSERT_EQ(fx.host.opened.size(), 1u);
  EXPECT_EQ(fx.host.opened.back().address, "127.0.0.2");
  EXPECT_EQ(fx.host.opened.back().port, 7100);
}

}  // namespace
}  // namespace tarvo
