/*
 * Tests RawViewState, the widget-free model behind the raw view. It holds the data, the select
 * flags, a tool-tip range, a drag's anchor, a range made on release, and the PointerEffects that
 * each pointer event returns for the host to act on. Calls run SetData first, then LeftButtonDown,
 * PointerMoved, LeftButtonUp or PointerLeft, then the copy queries. Highlighting merges the select
 * flags with either the drag or the tip range.
 */
#include "raw_viewer/raw_view_state.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "raw_viewer/raw_view_layout.h"

namespace tarvo {
namespace {

std::string Bytes(int n) {
  std::string s;
  // Letters cycle A..Z, so a copied substring shows which positions it came from.
  for (int i = 0; i < n; ++i) s.push_back(static_cast<char>('A' + i % 26));
  return s;
}

// The highlighted positions among the first n, as "first..last" runs.
std::string Highlighted(const RawViewState& v, int n) {
  // Builds a run for each highlighted stretch and jumps i past it: highlights at 2, 3, 4 and 8
  // give "2..4,8..8".
  std::string runs;
  for (int i = 0; i < n; ++i) {
    if (!v.IsHighlighted(i)) continue;
    int last = i;
    while (last + 1 < n && v.IsHighlighted(last + 1)) ++last;
    if (!runs.empty()) runs += ",";
    runs += std::to_string(i) + ".." + std::to_string(last);
    i = last;
  }
  return runs;
}

TEST(RawViewState, DragCountsAndHighlightsBothEndsInEitherOrder) {
  const struct {
    int down, to;
    int length;
    const char* highlighted;  // during the drag
  } cases[] = {
      {10, 4, 7, "4..10"}, {4, 10, 7, "4..10"}, {5, 6, 2, "5..6"}, {5, 5, 1, ""},  // equal ends light nothing
      {45, 12, 8, "12..19"},  // pressed beyond the data: the anchor is the last byte
  };
  for (const auto& c : cases) {
    RawViewState v;
    v.SetData(Bytes(20));
    // A press alone changes nothing the host has to hear about.
    EXPECT_EQ(v.LeftButtonDown(c.down), PointerEffects{});
    const PointerEffects moved = v.PointerMoved(c.to);
    // The length counts both ends whichever comes first: 10 to 4 gives 10 − 4 + 1 = 7.
    EXPECT_EQ(moved.rbaChanged, c.to) << c.down << "->" << c.to;
    EXPECT_EQ(moved.length, c.length) << c.down << "->" << c.to;
    EXPECT_EQ(moved.tip, "RBA " + std::to_string(c.to) + " Bytes, Length " + std::to_string(c.length) + " ");
    EXPECT_TRUE(moved.redraw);
    EXPECT_EQ(Highlighted(v, 30), c.highlighted) << c.down << "->" << c.to;
  }
}

TEST(RawViewState, MovesOnlyReportNewBytesOfTheData) {
  RawViewState v;
  v.SetData(Bytes(20));
  v.SetToolTipText("field A", 2, 3);
  EXPECT_EQ(v.PointerMoved(3).tip, "RBA 3 Bytes, field A ");
  // A move to the byte already current returns empty effects, so the host does no redraw.
  EXPECT_EQ(v.PointerMoved(3), PointerEffects{});   // the same byte again
  // Byte 20 is past the data (0..19), so the move is ignored and Current stays 3.
  EXPECT_EQ(v.PointerMoved(20), PointerEffects{});  // past the data's end
  EXPECT_EQ(v.Current(), 3);
  EXPECT_EQ(v.PointerMoved(19).rbaChanged, 19);
  // Outside a drag the tip range 2..4 is what is highlighted.
  EXPECT_EQ(Highlighted(v, 20), "2..4");  // outside a drag: the tip range
}

TEST(RawViewState, ReleaseOnADataByteMakesARangeThatTheNextOtherByteDrops) {
  RawViewState v;
  v.SetData(Bytes(20));
  (void)v.LeftButtonDown(10);
  (void)v.PointerMoved(4);
  (void)v.LeftButtonUp(4);
  EXPECT_FALSE(v.Dragging());
  EXPECT_TRUE(v.RangeMade());
  // The made range is ordered, 4..10, though the drag ran backwards.
  EXPECT_EQ(v.CopyRange(), (ByteSpan{4, 10}));
  EXPECT_EQ(v.CopyText(), Bytes(20).substr(4, 7));
  EXPECT_EQ(Highlighted(v, 20), "");  // the drag's highlight ends with it
  // The same byte keeps the range, and the first move to another byte drops it and asks for a
  // redraw.
  EXPECT_FALSE(v.PointerMoved(4).redraw);
  EXPECT_TRUE(v.RangeMade());
  const PointerEffects off = v.PointerMoved(5);
  EXPECT_TRUE(off.redraw);
  EXPECT_FALSE(v.RangeMade());

  (void)v.LeftButtonDown(3);
  (void)v.LeftButtonUp(25);  // beyond the data: no range
  // A release beyond the data makes no range but still records the position as current.
  EXPECT_FALSE(v.RangeMade());
  EXPECT_EQ(v.Current(), 25);
}

TEST(RawViewState, LeavingEndsTheDragAndForgetsTheTipRange) {
  RawViewState v;
  v.SetData(Bytes(20));
  v.SetToolTipText("x", 2, 3);
  (void)v.LeftButtonDown(1);
  (void)v.PointerMoved(6);
  // Leaving reports length -1 and an empty tip to clear the host's display, and asks for a redraw.
  // No position is reported.
  PointerEffects left;
  left.length = -1;
  left.tip = std::string();
  left.redraw = true;
  EXPECT_EQ(v.PointerLeft(), left);
  EXPECT_FALSE(v.Dragging());
  EXPECT_FALSE(v.RangeMade());
  EXPECT_EQ(v.TipOffset(), -1);
  EXPECT_EQ(v.TipLength(), 0);
  EXPECT_EQ(Highlighted(v, 20), "");
  EXPECT_FALSE(v.CopyEnabled());
}

TEST(RawViewState, TipsAreOnlyShownWhileSwitchedOn) {
  RawViewState v;
  v.SetData(Bytes(20));
  ASSERT_TRUE(v.ToolTipsOn());
  // Switching tips off sends an empty tip to clear one already shown, and switching them back on
  // sends nothing.
  PointerEffects off;
  off.tip = std::string();
  EXPECT_EQ(v.ToggleToolTips(), off);
  EXPECT_FALSE(v.ToolTipsOn());
  EXPECT_FALSE(v.PointerMoved(3).tip);
  (void)v.LeftButtonDown(3);
  const PointerEffects drag = v.PointerMoved(8);
  EXPECT_FALSE(drag.tip);
  // With tips off the tip is left unset, but the drag length still reaches the host.
  EXPECT_EQ(drag.length, 6);  // the host still hears the length
  EXPECT_EQ(v.ToggleToolTips(), PointerEffects{});
  EXPECT_TRUE(v.ToolTipsOn());
}

TEST(RawViewState, TipTextWithTheSameOffsetKeepsTheFirstRange) {
  RawViewState v;
  v.SetData(Bytes(20));
  EXPECT_TRUE(v.SetToolTipText("first", 5, 2));
  // A second tip at the same offset returns false and keeps the first range's length while still
  // taking the new text.
  EXPECT_FALSE(v.SetToolTipText("second", 5, 9));
  EXPECT_EQ(v.TipLength(), 2);
  EXPECT_EQ(v.TipText(), "second");
  EXPECT_EQ(Highlighted(v, 20), "5..6");
  EXPECT_TRUE(v.SetToolTipText("third", 7, 3));
  EXPECT_EQ(Highlighted(v, 20), "7..9");
}

TEST(RawViewState, DataAndSelectFlags) {
  RawViewState v;
  v.SetData(Bytes(20));
  v.SetToolTipText("x", 2, 3);
  // Any non-zero flag byte highlights its position, so flags at 1 and 4 merge with the tip range
  // 2..4 into "1..4".
  v.SetSelectFlags(std::string("\0\1\0\0\7", 5));
  EXPECT_EQ(Highlighted(v, 20), "1..4");
  // New flags replace the old ones. Only position 8 is set, beside the tip range.
  v.SetSelectFlags(std::string("\0\0\0\0\0\0\0\0\1", 9));
  EXPECT_EQ(Highlighted(v, 20), "2..4,8..8");
  // New data: no flags, no tip range.
  v.SetData(Bytes(12));
  EXPECT_EQ(v.SelectFlags(), std::string(12, '\0'));
  EXPECT_EQ(Highlighted(v, 20), "");
  v.Clear();
  EXPECT_EQ(v.Length(), 0);
  EXPECT_TRUE(v.SelectFlags().empty());
  v.FillDummy();
  ASSERT_EQ(v.Length(), 2560);
  // FillDummy makes 2560 bytes where byte i is i % 256, ten runs of 0..255.
  for (int i : {0, 255, 256, 1000, 2559}) EXPECT_EQ(static_cast<unsigned char>(v.Data()[i]), i % 256) << i;
}

TEST(RawViewState, CopyItemsAndTheirRange) {
  const std::string data = Bytes(10);
  // Copy is enabled by any tip range, even one that selects nothing. A tip range is cut at the
  // data's end (8 + 5 gives 8..9), one past the data or of length zero gives no range, and a made
  // range wins over the tip range.
  const struct {
    const char* name;
    std::function<void(RawViewState&)> setUp;
    bool enabled;
    std::optional<ByteSpan> range;
  } cases[] = {
      {"nothing", [](RawViewState&) {}, false, std::nullopt},
      {"tip range", [](RawViewState& v) { v.SetToolTipText("t", 2, 3); }, true, ByteSpan{2, 4}},
      {"tip range past the end", [](RawViewState& v) { v.SetToolTipText("t", 8, 5); }, true, ByteSpan{8, 9}},
      {"tip range beyond the data", [](RawViewState& v) { v.SetToolTipText("t", 12, 3); }, true, std::nullopt},
      {"empty tip range", [](RawViewState& v) { v.SetToolTipText("t", 3, 0); }, true, std::nullopt},
      {"made range backwards",
       [](RawViewState& v) {
         // The tip range set here is overridden by the drag's made range 3..7.
         v.SetToolTipText("t", 0, 1);
         (void)v.LeftButtonDown(7);
         (void)v.LeftButtonUp(3);
       },
       true, ByteSpan{3, 7}},
      {"one byte", [](RawViewState& v) {
         (void)v.LeftButtonDown(6);
         (void)v.LeftButtonUp(6);
       },
       true, ByteSpan{6, 6}},
  };
  for (const auto& c : cases) {
    RawViewState v;
    v.SetData(data);
    c.setUp(v);
    EXPECT_EQ(v.CopyEnabled(), c.enabled) << c.name;
    EXPECT_EQ(v.CopyRange(), c.range) << c.name;
    // Spans are inclusive, so a span holds last − first + 1 bytes.
    const std::string bytes = c.range ? data.substr(c.range->first, c.range->last - c.range->first + 1) : "";
    EXPECT_EQ(v.CopyText(), bytes) << c.name;
    EXPECT_EQ(v.CopyBinary(), CopyBinaryOf(bytes)) << c.name;
  }
}

TEST(RawViewState, CopyTextFollowsTheRepresentation) {
  RawViewState v;
  v.SetData(std::string("\xC1\x00\xC2", 3));
  v.SetToolTipText("t", 0, 3);
  EXPECT_EQ(v.CopyText(), std::string("\xC1\x00\xC2", 3));
  v.SetRepresentation(kRawEbcdic);
  // In EBCDIC, CopyText converts the bytes while CopyBinary still gives the hex of the raw bytes.
  EXPECT_EQ(v.CopyText(), std::string("A\0B", 3));
  EXPECT_EQ(v.CopyBinary(), "C100C2");
}

TEST(RawViewState, PositionsBeyondSixteenBitsStayWhole) {
  RawViewState v;
  v.SetData(std::string(100000, '\0'));
  (void)v.LeftButtonDown(100);
  // Positions past 65535 are kept whole: 40100 − 100 + 1 = 40001.
  const PointerEffects moved = v.PointerMoved(40100);
  EXPECT_EQ(moved.rbaChanged, 40100);
  EXPECT_EQ(moved.length, 40001);
  (void)v.LeftButtonUp(99999);
  EXPECT_EQ(v.CopyRange(), (ByteSpan{100, 99999}));
  // The range 100..99999 holds 99900 bytes.
  EXPECT_EQ(v.CopyText().size(), 99900u);
  v.SetToolTipText("t", 70000, 20000);
  // The tip range 70000 + 20000 ends at 89999 inclusive.
  EXPECT_TRUE(v.IsHighlighted(89999));
  EXPECT_FALSE(v.IsHighlighted(90000));
}

}  // namespace
}  // namespace tarvo
