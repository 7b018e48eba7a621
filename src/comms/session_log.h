// The log of a communication session as data: one entry per line, each
// owning what it shows (a message instance, the raw bytes of a message that
// was not recognised, or a text). The tag of a message is the index of its
// line. The texts of a line are made when they are asked for, so a long log
// costs its messages and little more.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/message_instance.h"
#include "utils/clock.h"

namespace tarvo {

// What a logged message is to the session; the numbers are those scripts see.
enum class LogDirection : std::uint8_t {
  None = 0,  // a text line
  Sent = 1,
  Received = 2,
  Queued = 3,
  Imported = 4,
  Decoded = 5,
};

// "Sent To :", "Received From :", "Queued To :", "Imported", "Decoded",
// "Unknown " for anything else.
[[nodiscard]] std::string_view DirectionText(LogDirection direction) noexcept;

struct LogEntry {
  std::uint64_t id = 0;       // given by the log, increasing: survives removals
  std::uint32_t time = 0;     // hundredths of a second since local midnight
  std::int64_t created = 0;   // when it was logged: milliseconds since 1970, UTC
  LogDirection direction = LogDirection::None;
  bool unknown = false;       // not recognised: the raw bytes are kept
  std::uint16_t failCode = 0;
  // A line keeps its message instance while the instance is needed (being
  // handled, queued, traced, or asked for since); otherwise it keeps the
  // message's bytes in `raw` and the instance is decoded again when asked
  // for (SessionCore::Message). A message nobody recognised keeps only raw.
  std::unique_ptr<MessageInstance> message;
  std::string raw;
  std::uint16_t headerSize = 0;  // leading bytes of raw that are the XPNET header
  std::string name;  // the message name (empty for a text line)
  std::string peer;  // destination (sent, queued) or source (received)
  std::string text;  // a text line's text, after the time

  [[nodiscard]] bool IsMessage() const noexcept { return direction != LogDirection::None; }
  // The XPNET header the message came or went with; empty on a direct
  // connection.
  [[nodiscard]] std::string_view Header() const noexcept;
};

// "%02d:%02d:%02d.%02d" of a log time.
[[nodiscard]] std::string LogTimeText(std::uint32_t time);
[[nodiscard]] std::uint32_t LogTimeOf(const CivilTime& t) noexcept;

// The line as one text, as copied and as headless runs print it:
// "10:11:12.13 Message AUTH sent to HOST", " Unknown Message Received From
// Network", " Imported Message AUTH", a text line's text.
[[nodiscard]] std::string LogLineText(const LogEntry& entry);
// The two lines the log draws for an entry: the time, "Message" and the
// name; then the direction text, the symbolic name, " Tag : %d" and
// " Fail : %d" when the failure value is not 0. A text line has only the
// first.
[[nodiscard]] std::string LogFirstLine(const LogEntry& entry);
[[nodiscard]] std::string LogSecondLine(const LogEntry& entry, int tag);

// Told of every change, so that a view can follow (the list model).
class SessionLogObserver {
 public:
  virtual ~SessionLogObserver() = default;
  virtual void LogAppending(int row) = 0;
  virtual void LogAppended() = 0;
  virtual void LogRemoving(int first, int last) = 0;
  virtual void LogRemoved() = 0;
  virtual void LogResetting() = 0;
  virtual void LogReset() = 0;
  virtual void LogRowChanged(int row) = 0;
};

class SessionLog {
 public:
  [[nodiscard]] int size() const noexcept { return static_cast<int>(entries_.size()); }
  [[nodiscard]] bool empty() const noexcept { return entries_.empty(); }
  // The entry of a tag, or nullptr outside the log.
  [[nodiscard]] LogEntry* Find(int tag) noexcept;
  [[nodiscard]] const LogEntry* Find(int tag) const noexcept;
  // The tag of the entry with this id, or -1 when it was removed.
  [[nodiscard]] int TagOf(std::uint64_t id) const noexcept;

  // Appends an entry (its id is given here) and returns its tag.
  int Append(LogEntry entry);
  // Removes the entries of these tags (any order, duplicates and tags
  // outside the log ignored) in one pass.
  void Remove(std::span<const int> tags);
  void Clear();
  // A line changed (a queued message was sent).
  void RowChanged(int tag);
  // Drops the oldest lines so that at most `keep` remain. The tags of the
  // lines kept do not change, and the tags of the lines dropped are given
  // to no other line: a log that stays short while its messages keep
  // coming (a load generator's station). A log shown in a view is never
  // trimmed, so its tags stay its rows.
  void DropOldest(int keep);
  // The tag of the oldest line kept.
  [[nodiscard]] int firstTag() const noexcept { return firstTag_; }

  void SetObserver(SessionLogObserver* observer) noexcept { observer_ = observer; }

 private:
  std::vector<LogEntry> entries_;
  std::uint64_t nextId_ = 1;
  int firstTag_ = 0;  // the tag of the first entry
  SessionLogObserver* observer_ = nullptr;
};

}  // namespace tarvo
