/*
 * Keeps script timers keyed by text. AddTimer files a TimerRecord under its key in pending_ and
 * its service identity in keyOfId_, then starts the CTimerObj member with `elapse`. TimerFired
 * maps the identity back to the key and moves the record from pending_ onto expiring_. It then
 * raises OnTimerExpired through the sink and drops the record. DeleteTimer, GetTimerData and
 * SetTimerField see only pending_, while GetTimerField also reads expiring_. The two maps are kept
 * in step: every path that removes a pending record also erases its identity.
 */
#include "scripting/tarvo_timer.h"

#include <array>
#include <utility>

#include "scripting/quiet_args.h"
#include "utils/text.h"

namespace tarvo::scripting {

using vbs::Arity;
using vbs::Call;
using vbs::kNoAssignment;
using vbs::Variant;

namespace {

// The name a field is kept under: without surrounding blanks, upper case.
std::string FieldName(std::string_view name) {
  constexpr std::string_view kBlanks = " \t\r\n\v\f";
  // Example: "  amount\t" becomes "AMOUNT". A name of blanks only gives the empty string, which
  // the callers reject.
  const std::size_t first = name.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  const std::size_t last = name.find_last_not_of(kBlanks);
  return ToUpperAscii(name.substr(first, last - first + 1));
}

}  // namespace

TarvoTimer::TarvoTimer(ScriptEventSink& sink) : sink_(&sink) {}

TarvoTimer::~TarvoTimer() = default;

void TarvoTimer::Shutdown() {
  // Each pending timer is cancelled with the service. Records in expiring_ are left to the
  // TimerFired calls still delivering them, which drop them on return.
  for (const auto& [key, record] : pending_) timers_.DeleteTimer(record->id);
  pending_.clear();
  keyOfId_.clear();
  // With the sink null, AddTimer refuses, and a delivery already under way sends no event.
  sink_ = nullptr;
}

std::uint32_t TarvoTimer::NextId() {
  // Identities run round after 2^32 timers; one still pending is skipped so
  // that an expiry never finds the wrong record. 0 is never used.
  do {
    ++lastId_;
  } while (lastId_ == 0 || keyOfId_.contains(lastId_));
  return lastId_;
}

bool TarvoTimer::AddTimer(std::int32_t elapse, const std::string& key, const std::string& data) {
  // A negative time cannot be waited for; after Shutdown no timer may start.
  if (!sink_ || elapse < 0 || pending_.contains(key)) return false;
  auto record = std::make_unique<TimerRecord>();
  record->id = NextId();
  record->data = data;
  // A zero answer from SetTimer counts as failure. The record is then dropped and neither map is
  // touched, so the key stays free. The cast cannot wrap because elapse was checked to be
  // non-negative.
  if (timers_.SetTimer(record->id, static_cast<std::uint32_t>(elapse)) == 0) return false;
  keyOfId_.emplace(record->id, key);
  pending_.emplace(key, std::move(record));
  return true;
}

TarvoTimer::TimerRecord* TarvoTimer::PendingRecord(const std::string& key) {
  const auto it = pending_.find(key);
  return it == pending_.end() ? nullptr : it->second.get();
}

const TarvoTimer::TimerRecord* TarvoTimer::FieldRecord(const std::string& key) const {
  // Searched from the back so that the innermost delivery of a key wins. An expiring record also
  // wins over a timer the handler has just added under the same key.
  for (auto it = expiring_.rbegin(); it != expiring_.rend(); ++it) {
    if (it->key == key) return it->record.get();
  }
  const auto it = pending_.find(key);
  return it == pending_.end() ? nullptr : it->second.get();
}

void TarvoTimer::TimerFired(std::uint32_t eventId) {
  const auto id = keyOfId_.find(eventId);
  // An identity that is no longer pending is ignored.
  if (id == keyOfId_.end()) return;
  const auto pending = pending_.find(id->second);
  // A stale identity whose key has no pending record is only forgotten.
  if (pending == pending_.end()) {
    keyOfId_.erase(id);
    return;
  }
  // The key is free again before the script hears of the expiry.
  expiring_.push_back({pending->first, std::move(pending->second)});
  pending_.erase(pending);
  keyOfId_.erase(id);
  // The record is held by pointer, not by vector position. Nested expiries during the handler may
  // push onto expiring_ and reallocate it, but the TimerRecord keeps its address.
  const TimerRecord* record = expiring_.back().record.get();

  // The handler may make the host let go of this object: it lives until
  // the event call has returned and the record is dropped.
  const vbs::Ref<TarvoTimer> self(this);
  if (sink_) {
    std::array<Variant, 2> args{Variant::String(expiring_.back().key), Variant::String(record->data)};
    sink_->FireScriptEvent("TarvoTimer", "OnTimerExpired", args);
  }
  // Removal matches the record pointer, so it finds this entry wherever nested deliveries have
  // left it. It also runs when no event was sent because the sink was null.
  std::erase_if(expiring_, [record](const Expiring& e) { return e.record.get() == record; });
}

const vbs::DispatchTable<TarvoTimer>& TarvoTimer::Table() {
  using T = TarvoTimer;
  // Dispatch numbers 1 to 5 identify the members. Each answers a Boolean and writes its
  // by-reference argument only on success.
  static const vbs::DispatchTable<T> table{
      {1, "AddTimer", Arity(3), kNoAssignment,
       [](T& self, Call& c) {
         const auto elapse = LongArg(c, 0);
         const auto key = TextArg(c, 1);
         const auto data = TextArg(c, 2);
         // If any argument does not convert, && stops before AddTimer, so no timer starts and
         // False is answered.
         return c.Return(Variant::Bool(elapse && key && data && self.AddTimer(*elapse, *key, *data)));
       }},
      {2, "DeleteTimer", Arity(2), kNoAssignment,
       [](T& self, Call& c) {
         const auto key = TextArg(c, 0);
         const auto it = key ? self.pending_.find(*key) : self.pending_.end();
         if (it == self.pending_.end()) return c.Return(Variant::Bool(false));
         // The record is moved out before its map entry is erased. Its data can then still be
         // handed back through argument 1 after the service timer is cancelled.
         std::unique_ptr<TimerRecord> record = std::move(it->second);
         self.pending_.erase(it);
         self.keyOfId_.erase(record->id);
         self.timers_.DeleteTimer(record->id);
         SetByRef(c, 1, std::move(record->data));
         return c.Return(Variant::Bool(true));
       }},
      {3, "GetTimerData", Arity(2), kNoAssignment,
       [](T& self, Call& c) {
         const auto key = TextArg(c, 0);
         // Only pending timers are seen here. Inside an OnTimerExpired handler, the expiring
         // timer's data is not reachable through this member, though its fields are through
         // GetTimerField.
         const TimerRecord* record = key ? self.PendingRecord(*key) : nullptr;
         if (!record) return c.Return(Variant::Bool(false));
         SetByRef(c, 1, record->data);
         return c.Return(Variant::Bool(true));
       }},
      {4, "SetTimerField", Arity(3), kNoAssignment,
       [](T& self, Call& c) {
         const auto key = TextArg(c, 0);
         const auto name = TextArg(c, 1);
         const auto value = TextArg(c, 2);
         TimerRecord* record = key ? self.PendingRecord(*key) : nullptr;
         const std::string field = name ? FieldName(*name) : std::string();
         if (!record || field.empty() || !value) return c.Return(Variant::Bool(false));
         // Names that trim and upper-case alike are one field, so "id" and " ID " share a value
         // and setting either replaces it.
         record->fields.insert_or_assign(field, *value);
         return c.Return(Variant::Bool(true));
       }},
      {5, "GetTimerField", Arity(3), kNoAssignment,
       [](T& self, Call& c) {
         const auto key = TextArg(c, 0);
         const auto name = TextArg(c, 1);
         const TimerRecord* record = key ? self.FieldRecord(*key) : nullptr;
         const std::string field = name ? FieldName(*name) : std::string();
         if (!record || field.empty()) return c.Return(Variant::Bool(false));
         const auto it = record->fields.find(field);
         // A field never set gives False and leaves argument 2 as it was.
         if (it == record->fields.end()) return c.Return(Variant::Bool(false));
         SetByRef(c, 2, it->second);
         return c.Return(Variant::Bool(true));
       }},
  };
  return table;
}

}  // namespace tarvo::scripting
