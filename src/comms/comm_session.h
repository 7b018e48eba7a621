// CommSession: a communication session on the Qt event loop. SessionCore
// holds the protocol and the rules; this class gives it a real station,
// timers 1 and 2, and the key service wait, and makes sure the session is
// never deleted while one of its own callbacks or waits is on the stack.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <memory>
#include <string>

#include "comms/scripted_session.h"
#include "comms/session_core.h"
#include "comms/station.h"

class QEventLoop;

namespace tarvo {

class CommSession final : public ScriptedSession, private SessionHost, private StationEvents {
  Q_OBJECT

 public:
  CommSession(CTarvoDoc& document, SessionServices services, SessionSetup setup, QObject* parent = nullptr);
  ~CommSession() override;

  [[nodiscard]] SessionCore& core() noexcept override { return core_; }
  [[nodiscard]] const SessionCore& core() const noexcept { return core_; }

  // Certificate material for the session's stations instead of the
  // process's (tests, a user's own files).
  void SetTlsContext(std::shared_ptr<TlsContext> context) { tlsContext_ = std::move(context); }
  // The address the server role listens on; every address unless set.
  void SetListenAddress(std::string address) { listenAddress_ = std::move(address); }
  void SetKeyServiceTimeout(std::chrono::milliseconds timeout) { keyTimeout_ = timeout; }

  // The commands that may wait (the logon server, a message box): the
  // session is not deleted while they run, even when closed meanwhile.
  // Workbench code calls these rather than the core's.
  Status Connect() override;
  [[nodiscard]] Result<int> Send(const SendRequest& request) override;

  // Sends a key service request and waits for its "ER" reply with the event
  // loop running. The wait ends on the reply, on the time-out, when the
  // session disconnects and when it is closed or deleted.
  [[nodiscard]] Result<KeyServiceResult> KeyService(const KeyServiceRequest& request);

  // Disconnects and deletes the session once none of its callbacks or
  // waits is running any more (always later, through the event loop).
  void Close();

  // A callback or wait of the session is running: Close() rather than
  // delete it.
  [[nodiscard]] bool busy() const noexcept { return busy_ > 0; }

  // The port a listening station took (the server role with port 0).
  [[nodiscard]] int listenPort() const;

 signals:
  void viewChanged();
  void minimizeRequested();

 private:
  // Marks a callback or wait of the session on the stack.
  class Busy;

  // SessionHost
  Result<int> OpenStation(const SessionEndpoint& endpoint) override;
  Status SendToStation(std::string_view bytes) override;
  void CloseStation() override;
  void StartTimer(SessionTimer timer, std::chrono::milliseconds after) override;
  void StopTimer(SessionTimer timer) override;
  bool TimerRunning(SessionTimer timer) const override;
  void ViewChanged() override;
  void KeyServiceDone() override;
  void MinimizeMainWindow() override;

  // StationEvents
  void ConnectFailed(int socketError, CStation& station) override;
  void MessageReceived(std::string_view message) override;
  void Disconnected() override;
  void Connected(CStation& station) override;

  QTimer* TimerOf(SessionTimer timer) const;
  void OnTimer(SessionTimer timer);

  Notifier* notifier_;
  SessionCore core_;
  StationPtr station_;
  std::shared_ptr<TlsContext> tlsContext_;
  std::string listenAddress_ = "0.0.0.0";
  QTimer* connectionTimer_;
  QTimer* versionTimer_;
  std::chrono::milliseconds keyTimeout_{90'000};
  QPointer<QEventLoop> keyLoop_;
  int busy_ = 0;
  bool closing_ = false;
  // Cleared by the destructor, for code that runs after a callback that may
  // have deleted the session.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tarvo
