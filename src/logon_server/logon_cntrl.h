// The logon server on D-Bus: object /LogonCntrl, interface
// com.korvane.Pormel.LogonCntrl (src/comms/com.korvane.Pormel.LogonCntrl.xml),
// one process for every client. Each client (unique bus name) has its own
// last error text and token, as if it held its own control object.
//
// logon_to_zarvel answers late (a delayed reply) once the logon is made,
// failed or cancelled, so other clients are served while one waits. Clients
// are watched: one that leaves the bus loses its state and its waiting
// logon. When no client is left, the server reports idle after idleMs
// (the process then ends); a new client stops that count.
#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <QString>

#include <cstdint>
#include <map>
#include <set>

#include "logon_server/logon_server.h"
#include "utils/timer_obj.h"

class QDBusServiceWatcher;

namespace tarvo {

inline constexpr const char* kPormelService = "com.korvane.Pormel";
inline constexpr const char* kPormelPath = "/LogonCntrl";
inline constexpr const char* kPormelInterface = "com.korvane.Pormel.LogonCntrl";
// How long the server outlives its last client, unless told otherwise
// (PORMEL_IDLE_EXIT_MS): ten minutes.
inline constexpr int kPormelIdleExitMs = 600000;

// What a client's own control object holds.
struct LogonCntrl {
  QString lastErrorText;
  std::int32_t token = 0;
};

class LogonCntrlService final : public QObject, protected QDBusContext, private CTimerObjEvents {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "com.korvane.Pormel.LogonCntrl")

 public:
  LogonCntrlService(LogonServer& server, LogonPrompt& prompt, QDBusConnection connection, int idleMs,
                    QObject* parent = nullptr);
  ~LogonCntrlService() override;

  // Registers the object and takes the bus name; fails with the reason.
  [[nodiscard]] Status Register();

  [[nodiscard]] std::size_t clientCount() const { return clients_.size(); }

 public slots:
  Q_SCRIPTABLE void logon(const QString& user_id, const QString& password);
  Q_SCRIPTABLE QString last_error_text();
  Q_SCRIPTABLE void logon_to_zarvel(const QString& server_addr, uint server_port);
  Q_SCRIPTABLE int tkn();
  Q_SCRIPTABLE void reset_connections();

 signals:
  // No client for idleMs: time to end.
  void idle();

 private:
  static constexpr std::uint32_t kIdleTimer = 1;
  void TimerFired(std::uint32_t eventId) override;
  // The caller's state, watching it from its first call on.
  LogonCntrl& Caller();
  void ClientGone(const QString& name);

  LogonServer& server_;
  LogonPrompt& prompt_;
  QDBusConnection connection_;
  int idleMs_;
  QDBusServiceWatcher* watcher_;
  CTimerObj timer_;
  std::map<QString, LogonCntrl> clients_;
  // Logons waiting for their answer, by client, with the call to answer.
  struct Waiting {
    LogonServer::RequestId id = 0;
    QDBusMessage call;
  };
  std::multimap<QString, Waiting> waiting_;
  bool registered_ = false;
};

}  // namespace tarvo
