/*
 * Encodes and decodes the token buffer wire layout that TokenWireFormat describes, for both BASE24
 * and OTHERTOKEN buffers. For derives the layout from a field definition and the document options.
 * The number, ID and length encoders write the pieces, and SerializeTokenBuffer assembles them
 * into an optional header followed by the tokens. ParseTokenBuffer clamps the range and hands off
 * to a BASE24 or an OTHERTOKEN parser. Both parsers read the same pieces back and pass each token
 * to a TokenParseSink, which reports how many data bytes it used.
 */
#include "rules/token_codec.h"

#include <charconv>
#include <limits>

#include "utils/ebcdic.h"
#include "utils/hex.h"
#include "utils/text.h"

namespace tarvo {
namespace {

constexpr std::string_view kNotEnoughData = " Not Enough Data";
constexpr std::string_view kMissingEyeCatcher = " Missing Header Token Eye Catcher %s";
constexpr std::string_view kLengthBeyondData =
    " Tokens length in the header token is more than available data. Length %d, available %d";
constexpr std::string_view kBadHeaderNumber = " Invalid Number In Header Token";

constexpr std::string_view kBadTokenId = "Invalid Token ID %s";
constexpr std::string_view kTokenLengthTooBig = "Token %s Length Does Not Fit The Length Field";
constexpr std::string_view kCountTooBig = "Tokens Count Does Not Fit The Header Token";
constexpr std::string_view kBufferTooBig = "Tokens Length Does Not Fit The Header Token";

// Each "%d" in the pattern is replaced by a and then b, in that order, and any text after the last
// marker is kept. For example, kLengthBeyondData with 300 and 120 gives "... Length 300, available
// 120".
std::string FillD2(std::string_view pattern, std::uint64_t a, std::uint64_t b) {
  std::string out;
  std::size_t from = 0;
  for (std::uint64_t v : {a, b}) {
    const auto at = pattern.find("%d", from);
    if (at == std::string_view::npos) break;
    out.append(pattern.substr(from, at - from));
    out += std::to_string(v);
    from = at + 2;
  }
  out.append(pattern.substr(from));
  return out;
}

// An empty text also counts as blank here.
bool IsBlankText(std::string_view t) {
  for (char c : t)
    if (c != ' ') return false;
  return true;
}

std::string_view TrimRightBlanks(std::string_view t) {
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  return t;
}

// The representation in which a buffer's numbers are written.
Representation NumberForm(const TokenWireFormat& f) {
  // BASE24 numbers are only ever binary or ASCII decimal, even for a format that was not built
  // through For with another representation.
  if (f.IsBase24()) return f.IsBinary() ? Representation::BINARY : Representation::ASCII;
  return f.representation;
}

bool StartsWith(std::string_view data, std::size_t at, std::string_view what) {
  // The size test comes before substr, so an offset past the end gives false instead of throwing,
  // and the unsigned subtraction cannot wrap.
  return at <= data.size() && data.size() - at >= what.size() && data.substr(at, what.size()) == what;
}

}  // namespace

TokenWireFormat TokenWireFormat::For(const FieldDef& def, const DocumentOptions& options) {
  TokenWireFormat f;
  f.type = def.tokenType;
  f.representation = def.representation;
  // BASE24 fixes the ID at two characters and the length at 2 bytes (binary) or 5 digits.
  // OTHERTOKEN takes both widths from the definition. The option flags are copied for either type.
  if (f.type == TokenType::BASE24) {
    if (f.representation != Representation::BINARY) f.representation = Representation::ASCII;
    f.idWidth = 2;
    f.lengthWidth = f.IsBinary() ? 2 : 5;
  } else {
    f.idWidth = def.tokenIdLength;
    f.lengthWidth = def.tokenLengthLength;
  }
  f.lengthInWords = options.tokenLengthWord;
  f.xmlEyeCatcher = options.xmlEyeCatcher;
  f.doNotCountHeader = options.doNotCountHdrToken;
  return f;
}

TokenWireFormat TokenWireFormat::Base24(bool binary, const DocumentOptions& options) {
  // A throwaway definition sends the BASE24 defaults through the same path as For.
  FieldDef def;
  def.type = FieldType::TOKENBUFFER;
  def.tokenType = TokenType::BASE24;
  def.representation = binary ? Representation::BINARY : Representation::ASCII;
  return For(def, options);
}

std::optional<std::string> EncodeTokenNumber(std::uint64_t value, std::size_t width, Representation rep) {
  if (width == 0) return std::nullopt;
  std::string out;
  if (rep == Representation::BINARY) {
    // The value must fit in width bytes. The shift is skipped when width is 8 or more, because a
    // 64-bit shift is undefined. Wider fields get leading zero bytes. For example, 300 in width 2
    // is 0x01 0x2C.
    if (width < 8 && (value >> (8 * width)) != 0) return std::nullopt;
    out.assign(width, '\0');
    for (std::size_t i = 0; i < width && i < 8; ++i)
      out[width - 1 - i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
  }
  char buf[24];
  // 24 characters hold any 64-bit value in base 10, so the error code never matters. For example,
  // 42 in width 5 gives "00042", and 255 as HEXINASCII in width 4 gives "00FF". EBCDIC is
  // converted only after the zero padding is added.
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, value, rep == Representation::HEXINASCII ? 16 : 10);
  (void)ec;
  const auto digits = static_cast<std::size_t>(p - buf);
  if (digits > width) return std::nullopt;
  out.assign(width - digits, '0');
  for (char* c = buf; c < p; ++c) out += (*c >= 'a' && *c <= 'f') ? static_cast<char>(*c - 'a' + 'A') : *c;
  if (rep == Representation::EBCDIC) return AsciiToEbcdic(out);
  return out;
}

std::optional<std::uint64_t> DecodeTokenNumber(std::string_view bytes, Representation rep) {
  if (bytes.empty()) return std::nullopt;
  std::uint64_t v = 0;
  if (rep == Representation::BINARY) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      // A value is refused only when a shift would push a nonzero top byte out. Leading zero bytes
      // beyond eight are therefore accepted.
      if ((v >> 56) != 0) return std::nullopt;
      v = (v << 8) | static_cast<unsigned char>(bytes[i]);
    }
    return v;
  }
  const std::uint64_t base = rep == Representation::HEXINASCII ? 16 : 10;
  for (char raw : bytes) {
    // EBCDIC bytes are mapped to ASCII one at a time and then read as decimal.
    const char c = rep == Representation::EBCDIC ? static_cast<char>(ByteEbcdic2Ascii(static_cast<unsigned char>(raw)))
                                                 : raw;
    int d = -1;
    if (base == 16) d = HexDigitValue(c);
    else if (c >= '0' && c <= '9') d = c - '0';
    if (d < 0) return std::nullopt;
    // The check runs before the multiply-add, so the result never wraps.
    if (v > (std::numeric_limits<std::uint64_t>::max() - static_cast<std::uint64_t>(d)) / base) return std::nullopt;
    v = v * base + static_cast<std::uint64_t>(d);
  }
  return v;
}

