/*
 * Implements token buffer fields. Such a field's embedded message holds, in Base24 format, a
 * header group with eye catcher, token count and total length, followed by one group per token.
 * Each token group has its own header fields (an eye catcher in Base24, the ID and an optional
 * length) and then the fields of the token's template. Building starts a buffer through
 * TokenBufferRules::Build and adds tokens with AddToken, which builds the template and recomputes
 * that token's length and the buffer header. Decoding hands ParseTokenBuffer an InstanceSink that
 * turns each parsed header and token into fields. The ByName helpers add, remove or list tokens by
 * buffer field name and rerun the message's Recompute, taking back a token that cannot be counted.
 */
#include "rules/token_buffer.h"

#include <algorithm>
#include <charconv>
#include <memory>

#include "document/tarvo_doc.h"
#include "engine/field_path.h"
#include "engine/message_builder.h"
#include "engine/message_decoder.h"
#include "engine/message_instance.h"
#include "utils/ebcdic.h"
#include "utils/hex.h"
#include "utils/text.h"

namespace tarvo {
namespace {

// Names of the structural fields. Each holds a blank, which IsTokenStructureField relies on, and
// each prefix is followed by a token ID.
constexpr std::string_view kEyeCatcherName = "Eye Catcher";
constexpr std::string_view kTokensCountName = "Tokens Count";
constexpr std::string_view kTokensLengthName = "Tokens Length";
constexpr std::string_view kDecodedGroupPrefix = "Tkn ";
constexpr std::string_view kBuiltGroupPrefix = "Token ";
constexpr std::string_view kTokenEyeCatcherPrefix = "Tkn Eye Catcher ";
constexpr std::string_view kTokenIdPrefix = "Token ID ";
constexpr std::string_view kTokenLengthPrefix = "Token Length ";
constexpr std::string_view kFillerPrefix = "Token Filler ";
constexpr std::string_view kPadPrefix = "Token Pad ";

// Error patterns whose %s FormatPattern fills with a token ID or a buffer name.
constexpr std::string_view kUnableToFindToken = "Error: Unable to find Token %s";
constexpr std::string_view kInvalidTokenId = "Error: Invalid Token ID %s";
constexpr std::string_view kTokenLengthTooBig = "Error: Token %s Length Does Not Fit The Length Field";
constexpr std::string_view kHeaderTooBig = "Error: Token Buffer %s Does Not Fit The Header Token";

std::string Concat(std::string_view a, std::string_view b) {
  std::string out;
  out.reserve(a.size() + b.size());
  out.append(a).append(b);
  return out;
}

// Reports an error once per message (the length passes run more than once).
void ReportOnce(MessageInstance& m, std::string text) {
  // Compares the whole text with every error already on the message, so a recompute pass that runs
  // again adds no duplicate line.
  const auto& errors = m.errors();
  if (std::find(errors.begin(), errors.end(), text) != errors.end()) return;
  m.ReportError(std::move(text));
}

// The value text of a number field: decimal digits as written, binary as hex.
std::string NumberText(const TokenWireFormat& f, std::string_view bytes) {
  // Binary numbers are shown as hex, EBCDIC digits are converted to ASCII, and anything else is
  // shown as its bytes.
  if (f.IsBinary()) return ToHex(bytes);
  if (f.representation == Representation::EBCDIC) return EbcdicToAscii(bytes);
  return std::string(bytes);
}

// Makes a CONSTANT field holding the given wire bytes and display value. The caller still has to
// add it to `level`.
FieldPtr Leaf(MessageInstance& level, std::string_view name, std::string bytes, std::string value,
              Representation rep) {
  FieldPtr f = level.NewField(name);
  f->type = FieldType::CONSTANT;
  f->representation = rep;
  f->bytes = std::move(bytes);
  f->value = std::move(value);
  return f;
}

// Makes a TEMPLATEFIELD with a fresh embedded message for its children. Like Leaf, it does not add
// the group to `parent`.
FieldPtr Group(std::string_view name, MessageInstance& parent) {
  FieldPtr g = parent.NewField(name);
  g->type = FieldType::TEMPLATEFIELD;
  g->embedded = parent.NewEmbedded(*g);
  return g;
}

// In Base24 position 0 is taken by the header group, so tokens start at 1.
std::size_t FirstTokenPosition(const TokenWireFormat& f) { return f.IsBase24() ? 1 : 0; }

// Fields that are not in the data or not present count zero bytes. A group counts its embedded
// message's ByteSize.
std::size_t PresentBytes(const FieldInstance& f) {
  if (f.notInData || !f.IsPresent()) return 0;
  return f.embedded ? f.embedded->ByteSize() : f.bytes.size();
}

bool HasPrefix(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// Building traces what it adds; decoding where it found it.
enum class Direction { Building, Decoding };

// When building, the trace shows key and value. When decoding, it also shows the offset in
// decimal; 24 chars hold any 64-bit size, so the to_chars error is not checked.
void TraceField(MessageInstance& m, const FieldInstance& f, Direction d = Direction::Decoding) {
  if (!m.tracing()) return;
  if (d == Direction::Building) {
    m.trace().AddLine(TracePattern::AddingField, {f.Key(), f.value});
    return;
  }
  char buf[24];
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, f.offset);
  (void)ec;
  m.trace().AddLine(TracePattern::DecodingField,
                    {f.Key(), std::string_view(buf, static_cast<std::size_t>(p - buf)), f.value});
}

// ---- Building pieces -----------------------------------------------------------

void AddHeaderGroup(MessageInstance& buffer, const TokenWireFormat& f) {
  // A new header has a count of 0 and a length equal to the header's own size. An encoding that
  // fails leaves empty bytes, which RecomputeBufferHeader overwrites on the next pass.
  FieldPtr hdr = Group(kHeaderGroupName, buffer);
  MessageInstance& h = *hdr->embedded;
  const Representation rep = f.IsBinary() ? Representation::BINARY : Representation::ASCII;
  const std::string count = EncodeHeaderCount(f, 0).value_or(std::string());
  const std::string length = EncodeHeaderLength(f, f.HeaderSize()).value_or(std::string());
  h.AddField(Leaf(h, kEyeCatcherName, std::string(f.HeaderEyeCatcher()), std::string(f.HeaderEyeCatcher()),
                  Representation::ASCII));
  h.AddField(Leaf(h, kTokensCountName, count, NumberText(f, count), rep));
  h.AddField(Leaf(h, kTokensLengthName, length, NumberText(f, length), rep));
  buffer.AddField(std::move(hdr));
}

Representation NumberRepresentation(const TokenWireFormat& f) {
  // Base24 numbers are ASCII or binary. Other formats use the buffer's own representation, so they
  // may be EBCDIC.
  if (f.IsBase24()) return f.IsBinary() ? Representation::BINARY : Representation::ASCII;
  return f.representation;
}

// The token group's header fields, from wire pieces.
void AddTokenHeaderFields(MessageInstance& token, const TokenWireFormat& f, std::string_view id,
                          std::string_view idWire, std::string_view lengthWire, std::size_t offset, Direction d) {
  // Offsets are given in sequence from `offset` (0 when building). The length field is last, so
  // `at` is not advanced after it. The ID field's value is the ID text, while its bytes are the
  // wire form.
  std::size_t at = offset;
  if (f.IsBase24()) {
    auto& eye = token.AddField(Leaf(token, Concat(kTokenEyeCatcherPrefix, id), std::string(kTokenEyeCatcher),
                                    std::string(kTokenEyeCatcher), Representation::ASCII));
    eye.offset = at;
    at += eye.bytes.size();
    TraceField(token, eye, d);
  }
  const Representation idRep = f.IsBase24() ? Representation::ASCII : f.representation;
  auto& idField =
      token.AddField(Leaf(token, Concat(kTokenIdPrefix, id), std::string(idWire), std::string(id), idRep));
  idField.offset = at;
  at += idField.bytes.size();
  TraceField(token, idField, d);
  if (f.LengthDigits() == 0) return;
  auto& len = token.AddField(Leaf(token, Concat(kTokenLengthPrefix, id), std::string(lengthWire),
                                  NumberText(f, lengthWire), NumberRepresentation(f)));
  len.offset = at;
  TraceField(token, len, d);
}

// Recomputes one token's length field (and its word pad). False when the
// length does not fit.
bool RecomputeTokenLength(FieldInstance& group, const TokenWireFormat& f) {
  // Sums the present bytes of every field after the token header, leaving out the pad. With word
  // lengths, an odd sum gets one pad byte, which is created once and later toggled between
  // Computed and Never. For example, template fields of 5 bytes get a pad and the length field
  // encodes 6.
  MessageInstance& token = *group.embedded;
  const std::size_t first = TokenHeaderFieldCount(f);
  const auto& fields = token.fields();
  // A token with fewer fields than its header has nothing to measure and counts as fitting.
  if (fields.size() < first) return true;
  if (f.LengthDigits() == 0) return true;
  FieldInstance* pad = nullptr;
  std::size_t data = 0;
  for (std::size_t i = first; i < fields.size(); ++i) {
    if (HasPrefix(fields[i]->name, kPadPrefix)) {
      pad = fields[i].get();
      continue;
    }
    data += PresentBytes(*fields[i]);
  }
  if (f.WordLengths()) {
    const bool needPad = data % 2 != 0;
    if (needPad && !pad) {
      pad = &token.AddField(Leaf(token, Concat(kPadPrefix, group.value), std::string(1, f.PadByte()),
                                 std::string(1, f.PadByte()), Representation::ASCII));
    }
    if (pad) pad->inclusionMode = needPad ? InclusionMode::Computed : InclusionMode::Never;
    if (needPad) ++data;
  } else if (pad) {
    pad->inclusionMode = InclusionMode::Never;
  }
  const auto length = EncodeTokenLength(f, data);
  if (!length) return false;
  // With length digits the length field is the last header field, at index first - 1.
  FieldInstance& lengthField = *fields[first - 1];
  lengthField.bytes = *length;
  lengthField.value = NumberText(f, *length);
  return true;
}

bool RecomputeBufferHeader(FieldInstance& buffer, const TokenWireFormat& f) {
  // Only a Base24 buffer whose first field is the header group has a header. Any other buffer
  // counts as fitting.
  MessageInstance& m = *buffer.embedded;
  const auto& fields = m.fields();
  if (!f.IsBase24() || fields.empty() || !fields[0]->embedded) return true;
  // The count is every field after the header group. The length is the whole embedded message,
  // header included.
  const std::size_t tokens = fields.size() - 1;
  const auto count = EncodeHeaderCount(f, tokens);
  const auto length = EncodeHeaderLength(f, m.ByteSize());
  if (!count || !length) return false;
  const auto& hdr = fields[0]->embedded->fields();
  if (hdr.size() < 3) return true;
  // Count and length sit at header positions 1 and 2, after the eye catcher, in the order
  // AddHeaderGroup and OnHeader create them.
  hdr[1]->bytes = *count;
  hdr[1]->value = NumberText(f, *count);
  hdr[2]->bytes = *length;
  hdr[2]->value = NumberText(f, *length);
  return true;
}

// Recomputes every token length and the header; reports what does not fit
// and returns false then.
bool RecomputeBuffer(FieldInstance& buffer, const TokenWireFormat& f) {
  // Keeps going after a token that does not fit, so every such token is reported. ReportOnce keeps
  // repeated passes from doubling the errors.
  MessageInstance& m = *buffer.embedded;
  bool ok = true;
  const auto& fields = m.fields();
  for (std::size_t i = FirstTokenPosition(f); i < fields.size(); ++i) {
    FieldInstance& g = *fields[i];
    if (!g.embedded) continue;
    if (!RecomputeTokenLength(g, f)) {
      ReportOnce(m, FormatPattern(kTokenLengthTooBig, g.value));
      ok = false;
    }
  }
  if (!RecomputeBufferHeader(buffer, f)) {
    ReportOnce(m, FormatPattern(kHeaderTooBig, buffer.name));
    ok = false;
  }
  return ok;
}

// ---- Decoding ---------------------------------------------------------------------

class InstanceSink final : public TokenParseSink {
 public:
  InstanceSink(const FieldDef& def, const TokenWireFormat& f, MessageInstance& buffer, std::string_view data)
      : def_(def), f_(f), buffer_(buffer), data_(data) {
    // For OTHERTOKEN buffers whose IDs have no fixed width, the IDs defined for this buffer are
    // collected once and offered to the parser through DefinedIds.
    if (f_.type == TokenType::OTHERTOKEN && f_.idWidth == 0) CollectDefinedIds();
  }

