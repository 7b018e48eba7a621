// The epoll event dispatcher as the application's dispatcher: timers (never
// early, repeating, zero, single-shot, stopped and restarted from their own
// handler, not re-entered from a nested loop), socket notifiers (read, write,
// disabled, deleted by an earlier handler in the same turn, toggled within a
// turn at no cost), wake-ups and posted events from another thread, the
// processEvents flags, nested loops, and a TCP exchange on loopback.
#include "utils/epoll_dispatcher.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QPointer>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <vector>

namespace tarvo {
namespace {

// Built once for the whole binary, before QCoreApplication is constructed. argc and argv are
// static because the application keeps references to them for its whole life.
EpollEventDispatcher& Dispatcher() {
  static EpollEventDispatcher* dispatcher = [] {
    auto* d = new EpollEventDispatcher;
    QCoreApplication::setEventDispatcher(d);  // the application takes it
    static int argc = 1;
    static char name[] = "epoll-dispatcher-test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return d;
  }();
  return *dispatcher;
}

class EpollDispatcherTest : public ::testing::Test {
 protected:
  // A test stops at once if the dispatcher failed to set itself up.
  void SetUp() override { ASSERT_TRUE(Dispatcher().valid()); }
};

// Runs the loop until `done` or `ms` pass; true when done.
bool SpinUntil(const std::function<bool()>& done, int ms = 3000) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  // done() is checked again after the loop, so a condition reached right at the deadline still
  // counts.
  return done();
}

// Two connected local stream sockets, closed at the end.
struct SocketPair {
  int fd[2] = {-1, -1};
  // The ends are non-blocking, so Drain's loop stops once a socket is empty instead of waiting.
  SocketPair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fd), 0); }
  ~SocketPair() {
    for (int f : fd)
      if (f >= 0) ::close(f);
  }
  void Send(int end) { ASSERT_EQ(::write(fd[end], "x", 1), 1); }
  void Drain(int end) {
    char buf[64];
    // read returns -1 once nothing is left on a non-blocking socket, or 0 after the peer closed.
    while (::read(fd[end], buf, sizeof buf) > 0) {
    }
  }
};

TEST_F(EpollDispatcherTest, IsTheApplicationsDispatcher) {
  EXPECT_EQ(QAbstractEventDispatcher::instance(), &Dispatcher());
}

TEST_F(EpollDispatcherTest, TimersOfEveryTypeFireOnceTheirTimeHasComeAndNotBefore) {
  struct Case {
    Qt::TimerType type;
    int intervalMs;
    int atLeastMs;
  };
  // A timer may fire no earlier than atLeastMs and less than a second after it. For the 1200 ms
  // very coarse timer, which may be rounded to whole seconds, anything from 1000 to 1999 passes.
  const Case cases[] = {
      {Qt::PreciseTimer, 30, 30},
      {Qt::CoarseTimer, 30, 30},
      {Qt::VeryCoarseTimer, 1200, 1000},  // whole seconds
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.intervalMs);
    QTimer timer;
    timer.setTimerType(c.type);
    timer.setSingleShot(true);
    qint64 firedAfter = -1;
    QElapsedTimer clock;
    QObject::connect(&timer, &QTimer::timeout, [&] { firedAfter = clock.elapsed(); });
    clock.start();
    timer.start(c.intervalMs);
    ASSERT_TRUE(SpinUntil([&] { return firedAfter >= 0; }));
    EXPECT_GE(firedAfter, c.atLeastMs);
    EXPECT_LT(firedAfter, c.atLeastMs + 1000);
    EXPECT_FALSE(timer.isActive());
  }
}

TEST_F(EpollDispatcherTest, ARepeatingTimerKeepsItsPaceAndReportsItself) {
  QTimer timer;
  timer.setTimerType(Qt::PreciseTimer);
  int fired = 0;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++fired; });
  QElapsedTimer clock;
  clock.start();
  timer.start(10);
  // The dispatcher reports the running timer with the interval and type it was started with, and
  // its remaining time lies within that interval.
  const auto timers = Dispatcher().registeredTimers(&timer);
  ASSERT_EQ(timers.size(), 1);
  EXPECT_EQ(timers.front().interval, 10);
  EXPECT_EQ(timers.front().timerType, Qt::PreciseTimer);
  const int left = Dispatcher().remainingTime(timer.timerId());
  EXPECT_GE(left, 0);
  EXPECT_LE(left, 10);
  ASSERT_TRUE(SpinUntil([&] { return fired >= 5; }));
  // Five firings 10 ms apart take at least 50 ms, since none comes early.
  EXPECT_GE(clock.elapsed(), 50);
  timer.stop();
  EXPECT_TRUE(Dispatcher().registeredTimers(&timer).isEmpty());
  // An id that no timer has gives -1.
  EXPECT_EQ(Dispatcher().remainingTime(12345678), -1);
}

