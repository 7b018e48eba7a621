#include "utils/epoll_dispatcher.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimerEvent>

#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <ctime>
#include <utility>

namespace tarvo {
namespace {

// Descriptors handed out by one wait; more stay ready for the next turn.
constexpr int kMaxReadyPerWait = 512;

// The kernel's events for each notifier type (QSocketNotifier::Type is the
// index); a hang-up or an error wakes every type.
constexpr std::uint32_t kTypeEvents[3] = {EPOLLIN, EPOLLOUT, EPOLLPRI};
constexpr std::uint32_t kWakesAll = EPOLLHUP | EPOLLERR;

}  // namespace

EpollEventDispatcher::EpollEventDispatcher(QObject* parent) : QAbstractEventDispatcher(parent) {
  epollFd_ = ::epoll_create1(EPOLL_CLOEXEC);
  wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (epollFd_ < 0 || wakeFd_ < 0) {
    qErrnoWarning("EpollEventDispatcher: no epoll or eventfd descriptor");
    return;
  }
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.fd = wakeFd_;
  if (::epoll_ctl(epollFd_, EPOLL_CTL_ADD, wakeFd_, &ev) != 0) {
    qErrnoWarning("EpollEventDispatcher: cannot watch the wake-up descriptor");
  }
}

EpollEventDispatcher::~EpollEventDispatcher() {
  if (wakeFd_ >= 0) ::close(wakeFd_);
  if (epollFd_ >= 0) ::close(epollFd_);
}

std::int64_t EpollEventDispatcher::NowNs() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

qint64 EpollEventDispatcher::StepMs(const Timer& t) {
  // A very coarse timer keeps whole seconds, rounded to the nearest.
  if (t.type == Qt::VeryCoarseTimer) return (t.interval + 500) / 1000 * 1000;
  return t.interval;
}

// ---- Socket notifiers ----------------------------------------------------------------

void EpollEventDispatcher::MarkDirty(int fd, Watch& w) {
  if (w.dirty) return;
  w.dirty = true;
  dirty_.push_back(fd);
}

void EpollEventDispatcher::registerSocketNotifier(QSocketNotifier* notifier) {
  const qintptr socket = notifier->socket();
  const int type = static_cast<int>(notifier->type());
  if (socket < 0 || socket > INT_MAX || type < 0 || type > 2) {
    qWarning("EpollEventDispatcher: cannot watch socket %lld", static_cast<long long>(socket));
    return;
  }
  const int fd = static_cast<int>(socket);
  Watch& w = watches_[fd];
  if (w.notifiers[type] && w.notifiers[type] != notifier) {
    qWarning("EpollEventDispatcher: a second notifier of the same type for socket %d replaces the first", fd);
  }
  w.notifiers[type] = notifier;
  w.serials[type] = nextSerial_++;
  MarkDirty(fd, w);
}

void EpollEventDispatcher::unregisterSocketNotifier(QSocketNotifier* notifier) {
  const qintptr socket = notifier->socket();
  const int type = static_cast<int>(notifier->type());
  if (socket < 0 || socket > INT_MAX || type < 0 || type > 2) return;
  const int fd = static_cast<int>(socket);
  auto it = watches_.find(fd);
  if (it == watches_.end() || it->second.notifiers[type] != notifier) return;
  Watch& w = it->second;
  w.notifiers[type] = nullptr;
  w.serials[type] = 0;
  if (w.notifiers[0] || w.notifiers[1] || w.notifiers[2]) {
    MarkDirty(fd, w);
    return;
  }
  // The last notifier of a descriptor leaves the kernel's set at once: the
  // descriptor may be closed next and its number given to a new socket,
  // which the kernel would not know under the old entry.
  if (w.inKernel) {
    (void)::epoll_ctl(epollFd_, EPOLL_CTL_DEL, fd, nullptr);
    ++watchChanges_;
  }
  watches_.erase(it);
}

void EpollEventDispatcher::ApplyWatchChanges() {
  for (const int fd : dirty_) {
    auto it = watches_.find(fd);
    if (it == watches_.end()) continue;
    Watch& w = it->second;
    w.dirty = false;
    std::uint32_t wanted = 0;
    for (int type = 0; type < 3; ++type)
      if (w.notifiers[type]) wanted |= kTypeEvents[type];
    if (wanted == 0 || (w.inKernel && wanted == w.kernelEvents)) continue;
    epoll_event ev{};
    ev.events = wanted;
    ev.data.fd = fd;
    int op = w.inKernel ? EPOLL_CTL_MOD : EPOLL_CTL_ADD;
    int rc = ::epoll_ctl(epollFd_, op, fd, &ev);
    // The descriptor number may belong to another socket by now than the one
    // the kernel knew, or the kernel may hold it from an earlier one.
    if (rc != 0 && op == EPOLL_CTL_MOD && errno == ENOENT) rc = ::epoll_ctl(epollFd_, op = EPOLL_CTL_ADD, fd, &ev);
    else if (rc != 0 && op == EPOLL_CTL_ADD && errno == EEXIST) rc = ::epoll_ctl(epollFd_, op = EPOLL_CTL_MOD, fd, &ev);
    ++watchChanges_;
    if (rc != 0) {
      qErrnoWarning("EpollEventDispatcher: cannot watch socket %d", fd);
      w.inKernel = false;
      w.kernelEvents = 0;
      continue;
    }
    w.inKernel = true;
    w.kernelEvents = wanted;
  }
  dirty_.clear();
}

int EpollEventDispatcher::ActivateNotifiers(const std::vector<Ready>& ready) {
  int activated = 0;
  for (const Ready& r : ready) {
    // Looked up again each time: an earlier handler may have unregistered
    // this notifier, deleted it or put another in its place.
    auto it = watches_.find(r.fd);
    if (it == watches_.end() || it->second.serials[r.type] != r.serial) continue;
    QSocketNotifier* notifier = it->second.notifiers[r.type];
    if (!notifier) continue;
    QEvent event(QEvent::SockAct);
    QCoreApplication::sendEvent(notifier, &event);
    ++activated;
  }
  return activated;
}

// ---- Timers --------------------------------------------------------------------------

void EpollEventDispatcher::registerTimer(int timerId, qint64 interval, Qt::TimerType timerType, QObject* object) {
  if (timerId < 1 || interval < 0 || !object) {
    qWarning("EpollEventDispatcher: invalid timer %d (interval %lld)", timerId, static_cast<long long>(interval));
    return;
  }
  (void)unregisterTimer(timerId);
  Timer t;
  t.object = object;
  t.interval = interval;
  t.type = timerType;
  t.dueNs = NowNs() + StepMs(t) * 1'000'000;
  due_.emplace(t.dueNs, timerId);
  timers_.emplace(timerId, t);
}

bool EpollEventDispatcher::unregisterTimer(int timerId) {
  auto it = timers_.find(timerId);
  if (it == timers_.end()) return false;
  due_.erase({it->second.dueNs, timerId});
  timers_.erase(it);
  return true;
}

bool EpollEventDispatcher::unregisterTimers(QObject* object) {
  bool any = false;
  for (auto it = timers_.begin(); it != timers_.end();) {
    if (it->second.object != object) {
      ++it;
      continue;
    }
    due_.erase({it->second.dueNs, it->first});
    it = timers_.erase(it);
    any = true;
  }
  return any;
}

QList<QAbstractEventDispatcher::TimerInfo> EpollEventDispatcher::registeredTimers(QObject* object) const {
  QList<TimerInfo> out;
  for (const auto& [id, t] : timers_) {
    if (t.object == object) out.append(TimerInfo(id, static_cast<int>(qMin<qint64>(t.interval, INT_MAX)), t.type));
  }
  return out;
}

int EpollEventDispatcher::remainingTime(int timerId) {
  auto it = timers_.find(timerId);
  if (it == timers_.end()) return -1;
  const std::int64_t left = it->second.dueNs - NowNs();
  if (left <= 0) return 0;
  return static_cast<int>(qMin<std::int64_t>((left + 999'999) / 1'000'000, INT_MAX));
}

int EpollEventDispatcher::ActivateTimers() {
  if (due_.empty()) return 0;
  const std::int64_t now = NowNs();
  if (due_.begin()->first > now) return 0;
  // Only the timers due now fire in this turn: a zero timer that a handler
  // starts waits for the next one.
  std::vector<int> firing;
  for (auto d = due_.begin(); d != due_.end() && d->first <= now; ++d) firing.push_back(d->second);
  int fired = 0;
  for (const int id : firing) {
    auto it = timers_.find(id);
    if (it == timers_.end()) continue;
    Timer& t = it->second;
    if (t.running || t.dueNs > now) continue;
    // The next time counts from this one; a timer that fell behind skips
    // what it missed instead of firing to catch up.
    due_.erase({t.dueNs, id});
    const std::int64_t step = StepMs(t) * 1'000'000;
    t.dueNs += step;
    if (t.dueNs < now) t.dueNs = now + step;
    due_.emplace(t.dueNs, id);
    t.running = true;
    QObject* object = t.object;
    QTimerEvent event(id);
    QCoreApplication::sendEvent(object, &event);
    ++fired;
    // The handler may have stopped it, or its id may now be another timer's.
    auto again = timers_.find(id);
    if (again != timers_.end() && again->second.object == object) again->second.running = false;
  }
  return fired;
}

// ---- The loop ------------------------------------------------------------------------

void EpollEventDispatcher::wakeUp() {
  if (wakePending_.exchange(true)) return;
  const std::uint64_t one = 1;
  if (wakeFd_ >= 0) (void)!::write(wakeFd_, &one, sizeof one);
}

void EpollEventDispatcher::interrupt() {
  interrupted_.store(true);
  wakeUp();
}

void EpollEventDispatcher::DrainWakeUp() {
  // Cleared before the read: a wake-up after this point writes again.
  wakePending_.store(false);
  wokenSinceSend_ = true;
  std::uint64_t count = 0;
  (void)!::read(wakeFd_, &count, sizeof count);
}

int EpollEventDispatcher::WaitMs(bool canWait, bool withTimers) const {
  if (!canWait) return 0;
  if (!withTimers || due_.empty()) return -1;
  const std::int64_t left = due_.begin()->first - NowNs();
  if (left <= 0) return 0;
  return static_cast<int>(qMin<std::int64_t>((left + 999'999) / 1'000'000, INT_MAX));
}

bool EpollEventDispatcher::processEvents(QEventLoop::ProcessEventsFlags flags) {
  interrupted_.store(false);
  emit awake();
  // A wake-up means events were posted (postEvent wakes the loop): those
  // sent now are what this turn found, so it does not wait after them.
  const bool woken = std::exchange(wokenSinceSend_, false) || wakePending_.load();
  QCoreApplication::sendPostedEvents();

  const bool withTimers = !flags.testFlag(QEventLoop::X11ExcludeTimers);
  const bool withNotifiers = !flags.testFlag(QEventLoop::ExcludeSocketNotifiers);
  const bool canWait = flags.testFlag(QEventLoop::WaitForMoreEvents) && !woken && !interrupted_.load();
  if (canWait) emit aboutToBlock();
  if (interrupted_.load()) return false;

  int events = 0;
  std::vector<Ready> ready;
  const int waitMs = WaitMs(canWait, withTimers);
  if (!valid()) {
    // Without the kernel's help only timers and posted events run.
  } else if (withNotifiers) {
    ApplyWatchChanges();
    epoll_event got[kMaxReadyPerWait];
    const int n = ::epoll_wait(epollFd_, got, kMaxReadyPerWait, waitMs);
    if (n < 0 && errno != EINTR) qErrnoWarning("EpollEventDispatcher: epoll_wait");
    ready.reserve(n > 0 ? static_cast<std::size_t>(n) : 0);
    for (int i = 0; i < n; ++i) {
      const int fd = got[i].data.fd;
      if (fd == wakeFd_) {
        DrainWakeUp();
        ++events;
        continue;
      }
      auto it = watches_.find(fd);
      if (it == watches_.end()) continue;
      const std::uint32_t e = got[i].events;
      for (int type = 0; type < 3; ++type) {
        if (it->second.notifiers[type] && (e & (kTypeEvents[type] | kWakesAll)) != 0)
          ready.push_back({fd, type, it->second.serials[type]});
      }
    }
  } else {
    // Sockets wait for a later turn; only a wake-up ends the wait early.
    pollfd wake{wakeFd_, POLLIN, 0};
    const int n = ::poll(&wake, 1, waitMs);
    if (n > 0 && (wake.revents & POLLIN) != 0) {
      DrainWakeUp();
      ++events;
    }
  }

  if (withNotifiers) events += ActivateNotifiers(ready);
  if (withTimers) events += ActivateTimers();
  return events > 0;
}

}  // namespace tarvo
