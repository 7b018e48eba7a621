// Broadcasts through the hub fanmere on a private session bus (the test runs
// under dbus-run-session; the hub is started by activation). Each
// "process" here is a broadcast client on a D-Bus connection of its own, so
// the hub and the notices see separate clients, as they would see separate
// programs. Covered: who receives what and in which order, that delivery
// never happens inside Send, one read per notice and client, script values
// through the hub, refusals, and TarvoComm's Broadcast and OnBroadcast in
// running scripts.
#include "comms/broadcaster.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QThread>

#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "comms/comm_session.h"
#include "comms/session_registry.h"
#include "model/notifier.h"
#include "rules/rules_fixture.h"
#include "scripting/broadcast_params.h"
#include "scripting/tarvo_scripter.h"
#include "support/hub_test.h"
#include "support/qt_app.h"
#include "vbscript/convert.h"

namespace tarvo {
namespace {

using vbs::Variant;

// Bus name of the hub. Tests call it directly over raw connections to inspect or add events
// without a broadcast client.
const QString kHub = QStringLiteral("com.korvane.Fanmere");

using testing::HubRuns;
using testing::WaitFor;

// Every delivery of the test, in the order it happened.
struct Delivery {
  std::string process;
  std::string receiver;
  std::string source;
  std::string dest;
  // Kept in D-Bus form so each test can decode it as plain text or as a script value.
  QDBusVariant params;
};

// Logs every broadcast it gets into a log shared by the whole test, tagged with its process and
// receiver name.
class TestReceiver final : public BroadcastReceiver {
 public:
  TestReceiver(std::string process, std::string name, std::string serviceName, std::vector<Delivery>& log)
      : process_(std::move(process)), name_(std::move(name)), serviceName_(std::move(serviceName)), log_(log) {}
  // "*" receives only broadcasts to "*"; a named service also receives those.
  std::string_view BroadcastServiceName() const override { return serviceName_; }
  void OnBroadcast(const BroadcastEvent& event) override {
    log_.push_back({process_, name_, event.source, event.dest, event.params});
    // Runs after the delivery is logged, so a hook that changes registrations happens while this
    // delivery is still in progress.
    if (onEvent) onEvent();
  }
  std::function<void()> onEvent;

 private:
  std::string process_, name_, serviceName_;
  std::vector<Delivery>& log_;
};

// One program's broadcast client on a connection of its own.
struct Process {
  explicit Process(const QString& name)
      : name(name), bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, name)) {
    client = std::make_unique<CBroadcaster>(bus);
    // Records every event id this client has fetched from the hub. It is recorded even when no
    // receiver of the process matched.
    QObject::connect(client.get(), &CBroadcaster::delivered, [this](int id) { fetched.push_back(id); });
  }
  ~Process() {
    // The client is destroyed while its connection is still open.
    client.reset();
    // Dropping this handle leaves no reference to the named connection, since Qt closes a
    // connection by name only once all its QDBusConnection objects are gone.
    bus = QDBusConnection(QStringLiteral("closed"));
    QDBusConnection::disconnectFromBus(name);
  }
  TestReceiver& Add(const std::string& receiver, const std::string& serviceName, std::vector<Delivery>& log) {
    receivers.push_back(std::make_unique<TestReceiver>(name.toStdString(), receiver, serviceName, log));
    // Registration order is the order of delivery within this process.
    client->Register(receivers.back().get());
    return *receivers.back();
  }
  // Sends and waits for the hub's event id.
  int Send(std::string_view source, std::string_view dest, const QDBusVariant& params) {
    std::optional<Result<int>> added;
    // The callback runs later, from the event loop, so the result is awaited rather than read on
    // return.
    client->Send(source, dest, params, [&](const Result<int>& r) { added = r; });
    EXPECT_TRUE(WaitFor([&] { return added.has_value(); }));
    EXPECT_TRUE(added && *added) << (added ? added->text() : "no answer");
    // Returns 0 when the hub gave no id, after recording the failure.
    return added && *added ? **added : 0;
  }
  bool Fetched(int id) const { return std::find(fetched.begin(), fetched.end(), id) != fetched.end(); }

  QString name;
  QDBusConnection bus;
  std::unique_ptr<CBroadcaster> client;
  std::vector<std::unique_ptr<TestReceiver>> receivers;
  std::vector<int> fetched;
};

