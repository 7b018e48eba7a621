/*
 * Binds SessionCore to the Qt event loop. The core calls back through SessionHost for the station,
 * its two single-shot timers and view signals, and station events arrive through StationEvents and
 * are passed on to the core. Every entry point that runs core code holds a Busy guard, so Close()
 * only disconnects and marks the session closing, and the deletion is queued by whichever guard
 * ends last. alive_ is a shared flag that the destructor clears, so guards and the key service
 * wait can tell when the session was destroyed beneath them.
 */
#include "comms/comm_session.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace tarvo {
namespace {

// The station's Send reports a plain flag today and a Status once its send
// buffer is bounded; both mean the same to the session.
[[maybe_unused]] Status SendOutcome(bool sent) {
  // Turns the station's flag into a Status, while the overload below passes a Status through, so
  // SendToStation builds against either form of the station's Send.
  return sent ? Status::Ok() : Status::Fail("The station did not take the message.");
}
[[maybe_unused]] Status SendOutcome(Status sent) { return sent; }

}  // namespace

// Counts nested callbacks on the stack. It holds its own copy of the alive flag so that its
// destructor never touches a session deleted while it was running.
class CommSession::Busy {
 public:
  explicit Busy(CommSession& s) : s_(&s), alive_(s.alive_) { ++s.busy_; }
  ~Busy() {
    if (!*alive_) return;
    // Only the last guard to end after Close() queues the deletion, and deleteLater defers it to
    // the event loop, so a session is never deleted inside a callback.
    if (--s_->busy_ == 0 && s_->closing_) s_->deleteLater();
  }
  Busy(const Busy&) = delete;
  Busy& operator=(const Busy&) = delete;

 private:
  CommSession* s_;
  std::shared_ptr<bool> alive_;
};

CommSession::CommSession(CTarvoDoc& document, SessionServices services, SessionSetup setup, QObject* parent)
    : ScriptedSession(parent),
      notifier_(services.notifier),
      core_(document, *this, services, std::move(setup)),
      connectionTimer_(new QTimer(this)),
      versionTimer_(new QTimer(this)) {
  // Single-shot: the core restarts a timer itself when it needs it again.
  for (QTimer* t : {connectionTimer_, versionTimer_}) t->setSingleShot(true);
  connect(connectionTimer_, &QTimer::timeout, this, [this] { OnTimer(SessionTimer::Connection); });
  connect(versionTimer_, &QTimer::timeout, this, [this] { OnTimer(SessionTimer::Version); });
}

CommSession::~CommSession() {
  *alive_ = false;
  // A script hears nothing of a session that is being destroyed.
  core_.SetListener(nullptr);
  // Ends a key service wait that is still running; KeyService then finds alive_ false and reports
  // the session as closed.
  if (keyLoop_) keyLoop_->quit();
  station_.reset();
}

void CommSession::Close() {
  if (closing_) return;
  closing_ = true;
  {
    // Callbacks raised by Disconnect nest inside this guard, so the deletion is queued when it
    // ends at the brace, or later by an outer guard.
    Busy busy(*this);
    core_.Disconnect();
    if (keyLoop_) keyLoop_->quit();
  }
  // Busy's end asked for the deletion unless a callback further up still
  // runs; that one asks when it ends.
}

Status CommSession::Connect() {
  Busy busy(*this);
  return core_.Connect();
}

Result<int> CommSession::Send(const SendRequest& request) {
  Busy busy(*this);
  return core_.Send(request);
}

int CommSession::listenPort() const { return station_ ? station_->listenPort() : 0; }

