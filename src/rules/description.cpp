/*
 * Turns coded field values into readable texts from the document's description tables, either for
 * one value or for every present field of a message, walking embedded levels recursively.
 */
#include "rules/description.h"

#include "document/tarvo_doc.h"
#include "engine/message_instance.h"
#include "model/field_description.h"

namespace tarvo {

std::string_view TrimBlanks(std::string_view t) noexcept {
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  return t;
}

std::optional<std::string> Describe(const CTarvoDoc& document, std::string_view table, std::string_view value) {
  const DescriptionTable* t = document.FindDescriptionTable(table);
  if (!t) return std::nullopt;
  auto it = t->entries.find(TrimBlanks(value));
  // A known table without the key gives an empty text, which DescribeLevel then stores, unlike a
  // missing table.
  if (it == t->entries.end()) return std::string();
  return it->second;
}

namespace {

void DescribeLevel(const CTarvoDoc& doc, MessageInstance& m) {
  for (const auto& f : m.fields()) {
    if (!f->IsPresent()) continue;
    // Embedded instances are descended before the kind test, so their own fields get described.
    if (f->embedded) {
      DescribeLevel(doc, *f->embedded);
      continue;
    }
    if (f->kind != FieldInstanceKind::Field || f->notInData) continue;
    const FieldDef* def = doc.FindField(f->name);
    if (!def) continue;
    if (IsBitmapType(def->type)) {
      // Bitmap fields are described from their bits even without a table.
      f->description = BitmapDescription(*def, f->value);
      continue;
    }
    if (def->descriptionTable.empty()) continue;
    if (auto d = Describe(doc, def->descriptionTable, f->value)) f->description = std::move(*d);
  }
}

}  // namespace

void DescribeMessage(MessageInstance& message) {
  // A message without a document gets no descriptions.
  if (const CTarvoDoc* doc = message.document()) DescribeLevel(*doc, message);
}

std::optional<std::string> FieldDescription(const CTarvoDoc& document, std::string_view field,
                                            std::string_view value) {
  const FieldDef* def = document.FindField(field);
  if (!def || def->descriptionTable.empty()) return std::nullopt;
  return Describe(document, def->descriptionTable, value);
}

}  // namespace tarvo
