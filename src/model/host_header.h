// The host's headers, in one place for the message engine, the host
// communications and the audit reader:
//
// - the XPNET system header (108 bytes of big-endian 16-bit words, then
//   optional user data) that comes in front of every message received
//   through the routing process, and that a built message keeps for the
//   header display and for replies: its layout, reading and writing words,
//   splitting received data into header and text, and the display rows;
// - the reserved pseudo-field names ("#MSG-SOURCE", "#MSG[n]", ...): their
//   CONSTANT definitions and the values a header gives them;
// - the routing header the workbench puts in front of every message it sends
//   through the routing process.
//
// Everything here may read bytes that came from a peer: every offset and
// length is checked against the data before it is used.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/field_def.h"
#include "utils/result.h"

namespace tarvo {

// ---------------------------------------------------------------------------
// XPNET header layout

// The fields of the fixed header, in offset order.
enum class XpnetField : std::uint8_t {
  Type, Source, Dest, SymSource, SymDest, SrcClass, PayloadLen, Filler, Symbolic, Tracking,
  Priority, Category, SubCat, Fail, Length, Status, Error, Tag, TextPtr, Timestamp,
  TsLimit, Sequence, Disposition, Pro1, Pro2, Pro3, Pro4, ConnectId, GenRoute, USize,
};
inline constexpr std::size_t kXpnetFieldCount = static_cast<std::size_t>(XpnetField::USize) + 1;

// How the header display shows a field's value.
enum class XpnetFieldKind : std::uint8_t {
  Number,    // the first two bytes, signed 16-bit
  Number32,  // four bytes, signed 32-bit
  Number48,  // six bytes, unsigned
  Byte,      // one byte
  Text,      // printable bytes, others as "."
};

struct XpnetFieldLayout {
  XpnetField field;
  std::size_t offset;
  std::size_t length;
  std::string_view name;  // the display name
  XpnetFieldKind kind;

  // The 16-bit word the field starts in, as the host counts them.
  [[nodiscard]] constexpr std::size_t word() const noexcept { return offset / 2; }
  [[nodiscard]] constexpr std::size_t end() const noexcept { return offset + length; }
};

// The one table of the header's fields; every offset used in the system is
// taken from it.
inline constexpr std::array<XpnetFieldLayout, kXpnetFieldCount> kXpnetHeaderLayout = {{
    {XpnetField::Type, 0, 2, "Type", XpnetFieldKind::Number},
    {XpnetField::Source, 2, 2, "Source", XpnetFieldKind::Number},
    {XpnetField::Dest, 4, 2, "Dest.", XpnetFieldKind::Number},
    {XpnetField::SymSource, 6, 16, "Sym. Source", XpnetFieldKind::Text},
    {XpnetField::SymDest, 22, 16, "Sym. Dest.", XpnetFieldKind::Text},
    {XpnetField::SrcClass, 38, 8, "Src Class", XpnetFieldKind::Text},
    {XpnetField::PayloadLen, 46, 2, "Payload Len", XpnetFieldKind::Number},
    {XpnetField::Filler, 48, 6, "Filler", XpnetFieldKind::Number},
    {XpnetField::Symbolic, 54, 2, "Symbolic", XpnetFieldKind::Number},
    {XpnetField::Tracking, 56, 2, "Tracking", XpnetFieldKind::Number},
    {XpnetField::Priority, 58, 2, "Priority", XpnetFieldKind::Number},
    {XpnetField::Category, 60, 2, "Category", XpnetFieldKind::Number},
    {XpnetField::SubCat, 62, 2, "Sub-Cat.", XpnetFieldKind::Number},
    {XpnetField::Fail, 64, 2, "Fail", XpnetFieldKind::Number},
    {XpnetField::Length, 66, 2, "Length", XpnetFieldKind::Number},
    {XpnetField::Status, 68, 2, "Status", XpnetFieldKind::Number},
    {XpnetField::Error, 70, 2, "Error", XpnetFieldKind::Number},
    {XpnetField::Tag, 72, 4, "TAG", XpnetFieldKind::Number32},
    {XpnetField::TextPtr, 76, 2, "Text Ptr", XpnetFieldKind::Number},
    {XpnetField::Timestamp, 78, 6, "Timestamp", XpnetFieldKind::Number48},
    {XpnetField::TsLimit, 84, 6, "TS Limit", XpnetFieldKind::Number48},
    {XpnetField::Sequence, 90, 4, "Sequence #", XpnetFieldKind::Number32},
    {XpnetField::Disposition, 94, 2, "Disposition", XpnetFieldKind::Number},
    {XpnetField::Pro1, 96, 2, "Pro^1", XpnetFieldKind::Number},
    {XpnetField::Pro2, 98, 2, "Pro^2", XpnetFieldKind::Number},
    {XpnetField::Pro3, 100, 2, "Pro^3", XpnetFieldKind::Number},
    {XpnetField::Pro4, 102, 2, "Pro^4", XpnetFieldKind::Number},
    {XpnetField::ConnectId, 104, 2, "Connect ID", XpnetFieldKind::Number},
    {XpnetField::GenRoute, 106, 1, "Gen. Route", XpnetFieldKind::Byte},
    {XpnetField::USize, 107, 1, "U-Size", XpnetFieldKind::Byte},
}};

[[nodiscard]] constexpr const XpnetFieldLayout& XpnetLayout(XpnetField field) noexcept {
  return kXpnetHeaderLayout[static_cast<std::size_t>(field)];
}

// How received data splits into header and text.
enum class SplitPolicy : std::uint8_t {
  // What the decoder does with any input: data of 76 bytes or less gives an
  // empty header and text; "Text Ptr" and "Length" are cut to the data.
  Clamp,
  // Data that does not hold what its header says is refused.
  Strict,
};

// Kinds of failure of a strict split (the code of the failure status).
enum class SplitError : std::uint8_t { TooShort = 1, TextPtrOutOfRange, TextOutOfRange };

// Received data split into its parts; the views point into the data.
struct XpnetSplit {
  std::string_view header;  // the first "Text Ptr" bytes: fixed part and user data
  std::string_view text;    // "Length" bytes from "Text Ptr"; empty when "Length" is 0
  std::uint16_t fail = 0;   // "Fail"
};

// One row of the "XPNET Message Header" display.
struct XpnetHeaderRow {
  std::string offset;  // "MSG[3]", "MSG[53].<8:15>", "U-DATA"
  std::string name;    // "Sym. Source"
  std::string value;
  std::string hex;     // "41 42 "
  friend bool operator==(const XpnetHeaderRow&, const XpnetHeaderRow&) = default;
};

// The column titles of the display.
inline constexpr std::array<std::string_view, 4> kXpnetHeaderColumns = {"Offset", "Name", "Value", "HEX"};

struct XpnetHeader {
  static constexpr std::size_t kSize = 108;
  // Received data must be at least this long to carry a header.
  static constexpr std::size_t kMinReceived = 77;
  // Symbolic names ("Sym. Source", "Sym. Dest.", the routing destination).
  static constexpr std::size_t kSymNameLength = XpnetLayout(XpnetField::SymSource).length;

