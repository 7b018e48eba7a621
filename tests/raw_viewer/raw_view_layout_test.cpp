/*
 * Tests the widget-free helpers behind the raw byte view: how many byte columns a width holds,
 * mapping between byte index and cell position, row count and content height, the horizontal
 * extent of the used columns, what a cell shows in each representation, reading hex text into
 * bytes and the two clipboard forms. Every function is called with plain numbers and strings, so
 * no window is needed.
 */
#include "raw_viewer/raw_view_layout.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace tarvo {
namespace {

TEST(RawViewLayout, BytesPerRowFromViewWidth) {
  // Most widths give two cells fewer than the view holds. Widths from 38 to 42 cells all give 40,
  // and the result is never below one byte.
  const struct {
    int cells;  // view width in cells
    int bytesPerRow;
  } cases[] = {
      {20, 18}, {38, 40}, {39, 40}, {41, 40}, {42, 40}, {37, 35}, {45, 43}, {3, 1}, {2, 1}, {0, 1},
  };
  // Two cell widths are tried, so only whole cells count, whatever a cell's pixel size.
  for (const int cellWidth : {11, 14}) {
    for (const auto& c : cases) {
      EXPECT_EQ(BytesPerRowFor(c.cells * cellWidth, cellWidth), c.bytesPerRow) << c.cells << " cells";
      // A part of a cell more does not make another column.
      EXPECT_EQ(BytesPerRowFor(c.cells * cellWidth + cellWidth - 1, cellWidth), c.bytesPerRow) << c.cells;
    }
  }
  // A zero cell width gives one byte per row instead of dividing by zero.
  EXPECT_EQ(BytesPerRowFor(500, 0), 1);
}

TEST(RawViewLayout, CellsAndPointsMapToEachOtherAtAnyPosition) {
  const int cellWidth = 14, cellHeight = 19, bytesPerRow = 40;
  // The indices cross 16 bits (32767, 32768) and reach one below 1 MB.
  for (const int index : {0, 1, 39, 40, 81, 32767, 32768, 40001, 1048575}) {
    const CellOrigin origin = CellOriginOf(index, bytesPerRow, cellWidth, cellHeight);
    // Cells start one pixel in from the view's edge: column × width + 1, row × height + 1.
    EXPECT_EQ(origin.x, (index % bytesPerRow) * cellWidth + 1) << index;
    EXPECT_EQ(origin.y, (index / bytesPerRow) * cellHeight + 1) << index;
    // The cell's centre, seen through a scroll position that puts its row
    // at the top of the view.
    const int scrollY = origin.y - 1;
    // The third and fourth arguments are scroll offsets added to the view point, so with a scroll
    // equal to the row's top the same byte is found from y inside the first row.
    EXPECT_EQ(ByteAtPoint(origin.x + cellWidth / 2, cellHeight / 2, 0, scrollY, bytesPerRow, cellWidth, cellHeight),
              index);
    EXPECT_EQ(ByteAtPoint(origin.x + cellWidth / 2, origin.y + cellHeight / 2, 0, 0, bytesPerRow, cellWidth,
                          cellHeight),
              index);
  }
  // Extreme inputs saturate at INT_MAX instead of wrapping negative.
  EXPECT_EQ(ByteAtPoint(INT_MAX, INT_MAX, INT_MAX, INT_MAX, bytesPerRow, cellWidth, cellHeight), INT_MAX);
}

TEST(RawViewLayout, RowsAndHeightRoundUpAndNeverWrap) {
  EXPECT_EQ(RowCountFor(0, 40), 0);
  EXPECT_EQ(RowCountFor(1, 40), 1);
  EXPECT_EQ(RowCountFor(40, 40), 1);
  EXPECT_EQ(RowCountFor(41, 40), 2);
  // 1 << 20 = 1048576 bytes over 40 per row is 26214.4, which rounds up to 26215 rows of 19
  // pixels.
  EXPECT_EQ(ContentHeightFor(1 << 20, 40, 19), 26215 * 19);
  // INT_MAX rows of 19 pixels would overflow int, so the height is capped at INT_MAX.
  EXPECT_EQ(ContentHeightFor(INT_MAX, 1, 19), INT_MAX);
}

TEST(RawViewLayout, UsedColumnsEndAtTheLastColumnsRightEdge) {
  // With 18 columns of 14 pixels the used columns cover x 0..251, and 252 is the first pixel past
  // them.
  EXPECT_TRUE(WithinUsedColumns(0, 0, 18, 14));
  EXPECT_TRUE(WithinUsedColumns(18 * 14 - 1, 0, 18, 14));
  EXPECT_FALSE(WithinUsedColumns(18 * 14, 0, 18, 14));
  // The second argument is a scroll offset added to x, so 242 + 10 = 252 falls outside.
  EXPECT_FALSE(WithinUsedColumns(18 * 14 - 10, 10, 18, 14));
}

TEST(RawViewLayout, CellShowsCharacterOrTwoHexDigits) {
  // Bytes 0x20..0x7E show as one character in ASCII, and any other byte as its two hex digits.
  // EBCDIC converts a byte and shows the result as a character only when it is printable ASCII,
  // otherwise the byte's own digits. HEX always shows digits.
  const struct {
    unsigned char byte;
    int representation;
    CellText shown;
  } cases[] = {
      {0x41, kRawAscii, {false, 'A', 0}},
      {0x20, kRawAscii, {false, ' ', 0}},
      {0x7E, kRawAscii, {false, '~', 0}},
      {0x0D, kRawAscii, {true, '0', 'D'}},
      {0x1F, kRawAscii, {true, '1', 'F'}},
      {0x7F, kRawAscii, {true, '7', 'F'}},
      {0xE9, kRawAscii, {true, 'E', '9'}},
      {0x41, kRawHex, {true, '4', '1'}},
      {0x20, kRawHex, {true, '2', '0'}},
      {0xC1, kRawEbcdic, {false, 'A', 0}},    // EBCDIC A
      {0xF0, kRawEbcdic, {false, '0', 0}},    // EBCDIC 0
      {0x41, kRawEbcdic, {true, '4', '1'}},   // no printable ASCII: the byte itself in digits
      {0x0D, kRawEbcdic, {true, '0', 'D'}},
      {0x41, 7, {false, 'A', 0}},             // unknown representations draw as ASCII
  };
  for (const auto& c : cases)
    EXPECT_EQ(CellTextOf(c.byte, c.representation), c.shown) << int(c.byte) << " in " << c.representation;
  // HEX shows digits for every one of the 256 byte values.
  for (int b = 0; b < 256; ++b) EXPECT_TRUE(CellTextOf(static_cast<unsigned char>(b), kRawHex).hexDigits) << b;
}

// Text is read two digits at a time from the start. A pair with a non-hex character, a space or a
// sign becomes a zero byte but keeps its place, and an odd last digit is dropped.
TEST(RawViewLayout, HexTextReadsPairsFromTheStart) {
  const struct {
    const char* hex;
    std::string bytes;
  } cases[] = {
      {"414243", "ABC"},
      {"4142434", "ABC"},  // an odd last digit is ignored
      {"", ""},
      {"4", ""},
      {"ff00Aa", std::string("\xFF\x00\xAA", 3)},
      {"4G41", std::string("\x00" "A", 2)},  // a pair that is no byte keeps the next ones in place
      {"  41", std::string("\x00" "A", 2)},
      {"-1+1", std::string(2, '\0')},
  };
  for (const auto& c : cases) EXPECT_EQ(BytesFromAsciiHex(c.hex), c.bytes) << c.hex;
}

TEST(RawViewLayout, CopyTextsKeepEveryByte) {
  const std::string bytes("A\0\xC1\x0D", 4);
  // ASCII and HEX copy the bytes as they are, zeros included. EBCDIC converts each byte and keeps
  // the length.
  EXPECT_EQ(CopyTextOf(bytes, kRawAscii), bytes);
  EXPECT_EQ(CopyTextOf(bytes, kRawHex), bytes);
  EXPECT_EQ(CopyTextOf(bytes, kRawEbcdic), std::string("\xA0\x00" "A\x0D", 4));
  // Two upper-case hex digits per byte, with no separators.
  EXPECT_EQ(CopyBinaryOf(bytes), "4100C10D");
  EXPECT_EQ(CopyBinaryOf(""), "");
  EXPECT_EQ(CopyBinaryOf("\xFF\x0a"), "FF0A");
}

}  // namespace
}  // namespace tarvo
