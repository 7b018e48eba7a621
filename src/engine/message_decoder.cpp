/*
 * Decodes received bytes with the same template walker the builder uses, in a direction where an
 * entry takes part only when its bitmap bit is set and each field's bytes are cut from the input.
 * A level keeps the current offset, its limit and where the next delimiter was found, so fields
 * before a delimiter never read past it. DecodeField's result (failure, or bytes consumed, zero
 * when skipped) moves the offset and decides whether an optional entry's failure is passed over.
 * Recognise decodes the input against each recognition group's template in turn and names the
 * message after the first definition whose condition holds.
 */
#include "engine/message_decoder.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <optional>

#include "document/tarvo_doc.h"
#include "engine/condition_eval.h"
#include "engine/engine_plan.h"
#include "engine/envelope.h"
#include "engine/message_finish.h"
#include "engine/message_instance.h"
#include "engine/pseudo_field.h"
#include "engine/template_walker.h"
#include "utils/hex.h"
#include "utils/text.h"

namespace tarvo {
namespace {

// Marks a delimiter position as not found.
constexpr std::size_t kNone = static_cast<std::size_t>(-1);
// Repetitions beyond the bytes left need entries that consume nothing; this
// many are allowed before a count read from the data is refused.
constexpr std::size_t kOccursSlack = 99;

// Searches only within data[0, limit) from `from`; an empty pattern or a start past the limit
// gives kNone, so a delimiter never matches beyond its level.
std::size_t Find(std::string_view data, std::string_view what, std::size_t from, std::size_t limit) {
  if (what.empty() || from > limit) return kNone;
  const auto at = data.substr(0, limit).find(what, from);
  return at == std::string_view::npos ? kNone : at;
}

// Lazily evaluated "the entry's condition is non-empty and false".
class ConditionState {
 public:
  // The result is cached, so a condition checked on several paths of one field is evaluated at
  // most once; an empty condition never counts as false.
  ConditionState(const EntryPlan& e, MessageInstance& m) : e_(e), m_(m) {}
  bool IsFalse() {
    if (e_.condition.empty()) return false;
    if (!known_) {
      isFalse_ = !EvaluateCondition(e_.condition, m_);
      known_ = true;
    }
    return isFalse_;
  }

 private:
  const EntryPlan& e_;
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

// Decoding: entries take part when their bit is set in the bitmaps read so
// far; values come from the data, which is never read beyond its limit.
class DecodeDirection {
 public:
  // The part of the input a template level may use, from start up to limit.
  struct Span {
    std::size_t start = 0;
    std::size_t limit = 0;
  };
  // When pending is kNone no later delimiter was found and fields run to the limit.
  struct Level {
    std::size_t offset = 0;
    std::size_t limit = 0;
    std::size_t pending = kNone;  // where the next delimiter was found
  };
  static constexpr std::string_view kMissingTemplate = "Error: Unabel to Find Template %s";

  explicit DecodeDirection(std::string_view data) : data_(data) {}

  // Where the last walked level ended.
  [[nodiscard]] std::size_t end() const noexcept { return end_; }

  void TraceTemplate(MessageInstance& m, std::string_view name) {
    m.trace().AddLine(TracePattern::FreeText, {"      --****--"});
    m.trace().AddLine(TracePattern::DecodingDataUsingTemplate, {name});
  }

  // The limit is clipped to the data size, and the first delimiter entry of the template is
  // searched for once, found or not, so the fields before it are bounded by it.
  Level Begin(MessageInstance&, const TemplatePlan& t, Span span) {
    Level l;
    l.offset = span.start;
    l.limit = std::min(span.limit, data_.size());
    if (t.hasDelimiters) {
      for (const auto& e : t.entries) {
        if (e.kind != TemplateEntryKind::Delimiter) continue;
        l.pending = Find(data_, e.bytes, l.offset, l.limit);
        break;
      }
    }
    return l;
  }

  bool TakesPart(const MessageInstance& m, const EntryPlan& e) { return m.bitmap.Test(e.bitNumber); }
  // Counts read from the data are capped by the bytes left plus the slack; e.g. 10 bytes left
  // allows 109 repetitions.
  std::size_t OccursLimit(const Level& l) { return (l.limit > l.offset ? l.limit - l.offset : 0) + kOccursSlack; }
  void BadOccursCount(MessageInstance&, const EntryPlan&) {}

  // Every level's End overwrites end_, nested ones included, so a caller reads it straight after
  // its own walk.
  bool End(MessageInstance&, Level& l, bool ok) {
    end_ = l.offset;
    return ok;
  }

  bool Field(TemplateWalker<DecodeDirection>& w, MessageInstance& m, const EntryPlan& e, int j, Level& l) {
    // Fields before a found delimiter are bounded by it, the others by the level limit.
    const auto used = DecodeField(w, m, e, j, l.offset, l.pending != kNone ? l.pending : l.limit);
    if (used) {
      l.offset += *used;
      return true;
    }
    // A failed optional field is passed over without moving the offset; a failed mandatory one
    // fails the template.
    return e.optional;
  }