  void OnHeader(const TokenHeaderView& h) override {
    // Slices the eye catcher, count and length from the data in that order. Count and length are
    // each numberSize bytes long, starting at h.offset.
    FieldPtr hdr = Group(kHeaderGroupName, buffer_);
    hdr->offset = h.offset;
    MessageInstance& m = *hdr->embedded;
    const Representation rep = f_.IsBinary() ? Representation::BINARY : Representation::ASCII;
    std::size_t at = h.offset;
    const std::string_view eye = data_.substr(at, h.eyeCatcherSize);
    auto& e = m.AddField(Leaf(m, kEyeCatcherName, std::string(eye), std::string(eye), Representation::ASCII));
    e.offset = at;
    TraceField(buffer_, e);
    at += h.eyeCatcherSize;
    const std::string_view count = data_.substr(at, h.numberSize);
    auto& c = m.AddField(Leaf(m, kTokensCountName, std::string(count), NumberText(f_, count), rep));
    c.offset = at;
    TraceField(buffer_, c);
    at += h.numberSize;
    const std::string_view length = data_.substr(at, h.numberSize);
    auto& l = m.AddField(Leaf(m, kTokensLengthName, std::string(length), NumberText(f_, length), rep));
    l.offset = at;
    TraceField(buffer_, l);
    buffer_.AddField(std::move(hdr));
  }