QDBusVariant Text(const char* text) { return QDBusVariant(QString::fromLatin1(text)); }

class BroadcastTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::EnsureQtApp();
    // The test needs a private session bus; without one every later step would fail.
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
    // A hub still running from an earlier test would carry its events and readers into this one.
    ASSERT_TRUE(WaitFor([] { return !HubRuns(); })) << "a hub of an earlier test is still running";
  }
  void TearDown() override {
    // Destroying the processes disconnects every client, after which the hub is expected to exit.
    processes.clear();
    // With its clients gone the hub ends.
    EXPECT_TRUE(WaitFor([] { return !HubRuns(); }));
  }
  Process& Start(const char* name) {
    processes.push_back(std::make_unique<Process>(QString::fromLatin1(name)));
    // On failure the client's openError explains why the hub could not be opened.
    EXPECT_TRUE(processes.back()->client->hubOpen()) << processes.back()->client->openError();
    return *processes.back();
  }
  // Waits until every process has fetched the event.
  bool AllFetched(int id) {
    // Waits on fetches rather than deliveries, because a process with no matching receiver still
    // fetches the event.
    return WaitFor([&] {
      return std::all_of(processes.begin(), processes.end(), [&](const auto& p) { return p->Fetched(id); });
    });
  }
  // Who received the broadcast, "process.receiver" in order of delivery.
  std::vector<std::string> Receivers() const {
    std::vector<std::string> out;
    for (const Delivery& d : log) out.push_back(d.process + "." + d.receiver);
    return out;
  }

  std::vector<std::unique_ptr<Process>> processes;
  std::vector<Delivery> log;
};

TEST_F(BroadcastTest, DestinationChoosesTheReceiversInEveryProcessInRegistrationOrder) {
  Process& a = Start("a");
  Process& b = Start("b");
  // The unnamed receiver uses "*"; the others have named services, with ABC registered in both
  // processes.
  a.Add("unnamed", "*", log);
  a.Add("abc1", "ABC", log);
  a.Add("abc2", "ABC", log);
  b.Add("xyz", "XYZ", log);
  b.Add("abc", "ABC", log);

  struct Case {
    const char* source;
    const char* dest;
    std::vector<std::string> a, b;  // receivers in each process, in order
    const char* seenSource;
    const char* seenDest;
  };
  const Case cases[] = {
      {"*", "*", {"a.unnamed", "a.abc1", "a.abc2"}, {"b.xyz", "b.abc"}, "*", "*"},
      {"ME", "abc", {"a.abc1", "a.abc2"}, {"b.abc"}, "ME", "ABC"},
      {"*", "aBc", {"a.abc1", "a.abc2"}, {"b.abc"}, "*", "ABC"},
      {"me", "XYZ", {}, {"b.xyz"}, "ME", "XYZ"},
      {"*", "nobody", {}, {}, "", ""},
      {"*", "", {}, {}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.dest));
    log.clear();
    // Every case is sent from process a, yet matching receivers in b hear it too.
    const int id = a.Send(c.source, c.dest, Text("p"));
    ASSERT_TRUE(AllFetched(id));
    std::vector<std::string> inA, inB;
    for (const Delivery& d : log) {
      (d.process == "a" ? inA : inB).push_back(d.process + "." + d.receiver);
      EXPECT_EQ(d.source, c.seenSource);
      EXPECT_EQ(d.dest, c.seenDest);
      EXPECT_EQ(d.params.variant().toString(), QStringLiteral("p"));
    }
    EXPECT_EQ(inA, c.a);
    EXPECT_EQ(inB, c.b);
  }
}

TEST_F(BroadcastTest, NothingIsDeliveredBeforeSendReturns) {
  Process& a = Start("a");
  a.Add("r", "*", log);
  bool answered = false;
  a.client->Send("*", "*", Text("x"), [&](const Result<int>&) { answered = true; });
  // Send has returned: the hub has not even been asked yet.
  EXPECT_FALSE(answered);
  EXPECT_TRUE(log.empty());
  // busy stays true from the moment Send returns until the hub's answer arrives.
  EXPECT_TRUE(a.client->busy());
  ASSERT_TRUE(WaitFor([&] { return !log.empty(); }));
  EXPECT_TRUE(WaitFor([&] { return !a.client->busy(); }));
  EXPECT_TRUE(answered);
}

