/*
 * Turns a decoded MessageInstance into flat FieldLine records and the texts the message views show
 * of them. AppendLines walks each level in order, skipping pseudo-fields and absent instances, and
 * puts the contents of an embedded container in its place with joined bit paths and key paths.
 * FieldValueText, MeasureFieldLines, OffLenBitText and DetailCopyText then format those lines.
 * FieldLineSearch keeps its state between calls so that each search goes on from the last hit.
 * CompareMessages runs one Comparison in both directions, and the set of names it shares across
 * both walks keeps each differing name to one entry.
 */
#include "engine/field_lines.h"

#include <algorithm>
#include <cstdio>
#include <unordered_set>

#include "engine/message_decoder.h"
#include "engine/message_instance.h"
#include "utils/text.h"

namespace tarvo {

namespace {

// A name beginning with this marks a raw value: the line shows the encoded bytes, and
// DetailCopyText masks their control bytes.
constexpr std::string_view kUnknownTokenPrefix = "Unknown Token";
constexpr char kHexDigits[] = "0123456789ABCDEF";

// Printable ASCII is 32 to 126; FieldValueText writes any other byte as two hex digits.
bool IsPrintable(unsigned char c) noexcept { return c >= 32 && c < 127; }

// An empty outer part gives the inner part alone, so a top-level bit gives "3" and a nested one
// gives "127.2".
std::string JoinPath(std::string_view outer, std::string_view inner) {
  if (outer.empty()) return std::string(inner);
  std::string path(outer);
  path += '.';
  path += inner;
  return path;
}

// Appends the lines of one level; `bitPrefix` and `pathPrefix` are those of
// the container that holds it.
void AppendLines(const MessageInstance& level, std::string_view bitPrefix, std::string_view pathPrefix,
                 std::vector<FieldLine>& out) {
  for (const FieldPtr& p : level.fields()) {
    const FieldInstance& f = *p;
    if (f.notInData || !f.IsPresent()) continue;
    std::string bitPath;
    // Only a field with a positive bit number gets a bit path; others keep an empty one.
    if (f.bitNumber > 0) bitPath = JoinPath(bitPrefix, std::to_string(f.bitNumber));
    std::string path = JoinPath(pathPrefix, f.Key());
    if (f.embedded) {
      // A container adds no line of its own. If it has no bit, its contents keep the outer bit
      // prefix, but the key path still grows by the container's key.
      AppendLines(*f.embedded, bitPath.empty() ? bitPrefix : std::string_view(bitPath), path, out);
      continue;
    }
    FieldLine line;
    line.offset = f.offset;
    line.length = f.length();
    line.bitPath = std::move(bitPath);
    line.name.assign(f.name);
    line.delimiter = f.kind == FieldInstanceKind::Delimiter;
    line.type = f.type;
    line.representation = f.representation;
    line.unknownToken = line.name.starts_with(kUnknownTokenPrefix);
    // Unknown tokens and the extra-bytes field take their value from the encoded bytes instead of
    // the decoded value text.
    line.rawValue = line.unknownToken || line.name == kExtraBytesName;
    if (line.rawValue)
      line.value.assign(f.bytes);
    else
      line.value.assign(f.value);
    line.description = f.description;
    line.path = std::move(path);
    out.push_back(std::move(line));
  }
}

// Counts decimal digits: 0 gives 1 and 12345 gives 5.
int Digits(std::size_t n) {
  int digits = 1;
  while (n >= 10) {
    n /= 10;
    ++digits;
  }
  return digits;
}

// The first snprintf, with a null buffer, only measures. The extra byte gives room for the
// terminator that snprintf writes, and the last resize trims it off. On a format error or empty
// output, `out` is left unchanged.
void AppendFormatted(std::string& out, const char* format, auto... args) {
  const int n = std::snprintf(nullptr, 0, format, args...);
  if (n <= 0) return;
  const std::size_t at = out.size();
  out.resize(at + static_cast<std::size_t>(n) + 1);
  std::snprintf(out.data() + at, static_cast<std::size_t>(n) + 1, format, args...);
  out.resize(at + static_cast<std::size_t>(n));
}

// ---- Comparing ----------------------------------------------------------------

// The present, non-pseudo field instance of one level with this name and
// repetition, or null.
const FieldInstance* FindInLevel(const MessageInstance* level, const FieldInstance& like) {
  // A null level, which happens when the other message has no matching container, matches nothing.
  if (!level) return nullptr;
  for (const FieldPtr& p : level->fields()) {
    const FieldInstance& f = *p;
    if (f.notInData || !f.IsPresent()) continue;
    // Names match regardless of case and repetitions by index; the first such instance wins.
    if (f.index == like.index && EqualsIgnoreCase(f.name, like.name)) return &f;
  }
  return nullptr;
}

// Writes into the caller's vector. `entered_` lasts across both walks and is keyed by name alone,
// so only the first differing instance of a name, at any repetition or level, is recorded.
class Comparison {
 public:
  explicit Comparison(std::vector<CompareEntry>& entries) : entries_(entries) {}