TEST_F(EpollDispatcherTest, AZeroTimerRunsOncePerTurnAndLetsTheLoopGo) {
  QTimer zero;
  zero.setInterval(0);
  int fired = 0;
  QObject::connect(&zero, &QTimer::timeout, [&] { ++fired; });
  zero.start();
  // Each turn fires it once; a turn does not spin on it.
  for (int turn = 1; turn <= 3; ++turn) {
    // Returns true because the turn handled the zero timer. fired equal to the turn number shows
    // exactly one firing per turn.
    EXPECT_TRUE(QCoreApplication::eventDispatcher()->processEvents(QEventLoop::AllEvents));
    EXPECT_EQ(fired, turn);
  }
  // A single-shot zero timer restarted from its handler fires in the next turn.
  zero.stop();
  QTimer again;
  again.setSingleShot(true);
  int shots = 0;
  QObject::connect(&again, &QTimer::timeout, [&] {
    // Restarting from its own handler makes it fire again in a later turn. It stops after the
    // third shot.
    if (++shots < 3) again.start(0);
  });
  again.start(0);
  ASSERT_TRUE(SpinUntil([&] { return shots == 3; }));
  EXPECT_FALSE(again.isActive());
}

TEST_F(EpollDispatcherTest, AHandlerMayStopAnotherTimerDueInTheSameTurn) {
  QTimer first;
  QTimer second;
  first.setSingleShot(true);
  second.setSingleShot(true);
  int secondFired = 0;
  // Both timers are due in the same turn. first's handler stops second, which must then not fire
  // even though it was already due.
  QObject::connect(&first, &QTimer::timeout, [&] { second.stop(); });
  QObject::connect(&second, &QTimer::timeout, [&] { ++secondFired; });
  first.start(0);
  second.start(0);
  bool firstFired = false;
  QObject::connect(&first, &QTimer::timeout, [&] { firstFired = true; });
  ASSERT_TRUE(SpinUntil([&] { return firstFired; }));
  // Another 30 ms gives second every chance to fire late.
  SpinUntil([] { return false; }, 30);
  EXPECT_EQ(secondFired, 0);
}

TEST_F(EpollDispatcherTest, ATimerIsNotReEnteredFromANestedLoopInItsHandler) {
  QTimer timer;
  timer.setInterval(0);
  int depth = 0;
  int maxDepth = 0;
  int fired = 0;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    ++fired;
    maxDepth = std::max(maxDepth, ++depth);
    // Only the first call runs a nested loop, for 30 ms. The zero timer stays due meanwhile, and
    // maxDepth 1 shows it was not fired inside that loop.
    if (fired == 1) {
      QEventLoop nested;
      QTimer::singleShot(30, &nested, &QEventLoop::quit);
      nested.exec();
    }
    --depth;
  });
  timer.start();
  ASSERT_TRUE(SpinUntil([&] { return fired >= 3; }));
  timer.stop();
  EXPECT_EQ(maxDepth, 1);
}

TEST_F(EpollDispatcherTest, NotifiersReportReadAndWriteAndNothingWhileDisabled) {
  SocketPair pair;
  QSocketNotifier read(pair.fd[0], QSocketNotifier::Read);
  QSocketNotifier write(pair.fd[1], QSocketNotifier::Write);
  int reads = 0;
  int writes = 0;
  QObject::connect(&read, &QSocketNotifier::activated, [&] {
    ++reads;
    pair.Drain(0);
  });
  // An empty socket is writable at once, so this fires first. Disabling it here stops it firing on
  // every turn.
  QObject::connect(&write, &QSocketNotifier::activated, [&] {
    ++writes;
    write.setEnabled(false);
  });
  ASSERT_TRUE(SpinUntil([&] { return writes == 1; }));
  EXPECT_EQ(reads, 0);
  pair.Send(1);
  ASSERT_TRUE(SpinUntil([&] { return reads == 1; }));

  // Data sent while the notifier is disabled is not reported. Once enabled again, the data still
  // waiting makes it fire.
  read.setEnabled(false);
  pair.Send(1);
  SpinUntil([] { return false; }, 50);
  EXPECT_EQ(reads, 1);
  read.setEnabled(true);
  ASSERT_TRUE(SpinUntil([&] { return reads == 2; }));
  EXPECT_EQ(writes, 1);
}