// Every client reads each event once: after the three clients have read it
// the hub no longer has it, while a client without a broadcast client
// (connected, not counted) changes nothing.
TEST_F(BroadcastTest, EachClientReadsEveryEventOnceAndThenTheHubForgetsIt) {
  Process& a = Start("a");
  Start("b");
  Start("c");
  // This connection never creates a broadcast client, so the hub does not count it as a reader.
  QDBusConnection plain = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("plain"));
  for (int round = 0; round < 3; ++round) {
    const int id = a.Send("*", "*", Text("x"));
    ASSERT_TRUE(AllFetched(id));
    // A late client, opened after the event was added, is no reader of it.
    QDBusInterface late(kHub, QStringLiteral("/FanmereCntrl"), QStringLiteral("com.korvane.Fanmere.FanmereCntrl"),
                        plain);
    ASSERT_TRUE(late.call(QStringLiteral("Open")).type() == QDBusMessage::ReplyMessage);
    const QDBusMessage data = late.call(QStringLiteral("GetEventData"), id);
    ASSERT_EQ(data.arguments().size(), 3);
    // An empty first argument shows the hub has dropped the event after all three clients read it.
    EXPECT_EQ(data.arguments()[0].toString(), QString()) << "event " << id << " still held";
    // Each round releases what it opened, so the plain connection adds no reader to the next
    // round's event.
    ASSERT_TRUE(late.call(QStringLiteral("Release")).type() == QDBusMessage::ReplyMessage);
  }
  QDBusConnection::disconnectFromBus(QStringLiteral("plain"));
}

// A client that opened after an event was added is no reader of it: when
// the event's notice still reaches it, it leaves the read to the client the
// event counts.
TEST_F(BroadcastTest, ANoticeOfAnEventAddedBeforeTheClientOpenedIsNotItsToRead) {
  // This raw client opens the hub and adds an event before any broadcast client exists, so it is
  // that event's only reader.
  QDBusConnection rawBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("raw"));
  {
    QDBusInterface raw(kHub, QStringLiteral("/FanmereCntrl"), QStringLiteral("com.korvane.Fanmere.FanmereCntrl"),
                       rawBus);
    ASSERT_EQ(raw.call(QStringLiteral("Open")).type(), QDBusMessage::ReplyMessage);
    const QDBusMessage added = raw.call(QStringLiteral("AddEvent"), QStringLiteral("S"), QStringLiteral("*"),
                                        QVariant::fromValue(QDBusVariant(QStringLiteral("early"))));
    ASSERT_EQ(added.type(), QDBusMessage::ReplyMessage) << added.errorMessage().toStdString();
    const int early = added.arguments().value(0).toInt();

    Process& late = Start("late");
    late.Add("r", "*", log);
    // The notice comes after the late client has opened.
    QDBusMessage notice = QDBusMessage::createSignal(QString::fromLatin1(kBroadcastNoticePath),
                                                     QString::fromLatin1(kBroadcastNoticeInterface),
                                                     QString::fromLatin1(kBroadcastNoticeMember));
    notice << early;
    ASSERT_TRUE(rawBus.send(notice));
    // A later event reaches it, the early one did not.
    const int later = late.Send("*", "*", Text("later"));
    ASSERT_TRUE(AllFetched(later));
    ASSERT_EQ(log.size(), 1U);
    EXPECT_EQ(log[0].params.variant().toString(), QStringLiteral("later"));
    // The late client neither delivered nor fetched the early event.
    EXPECT_FALSE(late.Fetched(early));
    // The early event still waits for the read of the client it counts.
    const QDBusMessage data = raw.call(QStringLiteral("GetEventData"), early);
    // The third argument holds the parameters. The event is still intact because its counted
    // reader has not read it.
    EXPECT_EQ(data.arguments().value(2).value<QDBusVariant>().variant().toString(), QStringLiteral("early"));
    // Releasing the hub lets the raw client drop out, so the hub can exit at TearDown.
    raw.call(QStringLiteral("Release"));
  }
  QDBusConnection::disconnectFromBus(QStringLiteral("raw"));
}

