// What the tests of the broadcast hub and its clients share: waiting with
// the event loop running, and whether a hub is on the (private) bus.
#pragma once

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QThread>

#include <functional>

namespace tarvo::testing {

// Runs the event loop until `done` or the time is up; whether `done` came.
inline bool WaitFor(const std::function<bool()>& done, int timeoutMs = 10000) {
  QDeadlineTimer deadline(timeoutMs);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
  return true;
}

inline bool HubRuns() {
  return QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("com.korvane.Fanmere")).value();
}

}  // namespace tarvo::testing