  std::optional<std::size_t> OnToken(const TokenView& t) override {
    // Decoded groups are named with "Tkn " and built ones with "Token ". Lookups such as
    // FindTokenGroup therefore match the group's value, not its name.
    auto group = Group(Concat(kDecodedGroupPrefix, t.id), buffer_);
    group->value = t.id;
    group->offset = t.offset;
    MessageInstance& token = *group->embedded;
    const std::string_view idWire = data_.substr(t.offset + t.eyeCatcherSize, t.idSize);
    const std::string_view lengthWire = data_.substr(t.offset + t.eyeCatcherSize + t.idSize, t.lengthSize);
    AddTokenHeaderFields(token, f_, t.id, idWire, lengthWire, t.offset, Direction::Decoding);

    std::size_t used = 0;
    // A token defined in the document is decoded through its template. The template must end
    // between dataOffset and dataLimit, or the token is rejected with nullopt.
    const TokenDef* def = buffer_.document() ? buffer_.document()->FindToken(def_.name, t.id) : nullptr;
    if (def) {
      std::size_t end = t.dataOffset;
      if (!DecodeTemplate(token, def->templateName, data_, t.dataOffset, t.dataLimit, end) || end < t.dataOffset ||
          end > t.dataLimit)
        return std::nullopt;
      used = end - t.dataOffset;
    } else {
      // An unknown token can be stepped over only when it carries a length; its bytes are then
      // kept as one hex field.
      if (!t.hasLength) return std::nullopt;
      if (t.dataLength > 0) {
        const std::string_view raw = data_.substr(t.dataOffset, t.dataLength);
        auto& u = token.AddField(Leaf(token, std::string(kUnknownTokenName) + " " + t.id, std::string(raw),
                                      ToHex(raw), Representation::BINARY));
        u.offset = t.dataOffset;
      }
      used = t.dataLength;
    }
    if (t.hasLength && used < t.dataLength) {
      // Keep what the template did not describe, so the token is written back
      // as it came; one byte that completes the last word is the pad.
      const std::string_view rest = data_.substr(t.dataOffset + used, t.dataLength - used);
      const bool pad = f_.WordLengths() && rest.size() == 1;
      auto& x = token.AddField(Leaf(token, Concat(pad ? kPadPrefix : kFillerPrefix, t.id), std::string(rest),
                                    pad ? std::string(rest) : ToHex(rest),
                                    pad ? Representation::ASCII : Representation::BINARY));
      x.offset = t.dataOffset + used;
      // After a filler or pad is added, the token counts as using all of its stated length.
      used = t.dataLength;
    }
    buffer_.AddField(std::move(group));
    // Returns how many data bytes the token used, for the parser to continue from.
    return used;
  }