TEST_F(EpollDispatcherTest, APeerThatHangsUpWakesTheReader) {
  SocketPair pair;
  QSocketNotifier read(pair.fd[0], QSocketNotifier::Read);
  bool woken = false;
  QObject::connect(&read, &QSocketNotifier::activated, [&] {
    woken = true;
    // Nothing is drained after the hang-up, so the socket stays readable. Disabling the notifier
    // stops repeated activations.
    read.setEnabled(false);
  });
  ::close(pair.fd[1]);
  // -1 keeps the destructor from closing this end a second time.
  pair.fd[1] = -1;
  EXPECT_TRUE(SpinUntil([&] { return woken; }));
}

TEST_F(EpollDispatcherTest, ANotifierDeletedByAnEarlierHandlerOfTheSameTurnIsNotActivated) {
  SocketPair a;
  SocketPair b;
  auto first = std::make_unique<QSocketNotifier>(a.fd[0], QSocketNotifier::Read);
  auto second = std::make_unique<QSocketNotifier>(b.fd[0], QSocketNotifier::Read);
  int activations = 0;
  // Whichever runs first deletes the other.
  QObject::connect(first.get(), &QSocketNotifier::activated, [&] {
    ++activations;
    second.reset();
    a.Drain(0);
  });
  QObject::connect(second.get(), &QSocketNotifier::activated, [&] {
    ++activations;
    first.reset();
    b.Drain(0);
  });
  // Both sockets are readable before the loop runs, so both notifiers are due in one turn.
  // Whichever runs first deletes the other, leaving exactly one activation.
  a.Send(1);
  b.Send(1);
  ASSERT_TRUE(SpinUntil([&] { return activations > 0; }));
  SpinUntil([] { return false; }, 50);
  EXPECT_EQ(activations, 1);
}

TEST_F(EpollDispatcherTest, ANotifierEnabledAndDisabledWithinOneTurnCostsTheKernelNothing) {
  // As a connected socket has it: a read notifier always, a write notifier
  // only while something waits to be written.
  SocketPair pair;
  QSocketNotifier read(pair.fd[1], QSocketNotifier::Read);
  QSocketNotifier write(pair.fd[1], QSocketNotifier::Write);
  write.setEnabled(false);
  // Settles the disabled write notifier before the counter is read.
  QCoreApplication::processEvents();
  const std::uint64_t before = Dispatcher().watchChanges();
  for (int i = 0; i < 100; ++i) {
    write.setEnabled(true);
    write.setEnabled(false);
    QCoreApplication::processEvents();
  }
  // The counter is unchanged after a hundred turns, each enabling and disabling within the turn,
  // so those toggles caused no watch change.
  EXPECT_EQ(Dispatcher().watchChanges(), before);
}

TEST_F(EpollDispatcherTest, ExcludedNotifiersWaitForALaterTurnAndExcludedTimersToo) {
  SocketPair pair;
  QSocketNotifier read(pair.fd[0], QSocketNotifier::Read);
  int reads = 0;
  QObject::connect(&read, &QSocketNotifier::activated, [&] {
    ++reads;
    pair.Drain(0);
  });
  QTimer timer;
  timer.setSingleShot(true);
  int fired = 0;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++fired; });
  pair.Send(1);
  timer.start(0);
  for (int i = 0; i < 5; ++i)
    QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers | QEventLoop::X11ExcludeTimers);
  // With both exclusions, five turns deliver neither the readable socket nor the due zero timer.
  // Both stay pending.
  EXPECT_EQ(reads, 0);
  EXPECT_EQ(fired, 0);
  // Excluding only socket notifiers lets the timer fire while the read still waits. A normal turn
  // then delivers the read.
  QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers);
  EXPECT_EQ(reads, 0);
  EXPECT_EQ(fired, 1);
  ASSERT_TRUE(SpinUntil([&] { return reads == 1; }));
}

TEST_F(EpollDispatcherTest, WaitForMoreEventsSleepsUntilTheNextTimer) {
  QTimer timer;
  timer.setSingleShot(true);
  timer.setTimerType(Qt::PreciseTimer);
  bool fired = false;
  QObject::connect(&timer, &QTimer::timeout, [&] { fired = true; });
  // Clears leftovers so that no earlier test's event ends the wait below.
  QCoreApplication::processEvents();  // nothing left over from earlier tests
  QElapsedTimer clock;
  clock.start();
  timer.start(40);
  while (!fired) QCoreApplication::eventDispatcher()->processEvents(QEventLoop::WaitForMoreEvents);
  // With only the timer pending, each wait sleeps until it fires, so the elapsed time shows it was
  // not early.
  EXPECT_GE(clock.elapsed(), 40);
}