TEST_F(BroadcastTest, WithoutAHubSendsAndNoticesDoNothing) {
  // A connection name that was never opened gives a disconnected bus, so the client cannot reach
  // the hub.
  CBroadcaster lonely(QDBusConnection(QStringLiteral("no such connection")));
  EXPECT_FALSE(lonely.hubOpen());
  EXPECT_FALSE(lonely.openError().empty());
  TestReceiver r("lonely", "r", "*", log);
  lonely.Register(&r);
  bool answered = false;
  lonely.Send("*", "*", Text("x"), [&](const Result<int>&) { answered = true; });
  // A client that cannot reach the hub never becomes busy, and its callback is never called.
  EXPECT_FALSE(lonely.busy());

  // A real client's broadcast does not reach it either.
  Process& a = Start("a");
  const int id = a.Send("*", "*", Text("x"));
  ASSERT_TRUE(AllFetched(id));
  // Runs any queued work, so a late delivery or callback would show up before the checks.
  QCoreApplication::processEvents();
  EXPECT_FALSE(answered);
  EXPECT_TRUE(log.empty());
}

TEST_F(BroadcastTest, ARefusedBroadcastReportsTheHubsReason) {
  Process& a = Start("a");
  a.Add("r", "*", log);
  std::optional<Result<int>> added;
  // A destination of 1001 characters is one more than the hub accepts.
  a.client->Send("*", std::string(1001, 'd'), Text("x"), [&](const Result<int>& r) { added = r; });
  ASSERT_TRUE(WaitFor([&] { return added.has_value(); }));
  EXPECT_FALSE(*added);
  // The refusal text comes from the hub and names the limit.
  EXPECT_NE(added->text().find("longer than 1000"), std::string::npos) << added->text();
  EXPECT_TRUE(WaitFor([&] { return !a.client->busy(); }));
  EXPECT_TRUE(log.empty());
}

TEST_F(BroadcastTest, AReceiverLeavingDuringDeliverySkipsOnlyTheOneThatLeft) {
  Process& a = Start("a");
  TestReceiver& first = a.Add("first", "*", log);
  TestReceiver& second = a.Add("second", "*", log);
  a.Add("third", "*", log);
  // The first receiver removes the second during the same delivery.
  first.onEvent = [&] { a.client->Unregister(&second); };
  const int id = a.Send("*", "*", Text("x"));
  ASSERT_TRUE(AllFetched(id));
  // Only the receiver that left is skipped; the third still receives the event.
  EXPECT_EQ(Receivers(), (std::vector<std::string>{"a.first", "a.third"}));
}

// ---- Script values through the hub ---------------------------------------------------

std::string Describe(const Variant& v) {
  // Starts with the subtype number, so values that differ only in subtype compare unequal.
  std::string out = std::to_string(static_cast<int>(v.type())) + ":";
  switch (v.type()) {
    case vbs::VT::Empty:
    case vbs::VT::Null: return out;
    case vbs::VT::Object: return out + (v.Obj() ? "object" : "Nothing");
    case vbs::VT::String: return out + std::string(v.Str());
    case vbs::VT::Single:
    case vbs::VT::Double:
    case vbs::VT::Date: {
      char buf[40];
      // %.17g prints a double with enough digits to tell any two doubles apart.
      std::snprintf(buf, sizeof buf, "%.17g", v.RawDouble());
      return out + buf;
    }
    case vbs::VT::Array: {
      out += "[";
      // Upper bounds are listed before the elements, so arrays with equal elements but different
      // shapes differ.
      for (const int ub : v.Arr()->ubounds) out += std::to_string(ub) + ";";
      for (const Variant& e : v.Arr()->data) out += Describe(e) + ",";
      return out + "]";
    }
    // Every other subtype is compared through its RawInt value.
    default: return out + std::to_string(v.RawInt());
  }
}

// Builds a one-dimensional script array from the elements given.
Variant Array(std::vector<Variant> elements) { return Variant::FromArray(vbs::ArrayData::Make1D(std::move(elements))); }

// Wraps Long(depth) in depth one-element arrays. Nested(2), for example, is an array holding an
// array holding Long 2.
Variant Nested(int depth) {
  Variant v = Variant::Long(depth);
  for (int i = 0; i < depth; ++i) v = Array({v});
  return v;
}