  std::span<const std::string> DefinedIds() const override { return ids_; }

 private:
  void CollectDefinedIds() {
    // Walks the token map from the first key starting with the buffer name and a blank, for as
    // long as keys keep that prefix. Each token's tokenBuffer must also match exactly.
    const CTarvoDoc* doc = buffer_.document();
    if (!doc) return;
    const std::string prefix = def_.name + " ";
    const auto& tokens = doc->Tokens();
    for (auto it = tokens.lower_bound(prefix); it != tokens.end() && HasPrefix(it->first, prefix); ++it)
      if (it->second.tokenBuffer == def_.name) ids_.push_back(it->second.id);
  }

  const FieldDef& def_;
  const TokenWireFormat& f_;
  MessageInstance& buffer_;
  std::string_view data_;
  std::vector<std::string> ids_;
};

// Copies the values of `source`'s fields into the same-keyed fields of
// `target` (a token just added from a reference message's token).
void CopyValues(MessageInstance& target, const MessageInstance& source) {
  // For each non-structural target field, looks for the source field with the same index and the
  // same name ignoring case. Target fields without a match keep their values. Token buffers re-add
  // the source's tokens before copying, groups recurse, and leaves take bytes, value and presence
  // flags.
  const auto& sf = source.fields();
  for (const auto& t : target.fields()) {
    if (IsTokenStructureField(*t)) continue;
    const FieldInstance* s = nullptr;
    for (const auto& c : sf)
      if (c->index == t->index && EqualsIgnoreCase(c->name, t->name)) {
        s = c.get();
        break;
      }
    if (!s) continue;
    if (t->type == FieldType::TOKENBUFFER && t->embedded && s->embedded) {
      for (const auto& id : TokenIds(*s)) {
        if (AddToken(*t, id)) {
          FieldInstance* tg = FindTokenGroup(*t, id);
          FieldInstance* sg = FindTokenGroup(*s, id);
          if (tg && sg) CopyValues(*tg->embedded, *sg->embedded);
        }
      }
      continue;
    }
    if (t->embedded && s->embedded) {
      CopyValues(*t->embedded, *s->embedded);
      continue;
    }
    t->bytes = s->bytes;
    t->value = s->value;
    t->bitPresent = s->bitPresent;
    t->withinCount = s->withinCount;
    t->included = s->included;
    t->inclusionMode = s->inclusionMode;
    if (target.tracing()) target.trace().AddLine(TracePattern::ReplacingFieldTab, {t->Key(), t->value});
  }
}

Result<FieldInstance*> FindBufferField(const MessageInstance& message, std::string_view name) {
  // The field must exist, be present, and be a TOKENBUFFER with an embedded message.
  FieldInstance* f = message.FindFieldInstance(name);
  if (!f || !f->IsPresent()) return Status::Fail(kFieldNotFound);
  if (f->type != FieldType::TOKENBUFFER || !f->embedded) return Status::Fail(kNotATokenBuffer);
  return f;
}

}  // namespace

// ---- Public helpers ---------------------------------------------------------------

std::size_t TokenHeaderFieldCount(const TokenWireFormat& f) noexcept {
  // For example, a Base24 buffer with length digits has 3 header fields per token, and another
  // format without a length has only the ID.
  return (f.IsBase24() ? 1 : 0) + 1 + (f.LengthDigits() != 0 ? 1 : 0);
}

bool IsTokenStructureField(const FieldInstance& field) noexcept {
  // Document field names hold no blanks; every structural name does.
  return field.name.find(' ') != std::string::npos || field.name == kHeaderGroupName;
}

// Looks up the buffer's definition under its own name in the embedded message. The result is
// nullopt without an embedded message or a definition.
std::optional<TokenWireFormat> BufferFormat(const FieldInstance& buffer) {
  if (!buffer.embedded) return std::nullopt;
  const FieldDef* def = buffer.embedded->FindDefinition(buffer.name);
  if (!def) return std::nullopt;
  return TokenWireFormat::For(*def, buffer.embedded->options());
}

// Gives each token group's value in buffer order, skipping the header group.
std::vector<std::string> TokenIds(const FieldInstance& buffer) {
  std::vector<std::string> ids;
  if (!buffer.embedded) return ids;
  for (const auto& g : buffer.embedded->fields())
    if (g->embedded && g->name != kHeaderGroupName) ids.emplace_back(g->value);
  return ids;
}

FieldInstance* FindTokenGroup(const FieldInstance& buffer, std::string_view id) {
  // Canonicalises the ID first, so different spellings of the same ID find the same group. An ID
  // that cannot be canonicalised finds nothing.
  const auto f = BufferFormat(buffer);
  if (!f) return nullptr;
  const auto canonical = CanonicalTokenId(*f, id);
  if (!canonical) return nullptr;
  for (const auto& g : buffer.embedded->fields())
    if (g->embedded && g->name != kHeaderGroupName && std::string_view(g->value) == *canonical) return g.get();
  return nullptr;
}

bool AddToken(FieldInstance& buffer, std::string_view id) {
  if (!buffer.embedded) return false;
  MessageInstance& m = *buffer.embedded;
  const FieldDef* bdef = m.FindDefinition(buffer.name);
  if (!bdef) return false;
  const TokenWireFormat f = TokenWireFormat::For(*bdef, m.options());
  // Both the wire form and the canonical form must be obtainable; otherwise the ID is reported as
  // invalid.
  const auto wire = EncodeTokenId(f, id);
  const auto canonical = CanonicalTokenId(f, id);
  if (!wire || !canonical) {
    m.ReportError(FormatPattern(kInvalidTokenId, id));
    return false;
  }
  // An ID already in the buffer adds nothing. The result is true for Base24 and false otherwise,
  // so CopyValues and CopyTokens copy into an existing Base24 token but skip it in other formats.
  if (FindTokenGroup(buffer, *canonical)) return f.IsBase24();
  const TokenDef* tdef = m.document() ? m.document()->FindToken(bdef->name, id) : nullptr;
  // Looks the definition up by the ID as given, then by its canonical form.
  if (!tdef && *canonical != id && m.document()) tdef = m.document()->FindToken(bdef->name, *canonical);
  if (!tdef) {
    m.ReportError(FormatPattern(kUnableToFindToken, id));
    return false;
  }
  // A Base24 buffer that lost or never had its header group gets one before the first token.
  if (f.IsBase24() && (m.fields().empty() || m.fields()[0]->name != kHeaderGroupName)) AddHeaderGroup(m, f);

  if (m.tracing()) m.trace().AddLine(TracePattern::AddingToTokenBuffer, {buffer.name, *canonical});
  FieldPtr group = Group(Concat(kBuiltGroupPrefix, *canonical), m);
  group->value = *canonical;
  // The length starts encoded as 0 and is set by RecomputeTokenLength once the template fields
  // exist.
  const std::string zero = EncodeTokenLength(f, 0).value_or(std::string());
  AddTokenHeaderFields(*group->embedded, f, *canonical, *wire, zero, 0, Direction::Building);
  // If the template cannot be built, the group is dropped and never added to the buffer.
  if (!BuildTemplate(*group->embedded, tdef->templateName)) return false;
  FieldInstance& added = m.AddField(std::move(group));
  // A token too long for its length field is reported and removed again. A header that cannot
  // count the buffer is only reported, and the token stays.
  if (!RecomputeTokenLength(added, f)) {
    m.ReportError(FormatPattern(kTokenLengthTooBig, added.value));
    m.RemoveField(&added);
    return false;
  }
  if (!RecomputeBufferHeader(buffer, f)) ReportOnce(m, FormatPattern(kHeaderTooBig, buffer.name));
  return true;
}

bool RemoveToken(FieldInstance& buffer, std::string_view id) {
  FieldInstance* g = FindTokenGroup(buffer, id);
  if (!g) return false;
  MessageInstance& m = *buffer.embedded;
  // Removing a token leaves the other tokens' lengths alone; only the buffer header is recomputed.
  m.RemoveField(g);
  if (const auto f = BufferFormat(buffer)) {
    if (!RecomputeBufferHeader(buffer, *f)) ReportOnce(m, FormatPattern(kHeaderTooBig, buffer.name));
  }
  return true;
}

Status AddTokenByName(MessageInstance& message, std::string_view field, std::string_view id) {
  auto b = FindBufferField(message, field);
  if (!b) return b.status();
  // The error count before the call tells whether AddToken reported something. The last new error
  // is returned, or a generic invalid-ID text when nothing was reported.
  const std::size_t before = message.errors().size();
  if (!AddToken(**b, id)) {
    if (message.errors().size() > before) return Status::Fail(message.errors().back());
    return Status::Fail(FormatPattern(kInvalidTokenId, id));
  }
  // The root's Recompute settles the lengths of the whole message. On failure the token is taken
  // out again and the first failure status is returned.
  Status settled = message.Root().Recompute();
  if (settled) return settled;
  // A token the buffer's header or length field cannot count is taken out
  // again, so that the message stays one that can be sent.
  (void)RemoveToken(**b, id);
  (void)message.Root().Recompute();
  return settled;
}

Result<bool> RemoveTokenByName(MessageInstance& message, std::string_view field, std::string_view id) {
  auto b = FindBufferField(message, field);
  if (!b) return b.status();
  const bool removed = RemoveToken(**b, id);
  // An ID not in the buffer returns false with no error; only a failed recompute returns a status.
  if (!removed) return false;
  if (Status settled = message.Root().Recompute(); !settled) return settled;
  return true;
}

Result<std::vector<std::string>> TokenIdsByName(const MessageInstance& message, std::string_view field) {
  auto b = FindBufferField(message, field);
  if (!b) return b.status();
  return TokenIds(**b);
}

// ---- The engine hook -----------------------------------------------------------------

bool TokenBufferRules::Build(const FieldDef& def, FieldInstance& field, MessageInstance& owner) {
  // A Base24 buffer starts with only its header, with a count of 0; tokens come later through
  // AddToken.
  if (!field.embedded) field.embedded = owner.NewEmbedded(field);
  const TokenWireFormat f = TokenWireFormat::For(def, owner.options());
  if (f.IsBase24()) AddHeaderGroup(*field.embedded, f);
  return true;
}

bool TokenBufferRules::Decode(const FieldDef& def, FieldInstance& field, MessageInstance& owner,
                              std::string_view data, std::size_t offset, std::size_t limit, std::size_t& consumed) {
  if (!field.embedded) field.embedded = owner.NewEmbedded(field);
  const TokenWireFormat f = TokenWireFormat::For(def, owner.options());
  if (owner.tracing()) {
    char buf[24];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, offset);
    (void)ec;
    owner.trace().AddLine(TracePattern::DecodingTokenBuffer,
                          {def.name, f.IsBase24() ? "Base24" : "Other",
                           std::string_view(buf, static_cast<std::size_t>(p - buf))});
  }
  // The sink writes straight into the field's embedded message, adding the header and token fields
  // as the parser reports them.
  InstanceSink sink(def, f, *field.embedded, data);
  const auto r = ParseTokenBuffer(f, data, offset, limit, sink);
  if (!r) {
    if (owner.tracing() && !r.text().empty())
      owner.trace().AddLine(TracePattern::DecodingTokenBufferFailed, {r.text()});
    return false;
  }
  // The parser's result is the end position, so for example offset 10 and end 58 give 48 consumed
  // bytes.
  consumed = *r - offset;
  return true;
}

