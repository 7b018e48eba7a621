#include "engine/message_decoder.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <optional>
#include <vector>

#include "document/tarvo_doc.h"
#include "engine/condition_eval.h"
#include "engine/envelope.h"
#include "engine/message_finish.h"
#include "engine/message_instance.h"
#include "engine/pseudo_field.h"
#include "utils/hex.h"
#include "utils/text.h"

namespace tarvo {
namespace {

using TemplateStack = std::vector<const Template*>;

constexpr std::size_t kNone = static_cast<std::size_t>(-1);
// Repetitions beyond the bytes left need entries that consume nothing; this
// many are allowed before a count read from the data is refused.
constexpr std::size_t kOccursSlack = 99;

std::size_t Find(std::string_view data, std::string_view what, std::size_t from, std::size_t limit) {
  if (what.empty() || from > limit) return kNone;
  const auto at = data.substr(0, limit).find(what, from);
  return at == std::string_view::npos ? kNone : at;
}

struct Walk {
  std::string_view data;
  TemplateStack stack;
};

bool DecodeLevel(MessageInstance& m, std::string_view templateName, Walk& w, std::size_t start,
                 std::size_t limit, std::size_t& end);

// Lazily evaluated "the entry's condition is non-empty and false".
class ConditionState {
 public:
  ConditionState(const TemplateEntry& e, MessageInstance& m) : e_(e), m_(m) {}
  bool IsFalse() {
    if (e_.condition.empty()) return false;
    if (!known_) {
      isFalse_ = !EvaluateCondition(e_.condition, m_);
      known_ = true;
    }
    return isFalse_;
  }