TEST_F(BroadcastTest, ScriptValuesComeBackWithTheirSubtypes) {
  std::string allBytes;
  // Every byte value from 0 to 255, in order, to check that string bytes survive unchanged.
  for (int i = 0; i < 256; ++i) allBytes.push_back(static_cast<char>(i));
  auto grid = vbs::ArrayData::Make({1, 2});  // Dim g(1, 2)
  // Dim g(1, 2) has 2 × 3 = 6 elements, holding 0, 10, …, 50 in data order.
  for (std::size_t i = 0; i < grid->data.size(); ++i) grid->data[i] = Variant::Long(static_cast<std::int32_t>(i * 10));
  // An upper bound of -1 gives a two-dimensional array with no elements.
  auto empty2d = vbs::ArrayData::Make({-1, 3});
  const Variant values[] = {
      Variant::String(""),
      Variant::String(allBytes),
      Variant::String("\xe9t\xe9 \xff"),
      Variant(),
      Variant::Null(),
      Variant::Bool(true),
      Variant::Bool(false),
      Variant::Byte(255),
      Variant::Integer(-32768),
      Variant::Long(INT32_MIN),
      Variant::Single(1.5F),
      Variant::Double(-1e300),
      Variant::Currency(INT64_MAX),
      Variant::Date(45000.75),
      Variant::ErrorValue(5),
      Variant::Nothing(),
      Array({}),
      Array({Variant::Long(1), Variant::String("a"), Variant::Null(), Array({Variant::Date(1.0)})}),
      Variant::FromArray(grid),
      Variant::FromArray(empty2d),
      Nested(10),
  };
  Process& a = Start("a");
  Start("b").Add("r", "*", log);
  for (const Variant& value : values) {
    SCOPED_TRACE(Describe(value).substr(0, 60));
    log.clear();
    const int id = a.Send("*", "*", *scripting::ToBroadcastParams(value));
    ASSERT_TRUE(AllFetched(id));
    ASSERT_EQ(log.size(), 1U);
    // Comparing the descriptions checks subtype, value and array shape after the round trip
    // through the hub.
    EXPECT_EQ(Describe(scripting::FromBroadcastParams(log[0].params)), Describe(value));
  }
}

TEST_F(BroadcastTest, TheSentValueIsACopy) {
  Process& a = Start("a");
  a.Add("r", "*", log);
  Variant value = Array({Variant::String("before")});
  a.client->Send("*", "*", *scripting::ToBroadcastParams(value));
  // The script array is changed after conversion and Send, and the receiver must still see
  // "before".
  value.MutableArr()->data[0] = Variant::String("after");
  ASSERT_TRUE(WaitFor([&] { return !log.empty(); }));
  EXPECT_EQ(Describe(scripting::FromBroadcastParams(log[0].params)), Describe(Array({Variant::String("before")})));
}

// Deeper arrays would make the bus drop the sender's connection: they are
// refused before they are sent, and the client goes on working.
TEST_F(BroadcastTest, ArraysNestedAsDeepAsTheBusCarriesTravelAndDeeperAreRefusedBeforeSending) {
  Process& a = Start("a");
  a.Add("r", "*", log);
  // Nesting 32 deep is refused before anything is sent, with the text below; 31 is the deepest
  // that is sent.
  ASSERT_FALSE(scripting::ToBroadcastParams(Nested(32)));
  EXPECT_EQ(scripting::ToBroadcastParams(Nested(32)).text(), "The parameters nest arrays more than 31 deep");
  const auto deepest = scripting::ToBroadcastParams(Nested(31));
  ASSERT_TRUE(deepest);
  const int id = a.Send("*", "*", *deepest);
  ASSERT_TRUE(AllFetched(id));
  ASSERT_EQ(log.size(), 1U);
  EXPECT_EQ(Describe(scripting::FromBroadcastParams(log[0].params)), Describe(Nested(31)));

  const std::string big(scripting::kMaxBroadcastBytes, 'x');
  // A string of exactly kMaxBroadcastBytes characters is already refused.
  EXPECT_FALSE(scripting::ToBroadcastParams(Variant::String(big)));
}

