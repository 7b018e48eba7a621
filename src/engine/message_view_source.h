// What a message view is opened on: a list of messages kept by someone else
// (a session's log, an audit file). The view never holds a pointer into that
// list: it asks for a message by position each time, takes a copy of what it
// shows, and reaches the message itself only to change a field, when the
// list still holds it.
#pragma once

#include <optional>
#include <string>

#include "engine/field_lines.h"

namespace tarvo {

class MessageInstance;

// One message as a view shows it: copies, not views into the list.
struct MessageViewItem {
  MessageHeaderTexts header;
  std::string raw;                 // the message bytes
  bool decoded = false;            // `lines` come from a decoded message
  std::vector<FieldLine> lines;    // empty when not decoded
  bool changesAllowed = false;     // fields may be changed through the view
};

class MessageViewSource {
 public:
  virtual ~MessageViewSource() = default;
  // The message at a position of the list, or nullopt when the list no
  // longer holds it. Positions are the source's own and stay valid while the
  // message stays in the list.
  [[nodiscard]] virtual std::optional<MessageViewItem> Item(long position) = 0;
  // Whether the list still holds the message at `position` (without making
  // its item).
  [[nodiscard]] virtual bool Holds(long position) = 0;
  // The positions of the neighbouring messages, or -1 when there is none.
  [[nodiscard]] virtual long Previous(long position) = 0;
  [[nodiscard]] virtual long Next(long position) = 0;
  // The message itself, to change a field of; null when the list no longer
  // holds it or does not allow changes. Valid until control returns to the
  // source's owner.
  [[nodiscard]] virtual MessageInstance* Editable(long position) = 0;
  // A field of the message at `position` was changed through the view.
  virtual void Changed(long /*position*/) {}
};

}  // namespace tarvo
