/*
 * Records trace output as structured records and renders them to text later. Each TracePattern
 * maps to a fixed list of items in kPatterns: an item with text prints as is, and an item with
 * null text takes the next argument. AddLine stores exactly as many arguments as its pattern has
 * slots, while OpenLevel and CloseLevel record indentation changes. RenderTrace replays the
 * records into tab-indented text, with one span per printed piece carrying that item's flags.
 */
#include "engine/engine_trace.h"

#include <array>

namespace tarvo {
namespace {

// Short aliases for the item flags, which are copied into each rendered span.
constexpr std::uint8_t L = kTraceLiteral;
constexpr std::uint8_t N = kTraceName;
constexpr std::uint8_t V = kTraceValue;

// Every line the engine can write, in TracePattern order. An item without
// text takes the next argument.
struct PatternDef {
  // Twelve slots hold the longest pattern, which has ten items; a longer list would not compile as
  // a constant in P.
  std::array<TraceItem, 12> items;
  std::size_t count;
};

template <std::size_t K>
constexpr PatternDef P(const TraceItem (&items)[K]) {
  PatternDef d{};
  for (std::size_t i = 0; i < K; ++i) d.items[i] = items[i];
  d.count = K;
  return d;
}

constexpr TraceItem kAddingField[] = {{L, "Adding Field "}, {N, nullptr}, {L, " Value Of ["}, {V, nullptr}, {L, "]"}};
constexpr TraceItem kBuildingMessage[] = {{L, "Building Message "}, {N, nullptr}, {L, " Using Template "}, {V, nullptr}};
constexpr TraceItem kBuildingTemplate[] = {{L, "Building Template "}, {N, nullptr}};
constexpr TraceItem kNonNumericLength[] = {{L, "Non numeric value in a length fielde "}, {N, nullptr}};
constexpr TraceItem kApplyingFieldGroup[] = {{L, "Applying Field Group "}, {N, nullptr}};
constexpr TraceItem kReplacingFieldValue[] = {{L, "Replacing Field "}, {N, nullptr}, {L, " With Value Of "}, {V, nullptr}};
constexpr TraceItem kReplacingFieldDefault[] = {{L, "Replacing Field "}, {N, nullptr}, {L, " With Default Value Of "}, {V, nullptr}};
constexpr TraceItem kIncludeField[] = {{L, "Include Field "}, {N, nullptr}};
constexpr TraceItem kExcludeField[] = {{L, "Execlude Field "}, {N, nullptr}};
constexpr TraceItem kCheckingCondition[] = {{L, "Checking Condition "}, {N, nullptr}};
constexpr TraceItem kConditionResult[] = {{L, "Condition "}, {N, nullptr}, {L, " Result "}, {N, nullptr}};
// The operation takes two arguments, the operator's trace text and the compared value;
// CompareField passes its five arguments in this order.
constexpr TraceItem kComparingField[] = {{L, "Comparing Field "}, {N, nullptr}, {L, " Value Of "}, {V, nullptr},
                                         {L, " Operation "}, {N, nullptr}, {V, nullptr}, {L, " Result "}, {N, nullptr}};
constexpr TraceItem kFieldExcluded[] = {{L, "Field "}, {N, nullptr}, {L, " Excluded Because Condition "}, {N, nullptr},
                                        {L, " Is Not True "}};
constexpr TraceItem kCheckingFieldsConditions[] = {{L, "Checking Fields Conditions "}};
constexpr TraceItem kMessageBuilt[] = {{L, "Message "}, {N, nullptr}, {L, " was Built Successfully  "}};
constexpr TraceItem kDecodingDataUsingTemplate[] = {{L, "Decoding Data Using Template "}, {N, nullptr}};
constexpr TraceItem kDataMatches[] = {{L, "Data Matches Template "}, {N, nullptr}};
constexpr TraceItem kDataDoesNotMatch[] = {{L, "Data Does Not Match Template "}, {N, nullptr}};
constexpr TraceItem kDecodingMessage[] = {{L, "Decoding message using document  "}, {N, nullptr}};
constexpr TraceItem kDecodingField[] = {{L, "Decoding Field "}, {N, nullptr}, {L, " At Offset "}, {N, nullptr},
                                        {L, " Value "}, {V, nullptr}};
constexpr TraceItem kCheckingMessage[] = {{L, "\nChecking Message  "}, {N, nullptr}, {L, " Condition "}, {N, nullptr}};
// The middle item has literal flags but no text, so it takes an argument too; the line takes two.
constexpr TraceItem kMessageMatch[] = {{L, "Message  "}, {L, nullptr}, {N, nullptr}};
constexpr TraceItem kAdjustingVariable[] = {{L, "Adjusting Variable Fields Lengths,  "}, {N, nullptr}};
constexpr TraceItem kAdjustingOccurs[] = {{L, "Adjusting Fields Occurs Lengths  "}};
constexpr TraceItem kLengthAdjusted[] = {{L, "Field "}, {N, nullptr}, {L, " Length Was Adjusted to "}, {N, nullptr},
                                         {L, " Using Field "}, {N, nullptr}};
constexpr TraceItem kReplacingUsingMessage[] = {{L, "Replacing Fields Values Using Message  "}, {N, nullptr}};
constexpr TraceItem kReplacingFieldTab[] = {{L, "Replacing Field "}, {N, nullptr}, {L, " \t Value with \t "}, {V, nullptr}};
constexpr TraceItem kErrorText[] = {{N, nullptr}};
// A single argument printed with literal flags.
constexpr TraceItem kFreeText[] = {{L, nullptr}};
constexpr TraceItem kReportTemplate[] = {{L, "Template "}, {N, nullptr}, {L, " For Field "}, {N, nullptr}};
constexpr TraceItem kReportEntry[] = {{L, "Bit "}, {N, nullptr}, {L, " \tEntry "}, {N, nullptr}, {L, " \tOccurs "},
                                      {N, nullptr}, {L, " \tCondition "}, {N, nullptr}, {L, " \tOptional "}, {N, nullptr}};
constexpr TraceItem kDecodingTokenBuffer[] = {{L, "Decoding Token Buffer "}, {N, nullptr}, {L, " \tType  "}, {N, nullptr},
                                              {L, " Offset  "}, {N, nullptr}};
constexpr TraceItem kAddingToTokenBuffer[] = {{L, "Adding to Token Buffer "}, {N, nullptr}, {L, " \tToken  "}, {N, nullptr}};
constexpr TraceItem kTokenBufferFailed[] = {{L, "Decoding Token Buffer Failed, "}, {N, nullptr}};
constexpr TraceItem kReportLabelValue[] = {{L, nullptr}, {N, nullptr}};
constexpr TraceItem kReportHeading[] = {{L, nullptr}, {N, nullptr}, {L, nullptr}};
constexpr TraceItem kReportTwoValues[] = {{L, nullptr}, {N, nullptr}, {L, nullptr}, {N, nullptr}};
constexpr TraceItem kReportComparison[] = {{N, nullptr}, {L, nullptr}, {N, nullptr}};

// One PatternDef per TracePattern, in enum order; a missing trailing initializer leaves a zeroed
// pattern with no items, which prints an empty line.
constexpr std::array<PatternDef, static_cast<std::size_t>(TracePattern::kCount)> kPatterns = {
    P(kAddingField), P(kBuildingMessage), P(kBuildingTemplate), P(kNonNumericLength),
    P(kApplyingFieldGroup), P(kReplacingFieldValue), P(kReplacingFieldDefault), P(kIncludeField),
    P(kExcludeField), P(kCheckingCondition), P(kConditionResult), P(kComparingField),
    P(kFieldExcluded), P(kCheckingFieldsConditions), P(kMessageBuilt), P(kDecodingDataUsingTemplate),
    P(kDataMatches), P(kDataDoesNotMatch), P(kDecodingMessage), P(kDecodingField),
    P(kCheckingMessage), P(kMessageMatch), P(kAdjustingVariable), P(kAdjustingOccurs),
    P(kLengthAdjusted), P(kReplacingUsingMessage), P(kReplacingFieldTab), P(kErrorText),
    P(kFreeText), P(kReportTemplate), P(kReportEntry), P(kDecodingTokenBuffer),
    P(kAddingToTokenBuffer), P(kTokenBufferFailed), P(kReportLabelValue), P(kReportHeading),
    P(kReportTwoValues), P(kReportComparison),
};

// Null-text items are the slots that consume arguments.
constexpr std::size_t CountArguments(const PatternDef& d) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < d.count; ++i)
    if (d.items[i].text == nullptr) ++n;
  return n;
}

}  // namespace