 private:
  const TemplateEntry& e_;
  MessageInstance& m_;
  bool known_ = false;
  bool isFalse_ = false;
};

void TraceDecoded(MessageInstance& m, std::string_view name, std::size_t offset, std::string_view value) {
  char buf[24];
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, offset);
  (void)ec;
  m.trace().AddLine(TracePattern::DecodingField,
                    {name, std::string_view(buf, static_cast<std::size_t>(p - buf)), value});
}

void SetBitmapRole(MessageInstance& m, FieldInstance* f) {
  int part = -1;
  switch (f->type) {
    case FieldType::PRIBITMAP:
    case FieldType::VARBITMAP:
      m.primaryBitmap = f;
      part = 0;
      break;
    case FieldType::SECBITMAP:
      m.secondaryBitmap = f;
      part = 1;
      break;
    case FieldType::TRIBITMAP:
      m.tertiaryBitmap = f;
      part = 2;
      break;
    default: return;
  }
  m.bitmap.SetPart(part, f->value);
}

// Result: nullopt = failure; otherwise the bytes consumed (0 when skipped).
std::optional<std::size_t> DecodeField(MessageInstance& m, const TemplateFieldEntry& e, int j, std::size_t a,
                                       std::size_t p, Walk& w) {
  const FieldDef* def = m.FindDefinition(e.fieldName);
  if (!def) {
    m.ReportError(FormatPattern("Error: Unable to Find Field %s", e.fieldName));
    return std::nullopt;
  }
  // Pseudo-fields are never in the data; the envelope gives their values.
  if (FindPseudoField(def->name) == def) return 0;
  ConditionState cond(e, m);
  const bool container = def->type == FieldType::TEMPLATEFIELD || def->type == FieldType::TOKENBUFFER;
  // Fields without a byte form use nothing, whatever their length says.
  const bool noBytes = !container && def->representation == Representation::ASCIIEXPHEX;
  std::size_t n = (container || noBytes) ? 0 : def->length;

  if (a >= p) {
    if (e.optional || cond.IsFalse()) return 0;
    if (!def->variableLength && n > 0) return std::nullopt;
  }
  bool fromLengthField = false;
  if (def->variableLength && !def->lengthField.empty() && !noBytes) {
    FieldInstance* r = m.FindFieldInstance(def->lengthField);
    if (!r) return 0;
    const auto announced = ReadLengthField(*r);
    if (!announced) {
      if (m.tracing()) m.trace().AddLine(TracePattern::NonNumericLength, {r->Key()});
      return std::nullopt;
    }
    n = *announced;
    fromLengthField = true;
  }
  const std::size_t avail = p > a ? p - a : 0;
  if (avail < n) {
    if (cond.IsFalse()) return 0;
    if (!def->variableLength) return std::nullopt;
    n = avail;
  }

  auto f = std::make_unique<FieldInstance>();
  f->PlaceFrom(*def, e, j);
  f->offset = a;

  if (def->type == FieldType::TEMPLATEFIELD) {
    if (m.options().conditionFirst && cond.IsFalse()) return 0;
    f->embedded = std::make_unique<MessageInstance>(m, f.get());
    std::size_t limit = p;
    if (fromLengthField && a + n < p) limit = a + n;
    std::size_t end = a;
    if (!DecodeLevel(*f->embedded, def->templateName, w, a, limit, end)) {
      m.ForgetTokenBuffers(*f);
      if (cond.IsFalse()) return 0;
      return std::nullopt;
    }
    n = end - a;
  } else if (def->type == FieldType::TOKENBUFFER) {
    TokenBufferHandler* tb = m.hooks().tokenBuffers;
    std::size_t limit = p;
    if (fromLengthField && a + n < p) limit = a + n;
    std::size_t consumed = 0;
    f->embedded = std::make_unique<MessageInstance>(m, f.get());
    if (!tb) m.ReportError(FormatPattern("Error: Token buffers are not available for Field %s", def->name));
    if (!tb || !tb->Decode(*def, *f, m, w.data, a, limit, consumed) || consumed > limit - a) {
      m.ForgetTokenBuffers(*f);
      if (cond.IsFalse()) return 0;
      return std::nullopt;
    }
    n = consumed;
    m.Root().tokenBuffers.push_back(f.get());
  } else {
    if (n > 0 && a + n <= w.data.size()) f->bytes.assign(w.data.substr(a, n));
    else n = 0;
    def->AppendDecoded(f->value, f->bytes, m.options());
    if (m.tracing()) TraceDecoded(m, f->Key(), a, f->value);
  }

  FieldInstance& added = m.AddField(std::move(f));
  if (!e.condition.empty() && !EvaluateCondition(e.condition, m)) {
    m.RemoveLastField();
    return 0;
  }
  SetBitmapRole(m, &added);
  return n;
}

bool DecodeDelimiter(MessageInstance& m, const TemplateDelimiterEntry& e, int j, std::size_t a, Walk& w,
                     std::size_t limit) {
  const std::string_view d = e.bytes;
  if (a > limit || limit - a < d.size() || w.data.substr(a, d.size()) != d) return false;
  auto f = std::make_unique<FieldInstance>();
  f->kind = FieldInstanceKind::Delimiter;
  f->name = e.DisplayText();
  f->index = j;
  f->type = FieldType::CONSTANT;
  f->representation = Representation::ASCII;
  f->bytes.assign(d);
  f->value = e.text;
  f->bitNumber = e.bitNumber;
  f->condition = e.condition;
  f->optional = e.optional;
  f->offset = a;
  m.AddField(std::move(f));
  if (m.tracing()) TraceDecoded(m, "Delimiter", a, e.text);
  return true;
}

bool DecodeLevel(MessageInstance& m, std::string_view templateName, Walk& w, std::size_t start,
                 std::size_t limit, std::size_t& end) {
  const CTarvoDoc* doc = m.document();
  const Template* t = doc ? doc->FindTemplate(templateName) : nullptr;
  if (!t) {
    m.ReportError(FormatPattern("Error: Unabel to Find Template %s", templateName));
    return false;
  }
  if (std::find(w.stack.begin(), w.stack.end(), t) != w.stack.end() ||
      static_cast<int>(w.stack.size()) >= kMaxTemplateDepth) {
    m.ReportError(FormatPattern("Error: Template %s embeds itself", templateName));
    return false;
  }
  limit = std::min(limit, w.data.size());
  const bool tracing = m.tracing();
  if (tracing) {
    m.trace().AddLine(TracePattern::FreeText, {"      --****--"});
    m.trace().AddLine(TracePattern::DecodingDataUsingTemplate, {templateName});
    m.trace().OpenLevel();
  }
  w.stack.push_back(t);
  const auto& entries = t->entries();
  m.ReserveFields(entries.size());
  std::size_t pending = kNone;
  if (t->hasDelimiters()) {
    for (const auto& en : entries) {
      if (en->kind() != TemplateEntryKind::Delimiter) continue;
      pending = Find(w.data, static_cast<const TemplateDelimiterEntry&>(*en).bytes, start, limit);
      break;
    }
  }
  std::size_t off = start;
  bool ok = true;
  for (std::size_t k = 0; k < entries.size() && ok; ++k) {
    const TemplateEntry& en = *entries[k];
    if (en.bitNumber > kMaxBitNumber) {
      m.ReportError("Error: Invalid Bit Number " + std::to_string(en.bitNumber) + " in Template " +
                    std::string(templateName));
      ok = false;
      break;
    }
    if (!m.bitmap.Test(en.bitNumber)) continue;
    std::size_t count = en.occurs;
    if (!en.occursField.empty()) {
      FieldInstance* c = m.FindFieldInstance(en.occursField);
      const std::size_t left = limit > off ? limit - off : 0;
      const auto v = c ? ReadDecimalCount(c->value, left + kOccursSlack) : std::nullopt;
      if (!v) {
        ok = false;
        break;
      }
      count = *v;
    }
    for (std::size_t j = 0; j < count && ok; ++j) {
      if (en.kind() == TemplateEntryKind::Field) {
        const auto used = DecodeField(m, static_cast<const TemplateFieldEntry&>(en), static_cast<int>(j), off,
                                      pending != kNone ? pending : limit, w);
        if (used) off += *used;
        else if (!en.optional) ok = false;
        continue;
      }
      const auto& de = static_cast<const TemplateDelimiterEntry&>(en);
      const bool holds = de.condition.empty() || EvaluateCondition(de.condition, m);
      if (holds) {
        if (DecodeDelimiter(m, de, static_cast<int>(j), off, w, limit)) off += de.bytes.size();
        else if (!de.optional) ok = false;
      }
      if (!ok) break;
      pending = kNone;
      for (std::size_t q = k + 1; q < entries.size(); ++q) {
        if (entries[q]->kind() != TemplateEntryKind::Delimiter) continue;
        const auto& next = static_cast<const TemplateDelimiterEntry&>(*entries[q]);
        pending = Find(w.data, next.bytes, off, limit);
        if (pending != kNone) break;
        if (!next.optional && next.condition.empty()) {
          ok = false;
          break;
        }
      }
    }
  }
  w.stack.pop_back();
  if (tracing) m.trace().CloseLevel();
  end = off;
  return ok;
}

void AddLengthPseudo(MessageInstance& m, std::size_t length) {
  const FieldDef* def = FindPseudoField(kMsgLength);
  if (!def) return;
  auto f = std::make_unique<FieldInstance>();
  f->CopyDefinition(*def);
  char buf[24];
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, length);
  (void)ec;
  f->value.assign(buf, p);
  f->bytes = def->Encode(f->value, -1, m.clock());
  f->notInData = true;
  m.AddField(std::move(f));
}

}  // namespace

