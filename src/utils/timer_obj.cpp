#include "utils/timer_obj.h"

#include <QObject>
#include <QTimerEvent>

#include <chrono>

namespace tarvo {

std::map<CTimerObj::SystemId, CTimerObj*> CTimerObj::m_thisList;

// Owns the system timers of one CTimerObj; the event loop delivers their
// expiry here and it goes through TimerProc like any other.
class CTimerObj::Host final : public QObject {
 public:
  using QObject::killTimer;
  using QObject::startTimer;

 protected:
  void timerEvent(QTimerEvent* event) override { CTimerObj::TimerProc(event->timerId()); }
};

CTimerObj::CTimerObj(CTimerObjEvents* sink) : sink_(sink), host_(std::make_unique<Host>()) {}

CTimerObj::~CTimerObj() {
  for (auto it = m_thisList.begin(); it != m_thisList.end();) {
    it = it->second == this ? m_thisList.erase(it) : std::next(it);
  }
  // The host's destructor stops the system timers still running.
  pending_.clear();
}

CTimerObj::SystemId CTimerObj::SetTimer(std::uint32_t eventId, std::uint32_t elapseMs) {
  const SystemId id = host_->startTimer(std::chrono::milliseconds(elapseMs), Qt::PreciseTimer);
  if (id == 0) return 0;
  m_thisList[id] = this;
  pending_[id] = eventId;
  return id;
}

std::uint32_t CTimerObj::StopPending(std::map<SystemId, std::uint32_t>::iterator it) {
  const std::uint32_t eventId = it->second;
  host_->killTimer(it->first);
  pending_.erase(it);
  return eventId;
}

void CTimerObj::DeleteTimer(std::uint32_t eventId) {
  for (auto it = pending_.begin(); it != pending_.end();) {
    if (it->second != eventId) {
      ++it;
      continue;
    }
    const SystemId id = it->first;
    auto next = std::next(it);
    (void)StopPending(it);
    m_thisList.erase(id);
    it = next;
  }
}

void CTimerObj::TimerExpired(SystemId systemId) {
  const auto it = pending_.find(systemId);
  if (it == pending_.end()) return;
  const std::uint32_t eventId = StopPending(it);
  // The sink may destroy this object: nothing of it is touched afterwards.
  sink_->TimerFired(eventId);
}

void CTimerObj::TimerProc(SystemId systemId) {
  const auto listed = m_thisList.find(systemId);
  if (listed == m_thisList.end()) return;
  CTimerObj* owner = listed->second;
  m_thisList.erase(listed);
  owner->TimerExpired(systemId);
}

}  // namespace tarvo