std::optional<std::string> EncodeHeaderCount(const TokenWireFormat& f, std::size_t tokens) {
  // When the header counts itself it adds one, so 3 tokens are written as 4.
  const std::uint64_t n = f.HeaderCountsItself() ? std::uint64_t{tokens} + 1 : tokens;
  return EncodeTokenNumber(n, f.HeaderNumberWidth(), NumberForm(f));
}

std::optional<std::string> EncodeHeaderLength(const TokenWireFormat& f, std::size_t bufferBytes) {
  std::uint64_t n = bufferBytes;
  // bufferBytes includes the header. Without self-counting the header is subtracted, clamped at
  // zero. For example, an ASCII header is 12 bytes, so a 112-byte buffer is written as 100.
  if (!f.HeaderCountsItself()) n = bufferBytes >= f.HeaderSize() ? bufferBytes - f.HeaderSize() : 0;
  return EncodeTokenNumber(n, f.HeaderNumberWidth(), NumberForm(f));
}

std::optional<std::string> EncodeTokenLength(const TokenWireFormat& f, std::size_t dataBytes) {
  const std::size_t width = f.LengthDigits();
  // A width of 0 means OTHERTOKEN has no length field. The result is an empty piece, not a
  // failure.
  if (width == 0) return std::string();
  // Word lengths round up, so 7 bytes become 4 words. For BASE24 ASCII the blank added below is
  // counted by LengthFieldSize.
  const std::uint64_t v = f.WordLengths() ? (std::uint64_t{dataBytes} + 1) / 2 : dataBytes;
  auto out = EncodeTokenNumber(v, width, NumberForm(f));
  if (out && f.IsBase24() && !f.IsBinary()) out->push_back(' ');
  return out;
}