// Values of other D-Bus programs arrive as the closest script value.
TEST_F(BroadcastTest, ForeignValuesArriveAsTheClosestScriptValue) {
  struct Case {
    QVariant sent;
    Variant expected;
  };
  const Case cases[] = {
      {QVariant(static_cast<uint>(4000000000U)), Variant::Double(4000000000.0)},
      {QVariant(static_cast<qlonglong>(-5)), Variant::Double(-5)},
      {QVariant::fromValue(static_cast<ushort>(65535)), Variant::Long(65535)},
      {QVariant(QByteArray("\x00\xff", 2)), Array({Variant::Byte(0), Variant::Byte(255)})},
      {QVariant(QStringList{"x", "y"}), Array({Variant::String("x"), Variant::String("y")})},
      {QVariant(QVariantMap{{"k", 1}}), Variant()},
  };
  Process& a = Start("a");
  a.Add("r", "*", log);
  for (const Case& c : cases) {
    // The Qt type name labels each case in failure output.
    SCOPED_TRACE(c.sent.typeName());
    log.clear();
    const int id = a.Send("*", "*", QDBusVariant(c.sent));
    ASSERT_TRUE(AllFetched(id));
    ASSERT_EQ(log.size(), 1U);
    EXPECT_EQ(Describe(scripting::FromBroadcastParams(log[0].params)), Describe(c.expected));
  }
}

// ---- TarvoComm in running scripts ----------------------------------------------------

// A session without a connection, running one script.
struct ScriptSession {
  explicit ScriptSession(CBroadcaster* broadcaster) : broadcaster(broadcaster) {
    testing::FillRulesDoc(doc);
    SessionServices services;
    services.notifier = &notifier;
    services.registry = &registry;
    SessionSetup setup;
    setup.documentTitle = "doc";
    // The session has no connection; it only gives the script a document, a log and a registry.
    session = new CommSession(doc, services, setup);
  }
  ~ScriptSession() {
    // The script is stopped before the session it runs in is deleted.
    if (scripter) scripter->Stop();
    delete session.data();
    // Runs any deferred deletions now, so no object outlives the document and the registry it
    // refers to.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  bool Run(std::string_view text) {
    scripting::ScripterSetup setup;
    // May be null, in which case the script has no broadcast client.
    setup.comm.broadcaster = broadcaster;
    setup.onError = [this](const vbs::ErrorInfo& e) { errors.push_back(e.Format()); };
    auto started = scripting::TarvoScripter::Start(*session, text, std::move(setup));
    if (!started) return false;
    scripter = started.value();
    return true;
  }
  bool Execute(std::string_view code) {
    vbs::ErrorInfo e;
    // Runs code in the already started script's global scope, which requires Run to have
    // succeeded.
    const bool ok = scripter->instance()->ExecuteGlobal(code, &e);
    if (!ok) errors.push_back(e.Format());
    return ok;
  }
  // The log's lines without their times.
  std::vector<std::string> Lines() {
    std::vector<std::string> out;
    for (int i = 0; i < session->core().log().size(); ++i) {
      std::string line = LogLineText(*session->core().log().Find(i));
      // A line whose third character is ':' starts with a 12-character time, which is cut off.
      out.push_back(line.size() > 12 && line[2] == ':' ? line.substr(12) : line);
    }
    return out;
  }

  CBroadcaster* broadcaster;
  CTarvoDoc doc;
  SessionRegistry registry;
  struct : Notifier {
    void Message(std::string_view, Kind) override {}
  } notifier;
  QPointer<CommSession> session;
  QPointer<scripting::TarvoScripter> scripter;
  std::vector<std::string> errors;
};

// Logs each broadcast's source, destination and parameters. For arrays it logs the upper bound and
// element 1.
constexpr std::string_view kListener = R"(
Sub TarvoComm_OnBroadcast(Source_Service, Dest_Service, params)
  If IsArray(params) Then
    TarvoComm.Log "got " & Source_Service & " " & Dest_Service & " array " & UBound(params) & " " & params(1)
  Else
    TarvoComm.Log "got " & Source_Service & " " & Dest_Service & " " & TypeName(params) & " " & params
  End If
End Sub
)";