  bool Delimiter(TemplateWalker<DecodeDirection>&, MessageInstance& m, const TemplatePlan& t, std::size_t k, int j,
                 Level& l) {
    const EntryPlan& e = t.entries[k];
    // A delimiter whose condition is false is not looked for, but the search for the next
    // delimiter still runs.
    const bool holds = e.condition.empty() || EvaluateCondition(e.condition, m);
    if (holds) {
      const std::string_view d = e.bytes;
      const std::size_t a = l.offset;
      // The delimiter must start exactly at the offset, not merely somewhere later in the data.
      if (a <= l.limit && l.limit - a >= d.size() && data_.substr(a, d.size()) == d) {
        FieldPtr f = PlaceEntry(m, e, j);
        f->offset = a;
        m.AddField(std::move(f));
        if (m.tracing()) TraceDecoded(m, "Delimiter", a, e.text);
        l.offset += d.size();
      } else if (!e.optional) {
        return false;
      }
    }
    // The next delimiter of the template ends the fields before it.
    l.pending = kNone;
    // A later delimiter that is absent is skipped when optional or conditional and the search
    // moves on; an absent mandatory unconditional one fails the template. If none is found, the
    // following fields run to the level limit.
    for (std::size_t q = k + 1; q < t.entries.size(); ++q) {
      const EntryPlan& next = t.entries[q];
      if (next.kind != TemplateEntryKind::Delimiter) continue;
      l.pending = Find(data_, next.bytes, l.offset, l.limit);
      if (l.pending != kNone) break;
      if (!next.optional && next.condition.empty()) return false;
    }
    return true;
  }