TEST_F(EpollDispatcherTest, AnotherThreadWakesTheLoopAndItsPostedEventsArrive) {
  QCoreApplication::processEvents();
  QObject receiver;
  bool delivered = false;
  QThread* thread = QThread::create([&receiver, &delivered] {
    QThread::msleep(50);
    // The queued call posts an event for receiver on the main thread, and that must wake the
    // sleeping wait.
    QMetaObject::invokeMethod(&receiver, [&delivered] { delivered = true; }, Qt::QueuedConnection);
  });
  QElapsedTimer clock;
  clock.start();
  thread->start();
  // No timer and no socket: only the other thread ends this wait.
  while (!delivered && clock.elapsed() < 5000)
    QCoreApplication::eventDispatcher()->processEvents(QEventLoop::WaitForMoreEvents);
  thread->wait();
  delete thread;
  EXPECT_TRUE(delivered);

  // A bare wake-up from another thread ends a wait too.
  QThread* waker = QThread::create([] {
    QThread::msleep(30);
    // wakeUp alone, with nothing posted, must end the wait. The 4000 ms bound is far above the 30
    // ms delay.
    Dispatcher().wakeUp();
  });
  waker->start();
  clock.restart();
  QCoreApplication::eventDispatcher()->processEvents(QEventLoop::WaitForMoreEvents);
  EXPECT_LT(clock.elapsed(), 4000);
  waker->wait();
  delete waker;
}

TEST_F(EpollDispatcherTest, NestedLoopsEndInOrderAndDeferredDeletesHappen) {
  QEventLoop outer;
  std::vector<int> order;
  QTimer::singleShot(10, [&] {
    QEventLoop inner;
    QTimer::singleShot(10, &inner, [&] {
      order.push_back(1);
      inner.quit();
    });
    inner.exec();
    // This runs only after the inner loop has quit, so the order 1 then 2 shows the nested loops
    // ended innermost first.
    order.push_back(2);
    outer.quit();
  });
  QTimer::singleShot(5000, &outer, &QEventLoop::quit);  // a guard
  outer.exec();
  EXPECT_EQ(order, (std::vector<int>{1, 2}));

  // Deleted once a loop runs, as Qt promises for deleteLater outside one.
  QPointer<QObject> doomed = new QObject;
  doomed->deleteLater();
  QEventLoop loop;
  QTimer::singleShot(20, &loop, &QEventLoop::quit);
  // Running a loop carries out the deferred delete, and the QPointer turns null when its object is
  // deleted.
  loop.exec();
  EXPECT_TRUE(doomed.isNull());
}

TEST_F(EpollDispatcherTest, ATcpExchangeOnLoopbackRunsOnIt) {
  QTcpServer server;
  // Port 0 lets the system pick a free port, read back through serverPort.
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
  QPointer<QTcpSocket> accepted;
  QObject::connect(&server, &QTcpServer::newConnection, [&] {
    accepted = server.nextPendingConnection();
    // The server side echoes back whatever arrives.
    QObject::connect(accepted, &QTcpSocket::readyRead, [&] { accepted->write(accepted->readAll()); });
  });
  QTcpSocket client;
  QByteArray echoed;
  QObject::connect(&client, &QTcpSocket::readyRead, [&] { echoed += client.readAll(); });
  client.connectToHost(QHostAddress::LocalHost, server.serverPort());
  ASSERT_TRUE(SpinUntil([&] { return client.state() == QAbstractSocket::ConnectedState; }));
  const QByteArray payload(200000, 'q');  // more than one write takes
  client.write(payload);
  // The echo arrives in pieces over many turns, so the client keeps appending until all 200000
  // bytes are back.
  ASSERT_TRUE(SpinUntil([&] { return echoed.size() >= payload.size(); }, 5000));
  EXPECT_EQ(echoed, payload);
  client.disconnectFromHost();
  // accepted is a QPointer, so the check holds both when the server-side socket is deleted and
  // when it reaches the unconnected state.
  EXPECT_TRUE(SpinUntil([&] { return !accepted || accepted->state() == QAbstractSocket::UnconnectedState; }));
}

}  // namespace
}  // namespace tarvo