  // Walks `walked` against `other`; `walkedIsFirst` says which side of an
  // entry the walked message's values go to.
  void Walk(const MessageInstance& walked, const MessageInstance* other, bool walkedIsFirst) {
    for (const FieldPtr& p : walked.fields()) {
      const FieldInstance& f = *p;
      if (f.notInData || !f.IsPresent()) continue;
      const FieldInstance* match = FindInLevel(other, f);
      if (f.embedded) {
        // Without a matching container the inner walk gets null, so every inner field is reported
        // with "Entry Not Found" on the other side.
        Walk(*f.embedded, match ? match->embedded.get() : nullptr, walkedIsFirst);
        continue;
      }
      // Fields are compared by their encoded bytes, not their value text. The second walk finds
      // the same differences again, and Enter drops them.
      if (match && match->bytes == f.bytes) continue;
      std::string mine(f.value);
      std::string theirs = match ? std::string(match->value) : std::string(kEntryNotFound);
      // Arguments are swapped as needed so the first message's value always lands in `first`.
      Enter(f.name, walkedIsFirst ? std::move(mine) : std::move(theirs),
            walkedIsFirst ? std::move(theirs) : std::move(mine));
    }
  }

 private:
  void Enter(std::string_view name, std::string first, std::string second) {
    // `emplace` reports false for a name already entered.
    if (!entered_.emplace(name).second) return;
    entries_.push_back({std::string(name), std::move(first), std::move(second)});
  }

