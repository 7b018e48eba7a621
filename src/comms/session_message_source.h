// The messages of a session's log as the message views see them. A message
// is found by the id of its log line, which survives the removal of other
// lines; once its own line is gone the views are told nothing more of it and
// can change nothing in it.
#pragma once

#include <optional>

#include "engine/message_view_source.h"

namespace tarvo {

class SessionCore;

class SessionMessageSource final : public MessageViewSource {
 public:
  explicit SessionMessageSource(SessionCore& core) : core_(core) {}

  // The position of the line of a tag, or -1 when the line holds no message.
  [[nodiscard]] long PositionOf(int tag) const;
  // The tag of a position now, or -1 when its line was removed.
  [[nodiscard]] int TagOf(long position) const;

  [[nodiscard]] std::optional<MessageViewItem> Item(long position) override;
  [[nodiscard]] bool Holds(long position) override { return PositionOf(TagOf(position)) >= 0; }
  [[nodiscard]] long Previous(long position) override { return Neighbour(position, -1); }
  [[nodiscard]] long Next(long position) override { return Neighbour(position, +1); }
  [[nodiscard]] MessageInstance* Editable(long position) override;
  void Changed(long position) override;

 private:
  [[nodiscard]] long Neighbour(long position, int step) const;

  SessionCore& core_;
};

}  // namespace tarvo
