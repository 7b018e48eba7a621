/*
 * Reads, builds and displays XPNET headers and the "SVSN" routing header. Field offsets here come
 * from kXpnetHeaderLayout, whose coverage is checked at compile time. Number reads big-endian
 * unsigned values and underlies Word, Split, the rows of FormatXpnetHeader and the pseudo-field
 * values. Split cuts received data into header and text using the "Text Ptr" and "Length" fields,
 * either rejecting or clamping values that do not fit. Pseudo fields are CONSTANT FieldDefs built
 * once and found by name. RoutingHeader writes and parses a fixed prefix followed by word
 * overrides.
 */
#include "model/host_header.h"

#include <algorithm>
#include <cstdio>

#include "utils/hex.h"
#include "utils/tandem_time.h"

namespace tarvo {
namespace {

// The layout table must cover the header without gaps, in enumeration
// order: every offset in the system comes from it.
constexpr bool LayoutIsContiguous() {
  std::size_t at = 0;
  for (std::size_t i = 0; i < kXpnetHeaderLayout.size(); ++i) {
    const auto& f = kXpnetHeaderLayout[i];
    // Each entry must sit at the index of its field's value, start where the previous one ended
    // and be non-empty.
    if (static_cast<std::size_t>(f.field) != i || f.offset != at || f.length == 0) return false;
    at = f.end();
  }
  // The entries together must span exactly kSize bytes.
  return at == XpnetHeader::kSize;
}
static_assert(LayoutIsContiguous());
static_assert(RoutingHeader::kSize == 50);

std::string Format(const char* pattern, std::size_t a, std::size_t b = 0) {
  char buf[200];
  // snprintf truncates to the buffer, and the second argument is passed even when the pattern uses
  // only one. Both are size_t, matching %zu.
  std::snprintf(buf, sizeof buf, pattern, a, b);
  return buf;
}

// The bytes of [offset, offset + n) that the data holds.
std::string_view Slice(std::string_view data, std::size_t offset, std::size_t n) {
  // An offset at or past the end gives an empty view, and substr shortens n to what remains. For
  // example, 10 bytes of data, offset 8 and n 4 give 2 bytes.
  if (offset >= data.size()) return {};
  return data.substr(offset, n);
}

std::string PrintableText(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  // Bytes outside printable ASCII (32 to 126) show as '.'.
  for (unsigned char c : bytes) out.push_back(c >= 32 && c <= 126 ? static_cast<char>(c) : '.');
  return out;
}

std::string SpacedHex(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 3);
  for (char c : bytes) {
    // Each byte's hex text is followed by a blank; the reserve assumes three characters per byte.
    AppendHex(out, std::string_view(&c, 1));
    out.push_back(' ');
  }
  return out;
}

// The display value of a field whose bytes the header holds in full.
std::string FieldValue(const XpnetFieldLayout& f, std::string_view bytes) {
  switch (f.kind) {
    case XpnetFieldKind::Number:
      // The two bytes are reinterpreted as signed, so FF FF shows "-1". Number32 does the same
      // with four bytes.
      return std::to_string(static_cast<std::int16_t>(XpnetHeader::Number(bytes, 0, 2).value_or(0)));
    case XpnetFieldKind::Number32:
      return std::to_string(static_cast<std::int32_t>(XpnetHeader::Number(bytes, 0, 4).value_or(0)));
    case XpnetFieldKind::Number48:
    case XpnetFieldKind::Byte:
      // These kinds show unsigned. A field longer than 8 bytes makes Number fail and shows 0.
      return std::to_string(XpnetHeader::Number(bytes, 0, bytes.size()).value_or(0));
    case XpnetFieldKind::Text:
      return PrintableText(bytes);
  }
  return {};
}

std::string WordLabel(const XpnetFieldLayout& f) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "MSG[%d]", static_cast<int>(f.word()));
  std::string label = buf;
  // One-byte fields name their half of the word: an even offset is the high byte, <0:7>, and an
  // odd offset is the low byte, <8:15>.
  if (f.length == 1) label += (f.offset % 2 == 0) ? ".<0:7>" : ".<8:15>";
  return label;
}

