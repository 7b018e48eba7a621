/*
 * Turns log entries into display text and keeps the session's log as a vector addressed by tags,
 * where a tag is firstTag_ plus the row. Dropping the oldest rows advances firstTag_, so the
 * remaining tags keep their meaning. Removing rows from the middle leaves firstTag_ alone, so
 * later entries get smaller tags. Each append also gets a growing id, and TagOf turns an id back
 * into its current tag. Every change tells the observer, if one is set, before and after it
 * happens.
 */
#include "comms/session_log.h"

#include <algorithm>
#include <cstdio>

namespace tarvo {
namespace {

// Past this many separate runs of removed rows a view is reset once instead
// of being told of every run.
constexpr std::size_t kMaxRemovedRuns = 16;

}  // namespace

// With a kept message instance, the header is its envelope; otherwise it is the first headerSize
// bytes of raw, clipped to raw's length.
std::string_view LogEntry::Header() const noexcept {
  if (message) return message->envelope;
  return std::string_view(raw).substr(0, std::min<std::size_t>(headerSize, raw.size()));
}

std::string_view DirectionText(LogDirection direction) noexcept {
  switch (direction) {
    case LogDirection::Sent: return "Sent To :";
    case LogDirection::Received: return "Received From :";
    case LogDirection::Queued: return "Queued To :";
    case LogDirection::Imported: return "Imported";
    case LogDirection::Decoded: return "Decoded";
    default: return "Unknown ";
  }
}

// time is in hundredths of a second since midnight: 4521234 gives 12 hours (4320000), 33 minutes
// (198000), 32 seconds and 34 hundredths, so "12:33:32.34"; hours are taken modulo 100 to stay two
// digits.
std::string LogTimeText(std::uint32_t time) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02u:%02u:%02u.%02u", (time / 360000) % 100, (time / 6000) % 60, (time / 100) % 60,
                time % 100);
  return buf;
}

// Milliseconds are truncated to hundredths, so 12:33:32.345 becomes 4521234, the value LogTimeText
// reads back.
std::uint32_t LogTimeOf(const CivilTime& t) noexcept {
  return static_cast<std::uint32_t>(((t.hour * 60 + t.minute) * 60 + t.second) * 100 + t.millisecond / 10);
}

std::string LogLineText(const LogEntry& e) {
  std::string out = LogTimeText(e.time);
  switch (e.direction) {
    case LogDirection::None:
      out += e.text;
      return out;
    case LogDirection::Imported:
      out += e.unknown ? " Imported Unknown Message " : " Imported Message " + e.name;
      return out;
    case LogDirection::Sent:
      out += " Message " + e.name + " sent to " + e.peer;
      return out;
    case LogDirection::Queued:
      out += " Message " + e.name + " queued to " + e.peer;
      return out;
    case LogDirection::Received:
    case LogDirection::Decoded:
      out += e.unknown ? std::string(" Unknown Message") : " Message " + e.name;
      out += " Received From " + e.peer;
      return out;
  }
  return out;
}

std::string LogFirstLine(const LogEntry& e) {
  std::string out = LogTimeText(e.time);
  if (!e.IsMessage()) {
    out += e.text;
    return out;
  }
  if (e.direction == LogDirection::Imported) out += " Imported";
  out += e.unknown ? std::string(" Unknown Message") : " Message " + e.name;
  return out;
}

std::string LogSecondLine(const LogEntry& e, int tag) {
  if (!e.IsMessage()) return {};
  std::string out(DirectionText(e.direction));
  if (!e.peer.empty()) out += " " + e.peer;
  out += " Tag : " + std::to_string(tag);
  if (e.failCode != 0) out += " Fail : " + std::to_string(e.failCode);
  return out;
}

// Tags below firstTag_ (already dropped) and tags at or past the end give null.
LogEntry* SessionLog::Find(int tag) noexcept {
  const int row = tag - firstTag_;
  return tag >= firstTag_ && row < size() ? &entries_[static_cast<std::size_t>(row)] : nullptr;
}

const LogEntry* SessionLog::Find(int tag) const noexcept {
  const int row = tag - firstTag_;
  return tag >= firstTag_ && row < size() ? &entries_[static_cast<std::size_t>(row)] : nullptr;
}

int SessionLog::TagOf(std::uint64_t id) const noexcept {
  // Ids grow with every append and removals keep the order: a binary search.
  const auto it = std::lower_bound(entries_.begin(), entries_.end(), id,
                                   [](const LogEntry& e, std::uint64_t v) { return e.id < v; });
  // An id whose entry was removed, or that was never given out, yields -1.
  if (it == entries_.end() || it->id != id) return -1;
  return firstTag_ + static_cast<int>(it - entries_.begin());
}

// The observer hears the new row's index before the push; the returned tag is firstTag_ plus that
// row.
int SessionLog::Append(LogEntry entry) {
  entry.id = nextId_++;
  const int row = size();
  if (observer_) observer_->LogAppending(row);
  entries_.push_back(std::move(entry));
  if (observer_) observer_->LogAppended();
  return firstTag_ + row;
}

// A negative keep counts as 0; with 10 entries and keep 3, rows 0 to 6 go and firstTag_ grows by
// 7, so the kept entries keep their tags.
void SessionLog::DropOldest(int keep) {
  const int drop = size() - std::max(keep, 0);
  if (drop <= 0) return;
  if (observer_) observer_->LogRemoving(0, drop - 1);
  entries_.erase(entries_.begin(), entries_.begin() + drop);
  firstTag_ += drop;
  if (observer_) observer_->LogRemoved();
}

// Tags not in the log are ignored and duplicates count once.
void SessionLog::Remove(std::span<const int> tags) {
  std::vector<int> rows;
  rows.reserve(tags.size());
  for (int t : tags)
    if (Find(t)) rows.push_back(t - firstTag_);
  if (rows.empty()) return;
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());

  // Runs of adjacent rows, last first so that earlier rows keep their place.
  std::vector<std::pair<int, int>> runs;
  // Sorted rows 2, 3 and 5 make the runs (2,3) and (5,5).
  for (int r : rows) {
    if (!runs.empty() && runs.back().second + 1 == r) {
      runs.back().second = r;
      continue;
    }
    runs.emplace_back(r, r);
  }
  if (runs.size() <= kMaxRemovedRuns) {
    for (auto it = runs.rbegin(); it != runs.rend(); ++it) {
      if (observer_) observer_->LogRemoving(it->first, it->second);
      entries_.erase(entries_.begin() + it->first, entries_.begin() + it->second + 1);
      if (observer_) observer_->LogRemoved();
    }
    return;
  }
  // Many scattered rows: one compaction, one reset.
  if (observer_) observer_->LogResetting();
  // rows is sorted and unique, so next advances in step with i and each kept entry moves down to
  // the out position.
  std::size_t next = 0;
  std::size_t out = 0;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (next < rows.size() && static_cast<std::size_t>(rows[next]) == i) {
      ++next;
      continue;
    }
    if (out != i) entries_[out] = std::move(entries_[i]);
    ++out;
  }
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(out), entries_.end());
  if (observer_) observer_->LogReset();
}

// firstTag_ and nextId_ stay as they are, so the next append gets firstTag_ as its tag again while
// ids keep growing.
void SessionLog::Clear() {
  if (observer_) observer_->LogResetting();
  entries_.clear();
  if (observer_) observer_->LogReset();
}

// Only tags still in the log are reported, as their row index.
void SessionLog::RowChanged(int tag) {
  if (observer_ && Find(tag)) observer_->LogRowChanged(tag - firstTag_);
}

}  // namespace tarvo