Result<KeyServiceResult> CommSession::KeyService(const KeyServiceRequest& request) {
  Busy busy(*this);
  // A request the core refuses to start returns its Status at once, without any wait.
  if (Status started = core_.StartKeyService(request); !started) return started;
  QEventLoop loop;
  QTimer timeout;
  timeout.setSingleShot(true);
  connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
  // Also quits when the application is about to quit, so the wait never holds up shutdown.
  connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &loop, &QEventLoop::quit);
  keyLoop_ = &loop;
  timeout.start(keyTimeout_);
  // Copied before the loop runs, because the session may be deleted during it; the copy keeps the
  // flag readable afterwards.
  const auto alive = alive_;
  // No wait when the reply came during StartKeyService or the session is already closing.
  if (core_.keyServicePending() && !closing_) loop.exec();
  if (!*alive) return Status::Fail("The session was closed.");
  keyLoop_ = nullptr;
  if (auto result = core_.TakeKeyServiceResult()) return *std::move(result);
  // Read before CancelKeyService clears it. A request still pending means the loop ended by
  // time-out; otherwise it ended with no result and is reported as not connected.
  const bool timedOut = core_.keyServicePending();
  core_.CancelKeyService();
  if (closing_) return Status::Fail("The session was closed.");
  if (timedOut) return Status::Fail("The key service did not answer in time.");
  return Status::Fail(SessionTexts::kKeyServiceNotConnected);
}

// ---- SessionHost ---------------------------------------------------------------------

Result<int> CommSession::OpenStation(const SessionEndpoint& endpoint) {
  // The old station is destroyed before the new one is created, so at most one exists at a time.
  station_.reset();
  station_ = CStation::Create(*this, endpoint.framing, endpoint.useTls, notifier_);
  if (!station_) return Status::Fail("The document's message boundary settings are not supported.");
  if (tlsContext_) station_->SetTlsContext(tlsContext_);
  if (endpoint.listen) {
    if (Status listening = station_->Listen(endpoint.listenPort, listenAddress_); !listening) {
      station_.reset();
      return listening;
    }
    // Listening returns the port actually bound, which differs from the request when that was 0. A
    // client returns 0 and finishes later through Connected or ConnectFailed.
    return station_->listenPort();
  }
  if (!station_->SetLocalPort(endpoint.localPort)) {
    // A failed setup leaves no station, so SendToStation then fails with kNotConnected.
    station_.reset();
    return Status::Fail("Invalid local port " + std::to_string(endpoint.localPort));
  }
  station_->Connect(endpoint.address, endpoint.port);
  return 0;
}

Status CommSession::SendToStation(std::string_view bytes) {
  if (!station_) return Status::Fail(SessionTexts::kNotConnected);
  return SendOutcome(station_->Send(bytes));
}

void CommSession::CloseStation() { station_.reset(); }

QTimer* CommSession::TimerOf(SessionTimer timer) const {
  // Every timer other than Connection maps to the version timer.
  return timer == SessionTimer::Connection ? connectionTimer_ : versionTimer_;
}

void CommSession::StartTimer(SessionTimer timer, std::chrono::milliseconds after) {
  TimerOf(timer)->start(after);
}

void CommSession::StopTimer(SessionTimer timer) { TimerOf(timer)->stop(); }

bool CommSession::TimerRunning(SessionTimer timer) const { return TimerOf(timer)->isActive(); }

void CommSession::ViewChanged() { emit viewChanged(); }

void CommSession::KeyServiceDone() {
  if (keyLoop_) keyLoop_->quit();
}

void CommSession::MinimizeMainWindow() { emit minimizeRequested(); }

void CommSession::OnTimer(SessionTimer timer) {
  Busy busy(*this);
  core_.TimerFired(timer);
}

// ---- StationEvents ---------------------------------------------------------------------

void CommSession::ConnectFailed(int socketError, CStation&) {
  // Station callbacks hold a guard too, so a script that closes the session from one cannot delete
  // it mid-call.
  Busy busy(*this);
  core_.StationConnectFailed(socketError);
}

void CommSession::MessageReceived(std::string_view message) {
  Busy busy(*this);
  core_.StationMessage(message);
}

void CommSession::Disconnected() {
  Busy busy(*this);
  core_.StationDisconnected();
}

void CommSession::Connected(CStation&) {
  Busy busy(*this);
  core_.StationConnected();
}

}  // namespace tarvo
