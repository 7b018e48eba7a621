// The raw view's state and its rules, without Qt: the bytes and their select
// flags, the representation, the host's tip text and range, and what the
// pointer has done (anchor, current, release, dragging, range made). The
// widget turns mouse events into byte positions, hands them here and carries
// out the effects that come back.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvo {

// What one pointer event asks of the widget.
struct PointerEffects {
  std::optional<int> rbaChanged;  // raise RbaChanged with this position
  std::optional<int> length;      // raise Length with this count
  std::optional<std::string> tip; // the tip now shows this (empty: none)
  bool redraw = false;
  friend bool operator==(const PointerEffects&, const PointerEffects&) = default;
};

// A byte range, both ends included.
struct ByteSpan {
  int first = 0;
  int last = 0;
  friend bool operator==(const ByteSpan&, const ByteSpan&) = default;
};

class RawViewState {
 public:
  static constexpr int kNoPosition = -1;

  // The data; the select flags become as many zeros and the tip range is
  // reset.
  void SetData(std::string bytes);
  void Clear();
  // The byte values 0 to 255, ten times over.
  void FillDummy();
  // Non-zero marks the byte at the same position; positions beyond the end
  // of `flags` are not marked.
  void SetSelectFlags(std::string flags);
  // Stores the text; a new offset also moves the tip range. Returns whether
  // the grid needs redrawing.
  bool SetToolTipText(std::string text, int offset, int len);

  void SetRepresentation(int representation) noexcept { representation_ = representation; }
  [[nodiscard]] int Representation() const noexcept { return representation_; }

  [[nodiscard]] const std::string& Data() const noexcept { return data_; }
  [[nodiscard]] const std::string& SelectFlags() const noexcept { return selectFlags_; }
  // The data's length as a position count (data never exceeds the int range).
  [[nodiscard]] int Length() const noexcept { return static_cast<int>(data_.size()); }
  [[nodiscard]] const std::string& TipText() const noexcept { return tipText_; }
  [[nodiscard]] int TipOffset() const noexcept { return tipOffset_; }
  [[nodiscard]] int TipLength() const noexcept { return tipLength_; }
  [[nodiscard]] int Anchor() const noexcept { return anchor_; }
  [[nodiscard]] int Current() const noexcept { return current_; }
  [[nodiscard]] int Release() const noexcept { return release_; }
  [[nodiscard]] bool Dragging() const noexcept { return dragging_; }
  [[nodiscard]] bool RangeMade() const noexcept { return rangeMade_; }
  [[nodiscard]] bool ToolTipsOn() const noexcept { return toolTipsOn_; }

  // Pointer input, as byte positions under the pointer (which may lie
  // beyond the data).
  PointerEffects LeftButtonDown(int byte);
  PointerEffects LeftButtonUp(int byte);
  // A move inside the view and within the used columns.
  PointerEffects PointerMoved(int byte);
  // The pointer left the view or moved right of the used columns.
  PointerEffects PointerLeft();

  // "Show Tooltip": switches tool tips; switching off empties the tip.
  PointerEffects ToggleToolTips();
  void SetToolTipsOn(bool on) noexcept { toolTipsOn_ = on; }

  // Whether byte `index` is drawn highlighted: its select flag is set; or,
  // during a drag, it lies between the anchor and the current byte (both
  // included, in either order, not when they are equal); or, outside a
  // drag, it lies in the tip range.
  [[nodiscard]] bool IsHighlighted(int index) const noexcept;

  // The copy items are enabled with a made range or a tip offset of zero or
  // more.
  [[nodiscard]] bool CopyEnabled() const noexcept;
  // The made range from the smaller to the larger of anchor and release;
  // without one the tip range. Cut to the data; nullopt when nothing of it
  // lies in the data.
  [[nodiscard]] std::optional<ByteSpan> CopyRange() const noexcept;
  // The clipboard texts of "Copy Text" and "Copy Binary" (empty when there
  // is no range).
  [[nodiscard]] std::string CopyText() const;
  [[nodiscard]] std::string CopyBinary() const;

 private:
  [[nodiscard]] bool InData(int byte) const noexcept { return byte >= 0 && byte < Length(); }
  [[nodiscard]] int DragLength() const noexcept;
  [[nodiscard]] std::string_view RangeBytes() const noexcept;
  void ResetTipRange() noexcept;

  std::string data_;
  std::string selectFlags_;
  int representation_ = 0;
  std::string tipText_;
  int tipOffset_ = kNoPosition;
  int tipLength_ = 0;
  int anchor_ = kNoPosition;
  int current_ = kNoPosition;
  int release_ = kNoPosition;
  bool dragging_ = false;
  bool rangeMade_ = false;
  bool toolTipsOn_ = true;
};

}  // namespace tarvo
