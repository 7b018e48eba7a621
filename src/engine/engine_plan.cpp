/*
 * Compiles a document into a DocumentPlan that owns copies of its fields, messages and conditions.
 * It also resolves every template entry and groups message definitions by the template recognition
 * tries. For is the entry point: while the document's revision is unchanged it returns the plan
 * kept in the document's derived slot, and otherwise it builds and stores a new one. Template
 * compilation runs in two passes, so that shape views and entry pointers are taken only once the
 * entries vector has stopped growing.
 */
#include "engine/engine_plan.h"

#include <algorithm>

#include "document/tarvo_doc.h"
#include "engine/message_instance.h"
#include "engine/pseudo_field.h"

namespace tarvo {
namespace {

// Types whose default value is encoded without the clock or a counter.
bool HasStaticValue(const FieldDef& def) {
  switch (def.type) {
    case FieldType::CONSTANT:
    case FieldType::FIELDLEN:
    case FieldType::PRIBITMAP:
    case FieldType::SECBITMAP:
    case FieldType::TRIBITMAP:
    case FieldType::VARBITMAP: return true;
    case FieldType::DATE:
    // Dates and times qualify only when a default value is set.
    case FieldType::TIME: return !def.defaultValue.empty();
    default: return false;
  }
}

// A clock that nobody reads: static values never ask it.
class NoClock final : public Clock {
 public:
  CivilTime LocalNow() const override { return {}; }
  std::int64_t UtcMillisNow() const override { return 0; }
};

}  // namespace

DocumentPlan::DocumentPlan(const CTarvoDoc& doc)
    : revision_(doc.Revision()), options_(doc.Options()) {
  const auto& path = doc.PathName();
  // A document with an empty path is titled "Untitled".
  title_ = path.empty() ? std::string("Untitled") : path.filename().string();

  for (const auto& [name, def] : doc.Fields()) fields_.emplace(name, def);
  fieldIndex_.reserve(fields_.size());
  // The index keys view the strings inside fields_ and point at its entries; these stay valid
  // because fields_ is complete before this loop and unchanged afterwards.
  for (const auto& [name, def] : fields_) fieldIndex_.emplace(name, &def);
  for (const auto& [name, m] : doc.Messages()) messages_.emplace(name, m);
  for (const auto& [name, c] : doc.Conditions()) conditions_.emplace(name, c);

  // Every template gets its node first, so that embedded templates can be
  // pointed at whatever the order.
  for (const auto& [name, t] : doc.Templates()) templates_[name].name = name;
  for (const auto& [name, t] : doc.Templates()) {
    CompileTemplate(t, templates_[name]);
    // Counts entries, not bytes.
    largestTemplate_ = std::max(largestTemplate_, t.size());
  }

  // Recognition: definitions in name order, grouped by template in the
  // order of first use.
  for (const auto& entry : messages_) {
    // messages_ is in name order, so groups appear in order of first use by name, and each group
    // lists its messages by name.
    const MessageDef& m = entry.second;
    auto it = std::find_if(recognition_.begin(), recognition_.end(),
                           [&](const RecognitionGroup& g) { return g.templateName == m.templateName; });
    if (it == recognition_.end()) {
      RecognitionGroup g;
      g.templateName = m.templateName;
      // Stays null when the template is missing; the group is still kept.
      g.tmpl = FindTemplate(m.templateName);
      recognition_.push_back(std::move(g));
      it = recognition_.end() - 1;
    }
    it->messages.push_back(&m);
  }
}

void DocumentPlan::CompileTemplate(const Template& source, TemplatePlan& out) {
  // Shared by every entry; only static defaults are encoded with it.
  static const NoClock kNoClock;
  out.hasDelimiters = source.hasDelimiters();
  out.entries.reserve(source.size());
  for (const auto& e : source.entries()) {
    EntryPlan p;
    p.kind = e->kind();
    p.bitNumber = e->bitNumber;
    p.occurs = e->occurs;
    p.occursField = e->occursField;
    p.condition = e->condition;
    p.optional = e->optional;
    if (e->kind() == TemplateEntryKind::Delimiter) {
      const auto& d = static_cast<const TemplateDelimiterEntry&>(*e);
      p.text = d.text;
      p.bytes = d.bytes;
      p.displayText = d.DisplayText();
    } else {
      const auto& f = static_cast<const TemplateFieldEntry&>(*e);
      p.fieldName = f.fieldName;
    }
    out.entries.push_back(std::move(p));
  }
  // Views are taken once the entries no longer move.
  for (auto& p : out.entries) {
    FieldShape& shape = p.shape;
    if (p.kind == TemplateEntryKind::Delimiter) {
      shape.kind = FieldInstanceKind::Delimiter;
      shape.name = p.displayText;
    } else {
      // A pseudo-field name wins over a document field of the same name.
      if (const FieldDef* pseudo = FindPseudoField(p.fieldName)) {
        p.def = pseudo;
        p.pseudo = true;
      } else {
        p.def = FindField(p.fieldName);
      }
      // An unresolved field keeps a default shape, with no name hash, entry pointer or bit number.
      if (!p.def) continue;
      shape.CopyDefinition(*p.def);
      shape.notInData = p.pseudo;
      if (p.def->type == FieldType::TEMPLATEFIELD) p.embedded = FindTemplate(p.def->templateName);
      if (HasStaticValue(*p.def)) {
        p.staticValue = true;
        // Encoded once and then decoded back, so defaultValue is the text of exactly those bytes.
        p.def->AppendEncoded(p.defaultBytes, p.def->defaultValue, -1, kNoClock);
        p.def->AppendDecoded(p.defaultValue, p.defaultBytes, options_);
      }
    }
    shape.nameHash = NameIndex::HashName(shape.name);
    shape.entry = &p;
    shape.bitNumber = p.bitNumber;
    shape.condition = p.condition;
    shape.occursField = p.occursField;
    shape.optional = p.optional;
  }
}

std::shared_ptr<const DocumentPlan> DocumentPlan::For(const CTarvoDoc& doc) {
  auto& slot = doc.Derived();
  // Reuses the kept plan only when it was made at the current revision.
  if (slot.data && slot.revision == doc.Revision()) return std::static_pointer_cast<const DocumentPlan>(slot.data);
  auto plan = std::make_shared<const DocumentPlan>(doc);
  slot.revision = doc.Revision();
  // Plans already handed out stay alive through their shared pointers after the slot is replaced.
  slot.data = plan;
  return plan;
}

const TemplatePlan* DocumentPlan::FindTemplate(std::string_view name) const {
  auto it = templates_.find(name);
  return it == templates_.end() ? nullptr : &it->second;
}

const FieldDef* DocumentPlan::FindField(std::string_view name) const {
  auto it = fieldIndex_.find(name);
  return it == fieldIndex_.end() ? nullptr : it->second;
}

const MessageDef* DocumentPlan::FindMessage(std::string_view name) const {
  auto it = messages_.find(name);
  return it == messages_.end() ? nullptr : &it->second;
}

const Condition* DocumentPlan::FindCondition(std::string_view name) const {
  auto it = conditions_.find(name);
  return it == conditions_.end() ? nullptr : &it->second;
}

}  // namespace tarvo
