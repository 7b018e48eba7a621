/*
 * Builds an outgoing message instance from a message definition by walking its template with a
 * direction that places every entry with its default value. BuildMessage fixes the order of steps:
 * walk the template, add envelope or length pseudo-fields, copy values from a reference message,
 * apply the definition's field groups and then the requested ones, and only then call
 * FinishMessage, which derives presence, lengths and offsets from what the earlier steps left.
 * Embedded templates are walked by recursive Walk calls on the same walker.
 */
#include "engine/message_builder.h"

#include <memory>

#include "document/tarvo_doc.h"
#include "engine/engine_hooks.h"
#include "engine/engine_plan.h"
#include "engine/envelope.h"
#include "engine/message_finish.h"
#include "engine/message_instance.h"
#include "engine/pseudo_field.h"
#include "engine/template_walker.h"
#include "utils/text.h"

namespace tarvo {
namespace {

// Building: every entry takes part (presence is settled afterwards from the
// bitmaps, counts and conditions); values come from the definitions.
class BuildDirection {
 public:
  // Building reads no data, so a span and a level carry no state; the walker still needs both
  // types.
  struct Span {};
  struct Level {};
  static constexpr std::string_view kMissingTemplate = "Error: Unable to Find Template %s";

  void TraceTemplate(MessageInstance& m, std::string_view name) {
    m.trace().AddLine(TracePattern::BuildingTemplate, {name});
  }
  Level Begin(MessageInstance&, const TemplatePlan&, Span) { return {}; }
  bool TakesPart(const MessageInstance&, const EntryPlan&) { return true; }
  // Repetitions are bounded only by a fixed maximum, since there is no data to measure them
  // against.
  std::size_t OccursLimit(const Level&) { return kMaxBuildOccurs; }
  void BadOccursCount(MessageInstance& m, const EntryPlan& e) {
    m.ReportError(FormatPattern("Error: Invalid Occurs Count in Field %s", e.occursField));
  }
  bool End(MessageInstance&, Level&, bool ok) { return ok; }

  // Places one field instance for entry e at repetition j and fills it by type; returning false
  // stops the walk and fails the build.
  bool Field(TemplateWalker<BuildDirection>& w, MessageInstance& m, const EntryPlan& e, int j, Level&) {
    const FieldDef& def = *e.def;
    FieldPtr f = PlaceEntry(m, e, j);
    switch (def.type) {
      case FieldType::TEMPLATEFIELD:
        // The embedded template is walked into its own instance with an empty span; a failure
        // inside it fails the whole build.
        f->embedded = m.NewEmbedded(*f);
        if (!w.Walk(*f->embedded, e.embedded, def.templateName, {})) return false;
        break;
      case FieldType::TOKENBUFFER: {
        TokenBufferHandler* tb = m.hooks().tokenBuffers;
        // Without a token buffer hook the field cannot be built, so the build stops with an error
        // rather than leaving an empty container.
        if (!tb) {
          m.ReportError(FormatPattern("Error: Token buffers are not available for Field %s", def.name));
          return false;
        }
        f->embedded = m.NewEmbedded(*f);
        if (!tb->Build(def, *f, m)) return false;
        break;
      }
      case FieldType::COUNTER: {
        // The counter's value is the document's: it advances there.
        CTarvoDoc* doc = m.document();
        // The document's current definition is preferred over the plan's copy, so the value the
        // document last stored is the one used; without a document the plan's definition is used
        // and nothing is stored back.
        const FieldDef* current = doc ? doc->FindField(def.name) : nullptr;
        FieldDef counter = current ? *current : def;
        const std::string& next = counter.NextCounterValue();
        if (doc) doc->StoreCounterValue(def.name, next);
        counter.AppendEncoded(f->bytes, counter.defaultValue, -1, m.clock());
        counter.AppendDecoded(f->value, f->bytes, m.options());
        break;
      }
      default:
        // Entries whose default never changes carry precomputed bytes and text, so they are not
        // encoded again for each message.
        if (e.staticValue) {
          f->bytes = e.defaultBytes;
          f->value = e.defaultValue;
        } else {
          def.AppendEncoded(f->bytes, def.defaultValue, -1, m.clock());
          def.AppendDecoded(f->value, f->bytes, m.options());
        }
        break;
    }
    FieldInstance& placed = m.AddField(std::move(f));
    if (m.tracing()) m.trace().AddLine(TracePattern::AddingField, {placed.Key(), placed.value});
    return true;
  }

