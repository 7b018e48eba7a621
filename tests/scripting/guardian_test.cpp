// Scripts reading host files through the Guardian object, against the
// routing double over TLS on loopback: the logon, reading a file to its end,
// the name and password limits, replies that come late, wrong or not at all,
// the host's errors, and a script stopped while the object waits.
#include "scripting/guardian_object.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <fstream>
#include <functional>
#include <tuple>

#include "support/qt_app.h"
#include "support/test_tls.h"
#include "support/zarvel_double.h"
#include "vbscript/engine.h"

namespace tarvo::scripting {
namespace {

using namespace std::chrono_literals;
using tarvo::testing::ZarvelDouble;
using tarvo::testing::ZarvelRouter;
using FileReplyFault = ZarvelRouter::FileReplyFault;

struct RecordingUi : ScriptUi {
  void Show(const std::string& text) override { shown.push_back(text); }
  std::vector<std::string> shown;
};

// Every wait long enough for loopback; the time-out cases shorten theirs.
GuardianTimeouts Generous() {
  GuardianTimeouts t;
  t.connect = t.version = t.logon = t.open = t.close = t.read = 5000ms;
  return t;
}

constexpr std::chrono::milliseconds kShort = 200ms;

// 1000 bytes of every value, zero bytes and bytes above 127 included.
std::string FileContent() {
  std::string s;
  for (int i = 0; i < 1000; ++i) s.push_back(static_cast<char>((i * 7) & 0xFF));
  return s;
}

const char kLogon[] = "Guardian.Password = \"SECRET\"\nok = Guardian.Initialize\n";

class GuardianScripts : public ::testing::Test {
 protected:
  void SetUp() override {
    tarvo::testing::EnsureQtApp();
    ASSERT_TRUE(folder.isValid());
    std::ofstream(folder.filePath("LOG1").toStdString(), std::ios::binary) << FileContent();
    router.options().fileFolder = folder.path().toStdString();
    router.options().userName = "TESTUSER";
    router.options().password = "SECRET";
    ASSERT_TRUE(router.Start());
    machine = {"127.0.0.1", router.port(), -1};
    auto context = tarvo::testing::TestClientTls();
    ASSERT_TRUE(context) << context.text();
    tls = *std::move(context);
  }
  void TearDown() override {
    script.reset();
    guardian = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // Runs `code` as a whole script with a fresh object named "Guardian".
  ::testing::AssertionResult Run(std::string_view code, GuardianTimeouts timeouts = Generous()) {
    guardian = vbs::MakeObject<Guardian>(machine, ui, tls, timeouts);
    vbs::ErrorInfo e;
    program = vbs::Compile(code, &e, {"Guardian"});
    if (!program) return ::testing::AssertionFailure() << e.Format();
    script = std::make_unique<vbs::Instance>(program);
    script->AddNamedObject("Guardian", guardian);
    if (!script->Run(&e)) return ::testing::AssertionFailure() << e.Format();
    return ::testing::AssertionSuccess();
  }
  // Runs more code in the same script.
  ::testing::AssertionResult More(std::string_view code) {
    vbs::ErrorInfo e;
    if (!script->ExecuteGlobal(code, &e)) return ::testing::AssertionFailure() << e.Format();
    return ::testing::AssertionSuccess();
  }
  std::string Global(std::string_view name) {
    auto v = script->GetGlobal(name);
    if (!v) return "<none>";
    vbs::ScriptError err;
    return vbs::ToString(*v, err);
  }
  vbs::VT TypeOf(std::string_view name) {
    auto v = script->GetGlobal(name);
    return v ? v->type() : vbs::VT::Error;
  }
  // The requests of one code the double received, in order.
  std::vector<std::string> Received(std::string_view code) {
    std::vector<std::string> out;
    for (const auto& [client, m] : router.received()) {
      if (m.size() >= 6 && m.substr(4, 2) == code) out.push_back(m);
    }
    return out;
  }
  std::size_t FileRequestCount() const { return router.router().fileRequests().size(); }

  QTemporaryDir folder;
  ZarvelDouble router;
  MachineCommsSettings machine;
  std::shared_ptr<TlsContext> tls;
  RecordingUi ui;
  vbs::Ref<Guardian> guardian;
  std::shared_ptr<const vbs::Program> program;
  std::unique_ptr<vbs::Instance> script;
};

TEST_F(GuardianScripts, MembersAnswerToTheirDispatchIds) {
  Guardian g(machine, ui);
  const std::pair<const char*, int> members[] = {{"FileOpen", 1}, {"Initialize", 2},    {"FileClose", 3},
                                                 {"Write", 4},    {"Read", 5},          {"ServerAddress", 6},
                                                 {"ServerPort", 7}, {"Password", 8}};
  for (const auto& [name, id] : members) EXPECT_EQ(g.FindMember(name), id) << name;
}

// "GV" names the user, "VU" carries it with the password over TLS; a
// second Initialize is refused without a new connection.
TEST_F(GuardianScripts, InitializeLogsOnOverTls) {
  ASSERT_TRUE(Run(std::string(kLogon) + "again = Guardian.Initialize\n"));
  EXPECT_EQ(Global("ok"), "True");
  EXPECT_EQ(Global("again"), "False");
  EXPECT_EQ(guardian->state(), Guardian::State::Ready);
  ASSERT_EQ(router.acceptedCount(), 1);
  ASSERT_EQ(router.clients().size(), 1u);
  EXPECT_TRUE(router.handshakeDone(router.clients().front()));
  ASSERT_EQ(Received("GV").size(), 1u);
  const auto vu = Received("VU");
  ASSERT_EQ(vu.size(), 1u);
  EXPECT_EQ(vu[0].substr(6, 16), std::string("TESTUSER") + std::string(8, '\0'));
  EXPECT_EQ(vu[0].substr(22), "SECRET  ");
  EXPECT_TRUE(ui.shown.empty());
}

// The password goes as at most its first 8 characters, padded with blanks.
TEST_F(GuardianScripts, PasswordIsCutTo8AndPaddedWithBlanks) {
  struct Case {
    std::string scriptPassword;
    std::string routerPassword;
    std::string wire;
  };
  const Case cases[] = {
      {"ABCDEFGHIJ", "ABCDEFGH", "ABCDEFGH"},
      {"abc", "abc", "abc     "},
      {"12345678", "12345678", "12345678"},
  };
  for (const Case& c : cases) {
    router.options().password = c.routerPassword;
    ASSERT_TRUE(Run("Guardian.Password \"" + c.scriptPassword + "\"\nok = Guardian.Initialize\n"));
    EXPECT_EQ(Global("ok"), "True") << c.scriptPassword;
    ASSERT_FALSE(Received("VU").empty());
    EXPECT_EQ(Received("VU").back().substr(22), c.wire);
  }
}

// A script cannot read the password back.
TEST_F(GuardianScripts, PasswordCannotBeRead) {
  EXPECT_FALSE(Run("Guardian.Password = \"SECRET\"\nx = Guardian.Password\n"));
}

TEST_F(GuardianScripts, RejectedPasswordShowsTheUserAndCloses) {
  ASSERT_TRUE(Run("Guardian.Password = \"WRONG\"\nok = Guardian.Initialize\n"
                  "rc = Guardian.FileOpen(\"$A.B.LOG1\", f, 0, 0, 0, 0)\n"));
  EXPECT_EQ(Global("ok"), "False");
  EXPECT_EQ(ui.shown, std::vector<std::string>{"Invalid Password for user TESTUSER"});
  EXPECT_EQ(Global("rc"), "-1");
  EXPECT_EQ(FileRequestCount(), 0u);
  EXPECT_TRUE(ZarvelDouble::WaitFor([&] { return router.clients().empty(); }));
  // The right password logs on after all.
  ASSERT_TRUE(More(kLogon));
  EXPECT_EQ(Global("ok"), "True");
}

// Each step without its answer ends Initialize with False and closes the
// connection; nothing is shown.
TEST_F(GuardianScripts, InitializeWithoutAnAnswerFails) {
  // Accepts connections but never answers the TLS hello.
  QTcpServer mute;
  ASSERT_TRUE(mute.listen(QHostAddress::LocalHost));
  struct Case {
    const char* what;
    std::function<void()> arrange;
    GuardianTimeouts timeouts;
  };
  GuardianTimeouts connect = Generous(), version = Generous(), logon = Generous();
  connect.connect = version.version = logon.logon = kShort;
  const Case cases[] = {
      {"no TLS handshake", [&] { machine.port = mute.serverPort(); }, connect},
      {"no GV",
       [&] {
         machine.port = router.port();
         router.faults().silent = true;
       },
       version},
      {"no VU",
       [&] {
         router.faults().silent = false;
         router.OnRequest("VU", [](int, std::string_view) {});
       },
       logon},
  };
  for (const Case& c : cases) {
    c.arrange();
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(Run(kLogon, c.timeouts)) << c.what;
    EXPECT_EQ(Global("ok"), "False") << c.what;
    EXPECT_GE(clock.elapsed(), 150) << c.what;
    EXPECT_LT(clock.elapsed(), 4000) << c.what;
    EXPECT_EQ(guardian->state(), Guardian::State::Closed) << c.what;
    EXPECT_TRUE(ZarvelDouble::WaitFor([&] { return router.clients().empty(); })) << c.what;
  }
  EXPECT_TRUE(ui.shown.empty());
}

TEST_F(GuardianScripts, NoRouterListeningFailsAtOnce) {
  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
  machine.port = closed.serverPort();
  closed.close();
  QElapsedTimer clock;
  clock.start();
  ASSERT_TRUE(Run(kLogon));
  EXPECT_EQ(Global("ok"), "False");
  EXPECT_LT(clock.elapsed(), 4000);
}

// The script's address and port replace the machine-wide ones.
TEST_F(GuardianScripts, ServerAddressAndPortOverrideTheMachineSettings) {
  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
  machine = {"127.0.0.2", closed.serverPort(), -1};
  closed.close();
  const std::string port = std::to_string(router.port());
  ASSERT_TRUE(Run("Guardian.ServerAddress = \"127.0.0.1\"\nGuardian.ServerPort = " + port + "\n" + kLogon +
                  "a = Guardian.ServerAddress : p = Guardian.ServerPort\n"));
  EXPECT_EQ(Global("ok"), "True");
  EXPECT_EQ(Global("a"), "127.0.0.1");
  EXPECT_EQ(Global("p"), port);
  EXPECT_EQ(TypeOf("p"), vbs::VT::Long);
}

// Open, read Count bytes at a time until the host says end of file (1),
// close: the bytes arrive whole and in order as 16-bit numbers and byte
// arrays.
TEST_F(GuardianScripts, ReadsAHostFileCompletelyInALoop) {
  ASSERT_TRUE(Run(std::string(kLogon) + R"(
Dim fnum, buf, n, rc, data, reads
openRc = Guardian.FileOpen("$DATA.SUB.LOG1", fnum, 1, 2, 3, 4096)
Do
  rc = Guardian.Read(fnum, buf, 333, n)
  If rc <> 0 Then Exit Do
  reads = reads + 1
  For i = 0 To n - 1 : data = data & Chr(buf(i)) : Next
  lastN = n
Loop
endRc = rc : endN = n
closeRc = Guardian.FileClose(fnum)
)"));
  EXPECT_EQ(Global("openRc"), "0");
  EXPECT_EQ(TypeOf("openRc"), vbs::VT::Integer);
  EXPECT_EQ(TypeOf("fnum"), vbs::VT::Integer);
  EXPECT_EQ(TypeOf("n"), vbs::VT::Integer);
  EXPECT_EQ(Global("reads"), "4");
  EXPECT_EQ(Global("lastN"), "1");
  EXPECT_EQ(Global("endRc"), "1");
  EXPECT_EQ(Global("endN"), "0");
  EXPECT_EQ(Global("closeRc"), "0");
  auto data = script->GetGlobal("data");
  ASSERT_TRUE(data && data->IsString());
  EXPECT_EQ(std::string(data->Str()), FileContent());

  // What went on the wire: one number per request, counting up.
  const auto& requests = router.router().fileRequests();
  ASSERT_EQ(requests.size(), 7u);  // open, 5 reads, close
  const FileRequest& open = requests.front().request;
  EXPECT_EQ(open.fileName, "$DATA.SUB.LOG1");
  EXPECT_EQ(std::tie(open.access, open.exclusion, open.options, open.seqBlockBufferLen),
            std::make_tuple(std::uint16_t{1}, std::uint16_t{2}, std::uint16_t{3}, std::uint16_t{4096}));
  for (std::size_t i = 0; i < requests.size(); ++i) EXPECT_EQ(requests[i].request.requestNumber, i + 1);
  EXPECT_EQ(requests[1].request.count, 333);
  EXPECT_EQ(requests.back().request.operation, FileOperation::Close);
  EXPECT_EQ(router.router().openFileCount(router.clients().front()), 0u);
}

TEST_F(GuardianScripts, FileNameOf40CharactersIsSentAnd41GiveThirteenUnsent) {
  const std::string name40 = "$DATA.SUB." + std::string(30, 'N');
  ASSERT_EQ(name40.size(), 40u);
  ASSERT_TRUE(Run(std::string(kLogon) + "Dim f40, f41\nrc40 = Guardian.FileOpen(\"" + name40 + "\", f40, 0, 0, 0, 0)\n" +
                  "rc41 = Guardian.FileOpen(\"" + name40 + "X\", f41, 0, 0, 0, 0)\n"));
  // Sent: the double has no such file.
  EXPECT_EQ(Global("rc40"), "11");
  EXPECT_EQ(Global("f40"), "-1");
  ASSERT_EQ(FileRequestCount(), 1u);
  EXPECT_EQ(router.router().fileRequests()[0].request.fileName, name40);
  EXPECT_EQ(Global("rc41"), "13");
  EXPECT_EQ(TypeOf("f41"), vbs::VT::Empty);
}

// The host's error is the result; an open that failed gives -1.
TEST_F(GuardianScripts, InjectedHostErrorsAreTheResults) {
  struct Case {
    const char* call;
    std::uint16_t error;
  };
  const Case cases[] = {
      {"Guardian.FileOpen(\"$DATA.SUB.LOG1\", f, 0, 0, 0, 0)", 11},
      {"Guardian.FileOpen(\"$DATA.SUB.LOG1\", f, 0, 0, 0, 0)", 12},
      {"Guardian.FileOpen(\"$DATA.SUB.LOG1\", f, 0, 0, 0, 0)", 48},
      {"Guardian.Read(f, buf, 10, n)", 2},
      {"Guardian.FileClose(f)", 16},
  };
  ASSERT_TRUE(Run(std::string(kLogon) + "okOpen = Guardian.FileOpen(\"$DATA.SUB.LOG1\", f, 0, 0, 0, 0)\n"));
  ASSERT_EQ(Global("okOpen"), "0");
  for (const Case& c : cases) {
    router.router().fileFaults().nextError = c.error;
    ASSERT_TRUE(More(std::string("f = 1 : n = \"n\" : rc = ") + c.call));
    EXPECT_EQ(Global("rc"), std::to_string(c.error)) << c.call;
    if (std::string_view(c.call).find("FileOpen") != std::string_view::npos) {
      EXPECT_EQ(Global("f"), "-1");
    }
    if (std::string_view(c.call).find("Read") != std::string_view::npos) {
      EXPECT_EQ(Global("n"), "0");
    }
  }
}

// No reply in time gives 40 (and an open's file number -1); a reply with an
// older request number does not end the wait, but the right one after it
// does.
TEST_F(GuardianScripts, MissingAndStaleRepliesGiveFortyOrWaitOn) {
  struct Case {
    const char* call;
    FileReplyFault fault;
    std::string rc;
    std::string f;  // f afterwards
    std::string n;  // n afterwards
  };
  const Case cases[] = {
      {"Guardian.FileOpen(\"$DATA.SUB.LOG1\", f, 0, 0, 0, 0)", FileReplyFault::Silent, "40", "-1", "n"},
      {"Guardian.FileOpen(\"$DATA.SUB.LOG1\", f, 0, 0, 0, 0)", FileReplyFault::StaleOnly, "40", "-1", "n"},
      {"Guardian.FileOpen(\"$DATA.SUB.LOG1\", f, 0, 0, 0, 0)", FileReplyFault::StaleFirst, "0", "2", "n"},
      {"Guardian.Read(f, buf, 10, n)", FileReplyFault::Silent, "40", "", "n"},
      {"Guardian.Read(f, buf, 10, n)", FileReplyFault::StaleOnly, "40", "", "n"},
      {"Guardian.Read(f, buf, 10, n)", FileReplyFault::StaleFirst, "0", "", "10"},
      {"Guardian.FileClose(f)", FileReplyFault::Silent, "40", "", "n"},
      {"Guardian.FileClose(f)", FileReplyFault::StaleFirst, "0", "", "n"},
  };
  GuardianTimeouts fast = Generous();
  fast.open = fast.read = fast.close = kShort;
  for (const Case& c : cases) {
    ASSERT_TRUE(Run(std::string(kLogon) + "rcOpen = Guardian.FileOpen(\"$DATA.SUB.LOG1\", f, 0, 0, 0, 0)\n", fast));
    ASSERT_EQ(Global("rcOpen"), "0");
    const std::string opened = Global("f");
    router.router().fileFaults().nextReply = c.fault;
    ASSERT_TRUE(More(std::string("n = \"n\" : rc = ") + c.call));
    EXPECT_EQ(Global("rc"), c.rc) << c.call;
    EXPECT_EQ(Global("f"), c.f.empty() ? opened : c.f) << c.call;
    EXPECT_EQ(Global("n"), c.n) << c.call;
  }
}

// A reply count of 0 leaves Buffer as it was; the error is the reply's.
TEST_F(GuardianScripts, ReadOfNothingLeavesTheBuffer) {
  std::ofstream(folder.filePath("EMPTY").toStdString(), std::ios::binary);
  ASSERT_TRUE(Run(std::string(kLogon) + R"(
Guardian.FileOpen "$D.S.LOG1", f, 0, 0, 0, 0
buf = "kept"
rcZero = Guardian.Read(f, buf, 0, n)
zeroBuf = buf : zeroN = n
Guardian.FileOpen "$D.S.EMPTY", e, 0, 0, 0, 0
rcEnd = Guardian.Read(e, buf, 10, n)
endBuf = buf : endN = n
)"));
  EXPECT_EQ(Global("rcZero"), "0");
  EXPECT_EQ(Global("zeroBuf"), "kept");
  EXPECT_EQ(Global("zeroN"), "0");
  EXPECT_EQ(Global("rcEnd"), "1");
  EXPECT_EQ(Global("endBuf"), "kept");
  EXPECT_EQ(Global("endN"), "0");
}

// Write is never carried out: 48 for a byte array, 21 for anything else,
// -1 before Initialize; nothing is sent.
TEST_F(GuardianScripts, WriteIsRefusedWithoutARequest) {
  ASSERT_TRUE(Run(R"(
Dim w
before = Guardian.Write(1, "text", 4, w)
)" + std::string(kLogon) + R"(
Guardian.FileOpen "$D.S.LOG1", f, 0, 0, 0, 0
Guardian.Read f, bytes, 4, n
withBytes = Guardian.Write(f, bytes, 4, w)
withText = Guardian.Write(f, "text", 4, w)
withNumbers = Guardian.Write(f, Array(1, 2), 2, w)
)"));
  EXPECT_EQ(Global("before"), "-1");
  EXPECT_EQ(Global("withBytes"), "48");
  EXPECT_EQ(Global("withText"), "21");
  EXPECT_EQ(Global("withNumbers"), "21");
  EXPECT_EQ(TypeOf("w"), vbs::VT::Empty);
  EXPECT_EQ(FileRequestCount(), 2u);  // the open and the read
}

TEST_F(GuardianScripts, FileOperationsBeforeInitializeGiveMinusOne) {
  ASSERT_TRUE(Run(R"(
Dim f, buf, n
rcOpen = Guardian.FileOpen("$D.S.LOG1", f, 0, 0, 0, 0)
rcRead = Guardian.Read(1, buf, 10, n)
rcClose = Guardian.FileClose(1)
)"));
  for (const char* rc : {"rcOpen", "rcRead", "rcClose"}) EXPECT_EQ(Global(rc), "-1") << rc;
  EXPECT_EQ(TypeOf("f"), vbs::VT::Empty);
  EXPECT_EQ(TypeOf("n"), vbs::VT::Empty);
  EXPECT_EQ(router.acceptedCount(), 0);
}

// The router going away ends a wait at once; the object must log on again.
TEST_F(GuardianScripts, LostConnectionEndsTheWaitAndTheLogon) {
  router.OnRequest("FS", [&](int client, std::string_view) { router.Close(client); });
  QElapsedTimer clock;
  clock.start();
  ASSERT_TRUE(Run(std::string(kLogon) + "rc = Guardian.FileOpen(\"$D.S.LOG1\", f, 0, 0, 0, 0)\n"
                                        "after = Guardian.FileClose(1)\n"));
  EXPECT_EQ(Global("rc"), "40");
  EXPECT_EQ(Global("f"), "-1");
  EXPECT_EQ(Global("after"), "-1");
  EXPECT_EQ(guardian->state(), Guardian::State::Closed);
  EXPECT_LT(clock.elapsed(), 4000);
}

// The script is stopped while the object waits: the wait ends at once, and
// everything after fails without waiting.
TEST_F(GuardianScripts, AbortFromAnEventEndsTheWait) {
  GuardianTimeouts slow = Generous();
  slow.open = 20s;
  router.router().fileFaults().nextReply = FileReplyFault::Silent;
  // The stop arrives as an event during the wait, and the host drops its
  // reference to the object there.
  QTimer::singleShot(100, [this] {
    ASSERT_TRUE(guardian);
    guardian->Abort();
    guardian = nullptr;
  });
  QElapsedTimer clock;
  clock.start();
  ASSERT_TRUE(Run(std::string(kLogon) + R"(
rc = Guardian.FileOpen("$D.S.LOG1", f, 0, 0, 0, 0)
again = Guardian.Initialize
rcRead = Guardian.Read(1, buf, 10, n)
)", slow));
  EXPECT_LT(clock.elapsed(), 5000);
  EXPECT_EQ(Global("ok"), "True");
  EXPECT_EQ(Global("rc"), "40");
  EXPECT_EQ(Global("f"), "-1");
  EXPECT_EQ(Global("again"), "False");
  EXPECT_EQ(Global("rcRead"), "-1");
  EXPECT_TRUE(ZarvelDouble::WaitFor([&] { return router.clients().empty(); }));
}

// A call that arrives from an event while another waits is refused and
// sends nothing; the waiting call still gets its answer.
TEST_F(GuardianScripts, CallDuringAWaitIsRefused) {
  std::int16_t nested = 0;
  bool nestedInit = true;
  router.OnRequest("FS", [&](int client, std::string_view request) {
    // The answer is held back until the nested calls have run.
    const std::string copy(request);
    QTimer::singleShot(100, [&, client, copy] {
      auto parsed = ParseFileRequest(copy);
      ASSERT_TRUE(parsed);
      (void)router.Send(client, BuildFileReply(*parsed, 0, 7));
    });
    QTimer::singleShot(20, [&] {
      vbs::Variant args[6] = {vbs::Variant::String("$D.S.LOG1"), {}, vbs::Variant::Integer(0),
                              vbs::Variant::Integer(0), vbs::Variant::Integer(0), vbs::Variant::Integer(0)};
      vbs::Variant result;
      vbs::ScriptError err;
      ASSERT_TRUE(guardian->InvokeByName("FileOpen", vbs::InvokeKind::Method, args, result, err));
      nested = static_cast<std::int16_t>(result.RawInt());
      ASSERT_TRUE(guardian->InvokeByName("Initialize", vbs::InvokeKind::Method, {}, result, err));
      nestedInit = result.RawInt() != 0;
    });
  });
  ASSERT_TRUE(Run(std::string(kLogon) + "rc = Guardian.FileOpen(\"$D.S.LOG1\", f, 0, 0, 0, 0)\n"));
  EXPECT_EQ(Global("rc"), "0");
  EXPECT_EQ(Global("f"), "7");
  EXPECT_EQ(nested, -1);
  EXPECT_FALSE(nestedInit);
  EXPECT_EQ(Received("FS").size(), 1u);
}

}  // namespace
}  // namespace tarvo::scripting