  [[nodiscard]] static constexpr std::size_t Offset(XpnetField field) noexcept {
    return XpnetLayout(field).offset;
  }

  // The header the workbench prepares for a message of its own: 108 zero
  // bytes, "Dest." FFFF and "Text Ptr" 108.
  [[nodiscard]] static std::string MakeDefault();

  // Big-endian number of length bytes (1 to 8) at offset; nullopt when the
  // bytes do not hold it.
  [[nodiscard]] static std::optional<std::uint64_t> Number(std::string_view bytes, std::size_t offset,
                                                           std::size_t length) noexcept;
  // Word n (big-endian 16 bits) when the header holds it.
  [[nodiscard]] static std::optional<std::uint16_t> Word(std::string_view header, std::size_t n) noexcept;
  // Overwrites word n; fails (header unchanged) when the header is too short.
  [[nodiscard]] static Status SetWord(std::string& header, std::size_t n, std::uint16_t value);
  // The first two bytes of a value as a big-endian word, a missing byte
  // taken as zero: how a field's value bytes become a header word.
  [[nodiscard]] static std::uint16_t WordFromBytes(std::string_view bytes) noexcept;

  // Splits received data (what follows the "MR" prefix). A clamped split
  // always succeeds; a strict one fails for data of 76 bytes or less (77
  // bytes cut "Text Ptr" itself), and for a "Text Ptr" or "Length" that
  // reaches past the data.
  [[nodiscard]] static Result<XpnetSplit> Split(std::string_view data, SplitPolicy policy);
};

// Rows of the "XPNET Message Header" display for a header, in offset order,
// stopping at the first field the header is too short for; a "U-DATA" row
// when "U-Size" is not 0 and the header holds the user data.
[[nodiscard]] std::vector<XpnetHeaderRow> FormatXpnetHeader(std::string_view header);

// ---------------------------------------------------------------------------
// Pseudo-fields

inline constexpr std::string_view kMsgLength = "#MSG-LENGTH";
inline constexpr std::string_view kMsgSource = "#MSG-SOURCE";
inline constexpr std::string_view kMsgDestination = "#MSG-DESTINATION";
inline constexpr std::string_view kMsgName = "#MSG-NAME";
inline constexpr std::string_view kMsgSeqNum = "#MSG-SEQ-NUM";
inline constexpr std::string_view kMsgFail = "#MSG-FAIL";
inline constexpr std::string_view kMsgTimestamp = "#MSG-TIMESTAMP";
inline constexpr std::string_view kMsgWord = "#MSG";

// Where a pseudo-field takes its value from in a header.
enum class PseudoFieldPlace : std::uint8_t {
  Field,          // the bytes of one header field
  TimestampText,  // a header field's six bytes as Tandem timestamp text
  None,           // not from the header ("#MSG-NAME")
  EveryWord,      // one instance per 16-bit word ("#MSG[n]")
};

struct PseudoFieldSpec {
  std::string_view name;
  Representation representation;
  std::uint16_t length;
  bool numeric;
  PseudoFieldPlace place;
  XpnetField field;  // when place is Field or TimestampText
};

// The reserved names, in the order a header gives their values.
inline constexpr std::array<PseudoFieldSpec, 8> kPseudoFields = {{
    {kMsgSource, Representation::ASCII, 16, false, PseudoFieldPlace::Field, XpnetField::SymSource},
    {kMsgDestination, Representation::ASCII, 16, false, PseudoFieldPlace::Field, XpnetField::SymDest},
    {kMsgName, Representation::ASCII, 40, false, PseudoFieldPlace::None, XpnetField::Type},
    {kMsgFail, Representation::NUMERIC, 2, true, PseudoFieldPlace::Field, XpnetField::Fail},
    {kMsgLength, Representation::NUMERIC, 2, true, PseudoFieldPlace::Field, XpnetField::Length},
    {kMsgSeqNum, Representation::NUMERIC, 4, true, PseudoFieldPlace::Field, XpnetField::Sequence},
    {kMsgTimestamp, Representation::ASCII, 30, true, PseudoFieldPlace::TimestampText, XpnetField::Timestamp},
    {kMsgWord, Representation::NUMERIC, 2, true, PseudoFieldPlace::EveryWord, XpnetField::Type},
}};

// The CONSTANT definition of a pseudo-field name (exact, upper case), or
// nullptr for any other name.
[[nodiscard]] const FieldDef* FindPseudoField(std::string_view name) noexcept;

// One value a header gives a pseudo-field.
struct PseudoFieldValue {
  std::string_view name;   // one of the names above
  int index = 0;           // "#MSG": the word number
  std::size_t offset = 0;  // where in the header it was taken from
  std::string bytes;       // the pseudo-field's bytes
  friend bool operator==(const PseudoFieldValue&, const PseudoFieldValue&) = default;
};

// The values of every pseudo-field from a header, in table order: each
// named field with what the header holds of its bytes (fewer or none for a
// short header), "#MSG-NAME" a blank, "#MSG-TIMESTAMP" the timestamp as text
// (empty when the header does not hold all six bytes), and "#MSG[n]" for
// every whole word of the header.
[[nodiscard]] std::vector<PseudoFieldValue> PseudoFieldsFromHeader(std::string_view header);

// ---------------------------------------------------------------------------
// Routing header

// The routing header in front of every message sent through the router.
class RoutingHeader {
 public:
  static constexpr std::size_t kFixedSize = 26;
  static constexpr std::size_t kOverrideCount = 6;
  static constexpr std::size_t kSize = kFixedSize + 4 * kOverrideCount;
  // Header words that a sender may set, in the order they are sent: "Dest.",
  // "Fail" and "Pro^1" to "Pro^4".
  static constexpr std::array<std::uint16_t, kOverrideCount> kOverrideWords = {
      static_cast<std::uint16_t>(XpnetLayout(XpnetField::Dest).word()),
      static_cast<std::uint16_t>(XpnetLayout(XpnetField::Fail).word()),
      static_cast<std::uint16_t>(XpnetLayout(XpnetField::Pro1).word()),
      static_cast<std::uint16_t>(XpnetLayout(XpnetField::Pro2).word()),
      static_cast<std::uint16_t>(XpnetLayout(XpnetField::Pro3).word()),
      static_cast<std::uint16_t>(XpnetLayout(XpnetField::Pro4).word())};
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
  [[nodiscard]] static std::vector<Override> OverridesFrom(
      const std::array<std::optional<std::string_view>, kOverrideCount>& fieldValues);

  // Bytes the header takes on the wire (50 with six overrides).
  [[nodiscard]] std::size_t size() const noexcept { return kFixedSize + 4 * overrides.size(); }

  // Appends the header to out.
  void AppendTo(std::string& out) const;

  // Reads a routing header from the front of data (as the router does); the
  // message text follows its size() bytes. Fails for data that does not
  // start with "SVSN", is shorter than the fixed part or than its overrides.
  [[nodiscard]] static Result<RoutingHeader> Parse(std::string_view data);

  friend bool operator==(const RoutingHeader&, const RoutingHeader&) = default;
};

}  // namespace tarvo
