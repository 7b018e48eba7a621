#include "engine/message_builder.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <vector>

#include "document/tarvo_doc.h"
#include "engine/engine_hooks.h"
#include "engine/envelope.h"
#include "engine/message_finish.h"
#include "engine/message_instance.h"
#include "engine/pseudo_field.h"
#include "utils/text.h"

namespace tarvo {
namespace {

using TemplateStack = std::vector<const Template*>;

bool WalkTemplate(MessageInstance& m, std::string_view templateName, TemplateStack& stack);

void SetBitmapRole(MessageInstance& m, FieldInstance* f) {
  switch (f->type) {
    case FieldType::PRIBITMAP:
    case FieldType::VARBITMAP: m.primaryBitmap = f; break;
    case FieldType::SECBITMAP: m.secondaryBitmap = f; break;
    case FieldType::TRIBITMAP: m.tertiaryBitmap = f; break;
    default: break;
  }
}

bool PlaceField(MessageInstance& m, const TemplateFieldEntry& e, int j, TemplateStack& stack) {
  const FieldDef* def = m.FindDefinition(e.fieldName);
  if (!def) {
    m.ReportError(FormatPattern("Error: Unable to Find Field %s", e.fieldName));
    return false;
  }
  if (static_cast<std::uint16_t>(def->type) > 10) {
    m.ReportError(FormatPattern("Error: Bad Field Type %s", e.fieldName));
    return false;
  }
  auto f = std::make_unique<FieldInstance>();
  f->PlaceFrom(*def, e, j);
  f->notInData = FindPseudoField(def->name) == def;
  SetBitmapRole(m, f.get());

  switch (def->type) {
    case FieldType::TEMPLATEFIELD: {
      f->embedded = std::make_unique<MessageInstance>(m, f.get());
      if (!WalkTemplate(*f->embedded, def->templateName, stack)) return false;
      break;
    }
    case FieldType::TOKENBUFFER: {
      TokenBufferHandler* tb = m.hooks().tokenBuffers;
      if (!tb) {
        m.ReportError(FormatPattern("Error: Token buffers are not available for Field %s", def->name));
        return false;
      }
      f->embedded = std::make_unique<MessageInstance>(m, f.get());
      if (!tb->Build(*def, *f, m)) return false;
      m.Root().tokenBuffers.push_back(f.get());
      break;
    }
    case FieldType::COUNTER: {
      FieldDef counter = *def;
      const std::string& next = counter.NextCounterValue();
      if (CTarvoDoc* doc = m.document()) doc->StoreCounterValue(def->name, next);
      f->bytes = counter.Encode(counter.defaultValue, -1, m.clock());
      f->value = counter.Decode(f->bytes, m.options());
      break;
    }
    default:
      f->bytes = def->Encode(def->defaultValue, -1, m.clock());
      f->value = def->Decode(f->bytes, m.options());
      break;
  }
  FieldInstance& placed = m.AddField(std::move(f));
  if (m.tracing()) m.trace().AddLine(TracePattern::AddingField, {placed.Key(), placed.value});
  return true;
}

void PlaceDelimiter(MessageInstance& m, const TemplateDelimiterEntry& e, int j) {
  auto f = std::make_unique<FieldInstance>();
  f->kind = FieldInstanceKind::Delimiter;
  f->name = e.DisplayText();
  f->index = j;
  f->type = FieldType::CONSTANT;
  f->representation = Representation::ASCII;
  f->bytes = e.bytes;
  f->value = e.text;
  f->bitNumber = e.bitNumber;
  f->condition = e.condition;
  f->occursField = e.occursField;
  f->optional = e.optional;
  FieldInstance& placed = m.AddField(std::move(f));
  if (m.tracing()) m.trace().AddLine(TracePattern::AddingField, {placed.Key(), placed.value});
}

bool WalkTemplate(MessageInstance& m, std::string_view templateName, TemplateStack& stack) {
  const CTarvoDoc* doc = m.document();
  const Template* t = doc ? doc->FindTemplate(templateName) : nullptr;
  if (!t) {
    m.ReportError(FormatPattern("Error: Unable to Find Template %s", templateName));
    return false;
  }
  if (std::find(stack.begin(), stack.end(), t) != stack.end() ||
      static_cast<int>(stack.size()) >= kMaxTemplateDepth) {
    m.ReportError(FormatPattern("Error: Template %s embeds itself", templateName));
    return false;
  }
  stack.push_back(t);
  m.ReserveFields(t->size());
  const bool tracing = m.tracing();
  if (tracing) {
    m.trace().AddLine(TracePattern::BuildingTemplate, {templateName});
    m.trace().OpenLevel();
  }
  bool ok = true;
  for (const auto& entry : t->entries()) {
    if (entry->bitNumber > kMaxBitNumber) {
      m.ReportError("Error: Invalid Bit Number " + std::to_string(entry->bitNumber) + " in Template " +
                    std::string(templateName));
      ok = false;
      break;
    }
    std::size_t count = entry->occurs;
    if (!entry->occursField.empty()) {
      FieldInstance* c = m.FindFieldInstance(entry->occursField);
      const auto n = c ? ReadDecimalCount(c->value, kMaxBuildOccurs) : std::nullopt;
      if (!n) {
        m.ReportError(FormatPattern("Error: Invalid Occurs Count in Field %s", entry->occursField));
        ok = false;
        break;
      }
      count = *n;
    }
    for (std::size_t j = 0; j < count && ok; ++j) {
      if (entry->kind() == TemplateEntryKind::Field)
        ok = PlaceField(m, static_cast<const TemplateFieldEntry&>(*entry), static_cast<int>(j), stack);
      else
        PlaceDelimiter(m, static_cast<const TemplateDelimiterEntry&>(*entry), static_cast<int>(j));
    }
    if (!ok) break;
  }
  if (tracing) m.trace().CloseLevel();
  stack.pop_back();
  return ok;
}

void ReplaceFromReference(MessageInstance& m, const MessageInstance& ref) {
  for (const auto& f : m.fields()) {
    if (f->type == FieldType::TOKENBUFFER && f->embedded) {
      FieldInstance* r = ref.FindFieldInstance(f->Key());
      if (r && r->embedded) {
        if (TokenBufferHandler* tb = m.hooks().tokenBuffers) tb->CopyTokens(*f, *r, m);
      }
      continue;
    }
    if (f->embedded) {
      ReplaceFromReference(*f->embedded, ref);
      continue;
    }
    const FieldInstance* r = ref.FindFieldInstance(f->Key());
    if (!r) {
      if (f->optional) f->inclusionMode = InclusionMode::Never;
      continue;
    }
    f->bytes = r->bytes;
    f->value = r->value;
    f->bitPresent = r->bitPresent;
    f->withinCount = r->withinCount;
    f->included = r->included;
    f->inclusionMode = r->inclusionMode;
    if (m.tracing()) m.trace().AddLine(TracePattern::ReplacingFieldTab, {f->Key(), f->value});
  }
}

bool ApplyGroups(MessageInstance& m, FieldGroupSet* groups, std::span<const std::string> names) {
  for (const auto& g : names) {
    if (!groups || !groups->Contains(g)) {
      m.ReportError(FormatPattern("Error: Unable to find Field Group %s", g));
      return false;
    }
    groups->Apply(g, m);
  }
  return true;
}

}  // namespace

bool BuildTemplate(MessageInstance& message, std::string_view templateName) {
  TemplateStack stack;
  return WalkTemplate(message, templateName, stack);
}

bool BuildMessage(MessageInstance& m, const BuildRequest& request) {
  const CTarvoDoc* doc = m.document();
  const MessageDef* def = doc ? doc->FindMessage(request.messageName) : nullptr;
  if (!def) {
    m.ReportError(FormatPattern("Error: Unable to Find Message %s", request.messageName));
    return false;
  }
  const bool tracing = m.tracing();
  if (tracing) {
    m.trace().AddLine(TracePattern::BuildingMessage, {def->name, def->templateName});
    m.trace().OpenLevel();
  }
  m.name = def->name;
  if (!BuildTemplate(m, def->templateName)) return false;

  if (request.withEnvelope) {
    if (request.reference && !request.reference->envelope.empty()) m.envelope = request.reference->envelope;
    else m.envelope = NewEnvelopeHeader();
    AddEnvelopePseudoFields(m, m.envelope);
  } else if (const FieldDef* lenDef = FindPseudoField(kMsgLength)) {
    auto f = std::make_unique<FieldInstance>();
    f->CopyDefinition(*lenDef);
    f->bytes = lenDef->Encode("0", -1, m.clock());
    f->value = "0";
    f->notInData = true;
    m.AddField(std::move(f));
  }

  if (request.reference) {
    if (tracing) {
      m.trace().AddLine(TracePattern::ReplacingFieldsUsingMessage, {request.reference->name});
      m.trace().OpenLevel();
    }
    ReplaceFromReference(m, *request.reference);
    if (tracing) m.trace().CloseLevel();
    // Values came from elsewhere; the keys did not change, but a fresh index
    // keeps "later replaces earlier" exact whatever the replacement touched.
    m.RebuildIndex();
  }

  if (!ApplyGroups(m, request.fieldGroups, def->outgoingFieldGroups)) return false;
  if (!ApplyGroups(m, request.fieldGroups, request.selectedGroups)) return false;

  if (!m.envelope.empty()) StoreEnvelopeWords(m);
  FinishMessage(m);
  if (tracing) {
    m.trace().CloseLevel();
    m.trace().AddLine(TracePattern::MessageBuilt, {def->name});
  }
  m.built = true;
  return true;
}

}  // namespace tarvo
