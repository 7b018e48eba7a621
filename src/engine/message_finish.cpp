/*
 * Settles a built or edited message: FinishMessage derives presence from bitmaps, occurs counts
 * and conditions, lets token buffers recompute their headers and finish, drops a trailing optional
 * delimiter, makes variable fields and length fields agree, then assigns offsets and the total
 * length. Each step visits every embedded level, and the order matters because later steps read
 * flags and sizes that earlier ones set. The length helpers are shared with decoding:
 * ReadLengthField turns a length field's text into a byte count and LengthFieldText does the
 * reverse, so text written by one reads back through the other.
 */
#include "engine/message_finish.h"

#include <charconv>

#include "document/tarvo_doc.h"
#include "engine/condition_eval.h"
#include "engine/field_path.h"
#include "engine/message_instance.h"
#include "engine/pseudo_field.h"
#include "engine/template_walker.h"
#include "utils/hex.h"

namespace tarvo {
namespace {

bool IsBlank(char c) { return c == ' '; }

std::string_view Trim(std::string_view t) {
  while (!t.empty() && IsBlank(t.front())) t.remove_prefix(1);
  while (!t.empty() && IsBlank(t.back())) t.remove_suffix(1);
  return t;
}

// A level is visited before its embedded levels, depth first.
template <typename F>
void ForEachLevel(MessageInstance& m, F&& f) {
  f(m);
  for (const auto& fi : m.fields())
    if (fi->embedded) ForEachLevel(*fi->embedded, f);
}

// The definition a field instance was placed from, else the document's.
const FieldDef* DefinitionOf(const MessageInstance& m, const FieldInstance& f) {
  return f.def ? f.def : m.FindDefinition(f.name);
}

// v is written as decimal text through the field's definition, so bytes and text agree.
void SetNumericPseudo(MessageInstance& m, FieldInstance& f, std::uint64_t v) {
  const FieldDef* def = DefinitionOf(m, f);
  if (!def) return;
  char buf[24];
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
  (void)ec;
  f.bytes.clear();
  def->AppendEncoded(f.bytes, std::string_view(buf, static_cast<std::size_t>(p - buf)), -1, m.clock());
  f.value.assign(buf, p);
}

std::string_view Number(char (&buf)[24], std::size_t v) {
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
  (void)ec;
  return {buf, static_cast<std::size_t>(p - buf)};
}

}  // namespace

// HEXINASCII text holds at most eight hex digits and the number is doubled, e.g. "000A" gives 20;
// other representations are read as decimal up to kMaxFieldLength. A count that includes the
// length field loses its own byte size, e.g. 14 with 4 bytes gives 10, and a smaller count is
// refused; a count of digits becomes bytes rounded up, e.g. 7 digits give 4.
std::optional<std::size_t> ReadLengthField(const FieldInstance& r) {
  constexpr std::size_t kMax = kMaxFieldLength;
  std::optional<std::size_t> n;
  if (r.representation == Representation::HEXINASCII) {
    std::string_view t = Trim(r.value);
    if (t.empty() || t.size() > 8) return std::nullopt;
    std::size_t v = 0;
    for (char c : t) {
      const int d = HexDigitValue(c);
      if (d < 0) return std::nullopt;
      v = v * 16 + static_cast<std::size_t>(d);
    }
    if (v * 2 > kMax) return std::nullopt;
    n = v * 2;
  } else {
    n = ReadDecimalCount(r.value, kMax);
  }
  if (!n) return std::nullopt;
  std::size_t v = *n;
  if (r.lengthIncluded) {
    if (v < r.bytes.size()) return std::nullopt;
    v -= r.bytes.size();
  }
  if (r.lengthFieldType == LengthFieldType::DIGITSCOUNT) v = (v + 1) / 2;
  return v;
}

// The inverse of ReadLengthField, or nullopt when the number does not fit; e.g. 4 bytes counted in
// digits give 8, plus 2 when a 2-byte length field counts itself.
std::optional<std::string> LengthFieldText(const FieldDef& def, const FieldInstance& r, std::size_t byteCount,
                                           const DocumentOptions& options) {
  std::size_t v = byteCount;
  if (r.lengthFieldType == LengthFieldType::DIGITSCOUNT) v *= 2;
  if (r.lengthIncluded) v += r.bytes.size();
  char buf[24];
  std::string_view digits;
  // How many digits the field holds; 0 when it holds no digits at all.
  std::size_t capacity = 0;
  std::size_t width = 0;
  switch (def.representation) {
    case Representation::HEXINASCII: {
      // The byte count is halved, rounded up, in upper-case hex; e.g. 10 bytes give "5", padded to
      // "0005" in a 4-digit field, which ReadLengthField reads back as 10.
      auto [p, ec] = std::to_chars(buf, buf + sizeof buf, (v + 1) / 2, 16);
      (void)ec;
      for (char* c = buf; c < p; ++c) *c = UpperAscii(*c);
      digits = std::string_view(buf, static_cast<std::size_t>(p - buf));
      capacity = width = def.length;
      break;
    }
    case Representation::NUMERIC: {
      digits = Number(buf, v);
      // Two's complement unless the document reads NUMERIC unsigned.
      const unsigned bits = 8u * def.length - (options.useUnsigned ? 0u : 1u);
      // Fields under eight bytes must hold the value in their bits; e.g. a signed 2-byte field
      // takes at most 32767. Fields of eight bytes or more are not checked here.
      if (def.length < 8 && v >= (std::uint64_t{1} << bits)) return std::nullopt;
      return std::string(digits);
    }
    default:
      digits = Number(buf, v);
      switch (def.representation) {
        case Representation::ASCII:
        case Representation::EBCDIC: capacity = width = def.length; break;
        // A BINARY length field holds the digits as hexadecimal text; packed
        // decimal two digits per byte.
        case Representation::BINARY:
        case Representation::PACKEDDECIMAL: capacity = width = 2u * def.length; break;
        default: return std::string(digits);
      }
      break;
  }
  // E.g. 123 in a 2-byte ASCII field does not fit; AdjustLevel reports it.
  if (digits.size() > capacity) return std::nullopt;
  std::string out;
  // Text representations fill the whole field; leading zeros keep the
  // number readable where trailing blanks or repeated digits would not.
  if (width > digits.size()) out.assign(width - digits.size(), '0');
  out += digits;
  return out;
}

// Zero length or ASCIIEXPHEX give no bytes. When the encoding's size differs, numeric binary forms
// keep their rightmost bytes or are extended on the left, with 0xFF for a negative NUMERIC so the
// sign holds; text is cut on the right, numbers padded with zero digits on the left and other text
// with spaces on the right (EBCDIC zero and space for EBCDIC); HEXINASCII and the rest are padded
// on the right.
std::string EncodeToLength(const FieldDef& def, std::string_view value, std::size_t length,
                           const MessageInstance& message) {
  if (length == 0 || def.representation == Representation::ASCIIEXPHEX) return {};
  std::string out = def.Encode(value, static_cast<int>(length), message.clock());
  if (out.size() == length) return out;
  switch (def.representation) {
    case Representation::PACKEDDECIMAL:
    case Representation::NUMERIC: {
      if (out.size() > length) return out.substr(out.size() - length);
      const bool negative = def.representation == Representation::NUMERIC && !out.empty() &&
                            (static_cast<unsigned char>(out[0]) & 0x80) != 0;
      out.insert(0, length - out.size(), negative ? '\xFF' : '\0');
      return out;
    }
    case Representation::ASCII:
    case Representation::EBCDIC: {
      if (out.size() > length) {
        out.resize(length);
        return out;
      }
      const bool ebcdic = def.representation == Representation::EBCDIC;
      if (def.numeric) out.insert(0, length - out.size(), ebcdic ? '\xF0' : '0');
      else out.append(length - out.size(), ebcdic ? '\x40' : ' ');
      return out;
    }
    case Representation::HEXINASCII:
      out.resize(length, '0');
      return out;
    default:
      out.resize(length, '\0');
      return out;
  }
}

void FormCombinedBitmap(MessageInstance& m) {
  m.bitmap.Reset();
  for (int part = 0; part < 3; ++part)
    if (const FieldInstance* b = m.bitmapField(part)) m.bitmap.SetPart(part, b->value);
  // With bit 1 off, parts 1 and 2 are cleared even when bitmap fields for them exist; with bit 65
  // off, part 2 is cleared; so a stray bitmap field marks nothing present.
  if (!m.bitmap.Test(1)) {
    m.bitmap.ClearPart(1);
    m.bitmap.ClearPart(2);
  }
  if (!m.bitmap.Test(65)) m.bitmap.ClearPart(2);
}

void ApplyBitmaps(MessageInstance& message) {
  ForEachLevel(message, [](MessageInstance& m) {
    FormCombinedBitmap(m);
    // Each field's bitPresent follows the combined bitmap of its own level.
    for (const auto& f : m.fields()) f->bitPresent = m.bitmap.Test(f->bitNumber);
  });
}

void ApplyOccursCounts(MessageInstance& message) {
  const bool tracing = message.tracing();
  if (tracing) {
    message.trace().AddLine(TracePattern::AdjustingOccurs, {});
    message.trace().OpenLevel();
  }
  ForEachLevel(message, [](MessageInstance& m) {
    std::string_view run;
    std::optional<std::size_t> count;
    for (const auto& f : m.fields()) {
      if (f->occursField.empty()) continue;
      // Consecutive fields sharing an occurs field form a run, so the count is looked up once per
      // run; e.g. a count of "2" leaves indices 0 and 1 within it and 2 outside.
      if (f->occursField != run) {
        run = f->occursField;
        const FieldInstance* c = m.FindFieldInstance(run);
        count = c ? ReadDecimalCount(c->value, 0x7FFFFFFF) : std::nullopt;
      }
      // A count that cannot be read leaves the flags as they were.
      if (count) f->withinCount = static_cast<std::size_t>(f->index) < *count;
    }
  });
  if (tracing) message.trace().CloseLevel();
}

void ApplyConditions(MessageInstance& message) {
  if (message.tracing()) message.trace().AddLine(TracePattern::CheckingFieldsConditions, {});
  ForEachLevel(message, [](MessageInstance& m) {
    for (const auto& f : m.fields()) {
      // Fields without a condition keep whatever included flag they already have.
      if (f->condition.empty()) continue;
      f->included = EvaluateCondition(f->condition, m);
      if (!f->included && m.tracing())
        m.trace().AddLine(TracePattern::FieldExcludedByCondition, {f->Key(), f->condition});
    }
  });
}

namespace {

bool AdjustLevel(MessageInstance& m) {
  bool ok = true;
  // Variable fields follow their length fields.
  for (const auto& q : m.fields()) {
    // Only present, non-embedded variable fields with a length field are re-encoded; a missing or
    // unreadable length field leaves the field as it is.
    if (q->embedded || !q->variableLength || q->lengthField.empty() || !q->IsPresent()) continue;
    const FieldInstance* r = m.FindFieldInstance(q->lengthField, 0);
    if (!r || !DefinitionOf(m, *r)) continue;
    const auto n = ReadLengthField(*r);
    if (!n) continue;
    const FieldDef* qdef = DefinitionOf(m, *q);
    if (!qdef) continue;
    if (*n == 0) {
      // No bytes; the text is what decoding no bytes gives ("0" for NUMERIC),
      // so that a decoded copy compares equal.
      q->bytes.clear();
      q->value.clear();
      qdef->AppendDecoded(q->value, q->bytes, m.options());
    } else if (qdef->representation != Representation::ASCII || q->bytes.size() != *n || q->value != q->bytes) {
      // (ASCII text that already has the length stays as it is.)
      q->bytes = EncodeToLength(*qdef, q->value, *n, m);
      q->value.clear();
      qdef->AppendDecoded(q->value, q->bytes, m.options());
    }
    if (m.tracing()) {
      char buf[24];
      m.trace().AddLine(TracePattern::LengthAdjusted, {q->Key(), Number(buf, *n), r->Key()});
    }
  }
  // Length fields of embedded contents follow the contents.
  const auto& fields = m.fields();
  // Indexed, because a token buffer needs the field just before it.
  for (std::size_t i = 0; i < fields.size(); ++i) {
    FieldInstance* q = fields[i].get();
    if (!q->embedded || !q->IsPresent()) continue;
    // Embedded levels are adjusted first, so ByteSize below measures their final contents.
    if (!AdjustLevel(*q->embedded)) ok = false;
    if (q->type == FieldType::TOKENBUFFER) {
      if (TokenBufferHandler* tb = m.hooks().tokenBuffers)
        if (!tb->RecomputeHeader(*q, m)) ok = false;
    }
    const FieldDef* qdef = DefinitionOf(m, *q);
    if (!qdef || qdef->lengthField.empty()) continue;
    const FieldDef* rdef = m.FindDefinition(qdef->lengthField);
    if (!rdef) continue;
    FieldInstance* r = nullptr;
    // A token buffer's length field is taken from just before it, which picks the matching
    // occurrence when several repetitions share the name; otherwise the first instance is used.
    if (q->type == FieldType::TOKENBUFFER && i > 0 && fields[i - 1]->name == qdef->lengthField)
      r = fields[i - 1].get();
    else
      r = m.FindFieldInstance(qdef->lengthField, 0);
    if (!r) continue;
    const auto text = LengthFieldText(*rdef, *r, q->embedded->ByteSize(), m.options());
    if (!text) {
      m.ReportError("Error: Field " + q->Key() + " Length Does Not Fit The Length Field " + r->Key());
      ok = false;
      continue;
    }
    // The text is encoded and decoded again so bytes and text agree.
    r->bytes.clear();
    rdef->AppendEncoded(r->bytes, *text, -1, m.clock());
    r->value.clear();
    rdef->AppendDecoded(r->value, r->bytes, m.options());
    if (m.tracing()) m.trace().AddLine(TracePattern::LengthAdjusted, {r->Key(), r->value, q->Key()});
  }
  return ok;
}

// A container's offset is where its contents begin and only its contents advance the offset;
// fields outside the data or absent keep their old offsets.
void OffsetsFrom(MessageInstance& m, std::size_t& offset) {
  for (const auto& f : m.fields()) {
    if (f->notInData || !f->IsPresent()) continue;
    f->offset = offset;
    if (f->embedded) {
      OffsetsFrom(*f->embedded, offset);
      continue;
    }
    offset += f->bytes.size();
  }
}

}  // namespace

bool AdjustLengths(MessageInstance& message) {
  if (message.tracing()) {
    message.trace().AddLine(TracePattern::AdjustingVariableLengths, {message.templateName});
    message.trace().OpenLevel();
  }
  const bool ok = AdjustLevel(message);
  if (message.tracing()) message.trace().CloseLevel();
  return ok;
}

void ComputeOffsets(MessageInstance& message) {
  std::size_t offset = 0;
  OffsetsFrom(message, offset);
}

bool FinishMessage(MessageInstance& message) {
  bool ok = true;
  ApplyBitmaps(message);
  ApplyOccursCounts(message);
  TokenBufferHandler* tb = message.hooks().tokenBuffers;
  // Headers are recomputed before conditions and finished after them.
  if (tb) {
    for (FieldInstance* f : message.TokenBuffers())
      if (!tb->RecomputeHeader(*f, message)) ok = false;
  }
  ApplyConditions(message);
  if (tb) {
    for (FieldInstance* f : message.TokenBuffers())
      if (!tb->Finish(*f, message)) ok = false;
  }
  // A trailing optional delimiter is dropped; clearing the mark first lets it
  // come back when a later change puts fields after it again.
  const auto& fields = message.fields();
  for (const auto& f : fields) f->dropped = false;
  // The scan stops at the last present field in the data and marks it dropped only if it is an
  // optional delimiter; index 0 is never examined.
  for (std::size_t i = fields.size(); i-- > 1;) {
    FieldInstance& f = *fields[i];
    if (f.notInData || !f.IsPresent()) continue;
    if (f.kind == FieldInstanceKind::Delimiter && f.optional) f.dropped = true;
    break;
  }
  // Lengths are adjusted before offsets, since re-encoding changes byte sizes.
  if (!AdjustLengths(message)) ok = false;
  ComputeOffsets(message);
  message.length = message.ByteSize();
  FieldInstance* len = message.FindFieldInstance(kMsgLength, 0);
  // A message without the length pseudo-field gets one whenever its definition exists.
  if (!len) {
    if (const FieldDef* def = FindPseudoField(kMsgLength)) {
      FieldPtr f = message.NewField();
      f->CopyDefinition(*def);
      f->notInData = true;
      len = &message.AddField(std::move(f));
    }
  }
  if (len) SetNumericPseudo(message, *len, message.length);
  if (const FieldInstance* fail = message.FindFieldInstance(kMsgFail, 0)) {
    // The first two bytes form the code high byte first; e.g. 0x01 0x2C gives 300.
    if (fail->bytes.size() >= 2)
      message.failCode = static_cast<std::uint16_t>((static_cast<unsigned char>(fail->bytes[0]) << 8) |
                                                    static_cast<unsigned char>(fail->bytes[1]));
  }
  return ok;
}

}  // namespace tarvo
