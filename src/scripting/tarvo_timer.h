// TarvoTimer: named one-shot timers for scripts. Each timer carries a data
// text and any number of named fields, and fires OnTimerExpired once when
// it runs out. Scripts use it to wait for replies, pace traffic and
// schedule work without blocking.
//
// Keys are compared exactly (case matters); field names are trimmed of
// blanks and upper-cased. No member raises a script error: a missing key or
// a bad argument gives False with the by-reference arguments untouched.
//
// An expiring timer leaves the pending timers before its event is fired, so
// the handler may add a timer with the same key at once; while the handler
// runs, GetTimerField still reads the expiring timer's fields under its key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "scripting/script_events.h"
#include "utils/timer_obj.h"
#include "vbscript/dispatch.h"

namespace tarvo::scripting {

class TarvoTimer final : public vbs::TableObject<TarvoTimer>, private CTimerObjEvents {
 public:
  explicit TarvoTimer(ScriptEventSink& sink);
  ~TarvoTimer() override;

  static const vbs::DispatchTable<TarvoTimer>& Table();
  std::string_view TypeName() const override { return "TarvoTimer"; }

  // The script stops: every pending timer is cancelled and dropped, no event
  // reaches the sink any more and no new timer starts.
  void Shutdown();

  [[nodiscard]] std::size_t pendingCount() const noexcept { return pending_.size(); }

 private:
  struct TimerRecord {
    std::uint32_t id = 0;  // the event identifier the timer service reports
    std::string data;
    std::map<std::string, std::string> fields;  // trimmed, upper-cased name -> value
  };
  struct Expiring {
    std::string key;
    std::unique_ptr<TimerRecord> record;
  };

  bool AddTimer(std::int32_t elapse, const std::string& key, const std::string& data);
  // The pending record of a key, or null.
  TimerRecord* PendingRecord(const std::string& key);
  // The record GetTimerField reads: the expiring timer's under its key,
  // else the pending one's; null when there is none.
  const TimerRecord* FieldRecord(const std::string& key) const;
  std::uint32_t NextId();

  void TimerFired(std::uint32_t eventId) override;

  ScriptEventSink* sink_;  // null after Shutdown
  std::map<std::string, std::unique_ptr<TimerRecord>> pending_;
  std::unordered_map<std::uint32_t, std::string> keyOfId_;  // the pending timers again, by identity
  // The timers whose events are being delivered, innermost last (an expiry
  // may come up while a handler lets the event loop run).
  std::vector<Expiring> expiring_;
  std::uint32_t lastId_ = 0;
  CTimerObj timers_{this};
};

}  // namespace tarvo::scripting
