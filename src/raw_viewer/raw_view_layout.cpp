/*
 * Turns view and cell sizes, byte positions and scroll offsets into grid geometry, and byte values
 * into cell and clipboard text, using only integer arithmetic. The view state and the widget both
 * call these functions, so positions and texts agree between them. Intermediate products are
 * computed in 64 bits and then saturated to int by CapToInt, so large data or scroll values never
 * wrap.
 */
#include "raw_viewer/raw_view_layout.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "utils/ebcdic.h"

namespace tarvo {
namespace {

// Indexed by a nibble value 0 to 15; shared by the cell text and Copy Binary, so both use
// upper-case digits.
constexpr char kHexDigits[] = "0123456789ABCDEF";

// Saturates rather than wraps: a 64-bit product above INT_MAX becomes INT_MAX.
int CapToInt(long long v) noexcept {
  return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

// Accepts either case and gives -1 for any other character, which BytesFromAsciiHex turns into a
// zero byte.
int HexValue(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

// Example: an 800-wide view with 20-wide cells gives 40 - 2 = 38, shown as 40; a 300-wide view
// gives 13. A non-positive cell width gives 1 rather than dividing by zero.
int BytesPerRowFor(int viewWidth, int cellWidth) noexcept {
  if (cellWidth <= 0) return 1;
  const int n = viewWidth / cellWidth - 2;
  if (n >= 36 && n <= 39) return 40;
  return std::max(n, 1);
}

// Ceiling division, done in 64 bits so length + bytesPerRow - 1 cannot overflow. Example: 100
// bytes at 40 per row gives (100 + 39) / 40 = 3.
int RowCountFor(int length, int bytesPerRow) noexcept {
  if (length <= 0 || bytesPerRow <= 0) return 0;
  return CapToInt((static_cast<long long>(length) + bytesPerRow - 1) / bytesPerRow);
}

// A negative cell height counts as 0.
int ContentHeightFor(int length, int bytesPerRow, int cellHeight) noexcept {
  return CapToInt(static_cast<long long>(RowCountFor(length, bytesPerRow)) * std::max(cellHeight, 0));
}

// Example: index 45 with 40 per row and 20×18 cells is row 1, column 5, so the origin is (101,
// 19). A negative index or a non-positive row width gives the first cell's origin.
CellOrigin CellOriginOf(int index, int bytesPerRow, int cellWidth, int cellHeight) noexcept {
  if (bytesPerRow <= 0 || index < 0) return {1, 1};
  const long long row = index / bytesPerRow;
  const long long column = index % bytesPerRow;
  return {CapToInt(column * cellWidth + 1), CapToInt(row * cellHeight + 1)};
}

// Scrolled coordinates below zero count as zero. x is not capped at the last column, so a point
// right of the grid gives a later row's byte; callers check WithinUsedColumns first. Example: (50,
// 40) unscrolled with 20×18 cells and 40 per row gives 2 × 40 + 2 = 82.
int ByteAtPoint(int x, int y, int scrollX, int scrollY, int bytesPerRow, int cellWidth, int cellHeight) noexcept {
  if (cellWidth <= 0 || cellHeight <= 0 || bytesPerRow <= 0) return 0;
  const long long px = std::max(0LL, static_cast<long long>(x) + scrollX);
  const long long py = std::max(0LL, static_cast<long long>(y) + scrollY);
  return CapToInt(py / cellHeight * bytesPerRow + px / cellWidth);
}

bool WithinUsedColumns(int x, int scrollX, int bytesPerRow, int cellWidth) noexcept {
  return static_cast<long long>(x) + scrollX < static_cast<long long>(bytesPerRow) * cellWidth;
}

// Printability is judged after EBCDIC conversion, but the hex digits always come from the raw
// byte. Example: ASCII byte 0x0A gives {true, '0', 'A'}.
CellText CellTextOf(unsigned char byte, int representation) noexcept {
  const unsigned char c = representation == kRawEbcdic ? ByteEbcdic2Ascii(byte) : byte;
  if (representation == kRawHex || c < 32 || c > 126)
    return {true, kHexDigits[byte >> 4], kHexDigits[byte & 0x0F]};
  return {false, static_cast<char>(c), 0};
}

std::string BytesFromAsciiHex(std::string_view hex) {
  std::string bytes;
  bytes.reserve(hex.size() / 2);
  // i + 1 < size stops before an unpaired last character. Example: "41zz42" gives 'A', a zero
  // byte, then 'B'.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    const int high = HexValue(hex[i]);
    const int low = HexValue(hex[i + 1]);
    bytes.push_back(high < 0 || low < 0 ? '\0' : static_cast<char>(high * 16 + low));
  }
  return bytes;
}

std::string CopyTextOf(std::string_view bytes, int representation) {
  // Every representation other than EBCDIC, HEX included, copies the bytes unchanged.
  if (representation != kRawEbcdic) return std::string(bytes);
  return EbcdicToAscii(bytes);
}

// Example: bytes 0x0A 0xFF give "0AFF".
std::string CopyBinaryOf(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const char b : bytes) {
    const auto v = static_cast<unsigned char>(b);
    text.push_back(kHexDigits[v >> 4]);
    text.push_back(kHexDigits[v & 0x0F]);
  }
  return text;
}

}  // namespace tarvo
