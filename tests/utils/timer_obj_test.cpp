// The timer object on the Qt event loop: one report per timer, owners kept
// apart, deletion by event identifier, re-arming and destruction from inside
// the callback, and forced expiry.
#include "utils/timer_obj.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>

#include <functional>
#include <memory>
#include <vector>

#include "support/qt_app.h"

namespace tarvo {
namespace {

// Records each reported event identifier in order and then runs an optional hook, which the tests
// use to re-arm or destroy the timer object from inside the callback.
struct Sink : CTimerObjEvents {
  std::vector<std::uint32_t> fired;
  std::function<void(std::uint32_t)> onFire;
  void TimerFired(std::uint32_t eventId) override {
    fired.push_back(eventId);
    if (onFire) onFire(eventId);
  }
};

// Runs the event loop for the given time.
void Spin(int ms) {
  QDeadlineTimer deadline(ms);
  while (!deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Pumps events until done() holds or the deadline passes, then asks done() once more so a success
// on the last pass still counts.
bool SpinUntil(const std::function<bool()>& done, int ms = 3000) {
  QDeadlineTimer deadline(ms);
  while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return done();
}

class TimerObjTest : public ::testing::Test {
 protected:
  // The count of listed timer objects is taken before each test and must be the same in TearDown,
  // so every CTimerObj made in a test has to leave the list when it is destroyed.
  void SetUp() override {
    testing::EnsureQtApp();
    listedBefore = CTimerObj::listedCount();
  }
  void TearDown() override { EXPECT_EQ(CTimerObj::listedCount(), listedBefore); }
  std::size_t listedBefore = 0;
};

TEST_F(TimerObjTest, ReportsOnceAfterItsTimeAndNeverAgain) {
  Sink sink;
  CTimerObj timers(&sink);
  QElapsedTimer clock;
  clock.start();
  // A zero return from SetTimer counts as failure; the 90 ms lower bound leaves slack for timer
  // granularity on a 100 ms timer.
  ASSERT_NE(timers.SetTimer(7, 100), 0);
  ASSERT_TRUE(SpinUntil([&] { return !sink.fired.empty(); }));
  EXPECT_GE(clock.elapsed(), 90);
  Spin(350);  // the system timer would have repeated three times
  EXPECT_EQ(sink.fired, std::vector<std::uint32_t>{7});
  EXPECT_EQ(timers.pendingCount(), 0u);
}

TEST_F(TimerObjTest, EachObjectHearsOnlyItsOwnTimers) {
  Sink a, b;
  CTimerObj ta(&a), tb(&b);
  (void)ta.SetTimer(1, 10);
  (void)tb.SetTimer(2, 30);
  (void)tb.SetTimer(3, 0);
  // tb's 0 ms timer 3 reports before its 30 ms timer 2, which fixes the order {3, 2} checked
  // below.
  ASSERT_TRUE(SpinUntil([&] { return a.fired.size() == 1 && b.fired.size() == 2; }));
  Spin(60);
  EXPECT_EQ(a.fired, std::vector<std::uint32_t>{1});
  EXPECT_EQ(b.fired, (std::vector<std::uint32_t>{3, 2}));
}

TEST_F(TimerObjTest, DeleteTimerCancelsEveryTimerWithTheIdentifierOnly) {
  Sink sink;
  CTimerObj timers(&sink);
  (void)timers.SetTimer(5, 20);
  (void)timers.SetTimer(5, 40);
  (void)timers.SetTimer(6, 30);
  // Both pending timers with identifier 5 are cancelled and the one with 6 stays, leaving one
  // pending.
  timers.DeleteTimer(5);
  timers.DeleteTimer(99);  // unknown: nothing
  EXPECT_EQ(timers.pendingCount(), 1u);
  Spin(150);
  EXPECT_EQ(sink.fired, std::vector<std::uint32_t>{6});
}

TEST_F(TimerObjTest, SinkMayRearmWithTheSameIdentifier) {
  Sink sink;
  CTimerObj timers(&sink);
  sink.onFire = [&](std::uint32_t id) {
    // Re-arming stops once three reports are in, so the Spin afterwards proves that no fourth
    // report arrives.
    if (sink.fired.size() < 3) (void)timers.SetTimer(id, 10);
  };
  (void)timers.SetTimer(4, 10);
  ASSERT_TRUE(SpinUntil([&] { return sink.fired.size() == 3; }));
  Spin(80);
  EXPECT_EQ(sink.fired, (std::vector<std::uint32_t>{4, 4, 4}));
}

TEST_F(TimerObjTest, DestroyedObjectNeverCallsItsSink) {
  Sink sink, other;
  auto timers = std::make_unique<CTimerObj>(&sink);
  CTimerObj keeps(&other);
  (void)timers->SetTimer(1, 10);
  (void)timers->SetTimer(2, 20);
  (void)keeps.SetTimer(3, 30);
  // Destroying the object with two timers pending must drop both; the other object's 30 ms report
  // shows that the loop ran past 10 and 20 ms.
  timers.reset();
  ASSERT_TRUE(SpinUntil([&] { return !other.fired.empty(); }));
  Spin(50);
  EXPECT_TRUE(sink.fired.empty());
}

TEST_F(TimerObjTest, SinkMayDestroyTheObjectFromItsCallback) {
  Sink sink;
  auto timers = std::make_unique<CTimerObj>(&sink);
  // The first report destroys the object, so the second timer, due at the same 10 ms, must never
  // reach the sink.
  sink.onFire = [&](std::uint32_t) { timers.reset(); };
  (void)timers->SetTimer(1, 10);
  (void)timers->SetTimer(2, 10);
  ASSERT_TRUE(SpinUntil([&] { return !sink.fired.empty(); }));
  Spin(50);
  EXPECT_EQ(sink.fired.size(), 1u);
  EXPECT_EQ(timers, nullptr);
}

TEST_F(TimerObjTest, TimerExpiredForcesAPendingTimerOnce) {
  Sink sink;
  CTimerObj timers(&sink);
  const auto id = timers.SetTimer(8, 50);
  ASSERT_NE(id, 0);
  // TimerExpired reports at once, before any event loop runs, and takes the timer out of the
  // pending set.
  timers.TimerExpired(id);
  EXPECT_EQ(sink.fired, std::vector<std::uint32_t>{8});
  timers.TimerExpired(id);      // no longer pending
  timers.TimerExpired(id + 1000);  // never ours
  Spin(120);
  EXPECT_EQ(sink.fired, std::vector<std::uint32_t>{8});
  // The system callback for a forced timer finds it no longer pending.
  CTimerObj::TimerProc(id);
  EXPECT_EQ(sink.fired.size(), 1u);
}

}  // namespace
}  // namespace tarvo