std::optional<std::size_t> TokenDataBytes(const TokenWireFormat& f, std::uint64_t lengthValue) {
  // Values are capped at 32 bits, so doubling them for words cannot overflow.
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
  if (lengthValue > kMax) return std::nullopt;
  return static_cast<std::size_t>(f.WordLengths() ? lengthValue * 2 : lengthValue);
}

std::optional<std::string> EncodeTokenId(const TokenWireFormat& f, std::string_view id) {
  if (id.empty() || IsBlankText(id)) return std::nullopt;
  if (f.IsBase24()) {
    if (id.size() != 2) return std::nullopt;
    return std::string(id);
  }
  if (f.IsBinary()) {
    // A BINARY ID is given as hexadecimal text, and idWidth counts bytes. A width of 2 therefore
    // needs exactly 4 hex digits.
    auto bytes = FromHex(id);
    if (!bytes || bytes->empty()) return std::nullopt;
    if (f.idWidth != 0 && bytes->size() != f.idWidth) return std::nullopt;
    return bytes;
  }
  // Trailing blanks are dropped, and the ID is then blank-padded to the fixed width, or to its own
  // length when the width is 0. For example, "AB " at width 4 becomes "AB  ".
  const std::string_view trimmed = TrimRightBlanks(id);
  const std::size_t width = f.idWidth != 0 ? f.idWidth : trimmed.size();
  if (trimmed.size() > width || width > kMaxTokenIdWidth) return std::nullopt;
  std::string out(trimmed);
  out.resize(width, ' ');
  if (f.representation == Representation::EBCDIC) return AsciiToEbcdic(out);
  return out;
}

std::optional<std::string> CanonicalTokenId(const TokenWireFormat& f, std::string_view id) {
  // Only IDs that can be written have a canonical form. BINARY IDs are upper-cased, so "0a1b" and
  // "0A1B" name the same token.
  if (!EncodeTokenId(f, id)) return std::nullopt;
  if (f.IsBase24()) return std::string(id);
  if (f.IsBinary()) {
    std::string out;
    for (char c : id) out += (c >= 'a' && c <= 'f') ? static_cast<char>(c - 'a' + 'A') : c;
    return out;
  }
  return std::string(TrimRightBlanks(id));
}

namespace {

// The canonical ID of ID bytes read from the wire; empty when unusable.
std::string IdFromWire(const TokenWireFormat& f, std::string_view wire) {
  // A blank BASE24 ID becomes empty, which the parsers treat as unusable. Text IDs lose their
  // trailing blanks so that they match CanonicalTokenId.
  if (f.IsBase24()) return IsBlankText(wire) ? std::string() : std::string(wire);
  if (f.IsBinary()) return ToHex(wire);
  std::string text = f.representation == Representation::EBCDIC ? EbcdicToAscii(wire) : std::string(wire);
  text.resize(TrimRightBlanks(text).size());
  return text;
}

Status AppendToken(const TokenWireFormat& f, std::string& out, const RawToken& t) {
  const auto id = EncodeTokenId(f, t.id);
  if (!id) return Status::Fail(FormatPattern(kBadTokenId, t.id));
  std::size_t dataBytes = t.data.size();
  // Padding applies only to word lengths with a length field. Odd data gets one pad byte, and the
  // length describes the padded size. For example, 5 bytes become 6 bytes, written as 3 words.
  const bool pad = f.WordLengths() && f.LengthDigits() != 0 && dataBytes % 2 != 0;
  if (pad) ++dataBytes;
  const auto length = EncodeTokenLength(f, dataBytes);
  if (!length) return Status::Fail(FormatPattern(kTokenLengthTooBig, t.id));
  // The order here is eye catcher, ID, length, data, then pad, which is the order the parsers
  // read.
  if (f.IsBase24()) out.append(kTokenEyeCatcher);
  out += *id;
  out += *length;
  out += t.data;
  if (pad) out.push_back(f.PadByte());
  return Status::Ok();
}

}  // namespace

