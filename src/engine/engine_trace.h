// The engine trace: a readable account of what the engine did while it built,
// decoded or recognised a message, kept as records made from a fixed table of
// line patterns, and a renderer that turns records into indented text with
// colour spans (the report window only paints the result).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo {

// Formatting bits of a pattern item.
enum TraceFlags : std::uint8_t {
  kTraceRed = 0x01,
  kTraceUnderline = 0x02,
  kTraceBold = 0x04,
  kTraceBlue = 0x20,
  kTraceLiteral = 0x20,  // literal text
  kTraceName = 0x11,     // names and numbers (red)
  kTraceValue = 0x13,    // values (red, underlined)
};

// One item of a line pattern: literal text, or (text == nullptr) the next
// argument of the line.
struct TraceItem {
  std::uint8_t flags;
  const char* text;
};

enum class TracePattern : std::uint8_t {
  AddingField,                 // "Adding Field " name " Value Of [" v "]"
  BuildingMessage,             // "Building Message " name " Using Template " v
  BuildingTemplate,            // "Building Template " name
  NonNumericLength,            // "Non numeric value in a length fielde " name
  ApplyingFieldGroup,          // "Applying Field Group " name
  ReplacingFieldValue,         // "Replacing Field " name " With Value Of " v
  ReplacingFieldDefault,       // "Replacing Field " name " With Default Value Of " v
  IncludeField,                // "Include Field " name
  ExcludeField,                // "Execlude Field " name
  CheckingCondition,           // "Checking Condition " name
  ConditionResult,             // "Condition " name " Result " result
  ComparingField,              // "Comparing Field " name " Value Of " v " Operation " op v " Result " r
  FieldExcludedByCondition,    // "Field " name " Excluded Because Condition " name " Is Not True "
  CheckingFieldsConditions,    // "Checking Fields Conditions "
  MessageBuilt,                // "Message " name " was Built Successfully  "
  DecodingDataUsingTemplate,   // "Decoding Data Using Template " name
  DataMatchesTemplate,         // "Data Matches Template " name
  DataDoesNotMatchTemplate,    // "Data Does Not Match Template " name
  DecodingMessageUsingDocument,  // "Decoding message using document  " name
  DecodingField,               // "Decoding Field " name " At Offset " number " Value " v
  CheckingMessage,             // "\nChecking Message  " name " Condition " name
  MessageMatchResult,          // "Message  " text name
  AdjustingVariableLengths,    // "Adjusting Variable Fields Lengths,  " name
  AdjustingOccurs,             // "Adjusting Fields Occurs Lengths  "
  LengthAdjusted,              // "Field " name " Length Was Adjusted to " number " Using Field " name
  ReplacingFieldsUsingMessage,  // "Replacing Fields Values Using Message  " name
  ReplacingFieldTab,           // "Replacing Field " name " \t Value with \t " v
  ErrorText,                   // text alone, red
  FreeText,                    // text alone, blue
  ReportTemplateForField,      // "Template " name " For Field " name
  ReportTemplateEntry,         // "Bit " n " \tEntry " name " \tOccurs " n " \tCondition " name " \tOptional " flag
  DecodingTokenBuffer,         // "Decoding Token Buffer " name " \tType  " type " Offset  " number
  AddingToTokenBuffer,         // "Adding to Token Buffer " name " \tToken  " name
  DecodingTokenBufferFailed,   // "Decoding Token Buffer Failed, " text
  // Report lines whose literal texts come from the report's own table: a
  // label (blue) and a value (red), a heading label value label, and two
  // label and value pairs.
  ReportLabelValue,            // label v
  ReportHeading,               // label v label
  ReportTwoValues,             // label v label v
  ReportComparison,            // name operator v
  kCount,
};

// The items of a pattern (without the terminating item).
[[nodiscard]] std::span<const TraceItem> PatternItems(TracePattern pattern) noexcept;
// How many arguments a pattern consumes.
[[nodiscard]] std::size_t PatternArgumentCount(TracePattern pattern) noexcept;

struct TraceRecord {
  enum class Kind : std::uint8_t { Line = 0, Open = 1, Close = 2 };
  Kind kind = Kind::Line;
  TracePattern pattern = TracePattern::FreeText;
  std::vector<std::string> arguments;

  friend bool operator==(const TraceRecord&, const TraceRecord&) = default;
};

class EngineTrace {
 public:
  // Appends a line; missing arguments are recorded empty, extra ones dropped.
  void AddLine(TracePattern pattern, std::initializer_list<std::string_view> arguments);
  void OpenLevel();
  void CloseLevel();
  void Clear() noexcept { records_.clear(); }

  [[nodiscard]] const std::vector<TraceRecord>& records() const noexcept { return records_; }
  [[nodiscard]] bool empty() const noexcept { return records_.empty(); }

 private:
  std::vector<TraceRecord> records_;
};

// A run of rendered text with one set of flags.
struct TraceSpan {
  std::size_t begin = 0;
  std::size_t length = 0;
  std::uint8_t flags = 0;

  friend bool operator==(const TraceSpan&, const TraceSpan&) = default;
};

struct RenderedTrace {
  std::string text;              // lines ending in '\n', tabs for indentation
  std::vector<TraceSpan> spans;  // one per item written (tabs and newlines are plain)
};

// Indentation starts at 0, grows by one per Open record and shrinks per Close
// record, never below 0; each line is its tabs, its items, then a newline.
[[nodiscard]] RenderedTrace RenderTrace(std::span<const TraceRecord> records);

}  // namespace tarvo