bool TokenBufferRules::RecomputeHeader(FieldInstance& field, MessageInstance& owner) {
  (void)owner;
  // A buffer whose format cannot be found has nothing to recompute and counts as fitting.
  const auto f = BufferFormat(field);
  return !f || RecomputeBuffer(field, *f);
}

bool TokenBufferRules::Finish(FieldInstance& field, MessageInstance& owner) { return RecomputeHeader(field, owner); }

void TokenBufferRules::CopyTokens(FieldInstance& target, const FieldInstance& source, MessageInstance& owner) {
  (void)owner;
  if (!target.embedded || !source.embedded) return;
  // Adds each source token to the target and copies its values. The final recompute's result is
  // ignored; anything that did not fit is already on the message's errors.
  for (const auto& id : TokenIds(source)) {
    if (!AddToken(target, id)) continue;
    FieldInstance* tg = FindTokenGroup(target, id);
    FieldInstance* sg = FindTokenGroup(source, id);
    if (tg && sg) CopyValues(*tg->embedded, *sg->embedded);
  }
  if (const auto f = BufferFormat(target)) (void)RecomputeBuffer(target, *f);
}

TokenBufferRules& DefaultTokenBufferRules() {
  // A function-local static, created once and shared by every EngineHooks that RulesEngineHooks
  // returns.
  static TokenBufferRules rules;
  return rules;
}

EngineHooks RulesEngineHooks() {
  EngineHooks hooks;
  hooks.tokenBuffers = &DefaultTokenBufferRules();
  return hooks;
}

}  // namespace tarvo
