/*
 * Keeps the raw view's data, select flags, host tip range and pointer state, and turns byte
 * positions from the widget into PointerEffects. A press sets the anchor, moves set the current
 * byte and drive the drag highlight, and a release inside the data makes a range. Copying takes
 * the made range or, without one, the host's tip range, cut to the data. Every position is an int,
 * because SetData caps the data at INT_MAX bytes.
 */
#include "raw_viewer/raw_view_state.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <utility>

#include "raw_viewer/raw_view_layout.h"

namespace tarvo {
namespace {

// Positions are ints; a larger byte string is shown up to that size.
constexpr std::size_t kMaxBytes = INT_MAX;

// snprintf truncates at 63 characters rather than overrunning the buffer.
std::string Format(const char* format, int position, int value) {
  char text[64];
  std::snprintf(text, sizeof text, format, position, value);
  return text;
}

}  // namespace

void RawViewState::SetData(std::string bytes) {
  // The cap keeps Length()'s cast to int exact.
  if (bytes.size() > kMaxBytes) bytes.resize(kMaxBytes);
  data_ = std::move(bytes);
  selectFlags_.assign(data_.size(), '\0');
  ResetTipRange();
}

// Only the data and the flags are emptied; the tip range and the pointer state stay as they are.
void RawViewState::Clear() {
  data_.clear();
  selectFlags_.clear();
}

// Builds 2560 bytes. The select flags and the tip range are left unchanged; IsHighlighted
// bounds-checks the flags, so a length mismatch is harmless.
void RawViewState::FillDummy() {
  std::string bytes;
  bytes.reserve(2560);
  for (int round = 0; round < 10; ++round)
    for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
  data_ = std::move(bytes);
}

void RawViewState::SetSelectFlags(std::string flags) { selectFlags_ = std::move(flags); }

// The text is always replaced, but len is taken only together with a new offset. Example: a
// repeated offset with a different length changes neither the range nor the highlight, and returns
// false.
bool RawViewState::SetToolTipText(std::string text, int offset, int len) {
  tipText_ = std::move(text);
  if (offset == tipOffset_) return false;
  tipOffset_ = offset;
  tipLength_ = len;
  return true;
}

void RawViewState::ResetTipRange() noexcept {
  // A negative offset turns off both the tip highlight and, without a made range, the copy items.
  tipOffset_ = kNoPosition;
  tipLength_ = 0;
}

int RawViewState::DragLength() const noexcept {
  // Inclusive count in either direction. Example: anchor 5 and current 2 give 4.
  return (anchor_ > current_ ? anchor_ - current_ : current_ - anchor_) + 1;
}

PointerEffects RawViewState::LeftButtonDown(int byte) {
  dragging_ = true;
  // A press past the end anchors on the last byte. current_ is not touched here; the next move
  // sets it.
  anchor_ = std::min(byte, Length() - 1);
  return {};
}

PointerEffects RawViewState::LeftButtonUp(int byte) {
  dragging_ = false;
  release_ = byte;
  current_ = byte;
  // A release beyond the data ends the drag without making a range.
  rangeMade_ = InData(byte);
  return {};
}

PointerEffects RawViewState::PointerMoved(int byte) {
  PointerEffects effects;
  // Positions outside the data, or repeats of the same byte, produce no effects, so small moves
  // within one cell cost nothing.
  if (!InData(byte) || byte == current_) return effects;
  effects.rbaChanged = byte;
  current_ = byte;
  if (dragging_) {
    const int length = DragLength();
    // Example: anchor 10 and a move to 14 give "RBA 14 Bytes, Length 5 ".
    if (toolTipsOn_) effects.tip = Format("RBA %d Bytes, Length %d ", byte, length);
    effects.length = length;
    effects.redraw = true;
    return effects;
  }
  if (toolTipsOn_) {
    char head[32];
    std::snprintf(head, sizeof head, "RBA %d Bytes, ", byte);
    effects.tip = std::string(head) + tipText_ + " ";
  }
  // Moving off the release byte gives up the made range, so the copy items fall back to the tip
  // range.
  if (rangeMade_ && byte != release_) {
    rangeMade_ = false;
    effects.redraw = true;
  }
  return effects;
}

PointerEffects RawViewState::PointerLeft() {
  dragging_ = false;
  rangeMade_ = false;
  ResetTipRange();
  PointerEffects effects;
  // A length of -1 tells the host there is no range; the empty tip hides the tool tip.
  effects.length = -1;
  effects.tip = std::string();
  effects.redraw = true;
  return effects;
}

PointerEffects RawViewState::ToggleToolTips() {
  toolTipsOn_ = !toolTipsOn_;
  PointerEffects effects;
  // Switching on returns no tip; the next move shows one.
  if (!toolTipsOn_) effects.tip = std::string();
  return effects;
}

bool RawViewState::IsHighlighted(int index) const noexcept {
  if (index >= 0 && static_cast<std::size_t>(index) < selectFlags_.size() && selectFlags_[index] != '\0') return true;
  // During a drag, only the select flags and the drag span count; the tip range is ignored.
  if (dragging_) {
    if (anchor_ == current_) return false;
    return index >= std::min(anchor_, current_) && index <= std::max(anchor_, current_);
  }
  return tipOffset_ >= 0 && index >= tipOffset_ && static_cast<long long>(index) < static_cast<long long>(tipOffset_) + tipLength_;
}

bool RawViewState::CopyEnabled() const noexcept { return rangeMade_ || tipOffset_ >= 0; }

std::optional<ByteSpan> RawViewState::CopyRange() const noexcept {
  // Starting from first 0 and last -1 makes the no-range case fall through to nullopt.
  long long first = 0;
  long long last = -1;
  if (rangeMade_) {
    first = std::min(anchor_, release_);
    last = std::max(anchor_, release_);
  } else if (tipOffset_ >= 0) {
    first = tipOffset_;
    // Computed in 64 bits so offset + length cannot overflow. Example: offset 95 and length 10
    // with 100 bytes give 95..104, cut below to 95..99.
    last = static_cast<long long>(tipOffset_) + tipLength_ - 1;
  }
  first = std::max(first, 0LL);
  last = std::min(last, static_cast<long long>(Length()) - 1);
  if (first > last) return std::nullopt;
  return ByteSpan{static_cast<int>(first), static_cast<int>(last)};
}

// The view points into data_ and is valid only until the data changes.
std::string_view RawViewState::RangeBytes() const noexcept {
  const std::optional<ByteSpan> range = CopyRange();
  if (!range) return {};
  return std::string_view(data_).substr(static_cast<std::size_t>(range->first),
                                        static_cast<std::size_t>(range->last - range->first) + 1);
}

std::string RawViewState::CopyText() const { return CopyTextOf(RangeBytes(), representation_); }

std::string RawViewState::CopyBinary() const { return CopyBinaryOf(RangeBytes()); }

}  // namespace tarvo
