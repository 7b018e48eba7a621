// The broadcast hub on D-Bus: object /FanmereCntrl, interface
// com.korvane.Fanmere.FanmereCntrl, one process for every client of the
// session. A client counts once for every Open() it calls and stops
// counting with Release() or when it leaves the bus; an event expects one
// read for each count there was when it was added. AddEvent and
// GetEventData are for clients that have opened the hub.
//
// Refused calls answer with a D-Bus error com.korvane.Fanmere.Error.*.
// Once the last client is gone (or none came within idleMs of the start)
// the service reports idle and the process ends.
#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusVariant>
#include <QObject>
#include <QString>
#include <QTimer>

#include <map>

#include "broadcast_hub/hub_events.h"
#include "utils/clock.h"

class QDBusServiceWatcher;

namespace tarvo {

inline constexpr const char* kFanmereService = "com.korvane.Fanmere";
inline constexpr const char* kFanmerePath = "/FanmereCntrl";
inline constexpr const char* kFanmereInterface = "com.korvane.Fanmere.FanmereCntrl";
// How long a hub that no client has opened waits for one, unless told
// otherwise (FANMERE_IDLE_EXIT_MS).
inline constexpr int kFanmereIdleExitMs = 10000;

class FanmereCntrlService final : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "com.korvane.Fanmere.FanmereCntrl")

 public:
  FanmereCntrlService(QDBusConnection connection, const Clock& clock, int idleMs, QObject* parent = nullptr);
  ~FanmereCntrlService() override;

  // Registers the object and takes the bus name; fails with the reason.
  [[nodiscard]] Status Register();

  [[nodiscard]] std::size_t clientCount() const { return table_.clientCount(); }

 public slots:
  // The id given last: a notice of an event up to that id is not for this
  // client, which the event does not count as a reader.
  Q_SCRIPTABLE int Open();
  Q_SCRIPTABLE void Release();
  Q_SCRIPTABLE void AddEvent(const QString& src, const QString& dest, const QDBusVariant& params, int& eventId);
  // An unknown id gives empty names and an empty text as the parameters.
  Q_SCRIPTABLE void GetEventData(int eventId, QString& src, QString& dest, QDBusVariant& params);

 signals:
  // No client left: time to end.
  void idle();

 private:
  // Whether the caller has opened the hub; answers it with an error if not.
  bool CallerIsOpen();
  void ClientGone(const QString& name);
  void Uncount(int opens);
  void Refuse(const char* error, const std::string& text);

  QDBusConnection connection_;
  const Clock& clock_;
  QDBusServiceWatcher* watcher_;
  QTimer idleTimer_;
  HubEventTable<QDBusVariant> table_;
  // Opens not yet released, by unique bus name.
  std::map<QString, int> opens_;
  bool registered_ = false;
};

}  // namespace tarvo
