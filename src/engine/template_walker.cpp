/*
 * Holds the helpers the template walk uses for each entry: parsing a count read from an occurs
 * field, refusing field entries without a usable definition, and creating the field instance an
 * entry places.
 */
#include "engine/template_walker.h"

namespace tarvo {
namespace {

bool IsBlank(char c) { return c == ' '; }

}  // namespace

std::optional<std::size_t> ReadDecimalCount(std::string_view text, std::size_t max) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  // For example, " 12 " with max 99 gives 12, while "100" or "+5" give nullopt.
  if (text.empty() || text.size() > 18) return std::nullopt;
  std::size_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::size_t>(c - '0');
  }
  if (v > max) return std::nullopt;
  return v;
}

bool CheckFieldEntry(MessageInstance& m, const EntryPlan& e) {
  if (!e.def) {
    m.ReportError(FormatPattern("Error: Unable to Find Field %s", e.fieldName));
    return false;
  }
  // Types are compared by their numeric order, with VARBITMAP as the last one accepted.
  if (static_cast<std::uint16_t>(e.def->type) > static_cast<std::uint16_t>(FieldType::VARBITMAP)) {
    m.ReportError(FormatPattern("Error: Bad Field Type %s", e.fieldName));
    return false;
  }
  return true;
}

FieldPtr PlaceEntry(MessageInstance& m, const EntryPlan& e, int j) {
  FieldPtr f = m.NewField();
  // Copies only the FieldShape part of the plan onto the new instance, then sets the repetition
  // number.
  static_cast<FieldShape&>(*f) = e.shape;
  f->index = j;
  if (e.kind == TemplateEntryKind::Delimiter) {
    f->bytes = e.bytes;
    f->value = e.text;
  }
  return f;
}

}  // namespace tarvo
