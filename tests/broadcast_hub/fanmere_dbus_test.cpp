// The broadcast hub fanmere on a private session bus (run under
// dbus-run-session with a service folder naming the built program): two
// client connections open it, store and read events, leave, and send what
// it must refuse. Every test starts a hub of its own by its first call and
// waits for it to end after the last client has gone.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QThread>

#include <functional>
#include <memory>

#include "support/hub_test.h"
#include "support/qt_app.h"

namespace tarvo::testing {
namespace {

const QString kService = QStringLiteral("com.korvane.Fanmere");
using IntLists = QList<QList<int>>;
using VariantLists = QList<QVariantList>;

using testing::HubRuns;
using testing::WaitFor;

// One client process's connection to the hub.
struct Client {
  explicit Client(const QString& name)
      : name(name),
        bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, name)),
        hub(std::make_unique<QDBusInterface>(kService, QStringLiteral("/FanmereCntrl"),
                                             QStringLiteral("com.korvane.Fanmere.FanmereCntrl"), bus)) {}
  ~Client() { Leave(); }
  void Leave() {
    if (!hub) return;
    hub.reset();
    // The connection closes with its last reference.
    bus = QDBusConnection(QStringLiteral("closed"));
    QDBusConnection::disconnectFromBus(name);
  }

  QDBusMessage Call(const QString& method, const QVariantList& args = {}) {
    return hub->callWithArgumentList(QDBus::Block, method, args);
  }
  void Open() { ASSERT_EQ(Call("Open").type(), QDBusMessage::ReplyMessage); }
  int Add(const QString& src, const QString& dest, const QVariant& params) {
    const QDBusMessage reply = Call("AddEvent", {src, dest, QVariant::fromValue(QDBusVariant(params))});
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    return reply.arguments().value(0).toInt();
  }
  // (src, dest, params) of an event.
  QVariantList Get(int id) {
    const QDBusMessage reply = Call("GetEventData", {id});
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    QVariantList out = reply.arguments();
    if (out.size() == 3) out[2] = qvariant_cast<QDBusVariant>(out[2]).variant();
    return out;
  }

  QString name;
  QDBusConnection bus;
  std::unique_ptr<QDBusInterface> hub;
};

class FanmereTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureQtApp();
    qDBusRegisterMetaType<IntLists>();
    qDBusRegisterMetaType<VariantLists>();
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
    ASSERT_TRUE(WaitFor([] { return !HubRuns(); })) << "a hub of an earlier test is still running";
    a = std::make_unique<Client>("a");
    b = std::make_unique<Client>("b");
  }
  void TearDown() override {
    a.reset();
    b.reset();
    // With its clients gone the hub ends.
    EXPECT_TRUE(WaitFor([] { return !HubRuns(); }));
  }

  std::unique_ptr<Client> a;
  std::unique_ptr<Client> b;
};

const QVariantList kUnknown = {QString(), QString(), QString()};

TEST_F(FanmereTest, EachOpenClientReadsAnEventOnceAndThenItIsGone) {
  a->Open();
  b->Open();
  EXPECT_EQ(a->Add("sender", "receiver", QStringLiteral("hello")), 1);
  const QVariantList expected = {QStringLiteral("sender"), QStringLiteral("receiver"), QStringLiteral("hello")};
  EXPECT_EQ(b->Get(1), expected);
  EXPECT_EQ(a->Get(1), expected);
  // Two clients, two reads: the event is used up.
  EXPECT_EQ(b->Get(1), kUnknown);
  EXPECT_EQ(a->Get(99), kUnknown);
  EXPECT_EQ(b->Add("s", "d", 5), 2);
}

TEST_F(FanmereTest, ParametersComeBackEqualToEveryReader) {
  a->Open();
  b->Open();
  const IntLists lists = {{1, 2, 3}, {}, {-7}};
  QVariantMap map;
  map.insert("k", QVariant::fromValue(QDBusVariant(42)));
  const QVariant values[] = {QVariant(7), QVariant(QStringLiteral("text")), QVariant(QStringList{"x", "y"}),
                             QVariant(QByteArray("\x00\x01\xff", 3)), QVariant::fromValue(lists),
                             QVariant(map)};
  for (const QVariant& value : values) {
    const int id = a->Add("s", "d", value);
    for (Client* reader : {a.get(), b.get()}) {
      const QVariant got = reader->Get(id).value(2);
      if (value.metaType() == QMetaType::fromType<IntLists>()) {
        EXPECT_EQ(qdbus_cast<IntLists>(got), lists);
      } else if (value.metaType() == QMetaType::fromType<QVariantMap>()) {
        const QVariantMap back = qdbus_cast<QVariantMap>(got);
        EXPECT_EQ(qvariant_cast<QDBusVariant>(back.value("k")).variant(), QVariant(42));
      } else {
        EXPECT_EQ(got, value) << value.typeName();
      }
    }
  }
}