std::span<const TraceItem> PatternItems(TracePattern pattern) noexcept {
  const auto i = static_cast<std::size_t>(pattern);
  // An out-of-range pattern has no items and takes no arguments.
  if (i >= kPatterns.size()) return {};
  return {kPatterns[i].items.data(), kPatterns[i].count};
}

std::size_t PatternArgumentCount(TracePattern pattern) noexcept {
  const auto i = static_cast<std::size_t>(pattern);
  if (i >= kPatterns.size()) return 0;
  return CountArguments(kPatterns[i]);
}

void EngineTrace::AddLine(TracePattern pattern, std::initializer_list<std::string_view> arguments) {
  TraceRecord r;
  r.kind = TraceRecord::Kind::Line;
  r.pattern = pattern;
  // Extra arguments are dropped and missing ones become empty, so each record holds exactly its
  // pattern's count; ConditionResult given only a name gets an empty second argument.
  const std::size_t want = PatternArgumentCount(pattern);
  r.arguments.reserve(want);
  for (auto a : arguments) {
    if (r.arguments.size() == want) break;
    r.arguments.emplace_back(a);
  }
  while (r.arguments.size() < want) r.arguments.emplace_back();
  records_.push_back(std::move(r));
}

// Level markers carry no arguments, and their pattern is never rendered.
void EngineTrace::OpenLevel() { records_.push_back({TraceRecord::Kind::Open, TracePattern::FreeText, {}}); }
void EngineTrace::CloseLevel() { records_.push_back({TraceRecord::Kind::Close, TracePattern::FreeText, {}}); }