TEST_F(BroadcastTest, ScriptsBroadcastToEachOtherAfterTheirCallHasReturned) {
  Process& a = Start("a");
  Process& b = Start("b");
  ScriptSession sender(a.client.get());
  ScriptSession sibling(a.client.get());  // a second script in the sender's process
  ScriptSession other(b.client.get());
  // The sender names its service "abc", the sibling stays unnamed, and the other script in process
  // b uses "Abc".
  ASSERT_TRUE(sender.Run(std::string(kListener) + "TarvoComm.MyServiceName = \"abc\""));
  ASSERT_TRUE(sibling.Run(kListener));
  ASSERT_TRUE(other.Run(std::string(kListener) + "TarvoComm.MyServiceName = \"Abc\""));

  // "after" is logged before the sender's own listener runs, because delivery waits until the call
  // has returned.
  ASSERT_TRUE(sender.Execute("TarvoComm.Broadcast \"aBc\", 42 : TarvoComm.Log \"after\""));
  ASSERT_TRUE(WaitFor([&] { return other.Lines().size() == 1; }));
  ASSERT_TRUE(WaitFor([&] { return sender.Lines().size() == 2; }));
  // The source arrives as the sender's uppercased name, ABC. The unnamed sibling does not hear a
  // broadcast to ABC.
  EXPECT_EQ(sender.Lines(), (std::vector<std::string>{"after", "got ABC ABC Integer 42"}));
  EXPECT_EQ(other.Lines(), (std::vector<std::string>{"got ABC ABC Integer 42"}));

  // The unnamed script hears only "*", and its own broadcasts come from "*".
  ASSERT_TRUE(sibling.Execute("TarvoComm.Broadcast \"*\", Array(\"x\", \"y\")"));
  ASSERT_TRUE(WaitFor([&] { return other.Lines().size() == 2 && sender.Lines().size() == 3; }));
  ASSERT_TRUE(WaitFor([&] { return sibling.Lines().size() == 1; }));
  // Array("x", "y") has upper bound 1 and element 1 "y". The source of an unnamed script is "*".
  EXPECT_EQ(sibling.Lines(), (std::vector<std::string>{"got * * array 1 y"}));
  EXPECT_EQ(other.Lines().back(), "got * * array 1 y");
  EXPECT_TRUE(sender.errors.empty() && sibling.errors.empty() && other.errors.empty());
}

TEST_F(BroadcastTest, RefusalsAreOneLineInTheSendersLogUntilABroadcastGoesThrough) {
  Process& a = Start("a");
  ScriptSession s(a.client.get());
  ASSERT_TRUE(s.Run(""));
  // No "false" line appears, so Broadcast returns true even for a name the hub later refuses.
  ASSERT_TRUE(s.Execute(R"(
For i = 1 To 3
  If Not TarvoComm.Broadcast(String(1001, "d"), 1) Then TarvoComm.Log "false"
Next
)"));
  ASSERT_TRUE(WaitFor([&] { return !a.client->busy(); }));
  ASSERT_TRUE(s.Execute("TarvoComm.Broadcast \"d\", 1"));
  ASSERT_TRUE(WaitFor([&] { return !a.client->busy(); }));
  // After a broadcast goes through, the next refusal is logged again, giving two lines in all.
  ASSERT_TRUE(s.Execute("TarvoComm.Broadcast String(1001, \"d\"), 1"));
  ASSERT_TRUE(WaitFor([&] { return !a.client->busy(); }));
  const std::string line = "Broadcast not sent: A service name is longer than 1000 characters";
  EXPECT_EQ(s.Lines(), (std::vector<std::string>{line, line}));
}

TEST_F(BroadcastTest, AScriptWithoutABroadcastClientBroadcastsNothing) {
  Process& a = Start("a");
  a.Add("r", "*", log);
  ScriptSession s(nullptr);
  ASSERT_TRUE(s.Run(kListener));
  // Without a broadcast client Broadcast still returns true, but nothing leaves the script.
  ASSERT_TRUE(s.Execute("If TarvoComm.Broadcast(\"*\", 1) Then TarvoComm.Log \"returned\""));
  // Another client's broadcast does not reach it either.
  const int id = a.Send("*", "*", Text("x"));
  ASSERT_TRUE(AllFetched(id));
  QCoreApplication::processEvents();
  // The script hears nothing from process a's broadcast, so its log holds only its own line.
  EXPECT_EQ(s.Lines(), (std::vector<std::string>{"returned"}));
  ASSERT_EQ(log.size(), 1U);
  EXPECT_EQ(log[0].params.variant().toString(), QStringLiteral("x"));
}

}  // namespace
}  // namespace tarvo
