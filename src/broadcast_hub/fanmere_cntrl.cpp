/*
 * Exports the hub's scriptable slots on the session bus and keeps, per caller's unique bus name,
 * the number of opens it holds, mirrored one for one into the event table's client count. Open
 * adds a count and starts watching the caller; Release, or the watcher reporting that the caller
 * left, takes counts away through Uncount, which releases them from the table. When no opener is
 * left, idle is emitted from a queued call, and the single-shot timer does the same if nobody
 * opens at all. Register must succeed for calls to arrive, and the destructor undoes it only then.
 */
#include "broadcast_hub/fanmere_cntrl.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>

#include <array>
#include <utility>

#include "broadcast_hub/params_shape.h"

namespace tarvo {
namespace {

constexpr const char* kErrorNotOpen = "com.korvane.Fanmere.Error.NotOpen";
constexpr const char* kErrorNestedTooDeep = "com.korvane.Fanmere.Error.NestedTooDeep";

// The D-Bus error of each refusal of the event table.
struct RefusalError {
  HubRefusal refusal;
  const char* error;
};
constexpr std::array kRefusalErrors = {
    RefusalError{HubRefusal::NameTooLong, "com.korvane.Fanmere.Error.NameTooLong"},
    RefusalError{HubRefusal::ParamsTooLarge, "com.korvane.Fanmere.Error.ParamsTooLarge"},
    RefusalError{HubRefusal::TableFull, "com.korvane.Fanmere.Error.TableFull"},
};

// Any refusal missing from the table falls back to the generic Refused error.
const char* ErrorOf(HubRefusal refusal) {
  for (const auto& e : kRefusalErrors) {
    if (e.refusal == refusal) return e.error;
  }
  return "com.korvane.Fanmere.Error.Refused";
}

}  // namespace

FanmereCntrlService::FanmereCntrlService(QDBusConnection connection, const Clock& clock, int idleMs,
                                         QObject* parent)
    : QObject(parent), connection_(std::move(connection)), clock_(clock), watcher_(new QDBusServiceWatcher(this)) {
  // The object's description on the bus finds its parameter types by name.
  qRegisterMetaType<QDBusVariant>("QDBusVariant");
  watcher_->setConnection(connection_);
  // Only departures matter here: clients are added to the watch by Open itself.
  watcher_->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
  connect(watcher_, &QDBusServiceWatcher::serviceUnregistered, this, &FanmereCntrlService::ClientGone);
  // Started without a client (activated, or by hand): end unless one comes.
  idleTimer_.setSingleShot(true);
  // Open stops this timer, so it fires only while no client has opened; the check still keeps idle
  // from going out while opens are held.
  connect(&idleTimer_, &QTimer::timeout, this, [this] {
    if (opens_.empty()) emit idle();
  });
  idleTimer_.start(idleMs);
}

FanmereCntrlService::~FanmereCntrlService() {
  // registered_ is set only after both registrations succeed, so a failed Register leaves nothing
  // here to undo.
  if (registered_) {
    connection_.unregisterService(QString::fromLatin1(kFanmereService));
    connection_.unregisterObject(QString::fromLatin1(kFanmerePath));
  }
}

Status FanmereCntrlService::Register() {
  if (!connection_.isConnected()) {
    return Status::Fail("No D-Bus session bus: " + connection_.lastError().message().toStdString());
  }
  if (!connection_.registerObject(QString::fromLatin1(kFanmerePath), this, QDBusConnection::ExportScriptableSlots)) {
    return Status::Fail(std::string("Cannot register the object ") + kFanmerePath);
  }
  if (!connection_.registerService(QString::fromLatin1(kFanmereService))) {
    // The object is taken back so that a failed Register leaves the connection as it found it.
    connection_.unregisterObject(QString::fromLatin1(kFanmerePath));
    return Status::Fail(std::string("The bus name ") + kFanmereService +
                        " is taken (another hub runs): " + connection_.lastError().message().toStdString());
  }
  registered_ = true;
  return Status::Ok();
}

void FanmereCntrlService::Refuse(const char* error, const std::string& text) {
  sendErrorReply(QString::fromLatin1(error), QString::fromStdString(text));
}

int FanmereCntrlService::Open() {
  // The sender of the current call, its unique bus name, so every open from one connection shares
  // one entry.
  const QString name = message().service();
  // A client calling Open twice holds a count of 2 and needs two Releases, or to leave the bus, to
  // stop counting.
  auto [it, added] = opens_.try_emplace(name, 0);
  ++it->second;
  // Each open is one more table client, so every event added from now on expects one more read.
  table_.ClientOpened();
  idleTimer_.stop();
  if (added) {
    watcher_->addWatchedService(name);
    // A client that left before the watch began would never be seen
    // leaving; ask the bus.
    if (!connection_.interface()->isServiceRegistered(name).value()) {
      // Queued, so it runs after this call returns; ClientGone then drops all of this name's
      // counts at once.
      QMetaObject::invokeMethod(this, [this, name] { ClientGone(name); }, Qt::QueuedConnection);
    }
  }
  return table_.lastId();
}

void FanmereCntrlService::Release() {
  const QString name = message().service();
  auto it = opens_.find(name);
  if (it == opens_.end()) {
    Refuse(kErrorNotOpen, "Release without Open: this client holds no hub object");
    return;
  }
  // The watch goes only with the last open; the client's other opens keep it watched.
  if (--it->second == 0) {
    watcher_->removeWatchedService(name);
    opens_.erase(it);
  }
  Uncount(1);
}

void FanmereCntrlService::ClientGone(const QString& name) {
  watcher_->removeWatchedService(name);
  auto it = opens_.find(name);
  // A name already released, or already handled by the queued check in Open, is ignored here, so
  // it is never uncounted twice.
  if (it == opens_.end()) return;
  const int opens = it->second;
  opens_.erase(it);
  Uncount(opens);
}

void FanmereCntrlService::Uncount(int opens) {
  // Once the table's count reaches zero it drops every stored event.
  for (int i = 0; i < opens; ++i) table_.ClientReleased();
  // The last client is gone: end once this call has been answered.
  if (opens_.empty()) {
    QMetaObject::invokeMethod(
        this,
        [this] {
          // Checked again when it runs: a client may have opened in the meantime.
          if (opens_.empty()) emit idle();
        },
        Qt::QueuedConnection);
  }
}

bool FanmereCntrlService::CallerIsOpen() {
  if (opens_.count(message().service()) != 0) return true;
  Refuse(kErrorNotOpen, "Call Open first: this client holds no hub object");
  return false;
}

void FanmereCntrlService::AddEvent(const QString& src, const QString& dest, const QDBusVariant& params,
                                   int& eventId) {
  // Every refused path leaves the id at 0.
  eventId = 0;
  if (!CallerIsOpen()) return;
  // Measured before the table sees the value, since the table only trusts the size it is given.
  const auto bytes = MeasureParams(params.variant());
  if (!bytes) {
    Refuse(kErrorNestedTooDeep, bytes.text());
    return;
  }
  // Whole seconds, as the purge counts them: 12,345 ms gives 12.
  const auto id =
      table_.AddEvent(src.toStdString(), dest.toStdString(), params, *bytes, clock_.UtcMillisNow() / 1000);
  if (!id) {
    Refuse(ErrorOf(id.status().CodeAs<HubRefusal>()), id.text());
    return;
  }
  eventId = *id;
}

void FanmereCntrlService::GetEventData(int eventId, QString& src, QString& dest, QDBusVariant& params) {
  // An unknown id or a caller that has not opened still answers with a string-typed variant
  // holding an empty text.
  params = QDBusVariant(QString());
  if (!CallerIsOpen()) return;
  auto data = table_.GetEventData(eventId);
  if (!data) return;
  src = QString::fromStdString(data->src);
  dest = QString::fromStdString(data->dest);
  params = std::move(data->params);
}

}  // namespace tarvo
