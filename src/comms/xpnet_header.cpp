/*
 * Reads and writes the fixed binary header of received and sent messages. SplitReceived cuts a
 * message into header and text using the header's Length and Text Ptr words. Word and SetWord
 * access any 2-byte word by index. FormatXpnetHeader and PseudoFieldsFromHeader turn a header into
 * display rows or named fields, driven by the kFields and PseudoFieldPositions tables.
 * RoutingHeader writes and parses an "SVSN" prefix of routing overrides; AppendTo and Parse must
 * keep the same byte layout.
 */
#include "comms/xpnet_header.h"

#include <cstdio>

#include "utils/hex.h"

namespace tarvo {
namespace {

// How a field's bytes become display text: signed 16-bit, signed 32-bit, unsigned 48-bit, unsigned
// byte, or printable characters.
enum class Kind { Number, Number32, Number48, Byte, Text };

// A field's byte offset and length within the header, and the label shown for it.
struct FieldLayout {
  std::size_t offset;
  std::size_t length;
  std::string_view name;
  Kind kind;
};

// The fixed part of the header, in offset order.
constexpr FieldLayout kFields[] = {
    {0, 2, "Type", Kind::Number},          {2, 2, "Source", Kind::Number},
    {4, 2, "Dest.", Kind::Number},         {6, 16, "Sym. Source", Kind::Text},
    {22, 16, "Sym. Dest.", Kind::Text},    {38, 8, "Src Class", Kind::Text},
    {46, 2, "Payload Len", Kind::Number},  {48, 6, "Filler", Kind::Number},
    {54, 2, "Symbolic", Kind::Number},     {56, 2, "Tracking", Kind::Number},
    {58, 2, "Priority", Kind::Number},     {60, 2, "Category", Kind::Number},
    {62, 2, "Sub-Cat.", Kind::Number},     {64, 2, "Fail", Kind::Number},
    {66, 2, "Length", Kind::Number},       {68, 2, "Status", Kind::Number},
    {70, 2, "Error", Kind::Number},        {72, 4, "TAG", Kind::Number32},
    {76, 2, "Text Ptr", Kind::Number},     {78, 6, "Timestamp", Kind::Number48},
    {84, 6, "TS Limit", Kind::Number48},   {90, 4, "Sequence #", Kind::Number32},
    {94, 2, "Disposition", Kind::Number},  {96, 2, "Pro^1", Kind::Number},
    {98, 2, "Pro^2", Kind::Number},        {100, 2, "Pro^3", Kind::Number},
    {102, 2, "Pro^4", Kind::Number},       {104, 2, "Connect ID", Kind::Number},
    {106, 1, "Gen. Route", Kind::Byte},    {107, 1, "U-Size", Kind::Byte},
};

// Folds bytes most significant first; for example, 01 23 gives 0x0123, which is 291.
std::uint64_t BigEndian(std::string_view bytes) {
  std::uint64_t v = 0;
  for (unsigned char c : bytes) v = (v << 8) | c;
  return v;
}

// Each byte outside 32..126 becomes '.', so the text is as long as the input.
std::string PrintableText(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (unsigned char c : bytes) out.push_back(c >= 32 && c <= 126 ? static_cast<char>(c) : '.');
  return out;
}

// Each byte goes to AppendHex on its own and is followed by a space, so the text ends with a
// space.
std::string SpacedHex(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 3);
  for (char c : bytes) {
    AppendHex(out, std::string_view(&c, 1));
    out.push_back(' ');
  }
  return out;
}

std::string FieldValue(const FieldLayout& f, std::string_view bytes) {
  switch (f.kind) {
    case Kind::Number:
      // Only the first two bytes count, so the 6-byte Filler shows just its first word. Bytes FF
      // FE give 0xFFFE, shown as -2.
      return std::to_string(static_cast<std::int16_t>(BigEndian(bytes.substr(0, 2))));
    case Kind::Number32:
      return std::to_string(static_cast<std::int32_t>(BigEndian(bytes)));
    case Kind::Number48:
    case Kind::Byte:
      return std::to_string(BigEndian(bytes));
    case Kind::Text:
      return PrintableText(bytes);
  }
  return {};
}

// The word index is offset / 2. A 1-byte field also names its half: offset 106 gives
// "MSG[53].<0:7>" and offset 107 gives "MSG[53].<8:15>".
std::string WordLabel(std::size_t offset, std::size_t length) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "MSG[%d]", static_cast<int>(offset / 2));
  std::string label = buf;
  if (length == 1) label += (offset % 2 == 0) ? ".<0:7>" : ".<8:15>";
  return label;
}

}  // namespace

