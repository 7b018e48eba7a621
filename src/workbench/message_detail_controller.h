// What the message detail window does, without the window: which message of
// its source it shows and how (decoded or raw only), stepping to the
// neighbouring messages, what a double-click on a field line opens, changing
// a field, the search, the copied text and the raw view's tip for the field
// under the pointer. It keeps a copy of what it shows: a message that leaves
// its source's list stays on screen and can no longer be changed.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/field_lines.h"
#include "engine/message_view_source.h"
#include "utils/result.h"

namespace tarvo {

struct MessageDetailTexts {
  static constexpr std::string_view kCaption = "Tarvo, Message Detail";
  static constexpr std::string_view kSource = "Source";
  static constexpr std::string_view kDestination = "Destination";
  static constexpr std::string_view kName = "Name";
  static constexpr std::string_view kOffLenBit = "Off./Len/Bit";
  static constexpr std::string_view kFieldName = "Field Name";
  static constexpr std::string_view kFieldValue = "Field Value";
  static constexpr std::string_view kAscii = "ASCII";
  static constexpr std::string_view kEbcdic = "EBCDIC";
  static constexpr std::string_view kHex = "HEX";
  static constexpr std::string_view kRawData = "Raw Data";
  static constexpr std::string_view kPrevious = "Previous Message ";
  static constexpr std::string_view kNext = "Next Message ";
  static constexpr std::string_view kSearchHint = "Use CTL + F to search";
  static constexpr std::string_view kPrint = "&Print";
  static constexpr std::string_view kCopy = "Copy to Clipboard";
  // "%s, length = %d": the raw view's tip for a field's bytes.
  static constexpr std::string_view kFieldTip = ", length = ";
  // "Modify Field"
  static constexpr std::string_view kModifyTitle = "Modify Field";
  static constexpr std::string_view kModifyName = "Field Name";
  static constexpr std::string_view kModifyValue = "Field Value";
  static constexpr std::string_view kModifyType = "Field Type";
  static constexpr std::string_view kModifyRepresentation = "Data Representation";
  // "Search Message"
  static constexpr std::string_view kSearchTitle = "Search Message";
  static constexpr std::string_view kFindWhat = "Find what";
  static constexpr std::string_view kFindNext = "Find next";
  static constexpr std::string_view kClose = "Close";
  // Ours: a change asked for after the message left the log.
  static constexpr std::string_view kMessageGone = "The message is no longer in the log; it cannot be changed.";
};

// What a double-click on a field line opens.
enum class FieldLineAction { None, Modify, Bitmap };

// The raw view's tip for the field under the pointer.
struct FieldTip {
  std::string text;
  long offset = 0;
  long length = 0;
};

class MessageDetailController {
 public:
  explicit MessageDetailController(MessageViewSource& source) : source_(source) {}

  // Shows the message at `position`; false (nothing changed) when the source
  // no longer holds it.
  bool Show(long position, bool rawOnly);
  // "Raw Data": the same message again, raw only or decoded.
  bool SetRawOnly(bool rawOnly) { return Show(position_, rawOnly); }
  // The arrows: false when there is no such message.
  bool ShowPrevious();
  bool ShowNext();
  // The source's list changed: true when the message shown is still in it.
  // Once it is gone the copy stays and nothing can be changed.
  bool CheckStillHeld();

  [[nodiscard]] long position() const noexcept { return position_; }
  [[nodiscard]] bool rawOnly() const noexcept { return rawOnly_; }
  [[nodiscard]] bool gone() const noexcept { return gone_; }
  [[nodiscard]] const MessageViewItem& item() const noexcept { return item_; }
  // The field lines shown: none when raw only or not decoded.
  [[nodiscard]] const std::vector<FieldLine>& lines() const noexcept { return shown_; }
  // Fields may be changed: the source allows it and still holds the message.
  [[nodiscard]] bool ChangesAllowed() const noexcept { return item_.changesAllowed && !gone_; }

  [[nodiscard]] FieldLineAction ActionFor(int row) const;
  // Sets the value of the field of a line through the engine and shows the
  // message again; the engine's error text when it refuses. Never changes a
  // message whose changes are not allowed.
  [[nodiscard]] Status ModifyField(int row, std::string_view value);

  // "Find next" of the search dialog.
  [[nodiscard]] std::optional<int> FindNext(std::string_view text, int selected) {
    return search_.FindNext(shown_, text, selected);
  }
  void RestartSearch() noexcept { search_.Restart(); }

  // "Copy to Clipboard": the field lines' text, or the raw bytes of a
  // message that is not decoded.
  [[nodiscard]] std::string CopyText() const;
  // The tip of the field that holds byte `rba`, or nothing.
  [[nodiscard]] std::optional<FieldTip> TipAt(long rba) const;

 private:
  MessageViewSource& source_;
  MessageViewItem item_;
  std::vector<FieldLine> shown_;
  FieldLineSearch search_;
  long position_ = -1;
  bool rawOnly_ = false;
  bool gone_ = false;
};

}  // namespace tarvo
