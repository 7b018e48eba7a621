#include "comms/broadcaster.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>

#include <algorithm>

#include "fanmere_ps.h"
#include "utils/text.h"

namespace tarvo {
namespace {

constexpr const char* kHubService = "com.korvane.Fanmere";
constexpr const char* kHubPath = "/FanmereCntrl";
// Opening may start the hub; a hub that has not answered by then is taken
// as absent. Later calls wait as long, then count as failed.
constexpr int kHubTimeoutMs = 10000;

std::string UpperLatin1(const QString& text) { return ToUpperAscii(text.toLatin1().toStdString()); }

}  // namespace

CBroadcaster::CBroadcaster(QDBusConnection connection, QObject* parent)
    : QObject(parent), connection_(std::move(connection)) {
  qRegisterMetaType<QDBusVariant>("QDBusVariant");
  if (!connection_.isConnected()) {
    openError_ = "No D-Bus session bus: " + connection_.lastError().message().toStdString();
    return;
  }
  hub_ = std::make_unique<FanmerePS>(QString::fromLatin1(kHubService), QString::fromLatin1(kHubPath), connection_);
  hub_->setTimeout(kHubTimeoutMs);
  QDBusPendingReply<> opened = hub_->Open();
  opened.waitForFinished();
  if (opened.isError()) {
    openError_ = opened.error().message().toStdString();
    hub_.reset();
    return;
  }
  hubOpen_ = true;
  connection_.connect(QString(), QString::fromLatin1(kBroadcastNoticePath),
                      QString::fromLatin1(kBroadcastNoticeInterface), QString::fromLatin1(kBroadcastNoticeMember),
                      this, SLOT(OnNotice(int)));
}

CBroadcaster::~CBroadcaster() {
  if (!hubOpen_) return;
  connection_.disconnect(QString(), QString::fromLatin1(kBroadcastNoticePath),
                         QString::fromLatin1(kBroadcastNoticeInterface), QString::fromLatin1(kBroadcastNoticeMember),
                         this, SLOT(OnNotice(int)));
  // Waited for, so that the hub has stopped counting this client before
  // the process goes on (or ends).
  QDBusPendingReply<> released = hub_->Release();
  released.waitForFinished();
}

void CBroadcaster::Register(BroadcastReceiver* receiver) {
  if (receiver && std::find(receivers_.begin(), receivers_.end(), receiver) == receivers_.end()) {
    receivers_.push_back(receiver);
  }
}

void CBroadcaster::Unregister(BroadcastReceiver* receiver) { std::erase(receivers_, receiver); }

bool CBroadcaster::busy() const noexcept { return hubOpen_ && (pendingCalls_ > 0 || !ownNotices_.empty()); }

void CBroadcaster::Send(std::string_view source, std::string_view dest, const QDBusVariant& params, SendDone done) {
  if (!hubOpen_) return;
  const QDBusPendingReply<int> reply =
      hub_->AddEvent(QString::fromLatin1(source.data(), static_cast<qsizetype>(source.size())),
                     QString::fromLatin1(dest.data(), static_cast<qsizetype>(dest.size())), params);
  ++pendingCalls_;
  auto* watcher = new QDBusPendingCallWatcher(reply, this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, done = std::move(done)](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    --pendingCalls_;
    const QDBusPendingReply<int> added = *w;
    if (added.isError()) {
      if (done) done(Status::Fail(added.error().message().toStdString()));
      return;
    }
    const int eventId = added.value();
    ownNotices_.insert(eventId);
    QDBusMessage notice = QDBusMessage::createSignal(QString::fromLatin1(kBroadcastNoticePath),
                                                     QString::fromLatin1(kBroadcastNoticeInterface),
                                                     QString::fromLatin1(kBroadcastNoticeMember));
    notice << eventId;
    if (!connection_.send(notice)) ownNotices_.erase(eventId);
    if (done) done(eventId);
  });
}

void CBroadcaster::OnNotice(int eventId) {
  if (!hubOpen_) return;
  ownNotices_.erase(eventId);
  // One read per notice, also with no receiver registered: the hub counts
  // this process as a reader of the event.
  const QDBusPendingReply<QString, QString, QDBusVariant> reply = hub_->GetEventData(eventId);
  ++pendingCalls_;
  auto* watcher = new QDBusPendingCallWatcher(reply, this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, eventId](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    --pendingCalls_;
    const QDBusPendingReply<QString, QString, QDBusVariant> data = *w;
    if (data.isError()) return;
    // An event the hub no longer has comes back with empty names.
    if (data.argumentAt<0>().isEmpty() && data.argumentAt<1>().isEmpty()) return;
    Deliver(eventId, data.argumentAt<0>(), data.argumentAt<1>(), data.argumentAt<2>());
  });
}

void CBroadcaster::Deliver(int eventId, const QString& source, const QString& dest, const QDBusVariant& params) {
  const BroadcastEvent event{UpperLatin1(source), UpperLatin1(dest), params};
  const bool toAll = event.dest == kAnyService;
  const QPointer<CBroadcaster> alive(this);
  // A receiver may unregister itself or others while it handles the event;
  // those that left are skipped, those that came meanwhile wait for the
  // next event.
  const std::vector<BroadcastReceiver*> receivers = receivers_;
  for (BroadcastReceiver* receiver : receivers) {
    if (std::find(receivers_.begin(), receivers_.end(), receiver) == receivers_.end()) continue;
    if (!toAll && !receiver->ReceivesAll() && receiver->BroadcastServiceName() != event.dest) continue;
    receiver->OnBroadcast(event);
    if (!alive) return;
  }
  emit delivered(eventId);
}

}  // namespace tarvo
