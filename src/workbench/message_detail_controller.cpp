/*
 * Keeps a copy of one message from its source and derives from that copy everything the detail
 * window needs. Show refreshes the copy and resets the shown lines and the search; the arrows, the
 * raw toggle and a successful ModifyField all go back through Show. The gone flag, set by
 * CheckStillHeld or by a failed edit, makes ModifyField refuse until a later Show succeeds.
 */
#include "workbench/message_detail_controller.h"

#include "engine/message_decoder.h"
#include "engine/message_instance.h"

namespace tarvo {

bool MessageDetailController::Show(long position, bool rawOnly) {
  std::optional<MessageViewItem> item = source_.Item(position);
  if (!item) return false;
  item_ = std::move(*item);
  position_ = position;
  rawOnly_ = rawOnly;
  gone_ = false;
  // Raw-only or undecoded messages show no field lines, so ActionFor, the search and ModifyField
  // find no row in them.
  if (rawOnly_ || !item_.decoded)
    shown_.clear();
  else
    shown_ = item_.lines;
  search_.Restart();
  return true;
}

bool MessageDetailController::ShowPrevious() {
  const long previous = source_.Previous(position_);
  // A negative position from the source means there is no neighbour; the raw-only choice carries
  // over to the next message.
  return previous >= 0 && Show(previous, rawOnly_);
}

bool MessageDetailController::ShowNext() {
  const long next = source_.Next(position_);
  return next >= 0 && Show(next, rawOnly_);
}

bool MessageDetailController::CheckStillHeld() {
  // Only the change to gone is recorded; once set, the flag stays until a later Show clears it.
  if (!gone_ && position_ >= 0 && !source_.Holds(position_)) gone_ = true;
  return !gone_;
}

FieldLineAction MessageDetailController::ActionFor(int row) const {
  if (row < 0 || row >= static_cast<int>(shown_.size())) return FieldLineAction::None;
  const FieldLine& line = shown_[static_cast<std::size_t>(row)];
  if (line.delimiter || line.rawValue) return FieldLineAction::None;
  return IsBitmapType(line.type) ? FieldLineAction::Bitmap : FieldLineAction::Modify;
}

Status MessageDetailController::ModifyField(int row, std::string_view value) {
  if (ActionFor(row) == FieldLineAction::None) return Status::Fail("Field Not Found");
  if (!item_.changesAllowed) return Status::Ok();  // a read-only window shows, it never changes
  // Once the message is known to be gone, the source is not even asked for it.
  MessageInstance* m = gone_ ? nullptr : source_.Editable(position_);
  if (!m) {
    gone_ = true;
    return Status::Fail(std::string(MessageDetailTexts::kMessageGone));
  }
  FieldInstance* field = m->FindPath(shown_[static_cast<std::size_t>(row)].path);
  if (!field) return Status::Fail("Field Not Found");
  const Status set = m->SetValue(field, value);
  if (!set) return set;
  // The source is told first, then Show reloads the copy so that the lines show the new value.
  source_.Changed(position_);
  (void)Show(position_, rawOnly_);
  return Status::Ok();
}

std::string MessageDetailController::CopyText() const {
  if (!item_.decoded) return item_.raw;
  return DetailCopyText(item_.header, item_.lines);
}

std::optional<FieldTip> MessageDetailController::TipAt(long rba) const {
  if (rba < 0) return std::nullopt;
  const auto at = static_cast<std::size_t>(rba);
  for (const FieldLine& line : item_.lines) {
    // Zero-length lines hold no bytes. A field at offset 4 with length 3 covers bytes 4 to 6;
    // since at >= offset is tested first, the subtraction cannot wrap.
    if (line.length == 0 || at < line.offset || at - line.offset >= line.length) continue;
    FieldTip tip;
    tip.text = line.name;
    tip.text += MessageDetailTexts::kFieldTip;
    tip.text += std::to_string(line.length);
    tip.offset = static_cast<long>(line.offset);
    tip.length = static_cast<long>(line.length);
    return tip;
  }
  return std::nullopt;
}

}  // namespace tarvo