const std::array<FieldDef, kPseudoFields.size()>& PseudoFieldDefinitions() {
  // A function-local static is built once on first use, so pointers handed out by FindPseudoField
  // stay valid for the rest of the program.
  static const std::array<FieldDef, kPseudoFields.size()> defs = [] {
    std::array<FieldDef, kPseudoFields.size()> out;
    for (std::size_t i = 0; i < kPseudoFields.size(); ++i) {
      const PseudoFieldSpec& p = kPseudoFields[i];
      FieldDef& d = out[i];
      d.name = std::string(p.name);
      d.type = FieldType::CONSTANT;
      d.representation = p.representation;
      d.length = p.length;
      d.numeric = p.numeric;
    }
    return out;
  }();
  return defs;
}

}  // namespace

std::string XpnetHeader::MakeDefault() {
  // The header starts as all zero bytes, with Dest set to 0xFFFF and TextPtr set to kSize, so the
  // text begins right after the fixed header. The statuses are ignored because both words lie
  // within the kSize bytes.
  std::string h(kSize, '\0');
  (void)SetWord(h, XpnetLayout(XpnetField::Dest).word(), 0xFFFF);
  (void)SetWord(h, XpnetLayout(XpnetField::TextPtr).word(), static_cast<std::uint16_t>(kSize));
  return h;
}

std::optional<std::uint64_t> XpnetHeader::Number(std::string_view bytes, std::size_t offset,
                                                 std::size_t length) noexcept {
  // A uint64 holds at most 8 bytes. The range test is written as length > size - offset so that
  // offset + length cannot overflow.
  if (length == 0 || length > 8 || offset > bytes.size() || length > bytes.size() - offset) return std::nullopt;
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < length; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[offset + i]);
  return v;
}

std::optional<std::uint16_t> XpnetHeader::Word(std::string_view header, std::size_t n) noexcept {
  // n counts 16-bit words, and a trailing odd byte is not a word. This bound means Number always
  // succeeds below.
  if (n >= header.size() / 2) return std::nullopt;
  return static_cast<std::uint16_t>(*Number(header, 2 * n, 2));
}

Status XpnetHeader::SetWord(std::string& header, std::size_t n, std::uint16_t value) {
  if (n >= header.size() / 2) {
    return Status::Fail(Format("Word %zu is past the end of an XPNET header of %zu bytes", n, header.size()));
  }
  // The high byte goes first, matching how Number reads words back.
  header[2 * n] = static_cast<char>(value >> 8);
  header[2 * n + 1] = static_cast<char>(value & 0xFF);
  return Status::Ok();
}

std::uint16_t XpnetHeader::WordFromBytes(std::string_view bytes) noexcept {
  // Missing bytes read as 0, so the single byte 0x12 gives 0x1200.
  const unsigned hi = bytes.size() > 0 ? static_cast<unsigned char>(bytes[0]) : 0;
  const unsigned lo = bytes.size() > 1 ? static_cast<unsigned char>(bytes[1]) : 0;
  return static_cast<std::uint16_t>(hi << 8 | lo);
}