bool DecodeTemplate(MessageInstance& message, std::string_view templateName, std::string_view data,
                    std::size_t start, std::size_t limit, std::size_t& end) {
  Walk w{data, {}};
  return DecodeLevel(message, templateName, w, start, limit, end);
}

bool Recognise(MessageInstance& m, std::string_view input, bool withEnvelope, const EnvelopeRecord* record) {
  const CTarvoDoc* doc = m.document();
  if (!doc) return false;
  const bool tracing = m.tracing();
  if (tracing) {
    m.trace().AddLine(TracePattern::DecodingMessageUsingDocument, {doc->PathName().string()});
    m.trace().AddLine(TracePattern::FreeText, {"----------------------------------------"});
  }
  std::string_view text = input;
  std::string_view header;
  if (withEnvelope) {
    const EnvelopeSplit split = SplitEnvelope(input);
    header = split.header;
    text = split.text;
    m.envelope.assign(header);
  }
  if (record) {
    m.source = record->source;
    m.destination = record->destination;
    m.sequenceNumber = record->sequenceNumber;
    m.timestamp = record->timestamp;
    m.failCode = record->failCode;
  }

  // Definitions in name order, grouped by template in order of first use.
  const auto& messages = doc->Messages();
  std::vector<std::string_view> tried;
  const MessageDef* found = nullptr;
  for (const auto& [firstName, first] : messages) {
    const std::string_view tname = first.templateName;
    if (std::find(tried.begin(), tried.end(), tname) != tried.end()) continue;
    tried.push_back(tname);
    m.ClearFields();
    if (withEnvelope) {
      AddEnvelopePseudoFields(m, header);
      if (record) m.failCode = record->failCode;
    } else {
      AddLengthPseudo(m, text.size());
    }
    std::size_t end = 0;
    Walk w{text, {}};
    if (!DecodeLevel(m, tname, w, 0, text.size(), end)) {
      if (tracing) m.trace().AddLine(TracePattern::DataDoesNotMatchTemplate, {tname});
      continue;
    }
    if (tracing) {
      m.trace().AddLine(TracePattern::DataMatchesTemplate, {tname});
      m.trace().OpenLevel();
    }
    if (end < text.size()) {
      auto f = std::make_unique<FieldInstance>();
      f->name = std::string(kExtraBytesName);
      f->representation = Representation::BINARY;
      f->bytes.assign(text.substr(end));
      f->value = ToHex(f->bytes);
      f->offset = end;
      m.AddField(std::move(f));
    }
    for (const auto& [name, def] : messages) {
      if (def.templateName != tname || def.condition.empty()) continue;
      if (tracing) m.trace().AddLine(TracePattern::CheckingMessage, {name, def.condition});
      const bool match = EvaluateCondition(def.condition, m);
      if (tracing) m.trace().AddLine(TracePattern::MessageMatchResult, {match ? " Matches " : " Does Not Match ", name});
      if (match) {
        found = &def;
        break;
      }
    }
    if (tracing) m.trace().CloseLevel();
    if (found) break;
  }
  m.length = text.size();
  if (!found) return false;
  ComputeOffsets(m);
  m.built = true;
  m.name = found->name;
  if (FieldInstance* n = m.FindFieldInstance(kMsgName)) {
    n->value = found->name;
    n->bytes = found->name;
  }
  return true;
}

}  // namespace tarvo