Result<std::string> SerializeTokenBuffer(const TokenWireFormat& f, std::span<const RawToken> tokens) {
  std::string body;
  for (const auto& t : tokens)
    if (Status appended = AppendToken(f, body, t); !appended) return appended;
  // OTHERTOKEN has no header token, so the tokens alone are the buffer.
  if (!f.IsBase24()) return body;
  const auto count = EncodeHeaderCount(f, tokens.size());
  if (!count) return Status::Fail(kCountTooBig);
  // The header length is computed over header plus body; EncodeHeaderLength takes the header out
  // again when it is not counted.
  const auto length = EncodeHeaderLength(f, f.HeaderSize() + body.size());
  if (!length) return Status::Fail(kBufferTooBig);
  std::string out;
  out.reserve(f.HeaderSize() + body.size());
  out.append(f.HeaderEyeCatcher());
  out += *count;
  out += *length;
  out += body;
  return out;
}

namespace {

// An empty text is the failure reported for malformed BASE24 tokens.
Status Fail(std::string error = {}) {
  return Status::Fail(std::move(error));
}

Result<std::size_t> ParseBase24(const TokenWireFormat& f, std::string_view data, std::size_t s, std::size_t limit,
                             TokenParseSink& sink) {
  // avail is clamped at zero when start is at or past limit.
  const std::size_t avail = limit > s ? limit - s : 0;
  if (avail < f.HeaderSize()) return Fail(std::string(kNotEnoughData));
  const std::string_view eye = f.HeaderEyeCatcher();
  if (!StartsWith(data, s, eye)) return Fail(FormatPattern(kMissingEyeCatcher, eye));
  const std::size_t w = f.HeaderNumberWidth();
  const Representation form = NumberForm(f);
  const auto count = DecodeTokenNumber(data.substr(s + eye.size(), w), form);
  const auto length = DecodeTokenNumber(data.substr(s + eye.size() + w, w), form);
  if (!count || !length) return Fail(std::string(kBadHeaderNumber));
  // Without self-counting the header length excludes the header, so HeaderSize is added before the
  // length is compared with the available bytes.
  const std::uint64_t total = f.HeaderCountsItself() ? *length : *length + f.HeaderSize();
  if (avail < total) return Fail(FillD2(kLengthBeyondData, *length, avail));

  TokenHeaderView header;
  header.offset = s;
  header.eyeCatcherSize = eye.size();
  header.numberSize = w;
  header.count = *count;
  header.length = *length;
  // A self-counting count includes the header, so tokens is count minus one. A count of 0 is read
  // as no tokens rather than wrapping.
  header.tokens = static_cast<std::size_t>(f.HeaderCountsItself() ? (*count == 0 ? 0 : *count - 1) : *count);
  sink.OnHeader(header);

  // The fixed bytes before each token's data are 6 for binary (eye catcher 2, ID 2, length 2) and
  // 10 for ASCII (digits plus blank).
  const std::size_t tokenHeader = f.TokenEyeCatcherSize() + 2 + f.LengthFieldSize();
  std::size_t p = s + f.HeaderSize();
  for (std::size_t i = 0; i < header.tokens; ++i) {
    // p never passes limit, because each step ends at a dataLimit that was checked against limit.
    // Every token must begin with "! ".
    if (limit - p < tokenHeader || !StartsWith(data, p, kTokenEyeCatcher)) return Fail();
    TokenView t;
    t.offset = p;
    t.eyeCatcherSize = 2;
    t.idSize = 2;
    t.id = IdFromWire(f, data.substr(p + 2, 2));
    if (t.id.empty()) return Fail();
    t.lengthSize = f.LengthFieldSize();
    // The length digits follow the eye catcher and ID at p+4. The ASCII trailing blank is skipped,
    // not checked.
    const auto value = DecodeTokenNumber(data.substr(p + 4, f.LengthDigits()), form);
    const auto bytes = value ? TokenDataBytes(f, *value) : std::nullopt;
    t.dataOffset = p + tokenHeader;
    if (!bytes || *bytes > limit - t.dataOffset) return Fail();
    t.hasLength = true;
    t.dataLength = *bytes;
    t.dataLimit = t.dataOffset + *bytes;
    const auto used = sink.OnToken(t);
    // A sink may use fewer bytes than announced, but p still moves to dataLimit, so any unused
    // data is stepped over.
    if (!used || *used > *bytes) return Fail();
    p = t.dataLimit;
  }
  return p;
}

Result<std::size_t> ParseOther(const TokenWireFormat& f, std::string_view data, std::size_t s, std::size_t limit,
                            TokenParseSink& sink) {
  const std::size_t lw = f.lengthWidth;
  // The defined IDs are fetched once and are used only when the ID width is variable.
  const auto defined = sink.DefinedIds();
  std::size_t p = s;
  while (p < limit) {
    const std::size_t rem = limit - p;
    TokenView t;
    t.offset = p;
    if (f.idWidth != 0) {
      // A fixed-width token that lacks room for its ID and length field ends parsing without an
      // error.
      if (rem < f.idWidth + lw) break;
      t.idSize = f.idWidth;
      t.id = IdFromWire(f, data.substr(p, f.idWidth));
    } else {
      // The longest defined ID the data begins with.
      for (const auto& id : defined) {
        // Only IDs longer than the best match so far are tried, and the data is cut at limit. For
        // example, with "A" and "AB" defined and data "ABC", the match is "AB".
        const auto wire = EncodeTokenId(f, id);
        if (!wire || wire->size() <= t.idSize || !StartsWith(data.substr(0, limit), p, *wire)) continue;
        t.idSize = wire->size();
        t.id = *CanonicalTokenId(f, id);
      }
      if (t.idSize == 0 || rem < t.idSize + lw) break;
    }
    // A blank fixed-width ID also stops parsing.
    if (t.id.empty()) break;
    t.lengthSize = lw;
    t.dataOffset = p + t.idSize + lw;
    if (lw != 0) {
      const auto value = DecodeTokenNumber(data.substr(p + t.idSize, lw), f.representation);
      const auto bytes = value ? TokenDataBytes(f, *value) : std::nullopt;
      if (!bytes || *bytes > limit - t.dataOffset) break;
      t.hasLength = true;
      t.dataLength = *bytes;
      t.dataLimit = t.dataOffset + *bytes;
    } else {
      // With no length field the token's window runs to limit, and p advances by what the sink
      // used after the ID.
      t.dataLimit = limit;
    }
    const auto used = sink.OnToken(t);
    // OTHERTOKEN stops rather than fails, so the result is the offset of the first token it could
    // not parse.
    if (!used || *used > t.dataLimit - t.dataOffset) break;
    p = t.hasLength ? t.dataLimit : t.dataOffset + *used;
  }
  return p;
}

}  // namespace

Result<std::size_t> ParseTokenBuffer(const TokenWireFormat& f, std::string_view data, std::size_t start,
                                  std::size_t limit, TokenParseSink& sink) {
  // Clamping the limit to the data, and the start to the limit, keeps both parsers inside the
  // data.
  if (limit > data.size()) limit = data.size();
  if (start > limit) start = limit;
  if (f.IsBase24()) return ParseBase24(f, data, start, limit, sink);
  return ParseOther(f, data, start, limit, sink);
}

}  // namespace tarvo
