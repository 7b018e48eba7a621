// One-shot timers on the thread's event loop for owners that are not Qt
// objects: an owner gives a sink, starts timers tagged with an event
// identifier of its own, and is called back once per timer. The logon
// server's waits, the timer script object and the load generator build on
// it.
//
// Every timer reports at most once, after it has been taken out of the
// books, so a sink may start new timers (with the same identifier too) or
// delete others, and may even destroy its CTimerObj. A destroyed object's
// timers never report.
//
// All CTimerObj instances of a process share one map from system timer to
// object and must be used from one thread, the one whose event loop runs.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

namespace tarvo {

class CTimerObjEvents {
 public:
  CTimerObjEvents() = default;
  CTimerObjEvents(const CTimerObjEvents&) {}
  CTimerObjEvents& operator=(const CTimerObjEvents&) { return *this; }
  virtual void TimerFired(std::uint32_t eventId) = 0;
  virtual ~CTimerObjEvents() = default;
};

class CTimerObj {
 public:
  // The system's timer identifier: unique among the timers running in the
  // process, reused once a timer has stopped.
  using SystemId = int;

  // sink is not owned and must outlive the object (or its last report).
  explicit CTimerObj(CTimerObjEvents* sink);
  virtual ~CTimerObj();
  CTimerObj(const CTimerObj&) = delete;
  CTimerObj& operator=(const CTimerObj&) = delete;

  // Starts a timer that reports eventId once after elapseMs milliseconds;
  // returns its system identifier (for TimerExpired), or 0 when the event
  // loop refused a timer (it then never reports).
  SystemId SetTimer(std::uint32_t eventId, std::uint32_t elapseMs);
  // Cancels every pending timer of this object that carries eventId; an
  // unknown identifier does nothing.
  void DeleteTimer(std::uint32_t eventId);
  // Makes a pending timer of this object report now; otherwise nothing.
  void TimerExpired(SystemId systemId);

  // The system's callback for a timer that ran out.
  static void TimerProc(SystemId systemId);

  // Timers of this object that have not reported, been deleted or stopped.
  [[nodiscard]] std::size_t pendingCount() const { return pending_.size(); }
  // Entries of the process-wide map (for tests of its book-keeping).
  [[nodiscard]] static std::size_t listedCount() { return m_thisList.size(); }

 private:
  class Host;  // the Qt object whose timers these are

  // Stops the system timer and forgets it here; the event identifier.
  std::uint32_t StopPending(std::map<SystemId, std::uint32_t>::iterator it);

  CTimerObjEvents* sink_;
  std::map<SystemId, std::uint32_t> pending_;  // system timer -> event identifier
  std::unique_ptr<Host> host_;

  // System timer -> the object that started it. Full-width keys: Qt hands
  // out int identifiers and two running timers never share one.
  static std::map<SystemId, CTimerObj*> m_thisList;
};

}  // namespace tarvo
