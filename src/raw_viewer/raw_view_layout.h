// The raw view's geometry and texts, without Qt: how many bytes a row holds,
// where a byte's cell sits, which byte lies under a point, what a cell shows
// and what the copy commands put on the clipboard. Positions are ints
// throughout, so data far beyond 32,767 bytes is addressed without wrapping.
#pragma once

#include <string>
#include <string_view>

namespace tarvo {

// The representations the view knows; any other value draws as ASCII.
enum RawRepresentation : int { kRawAscii = 0, kRawEbcdic = 1, kRawHex = 2 };

// View width ÷ cell width − 2; 36 to 39 become 40 (a row of 40 reads better
// than one of 36 to 39); never below 1.
[[nodiscard]] int BytesPerRowFor(int viewWidth, int cellWidth) noexcept;

// Rows needed for `length` bytes (the last one may be partly used).
[[nodiscard]] int RowCountFor(int length, int bytesPerRow) noexcept;

// Height in pixels of all rows, capped at the largest int.
[[nodiscard]] int ContentHeightFor(int length, int bytesPerRow, int cellHeight) noexcept;

// Top left corner of byte `index`'s cell, not scrolled: one unit in from
// the cell grid's origin.
struct CellOrigin {
  int x = 0;
  int y = 0;
};
[[nodiscard]] CellOrigin CellOriginOf(int index, int bytesPerRow, int cellWidth, int cellHeight) noexcept;

// The byte under a point of the view, given the scroll position: its row
// (from y) times the bytes per row plus its column (from x). The result may
// lie beyond the data; it is capped at the largest int.
[[nodiscard]] int ByteAtPoint(int x, int y, int scrollX, int scrollY, int bytesPerRow, int cellWidth,
                              int cellHeight) noexcept;

// Whether x (plus the horizontal scroll) is left of the end of the used
// columns.
[[nodiscard]] bool WithinUsedColumns(int x, int scrollX, int bytesPerRow, int cellWidth) noexcept;

// What one cell shows: either one character drawn in the character font, or
// the byte's two upper-case hexadecimal digits drawn small.
struct CellText {
  bool hexDigits = false;
  char first = 0;   // the character, or the high digit
  char second = 0;  // the low digit (hexDigits only)
  friend bool operator==(const CellText&, const CellText&) = default;
};
[[nodiscard]] CellText CellTextOf(unsigned char byte, int representation) noexcept;

// The bytes of a text of hexadecimal digit pairs, read from the start. An
// odd last character is ignored; a pair that is not two hexadecimal digits
// gives a zero byte, so that the bytes after it keep their positions.
[[nodiscard]] std::string BytesFromAsciiHex(std::string_view hex);

// "Copy Text": the bytes, each converted from EBCDIC to ASCII with
// representation 1, as they are otherwise (zeros included).
[[nodiscard]] std::string CopyTextOf(std::string_view bytes, int representation);

// "Copy Binary": two upper-case hexadecimal digits per byte.
[[nodiscard]] std::string CopyBinaryOf(std::string_view bytes);

}  // namespace tarvo
