/*
 * Checks a template: bit numbers must be in range, every field entry must name a document field or
 * pseudo-field, each bitmap kind may appear at most once, a variable bitmap excludes the other
 * bitmaps, bit numbers need a bitmap, and the template must not embed itself through TEMPLATEFIELD
 * entries at any depth. The first failure found is returned.
 */
#include "engine/template_check.h"

#include <set>
#include <string_view>

#include "document/tarvo_doc.h"
#include "engine/field_path.h"
#include "engine/pseudo_field.h"

namespace tarvo {
namespace {

const FieldDef* LookupField(const CTarvoDoc& doc, std::string_view name) {
  std::string_view lookup = name;
  std::string last;
  // A name holding '[' or '.' is a path such as OUTER[1].INNER: only its last component's name is
  // looked up, held in `last` because `lookup` views it, and a path that does not parse finds
  // nothing.
  if (name.find_first_of("[.") != std::string_view::npos) {
    auto comps = ParseFieldPath(name);
    if (!comps) return nullptr;
    last = std::move(comps->back().name);
    lookup = last;
  }
  if (const FieldDef* p = FindPseudoField(lookup)) return p;
  return doc.FindField(lookup);
}

bool Reaches(const CTarvoDoc& doc, const Template& from, std::string_view target, const Template& candidate,
             std::set<std::string, std::less<>>& visited) {
  // Depth first over the TEMPLATEFIELD entries of `from`: true as soon as one embeds `target`,
  // directly or through a template reached from it; `visited` keeps cycles that avoid `target`
  // from looping.
  for (const auto& e : from.entries()) {
    if (e->kind() != TemplateEntryKind::Field) continue;
    const FieldDef* def = LookupField(doc, static_cast<const TemplateFieldEntry&>(*e).fieldName);
    if (!def || def->type != FieldType::TEMPLATEFIELD) continue;
    if (def->templateName == target) return true;
    if (!visited.insert(def->templateName).second) continue;
    // When the name is the candidate's, the candidate object is followed instead of the document's
    // template of that name, which may differ from it or be absent.
    const Template* next = def->templateName == candidate.name ? &candidate : doc.FindTemplate(def->templateName);
    if (next && Reaches(doc, *next, target, candidate, visited)) return true;
  }
  return false;
}

}  // namespace

bool TemplateEmbedsItself(const CTarvoDoc& doc, const Template& tmpl) {
  std::set<std::string, std::less<>> visited;
  return Reaches(doc, tmpl, tmpl.name, tmpl, visited);
}

Status CheckTemplate(const CTarvoDoc& doc, const Template& tmpl) {
  int primary = 0, secondary = 0, tertiary = 0, variable = 0;
  bool anyBit = false;
  for (const auto& e : tmpl.entries()) {
    if (e->bitNumber > kMaxBitNumber)
      return Status::Fail("Invalid Bit Number " + std::to_string(e->bitNumber) + " for " + e->DisplayText() + ".");
    if (e->bitNumber != 0) anyBit = true;
    if (e->kind() != TemplateEntryKind::Field) continue;
    const auto& name = static_cast<const TemplateFieldEntry&>(*e).fieldName;
    const FieldDef* def = LookupField(doc, name);
    if (!def) return Status::Fail("Field " + name + " not found.");
    switch (def->type) {
      case FieldType::PRIBITMAP:
        if (++primary > 1) return Status::Fail("More than one primary bitmap in the same template.");
        break;
      case FieldType::SECBITMAP:
        if (++secondary > 1) return Status::Fail("More than one secondery bitmap in the same template.");
        break;
      case FieldType::TRIBITMAP:
        if (++tertiary > 1) return Status::Fail("More than one tritary bitmap in the same template.");
        break;
      case FieldType::VARBITMAP:
        if (++variable > 1) return Status::Fail("More than one variable bitmap in the same template.");
        break;
      default: break;
    }
  }
  if (variable > 0 && (primary + secondary + tertiary) > 0)
    return Status::Fail("Variable bitmap field cannot exist in the same template with other bitmap fields. .");
  if (primary + secondary + tertiary + variable == 0 && anyBit)
    return Status::Fail("Some template entries have bit number and no bitmap fields defined in the template.");
  if (TemplateEmbedsItself(doc, tmpl)) return Status::Fail("Template " + tmpl.name + " embeds itself.");
  return Status::Ok();
}

}  // namespace tarvo
