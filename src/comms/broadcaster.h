// CBroadcaster: the one broadcast client of a process. It keeps the
// process's broadcast receivers (the scripts' TarvoComm objects) in the
// order they registered, holds one object of the broadcast hub fanmere
// (com.korvane.Fanmere, /FanmereCntrl) open, and carries broadcasts both
// ways:
//
//   sending     AddEvent on the hub, then the BroadcastNotice signal with
//               the event's id to every process on the session bus (this
//               one included);
//   receiving   on every BroadcastNotice one GetEventData, then each
//               receiver whose service name equals the upper-cased
//               destination (or every receiver for "*") gets the event, in
//               registration order.
//
// Both directions are asynchronous: Send returns before the hub has
// answered, and a receiver never hears of a broadcast before the Send that
// made it has returned, not even in the sending process. Everything runs on
// the thread of the event loop.
//
// Without a hub (no bus, no fanmere to start) the client does nothing:
// sends are dropped and notices ignored.
#pragma once

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "utils/result.h"

class FanmerePS;

namespace tarvo {

// The system-wide notice: a signal on the session bus carrying the event id.
inline constexpr const char* kBroadcastNoticePath = "/BroadcastNotice";
inline constexpr const char* kBroadcastNoticeInterface = "com.korvane.Tarvo.Broadcast";
inline constexpr const char* kBroadcastNoticeMember = "BroadcastNotice";
// The service name of a receiver that never chose one, and the destination
// that reaches every receiver.
inline constexpr std::string_view kAnyService = "*";

// One broadcast as a receiver gets it: the names upper-cased (Latin-1, as
// scripts hold their texts), the parameters as the hub returned them.
struct BroadcastEvent {
  std::string source;
  std::string dest;
  QDBusVariant params;
};

class BroadcastReceiver {
 public:
  virtual ~BroadcastReceiver() = default;
  // The upper-case name the receiver answers to ("*" when it has none).
  [[nodiscard]] virtual std::string_view BroadcastServiceName() const = 0;
  // Gets every event whatever its destination (a listener that shows them
  // all).
  [[nodiscard]] virtual bool ReceivesAll() const { return false; }
  virtual void OnBroadcast(const BroadcastEvent& event) = 0;
};

class CBroadcaster final : public QObject {
  Q_OBJECT

 public:
  // What becomes of one Send: the hub's event id, or why the hub refused or
  // could not be reached (the D-Bus error's text).
  using SendDone = std::function<void(const Result<int>&)>;

  // Opens one hub object on the connection, starting the hub if need be.
  // When that fails the client stays without a hub, silently.
  explicit CBroadcaster(QDBusConnection connection, QObject* parent = nullptr);
  // Releases the hub object: the hub stops counting this process.
  ~CBroadcaster() override;

  // A hub object is open.
  [[nodiscard]] bool hubOpen() const noexcept { return hubOpen_; }
  // Why the hub could not be opened (empty when it is open).
  [[nodiscard]] const std::string& openError() const noexcept { return openError_; }

  // Receivers are not owned; one that goes away unregisters first.
  void Register(BroadcastReceiver* receiver);
  void Unregister(BroadcastReceiver* receiver);
  [[nodiscard]] std::size_t receiverCount() const noexcept { return receivers_.size(); }

  // Stores the event in the hub and announces it. `source` is the sender's
  // service name, `dest` the destination as the sender gave it. `done`, if
  // given, is called once the hub has answered (never from inside Send);
  // without a hub nothing happens and `done` is never called. More than
  // kMaxWaitingSends sends not yet taken by the hub: refused at once
  // (through `done`, later).
  void Send(std::string_view source, std::string_view dest, const QDBusVariant& params, SendDone done = {});

  // Calls to the hub waiting for their answer at one time; more wait here,
  // in order, so that a flood of broadcasts never runs into the bus's
  // limit of unanswered calls per connection.
  static constexpr int kMaxCallsInFlight = 64;
  static constexpr std::size_t kMaxWaitingSends = 100000;

  // A send or a fetch is waiting for the hub, or a notice this client sent
  // has not come back to it yet.
  [[nodiscard]] bool busy() const noexcept;

 signals:
  // An event fetched and handed to the receivers (also when none matched).
  void delivered(int eventId);

 private slots:
  void OnNotice(int eventId);

 private:
  // One call to the hub: a send (AddEvent, then the notice) or a fetch
  // (GetEventData of a notice).
  struct HubCall {
    int fetchId = 0;  // 0: a send
    QString source, dest;
    QDBusVariant params;
    SendDone done;
  };
  // Starts waiting calls while fewer than kMaxCallsInFlight are out.
  void Issue();
  void StartSend(HubCall call);
  void StartFetch(int eventId);
  void CallDone();
  void Deliver(int eventId, const QString& source, const QString& dest, const QDBusVariant& params);
  [[nodiscard]] bool AddedBeforeOpen(int eventId) const;
  bool Subscribe(bool on);

  QDBusConnection connection_;
  std::unique_ptr<FanmerePS> hub_;
  bool hubOpen_ = false;
  std::string openError_;
  std::vector<BroadcastReceiver*> receivers_;
  // Calls to the hub not started yet, in order, and those not answered yet.
  std::deque<HubCall> waiting_;
  std::size_t waitingSends_ = 0;
  int inFlight_ = 0;
  // Notices this client sent that have not come back.
  std::unordered_set<int> ownNotices_;
  // Events up to this id were added before the hub counted this client:
  // their notices, which may still come in for a moment, are not for it
  // (a read of it would take the read of a client the event counts).
  int openedAfter_ = 0;
  bool skipEarlierEvents_ = false;
};

}  // namespace tarvo
