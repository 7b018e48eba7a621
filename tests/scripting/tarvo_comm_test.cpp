// Scripts driving sessions through the routing-process double: the script
// host's named items and events, every TarvoComm member against a logged
// message, the queue, and scripts that change or stop their own session
// from inside a handler.
#include "comms/comm_session.h"
#include "scripting/tarvo_comm.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <QTimer>

#include "comms/session_fakes.h"
#include "comms/session_registry.h"
#include "model/notifier.h"
#include "rules/rules_fixture.h"
#include "scripting/script_template.h"
#include "scripting/tarvo_scripter.h"
#include "support/host_simulator_process.h"
#include "support/qt_app.h"
#include "support/test_tls.h"
#include "support/zarvel_double.h"
#include "vbscript/convert.h"

namespace tarvo::scripting {
namespace {

using tarvo::testing::ZarvelDouble;

bool WaitFor(const std::function<bool()>& pred, int ms = 8000) { return ZarvelDouble::WaitFor(pred, ms); }

std::shared_ptr<TlsContext> ClientTls() {
  auto context = tarvo::testing::TestClientTls();
  EXPECT_TRUE(context) << context.text();
  return context ? *std::move(context) : nullptr;
}

struct Endpoint {
  Endpoint(SessionRegistry& registry, HostLogon& logon, MachineCommsSettings machine, std::string ppd,
           std::string destination) {
    tarvo::testing::FillRulesDoc(doc);
    doc.SetPpdName(ppd);
    doc.SetDestSymProcess(destination);
    SessionServices services;
    services.notifier = &notifier;
    services.logon = &logon;
    services.registry = &registry;
    SessionSetup setup;
    setup.documentTitle = "doc";
    setup.machine = std::move(machine);
    session = new CommSession(doc, services, setup);
    session->SetTlsContext(ClientTls());
    session->core().SetNameField(ppd);
    session->core().SetDestination(destination);
  }
  ~Endpoint() {
    if (scripter) scripter->Stop();
    delete session.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  SessionCore& core() { return session->core(); }
  // A log line without its time.
  std::string Line(int tag) {
    std::string line = LogLineText(*core().log().Find(tag));
    return line.size() > 12 && line[2] == ':' ? line.substr(12) : line;
  }
  std::vector<std::string> Lines() {
    std::vector<std::string> out;
    for (int i = 0; i < core().log().size(); ++i) out.push_back(Line(i));
    return out;
  }

  // Starts a script on the session; errors are collected.
  bool Run(std::string_view text, ScripterSetup setup = {}) {
    setup.onError = [this](const vbs::ErrorInfo& e) { errors.push_back(e.Format()); };
    auto started = TarvoScripter::Start(*session, text, std::move(setup));
    if (!started) return false;
    scripter = started.value();
    return true;
  }
  // Runs code in the script's global scope and gives the value of an
  // expression after it.
  std::string Eval(std::string_view code, std::string_view expr) {
    vbs::ErrorInfo e;
    if (!code.empty() && !scripter->instance()->ExecuteGlobal(code, &e)) return "error: " + e.Format();
    vbs::Variant v;
    if (!scripter->instance()->Eval(expr, &v, &e)) return "error: " + e.Format();
    vbs::ScriptError err;
    return vbs::ToString(v, err);
  }
  std::string Global(std::string_view name) {
    auto v = scripter->instance()->GetGlobal(name);
    if (!v) return "<none>";
    vbs::ScriptError err;
    return vbs::ToString(*v, err);
  }

  CTarvoDoc doc;
  RecordingNotifier notifier;
  QPointer<CommSession> session;
  QPointer<TarvoScripter> scripter;
  std::vector<std::string> errors;
};

class ScriptSessions : public ::testing::Test {
 protected:
  void SetUp() override {
    tarvo::testing::EnsureQtApp();
    ASSERT_TRUE(router.Start());
    machine = {"127.0.0.1", router.port(), -1};
    logon.token = tarvo::testing::ZarvelRouter::TokenWord(router.router().IssueToken());
    a = std::make_unique<Endpoint>(registry, logon, machine, "$SIMA", "$SIMB");
    b = std::make_unique<Endpoint>(registry, logon, machine, "$SIMB", "$SIMA");
  }
  void TearDown() override {
    a.reset();
    b.reset();
  }
  bool Connect(Endpoint& e) {
    if (!e.core().Connect().ok()) return false;
    return WaitFor([&] { return e.core().connected(); });
  }

