#include "comms/broadcaster.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#include <QTimer>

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
// How long after opening notices of events added before may still come in.
constexpr int kEarlierNoticesMs = 60000;

std::string UpperLatin1(const QString& text) { return ToUpperAscii(text.toLatin1().toStdString()); }

}  // namespace

CBroadcaster::CBroadcaster(QDBusConnection connection, QObject* parent)
    : QObject(parent), connection_(std::move(connection)) {
  qRegisterMetaType<QDBusVariant>("QDBusVariant");
  if (!connection_.isConnected()) {
    openError_ = "No D-Bus session bus: " + connection_.lastError().message().toStdString();
    return;
  }
  // Listening before opening: the bus has the match for the notices before
  // the hub counts this client, so no notice of a counted event passes by.
  Subscribe(true);
  hub_ = std::make_unique<FanmerePS>(QString::fromLatin1(kHubService), QString::fromLatin1(kHubPath), connection_);
  hub_->setTimeout(kHubTimeoutMs);
  QDBusPendingReply<int> opened = hub_->Open();
  opened.waitForFinished();
  if (opened.isError()) {
    openError_ = opened.error().message().toStdString();
    Subscribe(false);
    hub_.reset();
    return;
  }
  hubOpen_ = true;
  openedAfter_ = opened.value();
  skipEarlierEvents_ = true;
  // Notices of earlier events are on their way only briefly.
  QTimer::singleShot(kEarlierNoticesMs, this, [this] { skipEarlierEvents_ = false; });
}

CBroadcaster::~CBroadcaster() {
  if (!hubOpen_) return;
  Subscribe(false);
  // Waited for, so that the hub has stopped counting this client before
  // the process goes on (or ends).
  QDBusPendingReply<> released = hub_->Release();
  released.waitForFinished();
}

bool CBroadcaster::Subscribe(bool on) {
  const QString path = QString::fromLatin1(kBroadcastNoticePath);
  const QString interface = QString::fromLatin1(kBroadcastNoticeInterface);
  const QString member = QString::fromLatin1(kBroadcastNoticeMember);
  return on ? connection_.connect(QString(), path, interface, member, this, SLOT(OnNotice(int)))
            : connection_.disconnect(QString(), path, interface, member, this, SLOT(OnNotice(int)));
}

bool CBroadcaster::AddedBeforeOpen(int eventId) const {
  // Ids count up and wrap after the largest; "before" is within the last
  // quarter of their range.
  constexpr std::int64_t kWindow = std::int64_t{1} << 29;
  const std::int64_t behind = static_cast<std::int64_t>(openedAfter_) - eventId;
  return skipEarlierEvents_ && behind >= 0 && behind < kWindow;
}

void CBroadcaster::Register(BroadcastReceiver* receiver) {
  if (receiver && std::find(receivers_.begin(), receivers_.end(), receiver) == receivers_.end()) {
    receivers_.push_back(receiver);
  }
}

void CBroadcaster::Unregister(BroadcastReceiver* receiver) { std::erase(receivers_, receiver); }

bool CBroadcaster::busy() const noexcept {
  return hubOpen_ && (inFlight_ > 0 || !waiting_.empty() || !ownNotices_.empty());
}

void CBroadcaster::Send(std::string_view source, std::string_view dest, const QDBusVariant& params, SendDone done) {
  if (!hubOpen_) return;
  if (waitingSends_ >= kMaxWaitingSends) {
    // Told after Send has returned, like every answer.
    if (done) {
      QMetaObject::invokeMethod(
          this,
          [done = std::move(done)] {
            done(Status::Fail("More than " + std::to_string(kMaxWaitingSends) +
                              " broadcasts are waiting for the broadcast hub"));
          },
          Qt::QueuedConnection);
    }
    return;
  }
  ++waitingSends_;
  waiting_.push_back(HubCall{0, QString::fromLatin1(source.data(), static_cast<qsizetype>(source.size())),
                             QString::fromLatin1(dest.data(), static_cast<qsizetype>(dest.size())), params,
                             std::move(done)});
  Issue();
}

void CBroadcaster::OnNotice(int eventId) {
  if (!hubOpen_ || AddedBeforeOpen(eventId)) return;
  ownNotices_.erase(eventId);
  // One read per notice, also with no receiver registered: the hub counts
  // this process as a reader of the event.
  waiting_.push_back(HubCall{eventId, {}, {}, {}, {}});
  Issue();
}

void CBroadcaster::Issue() {
  while (inFlight_ < kMaxCallsInFlight && !waiting_.empty()) {
    HubCall call = std::move(waiting_.front());
    waiting_.pop_front();
    ++inFlight_;
    if (call.fetchId != 0) {
      StartFetch(call.fetchId);
    } else {
      --waitingSends_;
      StartSend(std::move(call));
    }
  }
}

void CBroadcaster::CallDone() {
  --inFlight_;
  Issue();
}

void CBroadcaster::StartSend(HubCall call) {
  auto* watcher = new QDBusPendingCallWatcher(hub_->AddEvent(call.source, call.dest, call.params), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, done = std::move(call.done)](QDBusPendingCallWatcher* w) {
            w->deleteLater();
            const QDBusPendingReply<int> added = *w;
            CallDone();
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

void CBroadcaster::StartFetch(int eventId) {
  auto* watcher = new QDBusPendingCallWatcher(hub_->GetEventData(eventId), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, eventId](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    const QDBusPendingReply<QString, QString, QDBusVariant> data = *w;
    CallDone();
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