  bool Delimiter(TemplateWalker<BuildDirection>&, MessageInstance& m, const TemplatePlan& t, std::size_t k, int j,
                 Level&) {
    FieldInstance& placed = m.AddField(PlaceEntry(m, t.entries[k], j));
    if (m.tracing()) m.trace().AddLine(TracePattern::AddingField, {placed.Key(), placed.value});
    return true;
  }
};

// Fields are matched by name and index; bytes, text and every presence flag are copied, embedded
// levels are visited with the same reference, and token buffers copy tokens through the hook. An
// optional field the reference lacks is set never to be included, so the new message omits it as
// the reference did; a mandatory one keeps its default.
void ReplaceFromReference(MessageInstance& m, const MessageInstance& ref) {
  for (const auto& f : m.fields()) {
    if (f->type == FieldType::TOKENBUFFER && f->embedded) {
      FieldInstance* r = ref.FindFieldInstance(f->name, f->index);
      if (r && r->embedded) {
        if (TokenBufferHandler* tb = m.hooks().tokenBuffers) tb->CopyTokens(*f, *r, m);
      }
      continue;
    }
    if (f->embedded) {
      ReplaceFromReference(*f->embedded, ref);
      continue;
    }
    const FieldInstance* r = ref.FindFieldInstance(f->name, f->index);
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

// Groups are applied in order; the first unknown name stops with an error and leaves the groups
// before it applied. A null group set makes any name an error, while an empty list succeeds.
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

void AddLengthPseudo(MessageInstance& m) {
  const FieldDef* lenDef = FindPseudoField(kMsgLength);
  if (!lenDef) return;
  FieldPtr f = m.NewField();
  f->CopyDefinition(*lenDef);
  lenDef->AppendEncoded(f->bytes, "0", -1, m.clock());
  // The length starts at zero; FinishMessage sets it from the size of the finished message.
  f->value = "0";
  f->notInData = true;
  m.AddField(std::move(f));
}

}  // namespace

bool BuildTemplate(MessageInstance& message, std::string_view templateName) {
  const DocumentPlan* plan = message.plan();
  BuildDirection d;
  TemplateWalker<BuildDirection> walker(d);
  return walker.Walk(message, plan ? plan->FindTemplate(templateName) : nullptr, templateName, {});
}

bool BuildMessage(MessageInstance& m, const BuildRequest& request) {
  const DocumentPlan* plan = m.plan();
  const MessageDef* def = plan ? plan->FindMessage(request.messageName) : nullptr;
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
  m.templateName = def->templateName;
  if (!BuildTemplate(m, def->templateName)) return false;

  if (request.withEnvelope) {
    // A reference with a header keeps that header on the new message; otherwise a new header is
    // made.
    if (request.reference && !request.reference->envelope.empty()) m.envelope = request.reference->envelope;
    else m.envelope = NewEnvelopeHeader();
    AddEnvelopePseudoFields(m, m.envelope);
  } else {
    AddLengthPseudo(m);
  }

  if (request.reference) {
    if (tracing) {
      m.trace().AddLine(TracePattern::ReplacingFieldsUsingMessage, {request.reference->name});
      m.trace().OpenLevel();
    }
    ReplaceFromReference(m, *request.reference);
    if (tracing) m.trace().CloseLevel();
  }

  // The definition's groups go first, so groups the caller selects can overwrite the values they
  // set.
  if (!ApplyGroups(m, request.fieldGroups, def->outgoingFieldGroups)) return false;
  if (!ApplyGroups(m, request.fieldGroups, request.selectedGroups)) return false;

  if (!m.envelope.empty()) StoreEnvelopeWords(m);
  if (!FinishMessage(m)) return false;
  if (tracing) {
    m.trace().CloseLevel();
    m.trace().AddLine(TracePattern::MessageBuilt, {def->name});
  }
  m.built = true;
  return true;
}

}  // namespace tarvo