 private:
  // Result: nullopt = failure; otherwise the bytes consumed (0 when skipped).
  std::optional<std::size_t> DecodeField(TemplateWalker<DecodeDirection>& w, MessageInstance& m, const EntryPlan& e,
                                         int j, std::size_t a, std::size_t p) {
    const FieldDef& def = *e.def;
    // Pseudo-fields are never in the data; the envelope gives their values.
    if (e.pseudo) return 0;
    ConditionState cond(e, m);
    const bool container = def.type == FieldType::TEMPLATEFIELD || def.type == FieldType::TOKENBUFFER;
    // Fields without a byte form use nothing, whatever their length says.
    const bool noBytes = !container && def.representation == Representation::ASCIIEXPHEX;
    // Containers measure themselves by walking their contents, so they start from zero.
    std::size_t n = (container || noBytes) ? 0 : def.length;

    // Nothing left before the bound: an optional or false-conditioned field is skipped, a fixed
    // field with a length fails, and a variable field continues with what its length field or the
    // bound allows.
    if (a >= p) {
      if (e.optional || cond.IsFalse()) return 0;
      if (!def.variableLength && n > 0) return std::nullopt;
    }
    bool fromLengthField = false;
    if (def.variableLength && !def.lengthField.empty() && !noBytes) {
      // The length field must already be decoded on this level; when it is absent the field is
      // skipped rather than failed.
      const FieldInstance* r = m.FindFieldInstance(def.lengthField, 0);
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
    // Too few bytes: a fixed field fails, a variable one takes what is there; e.g. an announced 10
    // with 6 bytes before the delimiter gives n = 6.
    if (avail < n) {
      if (cond.IsFalse()) return 0;
      if (!def.variableLength) return std::nullopt;
      n = avail;
    }

    // With conditionFirst a false condition skips the embedded template before any of it is
    // decoded.
    if (def.type == FieldType::TEMPLATEFIELD && m.options().conditionFirst && cond.IsFalse()) return 0;
    FieldPtr f = PlaceEntry(m, e, j);
    f->offset = a;
    if (container) {
      std::size_t limit = p;
      // An announced length narrows the container's bound when it ends before p; e.g. a = 4, n =
      // 12, p = 30 gives limit 16.
      if (fromLengthField && a + n < p) limit = a + n;
      f->embedded = m.NewEmbedded(*f);
      bool ok;
      if (def.type == FieldType::TEMPLATEFIELD) {
        ok = w.Walk(*f->embedded, e.embedded, def.templateName, {a, limit});
        // The nested walk leaves end_ where the embedded level stopped, which gives the bytes the
        // container used.
        n = end_ - a;
      } else {
        TokenBufferHandler* tb = m.hooks().tokenBuffers;
        if (!tb) m.ReportError(FormatPattern("Error: Token buffers are not available for Field %s", def.name));
        std::size_t consumed = 0;
        // The handler may not report more bytes than the bound allows.
        ok = tb && tb->Decode(def, *f, m, data_, a, limit, consumed) && consumed <= limit - a;
        n = consumed;
      }
      if (!ok) {
        if (cond.IsFalse()) return 0;
        return std::nullopt;
      }
    } else {
      // A field with no bytes consumes nothing and still gets the text that decoding empty bytes
      // gives.
      if (n > 0 && a + n <= data_.size()) f->bytes.assign(data_.substr(a, n));
      else n = 0;
      def.AppendDecoded(f->value, f->bytes, m.options());
      if (m.tracing()) TraceDecoded(m, f->Key(), a, f->value);
    }

    m.AddField(std::move(f));
    // The condition is evaluated again now that the field is in the message, so a condition on the
    // field's own value can reject it; the field is then removed and nothing consumed, leaving
    // those bytes for the next entry.
    if (!e.condition.empty() && !EvaluateCondition(e.condition, m)) {
      m.RemoveLastField();
      return 0;
    }
    return n;
  }

  std::string_view data_;
  std::size_t end_ = 0;
};

// The input's length is kept as decimal text in a pseudo-field outside the data, where conditions
// can test it.
void AddLengthPseudo(MessageInstance& m, std::size_t length) {
  const FieldDef* def = FindPseudoField(kMsgLength);
  if (!def) return;
  FieldPtr f = m.NewField();
  f->CopyDefinition(*def);
  char buf[24];
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, length);
  (void)ec;
  f->value.assign(buf, p);
  def->AppendEncoded(f->bytes, f->value, -1, m.clock());
  f->notInData = true;
  m.AddField(std::move(f));
}

bool DecodeWith(MessageInstance& m, const TemplatePlan* t, std::string_view templateName, std::string_view data,
                std::size_t start, std::size_t limit, std::size_t& end) {
  DecodeDirection d(data);
  TemplateWalker<DecodeDirection> walker(d);
  const bool ok = walker.Walk(m, t, templateName, {start, limit});
  // end is set even when the walk fails.
  end = d.end();
  return ok;
}

}  // namespace

bool DecodeTemplate(MessageInstance& message, std::string_view templateName, std::string_view data,
                    std::size_t start, std::size_t limit, std::size_t& end) {
  const DocumentPlan* plan = message.plan();
  return DecodeWith(message, plan ? plan->FindTemplate(templateName) : nullptr, templateName, data, start, limit,
                    end);
}

bool Recognise(MessageInstance& m, std::string_view input, bool withEnvelope, const EnvelopeRecord* record) {
  const DocumentPlan* plan = m.plan();
  if (!plan) return false;
  const bool tracing = m.tracing();
  if (tracing) {
    m.trace().AddLine(TracePattern::DecodingMessageUsingDocument, {plan->title()});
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
    // Audit record values override the values in the header.
    m.source = record->source;
    m.destination = record->destination;
    m.sequenceNumber = record->sequenceNumber;
    m.timestamp = record->timestamp;
    m.failCode = record->failCode;
  }

  const MessageDef* found = nullptr;
  for (const RecognitionGroup& group : plan->recognition()) {
    // Each group starts from an empty field list, so fields decoded against a rejected template do
    // not carry into the next attempt.
    m.ClearFields();
    if (withEnvelope) {
      AddEnvelopePseudoFields(m, header);
      // The record's fail code is set again after the envelope pseudo-fields are placed, so it is
      // the value left on the message.
      if (record) m.failCode = record->failCode;
    } else {
      AddLengthPseudo(m, text.size());
    }
    std::size_t end = 0;
    if (!DecodeWith(m, group.tmpl, group.templateName, text, 0, text.size(), end)) {
      if (tracing) m.trace().AddLine(TracePattern::DataDoesNotMatchTemplate, {group.templateName});
      continue;
    }
    if (tracing) {
      m.trace().AddLine(TracePattern::DataMatchesTemplate, {group.templateName});
      m.trace().OpenLevel();
    }
    // Bytes the template did not use are kept as a binary field with hex text, at the offset where
    // decoding stopped.
    if (end < text.size()) {
      FieldPtr f = m.NewField(kExtraBytesName);
      f->representation = Representation::BINARY;
      f->bytes.assign(text.substr(end));
      f->value = ToHex(f->bytes);
      f->offset = end;
      m.AddField(std::move(f));
    }
    for (const MessageDef* def : group.messages) {
      // A definition without a condition is never chosen during recognition.
      if (def->condition.empty()) continue;
      if (tracing) m.trace().AddLine(TracePattern::CheckingMessage, {def->name, def->condition});
      const bool match = EvaluateCondition(def->condition, m);
      if (tracing)
        m.trace().AddLine(TracePattern::MessageMatchResult, {match ? " Matches " : " Does Not Match ", def->name});
      if (match) {
        found = def;
        break;
      }
    }
    if (tracing) m.trace().CloseLevel();
    // The first matching definition of the first matching group wins.
    if (found) break;
  }
  // The length is set even when nothing is recognised.
  m.length = text.size();
  if (!found) return false;
  ComputeOffsets(m);
  m.built = true;
  m.name = found->name;
  m.templateName = found->templateName;
  if (FieldInstance* n = m.FindFieldInstance(kMsgName, 0)) {
    n->value = found->name;
    n->bytes = found->name;
  }
  return true;
}

}  // namespace tarvo