  std::vector<CompareEntry>& entries_;
  std::unordered_set<std::string> entered_;
};

}  // namespace

std::vector<FieldLine> MakeFieldLines(const MessageInstance& message) {
  std::vector<FieldLine> lines;
  lines.reserve(message.fields().size());
  // Empty prefixes start at the top level. The reservation above covers only the top-level fields;
  // embedded contents may add more lines.
  AppendLines(message, {}, {}, lines);
  return lines;
}

std::string FieldValueText(const FieldLine& line) {
  if (line.delimiter) return {};
  std::string text;
  if (line.rawValue) {
    text.reserve(line.value.size() * 2);
    for (const char ch : line.value) {
      const auto c = static_cast<unsigned char>(ch);
      if (IsPrintable(c)) {
        text += ch;
      } else {
        // High nibble first, then low: byte 0x0A gives "0A".
        text += kHexDigits[c >> 4];
        text += kHexDigits[c & 0x0F];
      }
    }
    return text;
  }
  // For example, value "123" with description "OK" gives "[123] OK"; the three extra bytes are the
  // brackets and the blank.
  text.reserve(line.value.size() + line.description.size() + 3);
  text += '[';
  text += line.value;
  text += ']';
  if (!line.description.empty()) {
    text += ' ';
    text += line.description;
  }
  return text;
}

FieldLineWidths MeasureFieldLines(const std::vector<FieldLine>& lines) {
  FieldLineWidths widths;
  for (const FieldLine& line : lines) {
    // The widths start at 4, so short numbers still take four places; an offset of 12345 widens
    // the column to 5.
    widths.offset = std::max(widths.offset, Digits(line.offset));
    widths.length = std::max(widths.length, Digits(line.length));
    widths.bitPath = std::max(widths.bitPath, static_cast<int>(line.bitPath.size()));
  }
  return widths;
}

std::string OffLenBitText(const FieldLine& line, const FieldLineWidths& widths) {
  std::string text;
  // `*` takes each width from the arguments. With widths 4, 4 and 5, offset 12, length 3 and bit
  // path "127.2", this gives "0012 0003 127.2", and bit path "3" would be written as "    3".
  AppendFormatted(text, "%0*zu %0*zu %*s", widths.offset, line.offset, widths.length, line.length,
                  widths.bitPath, line.bitPath.c_str());
  return text;
}

MessageHeaderTexts HeaderTextsOf(const MessageInstance& message) {
  MessageHeaderTexts header;
  header.source = message.source;
  header.destination = message.destination;
  header.name = message.name;
  header.dateTime = message.CreatedText();
  header.sequenceNumber = message.sequenceNumber;
  header.length = static_cast<long>(message.length);
  header.fail = message.failCode;
  return header;
}

std::string DetailCopyText(const MessageHeaderTexts& header, const std::vector<FieldLine>& lines) {
  std::string text;
  text.reserve(256 + lines.size() * 64);
  AppendFormatted(text, "Date & Time : %s \t Seq-Num: %s\r\nLength: %ld\t\t\tFail: %ld\r\nFrom: %s\t\tTo: %s\t\t%s\r\n\r\n",
                  header.dateTime.c_str(), header.sequenceNumber.c_str(), header.length, header.fail,
                  header.source.c_str(), header.destination.c_str(), header.name.c_str());
  text += "Off. Len   Bit   Field Name \t Field Value \r\n";
  for (const FieldLine& line : lines) {
    // The texts go in with their lengths: a value may hold zero bytes.
    AppendFormatted(text, "%04zu %03zu %7s ", line.offset, line.length, line.bitPath.c_str());
    text += line.name;
    // Names shorter than 16 are padded to 16; longer ones go in whole.
    if (line.name.size() < 16) text.append(16 - line.name.size(), ' ');
    if (line.delimiter) {
      text += "  \r\n";
      continue;
    }
    text += " \t [";
    if (line.unknownToken) {
      for (const char ch : line.value) {
        const auto c = static_cast<unsigned char>(ch);
        // Control bytes and DEL become '?' here, whereas FieldValueText shows them in hex.
        text += c < 32 || c == 127 ? '?' : ch;
      }
    } else {
      text += line.value;
    }
    text += "] ";
    text += line.description;
    text += "\r\n";
  }
  return text;
}

std::optional<int> FieldLineSearch::FindNext(const std::vector<FieldLine>& lines, std::string_view text,
                                             int selected) {
  // With no line selected, nothing is searched and the state stays as it was.
  if (selected < 0) return std::nullopt;
  const int count = static_cast<int>(lines.size());
  int start = 0;
  switch (state_) {
    case State::First: start = selected; break;
    // A hit on the last row makes the start equal `count`; the clamp keeps that in range.
    case State::AfterHit: start = lastHit_ + 1; break;
    case State::AfterMiss: start = 0; break;
  }
  // The clamp also keeps a stale selection or last hit inside a list that has become shorter.
  start = std::clamp(start, 0, count);
  auto matches = [&](int row) {
    const FieldLine& line = lines[static_cast<std::size_t>(row)];
    return ContainsIgnoreCase(line.name, text) || ContainsIgnoreCase(FieldValueText(line), text);
  };
  // Two passes wrap the search around: with 10 lines and a start of 7, rows 7 to 9 are tried, then
  // rows 0 to 6.
  for (int pass = 0; pass < 2; ++pass) {
    const int from = pass == 0 ? start : 0;
    const int to = pass == 0 ? count : start;
    for (int row = from; row < to; ++row) {
      if (!matches(row)) continue;
      state_ = State::AfterHit;
      lastHit_ = row;
      return row;
    }
  }
  // After a miss, the next call starts at the top.
  state_ = State::AfterMiss;
  return std::nullopt;
}

std::vector<CompareEntry> CompareMessages(const MessageInstance& first, const MessageInstance& second) {
  std::vector<CompareEntry> entries;
  Comparison comparison(entries);
  // Walks both ways, so a field present only in the second message is still reported.
  comparison.Walk(first, &second, true);
  comparison.Walk(second, &first, false);
  return entries;
}

std::string CompareCopyText(const MessageHeaderTexts& first, const MessageHeaderTexts& second,
                            const std::vector<CompareEntry>& entries) {
  std::string text = "Message\tName\t\tSource\t\t\tDestination\t\tSeq-Num\r\n";
  AppendFormatted(text, "First\t%s\t\t%s\t%s\t%s\r\n", first.name.c_str(), first.source.c_str(),
                  first.destination.c_str(), first.sequenceNumber.c_str());
  AppendFormatted(text, "Second\t%s\t\t%s\t%s\t%s\r\n", second.name.c_str(), second.source.c_str(),
                  second.destination.c_str(), second.sequenceNumber.c_str());
  text += "\r\n\r\n";
  for (const CompareEntry& entry : entries) {
    // Each entry is set off by a line of 67 dashes.
    text.append(67, '-');
    text += "\r\n";
    text += entry.name;
    text += "\r\n\t\t[";
    text += entry.first;
    text += "]\r\n\t\t[";
    text += entry.second;
    text += "]\r\n";
  }
  return text;
}

}  // namespace tarvo