// Open tells the id of the last event added before it: notices up to that
// id are for events that do not count the new client.
TEST_F(FanmereTest, OpenGivesTheIdOfTheLastEventAddedBefore) {
  EXPECT_EQ(a->Call("Open").arguments().value(0).toInt(), 0);
  a->Add("s", "d", 1);
  const int last = a->Add("s", "d", 2);
  EXPECT_EQ(b->Call("Open").arguments().value(0).toInt(), last);
  // The event before b came expects only a's read.
  EXPECT_NE(a->Get(last), kUnknown);
  EXPECT_EQ(b->Get(last), kUnknown);
}

TEST_F(FanmereTest, AClientThatLeavesTheBusIsNoLongerCounted) {
  a->Open();
  b->Open();
  const int before = a->Add("s", "d", 1);
  b->Leave();
  // Events stored while b was counted still expect its read ...
  EXPECT_NE(a->Get(before), kUnknown);
  // ... but new ones expect only a's.
  ASSERT_TRUE(WaitFor([&] {
    const int id = a->Add("s", "d", 2);
    if (a->Get(id) == kUnknown) return false;
    return a->Get(id) == kUnknown;
  }));
}

TEST_F(FanmereTest, ReleaseUncountsOneOpen) {
  a->Open();
  a->Open();
  b->Open();
  const int three = a->Add("s", "d", 1);
  ASSERT_EQ(a->Call("Release").type(), QDBusMessage::ReplyMessage);
  const int two = a->Add("s", "d", 1);
  for (int read = 0; read < 2; ++read) EXPECT_NE(b->Get(two), kUnknown);
  EXPECT_EQ(b->Get(two), kUnknown);
  for (int read = 0; read < 3; ++read) EXPECT_NE(a->Get(three), kUnknown);
  EXPECT_EQ(a->Get(three), kUnknown);
  ASSERT_EQ(b->Call("Release").type(), QDBusMessage::ReplyMessage);
  EXPECT_EQ(b->Call("Release").errorName(), "com.korvane.Fanmere.Error.NotOpen");
}

TEST_F(FanmereTest, CallsBeforeOpenAreRefused) {
  for (const auto& [method, args] : {std::pair<QString, QVariantList>{"AddEvent", {"s", "d", QVariant::fromValue(QDBusVariant(1))}},
                                     {"GetEventData", {1}},
                                     {"Release", {}}}) {
    EXPECT_EQ(a->Call(method, args).errorName(), "com.korvane.Fanmere.Error.NotOpen") << method.toStdString();
  }
  a->Open();  // so that the hub started by these calls ends with the test
}

// Arrays nested `depth` deep (two per level through a variant, so that no
// single signature grows beyond what the bus allows).
QVariant NestedArrays(int depth) {
  QVariant inner = depth % 2 == 1 ? QVariant::fromValue(QList<int>{1}) : QVariant(1);
  for (int level = 0; level < depth / 2; ++level) {
    inner = QVariant::fromValue(VariantLists{QVariantList{inner}});
  }
  return inner;
}

TEST_F(FanmereTest, OversizedEventsAreRefusedWithTheirError) {
  struct Case {
    QString src;
    QVariant params;
    const char* error;  // nullptr: accepted
  };
  const Case cases[] = {
      {QString(1001, 'n'), 1, "com.korvane.Fanmere.Error.NameTooLong"},
      {QString(1000, 'n'), 1, nullptr},
      {"s", NestedArrays(33), "com.korvane.Fanmere.Error.NestedTooDeep"},
      {"s", NestedArrays(32), nullptr},
      {"s", QByteArray(1024 * 1024 + 1, 'x'), "com.korvane.Fanmere.Error.ParamsTooLarge"},
      {"s", QByteArray(1024 * 1024, 'x'), nullptr},
  };
  a->Open();
  int accepted = 0;
  for (const Case& c : cases) {
    const QDBusMessage reply = a->Call("AddEvent", {c.src, "d", QVariant::fromValue(QDBusVariant(c.params))});
    if (c.error) {
      EXPECT_EQ(reply.errorName(), c.error) << c.src.size();
      EXPECT_FALSE(reply.errorMessage().isEmpty());
    } else {
      EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
      ++accepted;
      // Refused events used no id.
      EXPECT_EQ(reply.arguments().value(0).toInt(), accepted);
    }
  }
}

TEST_F(FanmereTest, TheHubEndsWithItsLastClientAndAStartedHubCountsFromOne) {
  a->Open();
  EXPECT_EQ(a->Add("s", "d", 1), 1);
  EXPECT_EQ(a->Add("s", "d", 1), 2);
  ASSERT_EQ(a->Call("Release").type(), QDBusMessage::ReplyMessage);
  ASSERT_TRUE(WaitFor([] { return !HubRuns(); }));
  b->Open();  // starts a new hub
  EXPECT_EQ(b->Add("s", "d", 1), 1);
}

}  // namespace
}  // namespace tarvo::testing