// The header is everything before Text Ptr, and the text is Length bytes from there. For example,
// Text Ptr 108 and Length 20 in 128 bytes give a 108-byte header and a 20-byte text. Length 0
// leaves the text empty. error is written on success too, but only when it is not null.
std::optional<XpnetHeader::Split> XpnetHeader::SplitReceived(std::string_view data, Error* error) {
  auto fail = [&](Error e) -> std::optional<Split> {
    if (error) *error = e;
    return std::nullopt;
  };
  if (data.size() <= kMinReceived) return fail(Error::TooShort);
  // Word 38 ("Text Ptr") ends at byte 78: data of 77 bytes is long enough
  // for the rule above but not for the pointer itself.
  if (data.size() < kTextPtrOffset + 2) return fail(Error::TooShort);
  const auto length = static_cast<std::size_t>(BigEndian(data.substr(kLengthOffset, 2)));
  const auto textPtr = static_cast<std::size_t>(BigEndian(data.substr(kTextPtrOffset, 2)));
  if (textPtr > data.size()) return fail(Error::TextPtrOutOfRange);
  // The subtraction cannot wrap, because the line above has already ensured textPtr <=
  // data.size().
  if (length > data.size() - textPtr) return fail(Error::TextOutOfRange);
  Split s;
  s.header = data.substr(0, textPtr);
  if (length != 0) s.text = data.substr(textPtr, length);
  s.fail = static_cast<std::uint16_t>(BigEndian(data.substr(kFailOffset, 2)));
  if (error) *error = Error::None;
  return s;
}

// kSize zero bytes, except that the Dest word is all ones. Text Ptr gets kSize in its low byte
// only, so the text starts right after the header.
std::string XpnetHeader::MakeDefault() {
  std::string h(kSize, '\0');
  h[kDestOffset] = '\xFF';
  h[kDestOffset + 1] = '\xFF';
  h[kTextPtrOffset + 1] = static_cast<char>(kSize);
  return h;
}

// Word n is bytes 2n and 2n+1. The second test rejects a word that would run past the end: a
// 5-byte header allows n = 0 and 1 only.
std::optional<std::uint16_t> XpnetHeader::Word(std::string_view header, std::size_t n) {
  if (n > header.size() / 2 || 2 * n + 2 > header.size()) return std::nullopt;
  return static_cast<std::uint16_t>(BigEndian(header.substr(2 * n, 2)));
}

// Missing bytes of value become zero, and bytes after the second are ignored.
bool XpnetHeader::SetWord(std::string& header, std::size_t n, std::string_view value) {
  if (n > header.size() / 2 || 2 * n + 2 > header.size()) return false;
  header[2 * n] = value.size() > 0 ? value[0] : '\0';
  header[2 * n + 1] = value.size() > 1 ? value[1] : '\0';
  return true;
}

// Built once, on the first call.
const std::vector<PseudoFieldPosition>& PseudoFieldPositions() {
  static const std::vector<PseudoFieldPosition> positions = {
      {"#MSG-SOURCE", XpnetHeader::kSymSourceOffset, XpnetHeader::kSymNameLength},
      {"#MSG-DESTINATION", XpnetHeader::kSymDestOffset, XpnetHeader::kSymNameLength},
      {"#MSG-FAIL", XpnetHeader::kFailOffset, 2},
      {"#MSG-LENGTH", XpnetHeader::kLengthOffset, 2},
      {"#MSG-SEQ-NUM", XpnetHeader::kSequenceOffset, 4},
      {"#MSG-TIMESTAMP", XpnetHeader::kTimestampOffset, 6},
  };
  return positions;
}

// A named field is listed only when the header holds all of its bytes. After those, "#MSG-NAME" is
// always a single space, followed by one "#MSG[n]" entry per word.
std::vector<std::pair<std::string, std::string>> PseudoFieldsFromHeader(std::string_view header) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& p : PseudoFieldPositions()) {
    if (p.offset + p.length <= header.size()) out.emplace_back(p.name, header.substr(p.offset, p.length));
  }
  out.emplace_back("#MSG-NAME", " ");
  // Words up to the text pointer; a header kept with a message is exactly
  // that long, so its size bounds the loop.
  std::size_t words = header.size() / 2;
  // With Text Ptr 108 and a header of 108 bytes or more, this gives 54 words, #MSG[0] to #MSG[53].
  // An odd pointer rounds down.
  if (auto textPtr = XpnetHeader::Word(header, XpnetHeader::kTextPtrOffset / 2)) {
    words = std::min<std::size_t>(words, *textPtr / 2);
  }
  char name[24];
  for (std::size_t n = 0; n < words; ++n) {
    std::snprintf(name, sizeof name, "#MSG[%d]", static_cast<int>(n));
    out.emplace_back(name, header.substr(2 * n, 2));
  }
  return out;
}

