// The XPNET system header that precedes every message received through the
// routing process, the routing header the workbench puts in front of every
// message it sends there, and the header display.
//
// Everything here reads bytes that came from a peer: every offset and length
// is checked against the data before it is used.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvo {

class XpnetHeader {
 public:
  static constexpr std::size_t kSize = 108;
  // Received data must be longer than this to carry "Length" and "Text Ptr".
  static constexpr std::size_t kMinReceived = 76;

  // Byte offsets of the fields the system uses.
  static constexpr std::size_t kDestOffset = 4;
  static constexpr std::size_t kSymSourceOffset = 6;
  static constexpr std::size_t kSymDestOffset = 22;
  static constexpr std::size_t kSymNameLength = 16;
  static constexpr std::size_t kFailOffset = 64;
  static constexpr std::size_t kLengthOffset = 66;
  static constexpr std::size_t kTextPtrOffset = 76;
  static constexpr std::size_t kTimestampOffset = 78;
  static constexpr std::size_t kSequenceOffset = 90;
  static constexpr std::size_t kUSizeOffset = 107;

  enum class Error { None, TooShort, TextPtrOutOfRange, TextOutOfRange };

  // Splits received data (what follows the "MR" prefix) into header and text.
  struct Split {
    std::string_view header;  // the first "Text Ptr" bytes
    std::string_view text;    // "Length" bytes from "Text Ptr"; empty when "Length" is 0
    std::uint16_t fail = 0;
  };
  // Views point into data. Error::TooShort for 76 bytes or less; a text
  // pointer or length that reaches past the data is an error too.
  static std::optional<Split> SplitReceived(std::string_view data, Error* error = nullptr);

  // The header the workbench prepares for a message of its own: 108 zero
  // bytes, "Dest." FFFF and "Text Ptr" 108.
  static std::string MakeDefault();

  // Word n (big-endian 16 bits) when the header holds it.
  static std::optional<std::uint16_t> Word(std::string_view header, std::size_t n);
  // Overwrites word n with the first two bytes of value (missing bytes are
  // zero). False when the header is too short.
  static bool SetWord(std::string& header, std::size_t n, std::string_view value);
};

// One reserved message-level name and the bytes it takes from a header.
struct PseudoFieldPosition {
  std::string_view name;
  std::size_t offset;
  std::size_t length;
};

// "#MSG-SOURCE", "#MSG-DESTINATION", "#MSG-FAIL", "#MSG-LENGTH",
// "#MSG-SEQ-NUM" and "#MSG-TIMESTAMP" (the raw 6 timestamp bytes; shown as
// text through the Tandem timestamp conversion).
const std::vector<PseudoFieldPosition>& PseudoFieldPositions();

// Pseudo-field values a header gives a message: the named ones above that
// fit in the header, "#MSG-NAME" (a blank) and "#MSG[n]" for every whole
// word before the text pointer. "#MSG-TIMESTAMP" carries the raw bytes.
std::vector<std::pair<std::string, std::string>> PseudoFieldsFromHeader(std::string_view header);

// One row of the "XPNET Message Header" display.
struct XpnetHeaderRow {
  std::string offset;  // "MSG[3]", "MSG[53].<8:15>", "U-DATA"
  std::string name;    // "Sym. Source"
  std::string value;
  std::string hex;     // "41 42 "
  friend bool operator==(const XpnetHeaderRow&, const XpnetHeaderRow&) = default;
};

// Rows for a header, in offset order, stopping at the first field the header
// is too short for; a "U-DATA" row when "U-Size" is not 0 and the header
// holds the user data.
std::vector<XpnetHeaderRow> FormatXpnetHeader(std::string_view header);

// The column titles of the display.
inline constexpr std::array<std::string_view, 4> kXpnetHeaderColumns = {"Offset", "Name", "Value", "HEX"};

// The routing header in front of every message sent through the router.
class RoutingHeader {
 public:
  static constexpr std::size_t kSize = 50;
  static constexpr std::size_t kOverrideCount = 6;
  // Header words that a sender may set, in the order they are sent.
  static constexpr std::array<std::uint16_t, kOverrideCount> kOverrideWords = {2, 32, 48, 49, 50, 51};
  // Value sent when the message has no field for the word.
  static constexpr std::array<std::uint16_t, kOverrideCount> kOverrideDefaults = {0xFFFF, 0, 0, 0, 0, 0};

  struct Override {
    std::uint16_t word = 0;
    std::uint16_t value = 0;
    friend bool operator==(const Override&, const Override&) = default;
  };

  bool simulateStation = false;
  std::string destination;  // symbolic name, at most 16 bytes on the wire
  std::vector<Override> overrides;

  // The six overrides from the values of the message's fields #MSG[2],
  // "#MSG-FAIL", #MSG[48] to #MSG[51]: the first two bytes of each field
  // that exists, the default otherwise.
  static std::vector<Override> OverridesFrom(
      const std::array<std::optional<std::string_view>, kOverrideCount>& fieldValues);

  // Appends the 50-byte header (for six overrides) to out.
  void AppendTo(std::string& out) const;

  // Reads a routing header from the front of data (as the router does);
  // consumed receives its length. Short data or an override count that
  // reaches past the data gives nullopt.
  static std::optional<RoutingHeader> Parse(std::string_view data, std::size_t* consumed = nullptr);

  friend bool operator==(const RoutingHeader&, const RoutingHeader&) = default;
};

}  // namespace tarvo
