// What the message views show of a message, as plain data: the field lines
// of the detail window, their copied text, the search through them, and the
// differences between two messages with their copied text. Views and tools
// (the detail and compare windows, their printouts, `tarvo-cli show`) all
// take their texts from here; none of it keeps a pointer into the message.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/field_def.h"

namespace tarvo {

class MessageInstance;

// One present field instance of a message, in message order; the contents
// of embedded templates and token buffers take the place of their
// container.
struct FieldLine {
  std::size_t offset = 0;  // within the message data
  std::size_t length = 0;  // bytes
  std::string bitPath;     // "3", "127.2"; empty for a field without bit
  std::string name;
  std::string value;        // the value text
  std::string description;  // description table text or bitmap bit list
  // The bytes themselves stand for the value ("Extra Bytes  ", "Unknown
  // Token..."): `value` holds the encoded bytes.
  bool rawValue = false;
  bool unknownToken = false;  // the name begins with "Unknown Token"
  bool delimiter = false;
  FieldType type = FieldType::CONSTANT;
  Representation representation = Representation::ASCII;
  // The place of the field instance in its message: the key of every
  // enclosing container from the outermost, then its own ("F[0]",
  // "OUTER[0].INNER[1]"); what an editor gives FindPath to reach it again.
  std::string path;

  friend bool operator==(const FieldLine&, const FieldLine&) = default;
};

[[nodiscard]] std::vector<FieldLine> MakeFieldLines(const MessageInstance& message);

// The "Field Value" column: "[value] description", or the bytes one by one
// (printable characters as they are, others as two hexadecimal digits) for
// a raw value; a delimiter has none.
[[nodiscard]] std::string FieldValueText(const FieldLine& line);

// Widths of the "Off./Len/Bit" column's parts: the digits of the largest
// offset and of the largest length (each at least 4) and the longest bit
// path.
struct FieldLineWidths {
  int offset = 4;
  int length = 4;
  int bitPath = 0;
};
[[nodiscard]] FieldLineWidths MeasureFieldLines(const std::vector<FieldLine>& lines);
// The offset, length and bit path of a line in those widths, zero-filled
// numbers and a right-aligned bit path, one blank between them.
[[nodiscard]] std::string OffLenBitText(const FieldLine& line, const FieldLineWidths& widths);

// The header texts the opener gives with a message.
struct MessageHeaderTexts {
  std::string source;
  std::string destination;
  std::string name;
  std::string dateTime;
  std::string sequenceNumber;
  long length = 0;
  long fail = 0;
};

// The header texts a message carries itself: its source, destination, name,
// creation time, sequence number, length and failure value.
[[nodiscard]] MessageHeaderTexts HeaderTextsOf(const MessageInstance& message);

// The detail window's "Copy to Clipboard" text: the header, the column
// headings and one line per field line, each ending "\r\n".
[[nodiscard]] std::string DetailCopyText(const MessageHeaderTexts& header, const std::vector<FieldLine>& lines);

// "Find next" in the search dialog: a text searched for, letter case
// ignored, in the names and value texts of the lines. The first search
// starts at the selected line, later ones after the last hit; what is not
// found from there to the end is looked for from the top up to where the
// search started. After a miss the next search starts at the top.
class FieldLineSearch {
 public:
  // The line to select, or nullopt (nothing found, or no line selected).
  [[nodiscard]] std::optional<int> FindNext(const std::vector<FieldLine>& lines, std::string_view text,
                                            int selected);
  // The lines changed: the next search starts at the selected line again.
  void Restart() noexcept { state_ = State::First; }

 private:
  enum class State { First, AfterHit, AfterMiss };
  State state_ = State::First;
  int lastHit_ = -1;
};

inline constexpr std::string_view kEntryNotFound = "Entry Not Found";
// Said when one of two messages to compare is not decoded.
inline constexpr std::string_view kCompareFirstNotDecoded = " Could not Decode First Message ";
inline constexpr std::string_view kCompareSecondNotDecoded = " Could not Decode Second Message ";

// One field whose value differs between two messages.
struct CompareEntry {
  std::string name;
  std::string first;   // the first message's value text, or "Entry Not Found"
  std::string second;  // the second message's value text, or "Entry Not Found"

  friend bool operator==(const CompareEntry&, const CompareEntry&) = default;
};

// The fields in which two messages differ, each name at most once: the
// first message's fields against the second's, then the second's against
// the first's (a field only there gets "Entry Not Found" as its first
// value). Fields are matched by name and repetition within their level;
// embedded messages are compared level by level.
[[nodiscard]] std::vector<CompareEntry> CompareMessages(const MessageInstance& first,
                                                        const MessageInstance& second);

// The compare window's "Copy to Clipboard" text.
[[nodiscard]] std::string CompareCopyText(const MessageHeaderTexts& first, const MessageHeaderTexts& second,
                                          const std::vector<CompareEntry>& entries);

// What "Copy to Clipboard" puts on the clipboard is followed by this box.
inline constexpr std::string_view kCopiedToClipboardText =
    "Message data was copied to the clipboard\nPlease Paste the data using Notepad or any other editor";

}  // namespace tarvo
