// TarvoScripter: the host of one running script, owned by the session that
// started it. It gives the script its five named items ("TarvoScripter",
// whose members TarvoTimer, TarvoComm, Guardian and TarvoUtil are global,
// and the four objects themselves as event sources), forwards the
// session's events to the script's "<item>_<event>" procedures, and reports
// script errors.
//
// Every event is delivered on the thread of the event loop, in the middle
// of the session operation that fires it. A handler may clear the log,
// disconnect, or make its host stop: the host and its objects live until
// the handler has returned, and a stop asked for during a handler is
// finished after it.
//
// A handler that never returns (an endless loop) does not freeze the
// program: after a while in one call the host lets the event loop run from
// inside the script (without socket events; script events that come up
// meanwhile wait until the call is over), so "Run Script" and a time-out
// can still stop it.
#pragma once

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "comms/scripted_session.h"
#include "comms/comm_session_listener.h"
#include "comms/session_endpoint.h"
#include "scripting/script_events.h"
#include "scripting/script_watchdog.h"
#include "scripting/tarvo_comm.h"
#include "utils/result.h"
#include "vbscript/engine.h"

namespace tarvo {
class TlsContext;
}

namespace tarvo::scripting {

// The handler every script gets, so that "Execute" runs its text as code.
inline constexpr std::string_view kExecuteHandler = "\nSub TarvoComm_OnExecute( Cmd ) \n Execute Cmd \n End Sub";

class TarvoScripter;

struct ScripterSetup {
  ScriptUi* ui = nullptr;      // null: headless
  vbs::Host* host = nullptr;   // MsgBox, InputBox, CreateObject; null: the interpreter's default
  CommScriptSetup comm;
  // Guardian's own connection: the machine-wide router address and port,
  // and its certificates (null: the process's).
  MachineCommsSettings machine;
  std::shared_ptr<TlsContext> tls;
  // More named objects (a headless run's WScript).
  std::vector<std::pair<std::string, vbs::ObjectRef>> extraObjects;
  // A script error, formatted as the host shows it. Null: nothing shown.
  std::function<void(const vbs::ErrorInfo&)> onError;
  // Called with the host before the global code runs (a runner that may
  // have to interrupt it).
  std::function<void(TarvoScripter&)> onStarting;
  // How long one call may run before the host lets events run inside it.
  std::chrono::milliseconds pollAfter{500};
  // The script compiled already (Compile), shared by many hosts; null: the
  // text given to Start is compiled.
  std::shared_ptr<const vbs::Program> program;
  // The watchdog shared by the scripts of a thread; null: the host has its
  // own.
  std::shared_ptr<ScriptWatchdog> watchdog;
};

class TarvoScripter final : public QObject, private CommSessionListener, public ScriptEventSink {
  Q_OBJECT

 public:
  // Starts a script on the session: appends the "Execute" handler,
  // compiles, adds the named items and runs the global code. A compile error
  // fails the start (after onError); a run-time error in the global code is
  // reported and the script goes on, its handlers attached.
  static Result<QPointer<TarvoScripter>> Start(ScriptedSession& session, std::string_view text, ScripterSetup setup,
                                                QObject* parent = nullptr);
  // Compiles a script as Start would (with the "Execute" handler and the
  // names of the setup's objects), to be shared through setup.program. A
  // compile error is reported to onError and returned as its text.
  static Result<std::shared_ptr<const vbs::Program>> Compile(std::string_view text, const ScripterSetup& setup);
  ~TarvoScripter() override;

  [[nodiscard]] bool running() const noexcept { return state_ == State::Running; }
  // A call into the script is on the stack.
  [[nodiscard]] bool inScript() const noexcept { return depth_ > 0; }

  // "Execute": fires OnExecute with the text.
  void Execute(const std::string& command);
  // Fires OnStopScript, then closes the engine and the objects; the host
  // deletes itself later. Asked for during a call into the script, the
  // running call is interrupted and the stop finished when it returns.
  void Stop();
  // Ends the running call into the script (a time-out); the script goes on
  // receiving events.
  void Interrupt();

  [[nodiscard]] TarvoComm& comm() noexcept { return *comm_; }
  [[nodiscard]] vbs::Instance* instance() noexcept { return instance_.get(); }
  // The last script error, if any (for tests and the headless run).
  [[nodiscard]] const vbs::ErrorInfo& lastError() const noexcept { return lastError_; }
  // Time spent in calls into the script (outermost calls only), and the
  // part of it spent in TarvoComm's members.
  [[nodiscard]] std::chrono::nanoseconds scriptTime() const noexcept { return scriptTime_; }
  [[nodiscard]] std::chrono::nanoseconds commMemberTime() const noexcept { return comm_->memberTime(); }
  // Pending timers of the script's TarvoTimer.
  [[nodiscard]] std::size_t pendingTimers() const;

  // Fires an event into the script (also what the objects use).
  void FireScriptEvent(std::string_view item, std::string_view event, std::span<vbs::Variant> args) override;

 signals:
  // The script stopped (Stop finished, or the session went away).
  void stopped();
  // A call into the script ended with an error (also reported to onError).
  void scriptError(int number);

 private:
  enum class State : std::uint8_t { Starting, Running, Stopping, Stopped };
  struct Deferred {
    std::string item;
    std::string event;
    std::vector<vbs::Variant> args;
  };

  TarvoScripter(ScriptedSession& session, ScripterSetup setup, QObject* parent);
  bool Begin(std::string_view text, std::string* error);
  // Runs one call into the script with the watchdog armed.
  template <typename Body>
  bool CallScript(Body&& body);
  void Report(const vbs::ErrorInfo& error);
  void Poll();
  void FinishStop();
  void DeliverDeferred();

  // CommSessionListener
  void OnConnect() override;
  void OnMsgReceived(std::string_view source, std::string_view name, int tag) override;
  void OnMsgBuilt(std::string_view name, int tag, int incomingTag, int usingTag) override;
  void OnDisconnect() override;
  void OnMsgSent(std::string_view name, int tag) override;
  void OnQMsg() override;
  void OnMsgImported(std::string_view name, int tag) override;

  QPointer<ScriptedSession> session_;
  ScripterSetup setup_;
  ScriptUi* ui_;
  std::unique_ptr<vbs::Instance> instance_;
  vbs::Ref<TarvoComm> comm_;
  vbs::ObjectRef timer_, guardian_, util_, self_;
  // What the objects need done when the script stops (cancel timers, end
  // a file wait).
  std::vector<std::function<void()>> onStop_;
  std::function<std::size_t()> pendingTimers_;
  State state_ = State::Starting;
  bool stopAsked_ = false;
  int depth_ = 0;
  bool polling_ = false;
  std::vector<Deferred> deferred_;
  vbs::ErrorInfo lastError_;

  // The watchdog asks the running call for a poll now and then.
  std::shared_ptr<ScriptWatchdog> watchdog_;
  vbs::Instance* armedBefore_ = nullptr;
  std::chrono::steady_clock::time_point callStart_;
  std::chrono::nanoseconds scriptTime_{0};
};

}  // namespace tarvo::scripting
