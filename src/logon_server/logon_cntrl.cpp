/*
 * Serves the D-Bus slots, keeping one LogonCntrl per calling bus name in clients_. Caller()
 * creates that entry on a client's first call, starts watching the name and stops the idle timer.
 * When a watched name leaves, ClientGone abandons that client's waiting logons at the server and,
 * once no client is left, rearms the idle timer, whose firing emits idle(). logon_to_zarvel
 * answers late: its call waits in waiting_ until the server's callback stores the error text and
 * token and sends the reply. On destruction, every call still waiting gets an error reply.
 */
#include "logon_server/logon_cntrl.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>

#include <memory>

namespace tarvo {
LogonCntrlService::LogonCntrlService(LogonServer& server, LogonPrompt& prompt, QDBusConnection connection,
                                     int idleMs, QObject* parent)
    : QObject(parent),
      server_(server),
      prompt_(prompt),
      connection_(std::move(connection)),
      idleMs_(idleMs),
      watcher_(new QDBusServiceWatcher(this)),
      timer_(this) {
  watcher_->setConnection(connection_);
  // Only departures are reported; Caller adds each name as it first calls.
  watcher_->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
  connect(watcher_, &QDBusServiceWatcher::serviceUnregistered, this, &LogonCntrlService::ClientGone);
  // Started without a client (activated, or by hand): end unless one comes.
  (void)timer_.SetTimer(kIdleTimer, static_cast<std::uint32_t>(idleMs_));
}

LogonCntrlService::~LogonCntrlService() {
  // A client must not wait for good for an answer that will never come.
  for (const auto& [name, w] : waiting_) {
    server_.Abandon(w.id);
    connection_.send(w.call.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.NoServer"),
                                             QStringLiteral("The logon server is ending")));
  }
  if (registered_) {
    connection_.unregisterService(QString::fromLatin1(kPormelService));
    connection_.unregisterObject(QString::fromLatin1(kPormelPath));
  }
}

Status LogonCntrlService::Register() {
  if (!connection_.isConnected()) return Status::Fail("No D-Bus session bus: " + connection_.lastError().message().toStdString());
  if (!connection_.registerObject(QString::fromLatin1(kPormelPath), this, QDBusConnection::ExportScriptableSlots)) {
    return Status::Fail(std::string("Cannot register the object ") + kPormelPath);
  }
  if (!connection_.registerService(QString::fromLatin1(kPormelService))) {
    // Withdraws the object, so a failed Register leaves nothing exported.
    connection_.unregisterObject(QString::fromLatin1(kPormelPath));
    return Status::Fail(std::string("The bus name ") + kPormelService +
                        " is taken (another logon server runs): " + connection_.lastError().message().toStdString());
  }
  registered_ = true;
  return Status::Ok();
}

LogonCntrl& LogonCntrlService::Caller() {
  const QString name = message().service();
  auto [it, added] = clients_.try_emplace(name);
  if (added) {
    timer_.DeleteTimer(kIdleTimer);
    watcher_->addWatchedService(name);
    // A client that left before the watch began would never be seen
    // leaving; ask the bus.
    if (!connection_.interface()->isServiceRegistered(name).value()) {
      // Queued, so the entry is erased only after this slot has finished with the reference it
      // returns.
      QMetaObject::invokeMethod(this, [this, name] { ClientGone(name); }, Qt::QueuedConnection);
    }
  }
  return it->second;
}

void LogonCntrlService::ClientGone(const QString& name) {
  watcher_->removeWatchedService(name);
  const auto [from, to] = waiting_.equal_range(name);
  for (auto it = from; it != to; ++it) server_.Abandon(it->second.id);
  waiting_.erase(from, to);
  // A second report for the same name (queued and from the watcher) finds nothing here and does
  // not rearm the timer.
  if (clients_.erase(name) == 0) return;
  if (clients_.empty()) (void)timer_.SetTimer(kIdleTimer, static_cast<std::uint32_t>(idleMs_));
}

void LogonCntrlService::TimerFired(std::uint32_t eventId) {
  // A client that came after the timer was armed keeps the server alive.
  if (eventId == kIdleTimer && clients_.empty()) emit idle();
}

void LogonCntrlService::logon(const QString& user_id, const QString&) {
  // Shows who asked; the password is not used and not kept.
  (void)Caller();
  prompt_.ShowMessage(user_id.toStdString());
}

QString LogonCntrlService::last_error_text() { return Caller().lastErrorText; }

int LogonCntrlService::tkn() { return Caller().token; }

void LogonCntrlService::reset_connections() {
  (void)Caller();
  server_.ResetConnections();
}

void LogonCntrlService::logon_to_zarvel(const QString& server_addr, uint server_port) {
  LogonCntrl& cntrl = Caller();
  cntrl.lastErrorText.clear();
  // Cleared so that, until the answer comes, tkn and last_error_text reflect only this attempt.
  cntrl.token = 0;
  // The sender and the call are copied now, because message() is only valid during this slot.
  const QString client = message().service();
  setDelayedReply(true);
  const QDBusMessage call = message();
  // The request's id, once known; the outcome may come before it is (a
  // logon that exists already is answered at once).
  struct Wait {
    bool answered = false;
    LogonServer::RequestId id = 0;
  };
  auto wait = std::make_shared<Wait>();
  // The callback may run before this returns, for a logon that exists already or a missing key. It
  // then sets answered while wait->id is still 0, and nothing is put in waiting_.
  const auto id = server_.LogonToZarvel(
      server_addr.toStdString(), server_port, [this, client, call, wait](const LogonOutcome& outcome) {
        wait->answered = true;
        const auto [from, to] = waiting_.equal_range(client);
        for (auto it = from; it != to; ++it) {
          // Matched by id, since one client may wait on several logons.
          if (it->second.id == wait->id) {
            waiting_.erase(it);
            break;
          }
        }
        if (auto it = clients_.find(client); it != clients_.end()) {
          it->second.lastErrorText = QString::fromStdString(outcome.errorText);
          // A token only on success: with errorText "x", the token stays 0.
          it->second.token = outcome.errorText.empty() ? static_cast<std::int32_t>(outcome.token) : 0;
        }
        connection_.send(call.createReply());
      });
  wait->id = id;
  if (!wait->answered) waiting_.emplace(client, Waiting{id, call});
}

}  // namespace tarvo