Result<XpnetSplit> XpnetHeader::Split(std::string_view data, SplitPolicy policy) {
  const XpnetFieldLayout& length = XpnetLayout(XpnetField::Length);
  const XpnetFieldLayout& textPtr = XpnetLayout(XpnetField::TextPtr);
  const XpnetFieldLayout& fail = XpnetLayout(XpnetField::Fail);
  // Clamp never fails. Short data gives an empty split, the text pointer is capped at the data
  // size and the text is capped to the bytes after the header.
  if (policy == SplitPolicy::Clamp) {
    XpnetSplit s;
    if (data.size() < kMinReceived) return s;
    // Data of exactly 77 bytes cuts "Text Ptr": it reads as 0, so the whole
    // data is text.
    const std::size_t h = std::min<std::size_t>(Number(data, textPtr.offset, 2).value_or(0), data.size());
    const std::size_t d = Number(data, length.offset, 2).value_or(0);
    s.header = data.substr(0, h);
    // A zero "Length" leaves the text empty even when bytes follow the header.
    if (d != 0) s.text = data.substr(h, std::min(d, data.size() - h));
    s.fail = static_cast<std::uint16_t>(Number(data, fail.offset, 2).value_or(0));
    return s;
  }
  // Data of 77 bytes is long enough in general but cuts "Text Ptr" itself.
  if (data.size() < kMinReceived || data.size() < textPtr.end()) {
    return Status::Fail(SplitError::TooShort,
                        Format("Received data of %zu bytes is too short for an XPNET header", data.size()));
  }
  const auto d = static_cast<std::size_t>(*Number(data, length.offset, 2));
  const auto h = static_cast<std::size_t>(*Number(data, textPtr.offset, 2));
  if (h > data.size()) {
    return Status::Fail(SplitError::TextPtrOutOfRange,
                        Format("XPNET header \"Text Ptr\" %zu is past the end of the data (%zu bytes)", h,
                               data.size()));
  }
  // Written as a subtraction because h <= size here. For example, 100 bytes with h 60 and d 50
  // fails, since only 40 bytes follow.
  if (d > data.size() - h) {
    return Status::Fail(SplitError::TextOutOfRange,
                        Format("XPNET header \"Length\" %zu is more than the %zu bytes after the header", d,
                               data.size() - h));
  }
  XpnetSplit s;
  s.header = data.substr(0, h);
  if (d != 0) s.text = data.substr(h, d);
  s.fail = static_cast<std::uint16_t>(*Number(data, fail.offset, 2));
  return s;
}

std::vector<XpnetHeaderRow> FormatXpnetHeader(std::string_view header) {
  std::vector<XpnetHeaderRow> rows;
  for (const auto& f : kXpnetHeaderLayout) {
    // Rows stop at the first field the header does not hold in full. A short header gets only its
    // leading rows and never a U-DATA row.
    if (f.end() > header.size()) return rows;
    const auto bytes = header.substr(f.offset, f.length);
    rows.push_back({WordLabel(f), std::string(f.name), FieldValue(f, bytes), SpacedHex(bytes)});
  }
  // Reached only when the whole layout fits, so Number succeeds. USize counts words, so for
  // example USize 3 means 6 bytes of user data right after the fixed header.
  const std::size_t userBytes = 2u * *XpnetHeader::Number(header, XpnetHeader::Offset(XpnetField::USize), 1);
  if (userBytes != 0 && XpnetHeader::kSize + userBytes <= header.size()) {
    const auto bytes = header.substr(XpnetHeader::kSize, userBytes);
    rows.push_back({"U-DATA", "DATA", PrintableText(bytes), SpacedHex(bytes)});
  }
  return rows;
}

const FieldDef* FindPseudoField(std::string_view name) noexcept {
  // Pseudo-field names start with '#' and have at least four characters; other names skip the
  // search.
  if (name.size() < 4 || name[0] != '#') return nullptr;
  const auto& defs = PseudoFieldDefinitions();
  for (std::size_t i = 0; i < kPseudoFields.size(); ++i) {
    if (kPseudoFields[i].name == name) return &defs[i];
  }
  return nullptr;
}