RenderedTrace RenderTrace(std::span<const TraceRecord> records) {
  RenderedTrace out;
  int indent = 0;
  for (const auto& r : records) {
    switch (r.kind) {
      case TraceRecord::Kind::Open: ++indent; continue;
      case TraceRecord::Kind::Close:
        // Extra closes are ignored, so the indent never goes negative.
        if (indent > 0) --indent;
        continue;
      case TraceRecord::Kind::Line: break;
    }
    // One tab per open level, written before the line's pieces.
    out.text.append(static_cast<std::size_t>(indent), '\t');
    std::size_t arg = 0;
    for (const auto& item : PatternItems(r.pattern)) {
      std::string_view piece;
      if (item.text != nullptr) {
        piece = item.text;
      } else if (arg < r.arguments.size()) {
        piece = r.arguments[arg++];
      } else {
        // A slot with no stored argument still advances the counter, keeping later arguments
        // aligned with their slots.
        ++arg;
      }
      // Empty pieces add neither text nor a span, so every span has a nonzero length.
      if (piece.empty()) continue;
      // The span's offset is taken before the append, so it points at where the piece starts in
      // the text.
      out.spans.push_back({out.text.size(), piece.size(), item.flags});
      out.text.append(piece);
    }
    out.text += '\n';
  }
  return out;
}

}  // namespace tarvo
