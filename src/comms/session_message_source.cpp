/*
 * Maps the positions used by message views onto log lines. A position is a line's id, turned back
 * into the current tag through SessionLog::TagOf on each call, so it keeps naming the same line
 * while other lines are removed. Item builds a view's content from the decoded instance that
 * SessionCore::Message supplies. For unrecognised lines, or when no instance comes back, it uses
 * the raw bytes and fields kept in the entry. Edits go through Editable and are announced with
 * Changed, which marks the line's row as changed.
 */
#include "comms/session_message_source.h"

#include "comms/session_core.h"
#include "engine/envelope.h"
#include "engine/message_instance.h"
#include "rules/description.h"

namespace tarvo {

namespace {

// Symbolic names come blank padded in the header.
void TrimPadding(std::string& name) {
  while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.pop_back();
}

}  // namespace

long SessionMessageSource::PositionOf(int tag) const {
  const LogEntry* e = core_.log().Find(tag);
  // Text lines get no position, so views never land on them.
  return e && e->IsMessage() ? static_cast<long>(e->id) : -1;
}

int SessionMessageSource::TagOf(long position) const {
  // A negative position is turned away before the cast to unsigned, which would make it a huge id.
  if (position < 0) return -1;
  return core_.log().TagOf(static_cast<std::uint64_t>(position));
}

std::optional<MessageViewItem> SessionMessageSource::Item(long position) {
  const int tag = TagOf(position);
  const LogEntry* e = core_.log().Find(tag);
  if (!e || !e->IsMessage()) return std::nullopt;
  MessageViewItem item;
  item.changesAllowed = true;
  // A line nobody recognised has only its bytes (a trace it may keep is of
  // a failed decode, not a message).
  MessageInstance* m = e->unknown ? nullptr : core_.Message(tag);
  if (m) {
    DescribeMessage(*m);
    item.decoded = true;
    item.lines = MakeFieldLines(*m);
    item.header = HeaderTextsOf(*m);
    // The symbolic names arrive blank padded; trailing blanks and NULs are stripped.
    TrimPadding(item.header.source);
    TrimPadding(item.header.destination);
    item.raw = m->Bytes();
    return item;
  }
  e = core_.log().Find(tag);  // Message() may have decoded into the line
  // The stored header bytes are skipped; e.g. 100 raw bytes with a 20-byte header leave 80, which
  // is also the length shown.
  item.raw = std::string(std::string_view(e->raw).substr(e->Header().size()));
  item.header.name = e->name;
  item.header.dateTime = LocalTimestampText(e->created);
  item.header.length = static_cast<long>(item.raw.size());
  item.header.fail = e->failCode;
  // The peer is a source only for received lines; every other direction stored a destination.
  if (e->direction == LogDirection::Received)
    item.header.source = e->peer;
  else
    item.header.destination = e->peer;
  return item;
}

MessageInstance* SessionMessageSource::Editable(long position) {
  const int tag = TagOf(position);
  const LogEntry* e = core_.log().Find(tag);
  // Unrecognised lines have no instance, so they cannot be edited.
  if (!e || !e->IsMessage() || e->unknown) return nullptr;
  return core_.Message(tag);
}

void SessionMessageSource::Changed(long position) {
  const int tag = TagOf(position);
  if (tag >= 0) core_.log().RowChanged(tag);
}

long SessionMessageSource::Neighbour(long position, int step) const {
  const int tag = TagOf(position);
  if (tag < 0) return -1;
  const SessionLog& log = core_.log();
  // Walks tag by tag in the step's direction, skipping text lines; e.g. from tag 4 with step -1 it
  // tries 3, 2, 1, 0 and gives -1 if none holds a message.
  for (int t = tag + step; t >= 0 && t < log.size(); t += step) {
    const LogEntry* e = log.Find(t);
    if (e->IsMessage()) return static_cast<long>(e->id);
  }
  return -1;
}

}  // namespace tarvo