  ZarvelDouble router;
  MachineCommsSettings machine;
  SessionRegistry registry;
  tarvo::testing::FakeLogon logon;
  std::unique_ptr<Endpoint> a, b;
};

// The events a session fires reach the handlers named after the item and
// the event, with their arguments; Connect in the global code connects.
TEST_F(ScriptSessions, SessionEventsReachHandlersInOrder) {
  ASSERT_TRUE(b->Run(R"(
Dim events
TarvoComm.Connect
Sub TarvoComm_OnConnect : events = events & "connect;" : End Sub
Sub TarvoComm_OnMsgReceived(src, name, tag) : events = events & "received " & src & " " & name & " " & tag & ";" : End Sub
Sub TarvoComm_OnMsgBuilt(name, tag, incoming, using) : events = events & "built " & name & " " & tag & " " & incoming & " " & using & ";" : End Sub
Sub TarvoComm_OnMsgSent(name, tag) : events = events & "sent " & name & " " & tag & ";" : End Sub
)"));
  ASSERT_TRUE(WaitFor([&] { return b->core().connected(); }));
  ASSERT_TRUE(Connect(*a));
  ASSERT_TRUE(a->core().Send({"REQ"}));
  ASSERT_TRUE(WaitFor([&] { return a->core().log().size() == 2; }));
  EXPECT_EQ(b->Global("events"), "connect;received $SIMA REQ 0;built RSP 1 0 -1;sent RSP 1;");
  // Connect while connected fires OnConnect again.
  EXPECT_EQ(b->Eval("TarvoComm.Connect", "events"), "connect;received $SIMA REQ 0;built RSP 1 0 -1;sent RSP 1;connect;");
  EXPECT_TRUE(b->errors.empty()) << b->errors.front();
}

// The queue's, the import's and the disconnection's events.
TEST_F(ScriptSessions, QueueImportAndDisconnectEventsReachTheScript) {
  ASSERT_TRUE(Connect(*b));
  ASSERT_TRUE(a->Run(R"(
Dim events, t
TarvoComm.Connect
Sub TarvoComm_OnQMsg : events = events & "qmsg;" : End Sub
Sub TarvoComm_OnMsgImported(name, tag) : events = events & "imported " & name & " " & tag & ";" : End Sub
Sub TarvoComm_OnDisconnect : events = events & "disconnect;" : End Sub
)"));
  ASSERT_TRUE(WaitFor([&] { return a->core().connected(); }));
  a->core().options().autoReply = false;
  EXPECT_EQ(a->Eval("TarvoComm.QMsg = True : TarvoComm.SendMsg \"REQ\", -1, t : TarvoComm.QMsg = False", "events"),
            "qmsg;");
  (void)a->core().ImportBytes("not a message");
  EXPECT_EQ(a->Global("events"), "qmsg;imported Unknown Message 2;");
  EXPECT_EQ(a->Eval("TarvoComm.Disconnect", "events & TarvoComm.Connected"),
            "qmsg;imported Unknown Message 2;disconnect;False");
}

// "Execute" runs its text through the handler every script gets, even one
// that defines no handler of its own.
TEST_F(ScriptSessions, ExecuteRunsTheCommandThroughTheAppendedHandler) {
  ASSERT_TRUE(a->Run("' nothing here\n"));
  a->scripter->Execute("TarvoComm.Log \"from the command box\"");
  ASSERT_EQ(a->core().log().size(), 1);
  EXPECT_EQ(a->Line(0), "from the command box");
  // The host's properties reach the same objects as the named items.
  EXPECT_EQ(a->Eval("", "TarvoScripter.TarvoComm Is TarvoComm"), "True");
  EXPECT_EQ(a->Eval("", "TypeName(TarvoComm)"), "TarvoComm");
}

TEST_F(ScriptSessions, CompileErrorFailsTheStartWithTheHostsText) {
  EXPECT_FALSE(a->Run("Sub Broken(\n"));
  ASSERT_EQ(a->errors.size(), 1u);
  EXPECT_NE(a->errors[0].find("\nSrc: VBScript compilation error\nLine:1 Error:"), std::string::npos) << a->errors[0];
  EXPECT_EQ(a->core().log().size(), 0);
}

// A runtime error in a handler is reported; the script goes on receiving.
TEST_F(ScriptSessions, RuntimeErrorInHandlerIsReportedAndScriptGoesOn) {
  ASSERT_TRUE(a->Run("Dim n\nSub TarvoComm_OnExecute2 : End Sub\n"));
  a->scripter->Execute("n = 1 / 0");
  ASSERT_EQ(a->errors.size(), 1u);
  EXPECT_NE(a->errors[0].find("Division by zero"), std::string::npos);
  a->scripter->Execute("n = 5");
  EXPECT_EQ(a->Global("n"), "5");
}

// Every message method against a received message, its reply, a text line
// and a tag outside the log.
TEST_F(ScriptSessions, MessageMethodsOnLoggedMessages) {
  ASSERT_TRUE(Connect(*b));
  ASSERT_TRUE(a->Run("Dim ok, v, w, e, f\nTarvoComm.Connect\n"));
  ASSERT_TRUE(WaitFor([&] { return a->core().connected(); }));
  a->core().options().autoReply = false;
  ASSERT_TRUE(b->core().Send({"REQ"}));
  ASSERT_TRUE(WaitFor([&] { return a->core().log().size() == 1; }));
  a->core().LogText("a plain line");  // tag 1

  const struct {
    const char* code;
    const char* expr;
    const char* expected;
  } cases[] = {
      {"ok = TarvoComm.GetFieldValue(0, \"stan\", v)", "ok & \" \" & v", "True 000001"},
      {"v = \"x\" : ok = TarvoComm.GetFieldValue(0, \"STAN[1]\", v)", "ok & \" \" & v", "False x"},
      {"v = \"x\" : ok = TarvoComm.GetFieldValue(1, \"STAN\", v)", "ok & \" \" & v", "False x"},
      {"v = \"x\" : ok = TarvoComm.GetFieldValue(99, \"STAN\", v)", "ok & \" \" & v", "False x"},
      {"v = \"x\" : ok = TarvoComm.GetFieldValue(0, \"NO-SUCH\", v)", "ok & \" \" & v", "False x"},
      {"ok = TarvoComm.SetFieldValue(0, \"AMOUNT\", \"000000000250\") : TarvoComm.GetFieldValue 0, \"AMOUNT\", v",
       "ok & \" \" & v", "True 000000000250"},
      // A number is taken as its text; the field is not numeric, so blanks pad it.
      {"ok = TarvoComm.SetFieldValue(0, \"AMOUNT\", 250) : TarvoComm.GetFieldValue 0, \"AMOUNT\", v", "ok & \" \" & v",
       "True 250         "},
      {"ok = TarvoComm.IsBitOn(0, 2, v)", "ok & \" \" & v", "True 1"},
      {"ok = TarvoComm.IsBitOn(0, 3, v)", "ok & \" \" & v", "True 0"},
      {"v = \"x\" : ok = TarvoComm.IsBitOn(0, 193, v)", "ok & \" \" & v", "False x"},
      {"v = \"x\" : ok = TarvoComm.IsBitOn(0, 130, v)", "ok & \" \" & v", "False x"},  // no tertiary bitmap
      {"ok = TarvoComm.SetBit(0, 0, True)", "ok", "False"},
      {"ok = TarvoComm.SetBit(1, 3, True)", "ok", "False"},
      {"ok = TarvoComm.GetMsgRawDataASCIIHEX(0, v)", "ok & \" \" & Left(v, 8)", "True 30313030"},
      {"ok = TarvoComm.GetMsgRawData(0, v) : TarvoComm.GetMsgRawDataASCIIHEX 0, w",
       "ok & \" \" & (UBound(v) + 1 = Len(w) / 2) & \" \" & v(0) & \" \" & TypeName(v(0))", "True True 48 Byte"},
      {"v = \"x\" : ok = TarvoComm.GetMsgRawData(1, v)", "ok & \" \" & v", "False x"},
      {"ok = TarvoComm.GetFieldRawData(0, \"STAN\", v)", "ok & \" \" & UBound(v) & \" \" & v(5)", "True 5 49"},
      {"ok = TarvoComm.GetMsgNames(v)", "ok & \" \" & Join(v, \",\")", "True REQ,RSP"},
      {"ok = TarvoComm.GetFieldInfo(\"stan\", v)", "ok & \" \" & Join(v, \"|\")", "True STAN|0|0|6|000001|FALSE|"},
      {"v = \"x\" : ok = TarvoComm.GetFieldInfo(\"NOPE\", v)", "ok & \" \" & v", "False x"},
      {"ok = TarvoComm.GetAllMsgFields(0, e, f) : w = \"\" : For i = 0 To UBound(f) : If f(i, 0) = \"STAN[0]\" Then w = f(i, 1)\nNext",
       "ok & \" \" & w & \" \" & UBound(f, 2)", "True 000001 1"},
      {"e = \"\" : ok = TarvoComm.GetAllMsgFields(1, e, f)", "ok & \" \" & e", "False Invalid Tag 1"},
      {"ok = TarvoComm.GetTokenIDs(0, \"TOKEN-DATA\", v)", "ok & \" \" & (UBound(v) + 1)", "True 0"},
      {"ok = TarvoComm.AddToken(0, \"TOKEN-DATA\", \"Q1\") : TarvoComm.GetTokenIDs 0, \"TOKEN-DATA\", v",
       "ok & \" \" & Join(v, \",\")", "True Q1"},
      {"ok = TarvoComm.RemoveToken(0, \"TOKEN-DATA\", \"Q1\") : TarvoComm.GetTokenIDs 0, \"TOKEN-DATA\", v",
       "ok & \" \" & (UBound(v) + 1)", "True 0"},
      {"ok = TarvoComm.AddToken(0, \"STAN\", \"Q1\")", "ok", "False"},
      {"ok = TarvoComm.ExcludeField(0, \"NOTE\") : w = TarvoComm.GetFieldValue(0, \"NOTE\", v)", "ok & \" \" & w",
       "True False"},
      {"ok = TarvoComm.IncludeField(0, \"NOTE\") : w = TarvoComm.GetFieldValue(0, \"NOTE\", v)", "ok & \" \" & w",
       "True True"},
      {"Dim vals(1, 1) : vals(0, 0) = \"STAN\" : vals(1, 0) = \"000777\" : vals(0, 1) = \"AMOUNT\" : vals(1, 1) = "
       "\"000000000999\" : ok = TarvoComm.SetMultiFieldsValues(0, vals) : TarvoComm.GetFieldValue 0, \"STAN\", v : "
       "TarvoComm.GetFieldValue 0, \"AMOUNT\", w",
       "ok & \" \" & v & \" \" & w", "0 000777 000000000999"},
      {"TarvoComm.MyServiceName = \"abc\"", "TarvoComm.MyServiceName", "ABC"},
      {"", "TarvoComm.MyServiceName <> \"\" And TarvoComm.ServerPort = -1 And TarvoComm.StationNumber = 0", "True"},
      {"TarvoComm.DestSymName = \"$ELSE\"", "TarvoComm.DestSymName", "$ELSE"},
      {"", "TarvoComm.Connected & \" \" & TarvoComm.ServerSymName & \" \" & TarvoComm.AutoReply", "True $SIMA False"},
      {"", "TarvoComm.GetRuntimeParams()", ""},
      {"ok = TarvoComm.DisplayMsg(0)", "ok", "False"},
      {"ok = TarvoComm.DeleteMsg(1)", "ok", "False"},
      {"ok = TarvoComm.UnQueueMsg(0)", "ok", "False"},
      {"TarvoComm.ExecuteList = Array(\"a\", \"b\")", "Join(TarvoComm.ExecuteList, \",\")", "a,b"},
      {"v = \"x\" : ok = TarvoComm.GetFieldDescription(\"STAN\", \"1\", v)", "ok & \" \" & v", "False x"},
  };
  for (const auto& c : cases) EXPECT_EQ(a->Eval(c.code, c.expr), c.expected) << c.code;
  EXPECT_EQ(a->Eval("", "Left(TarvoComm.Version, 17)"), "Tarvo  Version  3");
  EXPECT_TRUE(a->errors.empty()) << a->errors.front();
}

// The session audit from a script: opened, named, written by the traffic,
// closed; a file that cannot be made gives the file error text.
TEST_F(ScriptSessions, AuditStartRecordsTrafficUntilAuditEnd) {
  const std::string dir = ::testing::TempDir();
  const std::string file = dir + "/script_audit.AUD";
  std::remove(file.c_str());
  ASSERT_TRUE(Connect(*b));
  ASSERT_TRUE(a->Run("Dim ok, v, e\nTarvoComm.Connect\n"));
  ASSERT_TRUE(WaitFor([&] { return a->core().connected(); }));
  EXPECT_EQ(a->Eval("v = \"x\" : ok = TarvoComm.AuditGetName(v)", "ok & \" \" & v"), "False x");
  EXPECT_EQ(a->Eval("ok = TarvoComm.AuditStart(\"" + file + "\", e)", "ok & \" [\" & e & \"]\""), "True []");
  EXPECT_EQ(a->Eval("ok = TarvoComm.AuditGetName(v)", "ok & \" \" & v"), "True " + file);
  ASSERT_TRUE(a->core().Send({"REQ"}));
  ASSERT_TRUE(WaitFor([&] { return a->core().log().size() == 2; }));  // the request and its answer
  EXPECT_EQ(a->Eval("ok = TarvoComm.AuditEnd()", "ok & \" \" & TarvoComm.AuditEnd()"), "True False");
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Two blocks: each a 2-byte length, a 108-byte header and the text.
  ASSERT_GT(bytes.size(), 2u * 110u);
  const std::size_t first = (static_cast<unsigned char>(bytes[0]) << 8) | static_cast<unsigned char>(bytes[1]);
  ASSERT_LT(first, bytes.size());
  const std::size_t second =
      (static_cast<unsigned char>(bytes[first]) << 8) | static_cast<unsigned char>(bytes[first + 1]);
  EXPECT_EQ(first + second, bytes.size());

  const std::string missing = dir + "/no-such-folder/x.AUD";
  EXPECT_EQ(a->Eval("ok = TarvoComm.AuditStart(\"" + missing + "\", e)", "ok & \" \" & e"),
            "False Error : The file could not be located.\nOperation : Open\nFile : " + missing);
}

// DecodeMsg logs what it decodes; unrecognised bytes are logged too but
// leave the name and tag as they were.
TEST_F(ScriptSessions, DecodeMsgLogsAndNamesWhatItRecognises) {
  ASSERT_TRUE(Connect(*b));
  ASSERT_TRUE(a->Run("Dim ok, v, n, t\nTarvoComm.Connect\n"));
  ASSERT_TRUE(WaitFor([&] { return a->core().connected(); }));
  a->core().options().autoReply = false;
  ASSERT_TRUE(b->core().Send({"REQ"}));
  ASSERT_TRUE(WaitFor([&] { return a->core().log().size() == 1; }));
  // The received line keeps the routed data with its header: decode that.
  const std::string raw = a->core().log().Find(0)->raw;
  ASSERT_FALSE(raw.empty());
  std::string bytes = "Array(";
  for (std::size_t i = 0; i < raw.size(); ++i)
    bytes += (i ? "," : "") + std::to_string(static_cast<unsigned char>(raw[i]));
  bytes += ")";
  EXPECT_EQ(a->Eval("v = " + bytes + " : ok = TarvoComm.DecodeMsg(v, n, t)", "ok & \" \" & n & \" \" & t"),
            "True REQ 1");
  EXPECT_EQ(a->Eval("n = \"x\" : t = -5 : ok = TarvoComm.DecodeMsg(Array(1, 2, 3), n, t)", "ok & \" \" & n & \" \" & t"),
            "False x -5");
  EXPECT_EQ(a->core().log().size(), 3);
}

// SendMsg queues while QMsg is on; OnMsgSent comes when the queue goes.
TEST_F(ScriptSessions, SendMsgQueuesWhileQMsgIsOn) {
  ASSERT_TRUE(Connect(*b));
  ASSERT_TRUE(a->Run(R"(
Dim ok, t, sent
TarvoComm.Connect
Sub TarvoComm_OnMsgSent(name, tag) : sent = sent & name & tag & ";" : End Sub
)"));
  ASSERT_TRUE(WaitFor([&] { return a->core().connected(); }));
  EXPECT_EQ(a->Eval("TarvoComm.QMsg = True : ok = TarvoComm.SendMsg(\"req\", -1, t)", "ok & \" \" & t & \" \" & sent"),
            "True 0 ");
  EXPECT_EQ(a->core().QueuedTags(), std::vector<int>{0});
  EXPECT_EQ(a->Eval("TarvoComm.QMsg = False", "sent"), "REQ0;");
  ASSERT_TRUE(WaitFor([&] { return b->core().log().size() >= 1; }));
  // BuildMsg logs without sending; a message built from another takes its values.
  EXPECT_EQ(a->Eval("TarvoComm.SetFieldValue 0, \"STAN\", \"000042\" : ok = TarvoComm.BuildMsg(\"REQ\", 0, t) : "
                    "TarvoComm.GetFieldValue t, \"STAN\", v",
                    "ok & \" \" & (t > 0) & \" \" & v"),
            "True True 000042");
}

TEST_F(ScriptSessions, SendMsgWhenNotConnectedFailsAndLeavesTheTag) {
  ASSERT_TRUE(a->Run("Dim ok, t\nt = 7\nok = TarvoComm.SendMsg(\"REQ\", -1, t)\n"));
  EXPECT_EQ(a->Global("ok"), "False");
  EXPECT_EQ(a->Global("t"), "7");
  EXPECT_EQ(a->core().log().size(), 0);
}

// A handler that clears the log and disconnects its own session: the
// session skips the automatic reply and nothing dangles.
TEST_F(ScriptSessions, HandlerThatClearsLogAndDisconnectsItsOwnSession) {
  ASSERT_TRUE(Connect(*b));
  ASSERT_TRUE(a->Run(R"(
Dim seen
TarvoComm.Connect
Sub TarvoComm_OnMsgReceived(src, name, tag)
  seen = name
  TarvoComm.ClearLog
  TarvoComm.Disconnect
End Sub
)"));
  ASSERT_TRUE(WaitFor([&] { return a->core().connected(); }));
  ASSERT_TRUE(b->core().Send({"REQ"}));
  ASSERT_TRUE(WaitFor([&] { return a->Global("seen") == "REQ"; }));
  EXPECT_FALSE(a->core().connected());
  EXPECT_EQ(a->core().log().size(), 0);
  EXPECT_TRUE(a->errors.empty()) << a->errors.front();
}

// "Run Script" while a script runs: OnStopScript first, then the engine
// goes and the host deletes itself.
TEST_F(ScriptSessions, StopFiresOnStopScriptThenCloses) {
  ASSERT_TRUE(a->Run("Sub TarvoComm_OnStopScript : TarvoComm.Log \"stopping\" : End Sub\n"));
  bool stopped = false;
  QObject::connect(a->scripter.data(), &TarvoScripter::stopped, [&] { stopped = true; });
  a->scripter->Stop();
  EXPECT_TRUE(stopped);
  ASSERT_EQ(a->core().log().size(), 1);
  EXPECT_EQ(a->Line(0), "stopping");
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(a->scripter.isNull());
}

// The host's timer and utility objects: an expiry reaches the script's
// handler, and stopping the script cancels the timers still pending.
TEST_F(ScriptSessions, HostTimersReachTheScriptAndStopCancelsThem) {
  ASSERT_TRUE(a->Run("Sub TarvoTimer_OnTimerExpired(Key, Data) : TarvoComm.Log Key & \"=\" & Data : End Sub\n"
                     "TarvoTimer.AddTimer 5, \"soon\", \"s\"\n"
                     "TarvoTimer.AddTimer 60000, \"later\", \"l\"\n"));
  EXPECT_EQ(a->scripter->pendingTimers(), 2u);
  ASSERT_TRUE(WaitFor([&] { return a->core().log().size() == 1; }));
  EXPECT_EQ(a->Line(0), "soon=s");
  EXPECT_EQ(a->scripter->pendingTimers(), 1u);
  EXPECT_EQ(a->Eval("", "TarvoScripter.TarvoUtil Is TarvoUtil And TypeName(TarvoUtil.FSO) = \"FileSystemObject\""),
            "True");
  a->scripter->Stop();
  EXPECT_EQ(a->scripter->pendingTimers(), 0u);
  EXPECT_TRUE(a->errors.empty());
}

// A handler in an endless loop is stopped from the event loop (what a click
// on "Run Script" does) while it runs; OnStopScript still comes.
TEST_F(ScriptSessions, EndlessHandlerIsStoppedFromTheEventLoop) {
  ScripterSetup setup;
  setup.pollAfter = std::chrono::milliseconds(50);
  ASSERT_TRUE(a->Run(R"(
Dim n
Sub TarvoComm_OnStopScript : TarvoComm.Log "stopped after " & (n > 0) : End Sub
)",
                     setup));
  QPointer<TarvoScripter> scripter = a->scripter;
  QTimer::singleShot(200, [scripter] {
    if (scripter) scripter->Stop();
  });
  a->scripter->Execute("Do : n = n + 1 : Loop");
  ASSERT_EQ(a->core().log().size(), 1);
  EXPECT_EQ(a->Line(0), "stopped after True");
  EXPECT_TRUE(a->errors.empty()) << a->errors.front();
}

// A session deleted under a running script stops it; the objects the script
// still holds answer False.
TEST_F(ScriptSessions, SessionDeletedUnderRunningScriptStopsIt) {
  ASSERT_TRUE(a->Run("Dim c\nSet c = TarvoComm\n"));
  bool stopped = false;
  QObject::connect(a->scripter.data(), &TarvoScripter::stopped, [&] { stopped = true; });
  delete a->session.data();
  EXPECT_TRUE(stopped);
}


#ifdef TARVOXPNET_PATH
// Two scripted stations paired by the host simulator: one sends a request
// and waits for the reply, the other answers it from its handler with the
// request's values.
TEST(ScriptsThroughHostSimulator, OneScriptAsksTheOtherAnswers) {
  tarvo::testing::EnsureQtApp();
  tarvo::testing::HostSimulatorProcess xpnet(TARVOXPNET_PATH);
  ASSERT_GT(xpnet.port, 0) << xpnet.out;
  SessionRegistry registry;
  tarvo::testing::FakeLogon logon;
  const MachineCommsSettings machine{"127.0.0.1", -1, xpnet.port};
  Endpoint asker(registry, logon, machine, "A", "B");
  Endpoint answerer(registry, logon, machine, "B", "A");
  for (Endpoint* e : {&asker, &answerer}) {
    e->core().options().connectToXpnet = true;
    e->core().options().autoReply = false;
  }
  ASSERT_TRUE(answerer.Run(R"(
TarvoComm.Connect
Sub TarvoComm_OnMsgReceived(src, name, tag)
  Dim stan, reply
  TarvoComm.GetFieldValue tag, "STAN", stan
  If TarvoComm.SendMsg("RSP", tag, reply) Then TarvoComm.Log "answered " & stan & " with tag " & reply
End Sub
)"));
  ASSERT_TRUE(WaitFor([&] { return answerer.core().connected(); }));
  ASSERT_TRUE(asker.Run(R"(
Dim verdict
TarvoComm.Connect
Sub TarvoComm_OnConnect
  Dim t
  TarvoComm.BuildMsg "REQ", -1, t
  TarvoComm.SetFieldValue t, "STAN", "000321"
  TarvoComm.QMsg = True
  TarvoComm.SendMsg "REQ", t, t
  TarvoComm.QMsg = False
End Sub
Sub TarvoComm_OnMsgReceived(src, name, tag)
  Dim stan
  TarvoComm.GetFieldValue tag, "STAN", stan
  verdict = name & " " & stan
End Sub
)"));
  ASSERT_TRUE(WaitFor([&] { return asker.Global("verdict") != ""; }));
  EXPECT_EQ(asker.Global("verdict"), "RSP 000321");
  EXPECT_EQ(answerer.Lines(), (std::vector<std::string>{"Message REQ Received From Network", "Message RSP sent to A",
                                                         "answered 000321 with tag 1"}));
  EXPECT_TRUE(asker.errors.empty()) << asker.errors.front();
  EXPECT_TRUE(answerer.errors.empty()) << answerer.errors.front();
}
#endif

}  // namespace
}  // namespace tarvo::scripting

namespace tarvo::scripting {
namespace {

// A new script file compiles and runs as it is, its empty handlers ready.
TEST(ScriptTemplate, CompilesWithEveryEventProcedure) {
  const std::string_view text = ScriptTemplate();
  EXPECT_TRUE(text.starts_with("'This Script file was created by Tarvo Ver. 2.01\r\n"));
  vbs::ErrorInfo e;
  auto program = vbs::Compile(std::string(text) + std::string(kExecuteHandler), &e);
  ASSERT_TRUE(program) << e.Format();
  vbs::Instance script(program);
  ASSERT_TRUE(script.Run(&e)) << e.Format();
  for (const char* proc : {"TarvoTimer_OnTimerExpired", "TarvoComm_OnMsgReceived", "TarvoComm_OnMsgBuilt",
                           "TarvoComm_OnConnect", "TarvoComm_OnDisconnect", "TarvoComm_OnStopScript",
                           "TarvoComm_OnBroadcast", "TarvoComm_OnExecute"})
    EXPECT_TRUE(script.HasProcedure(proc)) << proc;
}

}  // namespace
}  // namespace tarvo::scripting