std::vector<XpnetHeaderRow> FormatXpnetHeader(std::string_view header) {
  std::vector<XpnetHeaderRow> rows;
  for (const auto& f : kFields) {
    // The fields are in ascending offset order, so a short header keeps the rows that fit and
    // stops at the first field that does not.
    if (f.offset + f.length > header.size()) return rows;
    const auto bytes = header.substr(f.offset, f.length);
    rows.push_back({WordLabel(f.offset, f.length), std::string(f.name), FieldValue(f, bytes), SpacedHex(bytes)});
  }
  const auto uSize = static_cast<unsigned char>(header[XpnetHeader::kUSizeOffset]);
  // U-Size counts words: U-Size 3 means 6 bytes after kSize. They are shown only when all of them
  // are present.
  const std::size_t userBytes = 2u * uSize;
  if (uSize != 0 && XpnetHeader::kSize + userBytes <= header.size()) {
    const auto bytes = header.substr(XpnetHeader::kSize, userBytes);
    rows.push_back({"U-DATA", "DATA", PrintableText(bytes), SpacedHex(bytes)});
  }
  return rows;
}

// Each slot starts from its default. A given value's first two bytes form the word big-endian, and
// missing bytes count as zero: "AB" gives 0x4142, and an empty value gives 0.
std::vector<RoutingHeader::Override> RoutingHeader::OverridesFrom(
    const std::array<std::optional<std::string_view>, kOverrideCount>& fieldValues) {
  std::vector<Override> out;
  out.reserve(kOverrideCount);
  for (std::size_t i = 0; i < kOverrideCount; ++i) {
    Override o{kOverrideWords[i], kOverrideDefaults[i]};
    if (const auto& v = fieldValues[i]) {
      const unsigned hi = v->size() > 0 ? static_cast<unsigned char>((*v)[0]) : 0;
      const unsigned lo = v->size() > 1 ? static_cast<unsigned char>((*v)[1]) : 0;
      o.value = static_cast<std::uint16_t>(hi << 8 | lo);
    }
    out.push_back(o);
  }
  return out;
}

// Layout: "SVSN", a zero word, two flag bytes, the 16-byte destination name, the override count,
// then a word/value pair for each override. That is 26 + 4 × count bytes, which Parse expects.
void RoutingHeader::AppendTo(std::string& out) const {
  auto put16 = [&out](unsigned v) {
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
    out.push_back(static_cast<char>(v & 0xFF));
  };
  out += "SVSN";
  put16(0);
  // The station flag goes out little-endian, as the router reads it.
  out.push_back(simulateStation ? '\x01' : '\0');
  out.push_back('\0');
  std::string name(XpnetHeader::kSymNameLength, ' ');
  // A longer destination is cut to the name length; a shorter one keeps the padding spaces.
  name.replace(0, std::min(destination.size(), name.size()), destination.substr(0, name.size()));
  out += name;
  put16(static_cast<unsigned>(overrides.size()));
  for (const auto& o : overrides) {
    put16(o.word);
    put16(o.value);
  }
}

std::optional<RoutingHeader> RoutingHeader::Parse(std::string_view data, std::size_t* consumed) {
  constexpr std::size_t kFixed = 26;
  if (data.size() < kFixed || data.substr(0, 4) != "SVSN") return std::nullopt;
  const auto count = static_cast<std::size_t>(BigEndian(data.substr(24, 2)));
  // Checking the count against the bytes left keeps every pair read in range: 34 bytes allow at
  // most 2 overrides.
  if (count > (data.size() - kFixed) / 4) return std::nullopt;
  RoutingHeader h;
  // Either flag byte being nonzero sets the flag, so both byte orders read back.
  h.simulateStation = data[6] != 0 || data[7] != 0;
  h.destination = std::string(data.substr(8, XpnetHeader::kSymNameLength));
  while (!h.destination.empty() && h.destination.back() == ' ') h.destination.pop_back();
  for (std::size_t i = 0; i < count; ++i) {
    const auto at = kFixed + 4 * i;
    h.overrides.push_back({static_cast<std::uint16_t>(BigEndian(data.substr(at, 2))),
                           static_cast<std::uint16_t>(BigEndian(data.substr(at + 2, 2)))});
  }
  // Tells the caller where the data after the routing header starts.
  if (consumed) *consumed = kFixed + 4 * count;
  return h;
}

}  // namespace tarvo
