// The broadcast hub's event table, without D-Bus: a sender stores an event
// (source and destination service names, parameters) and gets its id; every
// reader fetches it by id. An event expects as many reads as there were
// clients when it was added and is forgotten after them, when it is older
// than 30 seconds at the next add, or when the last client leaves.
//
// The parameters are whatever value type the caller's transport carries
// (`Params`); the table copies it and never looks inside. The caller tells
// the table how many bytes the value holds, for the size limit.
//
// Limits on outside input: at most kMaxHubEvents stored events holding at
// most kMaxHubStoredBytes of parameters, names of at most kMaxHubNameChars
// characters and parameters of at most kMaxHubParamsBytes. Anything beyond
// is refused and not stored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "utils/result.h"

namespace tarvo {

inline constexpr std::size_t kMaxHubEvents = 100000;
inline constexpr std::size_t kMaxHubNameChars = 1000;
inline constexpr std::size_t kMaxHubParamsBytes = 1024 * 1024;
// All stored parameters together: the event limit alone would still let
// 100,000 events of the largest parameters take about 100 GB.
inline constexpr std::size_t kMaxHubStoredBytes = 256 * 1024 * 1024;
// Events older than this many whole seconds go at the next add.
inline constexpr std::int64_t kHubEventMaxAgeSeconds = 30;

// Why an add was refused.
enum class HubRefusal { NameTooLong = 2, ParamsTooLarge, TableFull };

// Characters of a UTF-8 text (code points; bytes that do not continue one).
[[nodiscard]] std::size_t HubNameChars(std::string_view utf8);

// Whether an event with these names and parameter size may be stored in a
// table holding `stored` events with `storedBytes` of parameters; the
// refusal carries its text.
[[nodiscard]] Status CheckHubEvent(std::string_view src, std::string_view dest, std::size_t paramsBytes,
                                   std::size_t stored, std::size_t storedBytes);

// The next event id after `last`: ids count up from 1 and, after the
// largest 32-bit id, start again at 1, skipping ids still in use.
template <typename InUse>
[[nodiscard]] std::int32_t NextHubEventId(std::int32_t last, InUse inUse) {
  std::int32_t id = last;
  do {
    id = id >= INT32_MAX || id < 0 ? 1 : id + 1;
  } while (inUse(id));
  return id;
}

template <typename Params>
class HubEventTable {
 public:
  struct EventData {
    std::string src;
    std::string dest;
    Params params;
  };

  // `lastId` is the id given last (0 for a new hub).
  explicit HubEventTable(std::int32_t lastId = 0) : lastId_(lastId) {}

  // Purges stale events, then stores a copy of the event for the current
  // clients and returns its id; or refuses it, storing nothing.
  [[nodiscard]] Result<std::int32_t> AddEvent(std::string src, std::string dest, Params params,
                                              std::size_t paramsBytes, std::int64_t nowSeconds) {
    Purge(nowSeconds);
    if (Status ok = CheckHubEvent(src, dest, paramsBytes, events_.size(), storedBytes_); !ok) return ok;
    lastId_ = NextHubEventId(lastId_, [this](std::int32_t id) { return events_.count(id) != 0; });
    const auto byAge = byAge_.emplace(nowSeconds, lastId_);
    events_.emplace(lastId_, Event{EventData{std::move(src), std::move(dest), std::move(params)},
                                   static_cast<std::int32_t>(clients_), paramsBytes, byAge});
    storedBytes_ += paramsBytes;
    return lastId_;
  }

  // The event's data, counting one read (the event goes with its last);
  // nothing for an unknown, read out or purged id.
  [[nodiscard]] std::optional<EventData> GetEventData(std::int32_t id) {
    auto it = events_.find(id);
    if (it == events_.end()) return std::nullopt;
    if (--it->second.readersLeft > 0) return it->second.data;
    EventData data = std::move(it->second.data);
    byAge_.erase(it->second.byAge);
    Erase(it);
    return data;
  }

  void ClientOpened() { ++clients_; }
  // When the last client goes every event goes; the ids keep counting.
  void ClientReleased() {
    if (clients_ == 0) return;
    if (--clients_ == 0) {
      events_.clear();
      byAge_.clear();
      storedBytes_ = 0;
    }
  }

  [[nodiscard]] std::size_t clientCount() const { return clients_; }
  // The id given last (0 before the first event).
  [[nodiscard]] std::int32_t lastId() const { return lastId_; }
  [[nodiscard]] std::size_t size() const { return events_.size(); }
  [[nodiscard]] std::size_t storedBytes() const { return storedBytes_; }
  // Reads an event still expects; nothing for an unknown id.
  [[nodiscard]] std::optional<std::int32_t> ReadersLeft(std::int32_t id) const {
    auto it = events_.find(id);
    if (it == events_.end()) return std::nullopt;
    return it->second.readersLeft;
  }

 private:
  // Ids by the time their event was added, oldest first, so that a purge
  // looks only at what it removes.
  using AgeIndex = std::multimap<std::int64_t, std::int32_t>;

  struct Event {
    EventData data;
    std::int32_t readersLeft = 0;
    std::size_t bytes = 0;  // the parameters' size as the caller gave it
    AgeIndex::iterator byAge;
  };

  void Erase(typename std::map<std::int32_t, Event>::iterator it) {
    storedBytes_ -= it->second.bytes;
    events_.erase(it);
  }

  void Purge(std::int64_t nowSeconds) {
    while (!byAge_.empty() && nowSeconds - byAge_.begin()->first > kHubEventMaxAgeSeconds) {
      Erase(events_.find(byAge_.begin()->second));
      byAge_.erase(byAge_.begin());
    }
  }

  std::map<std::int32_t, Event> events_;
  AgeIndex byAge_;
  std::int32_t lastId_;
  std::size_t clients_ = 0;
  std::size_t storedBytes_ = 0;
};

}  // namespace tarvo