std::vector<PseudoFieldValue> PseudoFieldsFromHeader(std::string_view header) {
  std::vector<PseudoFieldValue> out;
  out.reserve(kPseudoFields.size() + header.size() / 2);
  for (const PseudoFieldSpec& p : kPseudoFields) {
    const XpnetFieldLayout& f = XpnetLayout(p.field);
    switch (p.place) {
      case PseudoFieldPlace::Field:
        // A header too short for the field gives fewer bytes, or none.
        out.push_back({p.name, 0, f.offset, std::string(Slice(header, f.offset, f.length))});
        break;
      case PseudoFieldPlace::TimestampText: {
        const auto stamp = XpnetHeader::Number(header, f.offset, f.length);
        // A timestamp the header does not hold in full gives empty text.
        out.push_back({p.name, 0, f.offset, stamp ? FormatTandemTimestamp(*stamp) : std::string()});
        break;
      }
      case PseudoFieldPlace::None:
        // A pseudo field with no place in the header gets a single blank.
        out.push_back({p.name, 0, 0, " "});
        break;
      case PseudoFieldPlace::EveryWord:
        // A header kept with a message is exactly "Text Ptr" bytes long, so
        // its size gives the words before the text.
        for (std::size_t n = 0; n < header.size() / 2; ++n) {
          // Each word gets its own entry, with index n and offset 2n.
          out.push_back({p.name, static_cast<int>(n), 2 * n, std::string(header.substr(2 * n, 2))});
        }
        break;
    }
  }
  return out;
}

std::vector<RoutingHeader::Override> RoutingHeader::OverridesFrom(
    const std::array<std::optional<std::string_view>, kOverrideCount>& fieldValues) {
  std::vector<Override> out;
  out.reserve(kOverrideCount);
  for (std::size_t i = 0; i < kOverrideCount; ++i) {
    // Each override starts from its default word and value, and the value is replaced when a field
    // value is given. Values shorter than two bytes are padded with zeros by WordFromBytes.
    Override o{kOverrideWords[i], kOverrideDefaults[i]};
    if (const auto& v = fieldValues[i]) o.value = XpnetHeader::WordFromBytes(*v);
    out.push_back(o);
  }
  return out;
}

void RoutingHeader::AppendTo(std::string& out) const {
  auto put16 = [&out](unsigned v) {
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
    out.push_back(static_cast<char>(v & 0xFF));
  };
  // Parse expects the destination name at offset 8 and the override count at offset 24, so the
  // order of these writes must match.
  out += "SVSN";
  put16(0);
  // The station flag goes out little-endian, as the router reads it.
  out.push_back(simulateStation ? '\x01' : '\0');
  out.push_back('\0');
  std::string name(XpnetHeader::kSymNameLength, ' ');
  // A longer destination is cut to kSymNameLength, and a shorter one is padded with blanks, which
  // Parse strips again.
  name.replace(0, std::min(destination.size(), name.size()), destination.substr(0, name.size()));
  out += name;
  put16(static_cast<unsigned>(overrides.size()));
  for (const auto& o : overrides) {
    put16(o.word);
    put16(o.value);
  }
}

Result<RoutingHeader> RoutingHeader::Parse(std::string_view data) {
  if (data.size() < kFixedSize) {
    return Status::Fail(Format("Routing header of %zu bytes is shorter than %zu bytes", data.size(), kFixedSize));
  }
  if (data.substr(0, 4) != "SVSN") return Status::Fail("Routing header does not start with \"SVSN\"");
  const auto count = static_cast<std::size_t>(*XpnetHeader::Number(data, 24, 2));
  // Each override is 4 bytes. Comparing by division keeps count × 4 from overflowing.
  if (count > (data.size() - kFixedSize) / 4) {
    return Status::Fail(Format("Routing header announces %zu word overrides; the data holds %zu", count,
                               (data.size() - kFixedSize) / 4));
  }
  RoutingHeader h;
  // A nonzero value in either flag byte sets the flag, so it reads as set in either byte order.
  h.simulateStation = data[6] != 0 || data[7] != 0;
  h.destination = std::string(data.substr(8, XpnetHeader::kSymNameLength));
  while (!h.destination.empty() && h.destination.back() == ' ') h.destination.pop_back();
  h.overrides.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = kFixedSize + 4 * i;
    h.overrides.push_back({static_cast<std::uint16_t>(*XpnetHeader::Number(data, at, 2)),
                           static_cast<std::uint16_t>(*XpnetHeader::Number(data, at + 2, 2))});
  }
  return h;
}

}  // namespace tarvo
