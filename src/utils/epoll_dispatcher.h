// An event dispatcher for a thread that watches thousands of sockets: the
// kernel keeps the set of watched descriptors (epoll), so a turn of the loop
// costs what is ready, not what is registered. Qt's own Unix dispatcher
// hands every registered socket to poll() on every turn, which at 10,000
// stations is most of the loop.
//
// What it does, as Qt's dispatchers do:
// - socket notifiers (read, write, exception); a hang-up or error wakes all
//   three kinds registered for the descriptor;
// - timers of every type, fired at or after their time, never early; a very
//   coarse timer runs in whole seconds; a timer whose handler runs a nested
//   loop is not fired again inside it;
// - posted events, sent at the start of every turn;
// - wakeUp() from any thread (an eventfd), interrupt();
// - the flags ExcludeSocketNotifiers, X11ExcludeTimers, WaitForMoreEvents.
// Window-system events are not its business: it is for a QCoreApplication.
//
// Changes to the watched set are kept and given to the kernel once, just
// before the loop waits: a socket that asks to be told when it can write and
// then writes everything at once within the same turn costs no system call.
// Only a descriptor's last notifier leaves at once (the descriptor may be
// closed and its number reused before the next wait).
//
// Install it before the application object exists:
//   QCoreApplication::setEventDispatcher(new EpollEventDispatcher);
#pragma once

#include <QAbstractEventDispatcher>

#include <atomic>
#include <cstdint>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tarvo {

class EpollEventDispatcher final : public QAbstractEventDispatcher {
  Q_OBJECT

 public:
  explicit EpollEventDispatcher(QObject* parent = nullptr);
  ~EpollEventDispatcher() override;

  bool processEvents(QEventLoop::ProcessEventsFlags flags) override;

  void registerSocketNotifier(QSocketNotifier* notifier) override;
  void unregisterSocketNotifier(QSocketNotifier* notifier) override;

  using QAbstractEventDispatcher::registerTimer;
  void registerTimer(int timerId, qint64 interval, Qt::TimerType timerType, QObject* object) override;
  bool unregisterTimer(int timerId) override;
  bool unregisterTimers(QObject* object) override;
  QList<TimerInfo> registeredTimers(QObject* object) const override;
  int remainingTime(int timerId) override;

  void wakeUp() override;
  void interrupt() override;

  // False when the kernel refused the epoll or eventfd descriptor; the
  // dispatcher then only runs posted events and timers.
  [[nodiscard]] bool valid() const noexcept { return epollFd_ >= 0 && wakeFd_ >= 0; }
  // System calls that changed the watched set so far (for tests and
  // benchmarks: a toggle inside one turn must cost none).
  [[nodiscard]] std::uint64_t watchChanges() const noexcept { return watchChanges_; }

 private:
  // The notifiers of one descriptor, indexed by QSocketNotifier::Type, each
  // with the serial of its registration, and the events the kernel watches.
  struct Watch {
    QSocketNotifier* notifiers[3] = {nullptr, nullptr, nullptr};
    std::uint64_t serials[3] = {0, 0, 0};
    std::uint32_t kernelEvents = 0;
    bool inKernel = false;
    bool dirty = false;
  };
  // One notifier to activate after a wait; its serial tells a notifier that
  // was unregistered (or replaced) meanwhile.
  struct Ready {
    int fd;
    int type;
    std::uint64_t serial;
  };
  struct Timer {
    QObject* object = nullptr;
    qint64 interval = 0;  // ms, as registered
    Qt::TimerType type = Qt::CoarseTimer;
    std::int64_t dueNs = 0;
    bool running = false;  // its handler is on the stack
  };

  [[nodiscard]] static std::int64_t NowNs();
  [[nodiscard]] static qint64 StepMs(const Timer& t);
  void MarkDirty(int fd, Watch& w);
  void ApplyWatchChanges();
  // Milliseconds the wait may last: -1 forever, 0 not at all.
  [[nodiscard]] int WaitMs(bool canWait, bool withTimers) const;
  int ActivateTimers();
  int ActivateNotifiers(const std::vector<Ready>& ready);
  void DrainWakeUp();

  int epollFd_ = -1;
  int wakeFd_ = -1;
  std::atomic<bool> wakePending_{false};
  std::atomic<bool> interrupted_{false};
  bool wokenSinceSend_ = false;  // a wake-up was taken since posted events were last sent

  std::unordered_map<int, Watch> watches_;
  std::vector<int> dirty_;
  std::uint64_t nextSerial_ = 1;
  std::uint64_t watchChanges_ = 0;

  std::unordered_map<int, Timer> timers_;
  std::set<std::pair<std::int64_t, int>> due_;  // (due time, timer id)
};

}  // namespace tarvo
