// Decodes and recognises arbitrary bytes: with the example document, and
// with a small document of the awkward layouts (delimiters, repetition
// counts and lengths read from the data, embedded templates with length
// fields, conditions on entries). The first byte picks document and envelope.
// The field lines the message views show of it must lie inside its bytes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "document/tarvo_doc.h"
#include "engine/field_lines.h"
#include "engine/message_decoder.h"
#include "engine/message_instance.h"
#include "engine/message_listing.h"
#include "model/notifier.h"
#include "rules/token_buffer.h"

namespace {

using namespace tarvo;

// Sets only name, type, representation, length and default value. Callers set variable length,
// length fields and length types on the returned copy before adding it.
FieldDef Def(const char* name, FieldType type, Representation rep, std::uint16_t len, const char* value = "") {
  FieldDef d;
  d.name = name;
  d.type = type;
  d.representation = rep;
  d.length = len;
  d.defaultValue = value;
  return d;
}

// With an occurs field, the fixed occurrence count is 0, so the repetition comes from that field's
// value (ITEM repeats COUNT times). Without one it is 1.
void Entry(Template& t, const char* field, std::uint16_t bit = 0, const char* occursField = "",
           const char* condition = "", bool optional = false) {
  auto e = std::make_unique<TemplateFieldEntry>(field);
  e->bitNumber = bit;
  e->occursField = occursField;
  e->occurs = *occursField ? 0 : 1;
  e->condition = condition;
  e->optional = optional;
  t.Append(std::move(e));
}

void Delimiter(Template& t, const char* text, DelimiterRepresentation rep, bool optional) {
  auto e = std::make_unique<TemplateDelimiterEntry>(text, rep);
  e->optional = optional;
  t.Append(std::move(e));
}

// Builds the awkward layouts. COUNT repeats ITEM, followed by a literal "|" delimiter. HLEN gives
// V1's length in hex-in-ASCII, and DLEN counts V2's packed digits. ILEN includes itself and sizes
// the embedded T-INNER. An optional CR LF, given in hex, closes the message.
std::unique_ptr<CTarvoDoc> SyntheticDocument() {
  auto doc = std::make_unique<CTarvoDoc>();
  doc->AddField(Def("MTI", FieldType::CONSTANT, Representation::ASCII, 2, "01"));
  doc->AddField(Def("BM", FieldType::VARBITMAP, Representation::BINARY, 2, "F000"));
  FieldDef count = Def("COUNT", FieldType::CONSTANT, Representation::NUMERIC, 1, "2");
  doc->AddField(count);
  FieldDef item = Def("ITEM", FieldType::CONSTANT, Representation::ASCII, 20, "A");
  item.variableLength = true;
  doc->AddField(item);
  FieldDef hexLen = Def("HLEN", FieldType::FIELDLEN, Representation::HEXINASCII, 2, "02");
  doc->AddField(hexLen);
  FieldDef digits = Def("DLEN", FieldType::FIELDLEN, Representation::BINARY, 1, "04");
  digits.lengthFieldType = LengthFieldType::DIGITSCOUNT;
  doc->AddField(digits);
  FieldDef incl = Def("ILEN", FieldType::FIELDLEN, Representation::NUMERIC, 2, "4");
  incl.lengthIncluded = true;
  doc->AddField(incl);
  FieldDef v1 = Def("V1", FieldType::CONSTANT, Representation::BINARY, 8, "AB");
  v1.variableLength = true;
  v1.lengthField = "HLEN";
  doc->AddField(v1);
  FieldDef v2 = Def("V2", FieldType::CONSTANT, Representation::PACKEDDECIMAL, 8, "1234");
  v2.variableLength = true;
  v2.lengthField = "DLEN";
  doc->AddField(v2);
  FieldDef inner = Def("INNER", FieldType::TEMPLATEFIELD, Representation::kUnset, 0);
  inner.templateName = "T-INNER";
  inner.variableLength = true;
  inner.lengthField = "ILEN";
  doc->AddField(inner);
  doc->AddField(Def("TAIL", FieldType::CONSTANT, Representation::EBCDIC, 3, "XYZ"));

  Template outer("T-OUTER");
  Entry(outer, "MTI");
  Entry(outer, "BM");
  Entry(outer, "COUNT", 1);
  Entry(outer, "ITEM", 1, "COUNT");
  Delimiter(outer, "|", DelimiterRepresentation::ASCII, false);
  Entry(outer, "HLEN", 2);
  Entry(outer, "V1", 2);
  // DLEN is read only when HAS-MTI holds, and V2 after it is optional, so a decode may have a
  // length without its value or neither.
  Entry(outer, "DLEN", 3, "", "HAS-MTI");
  Entry(outer, "V2", 3, "", "", true);
  Entry(outer, "ILEN", 4);
  Entry(outer, "INNER", 4);
  Delimiter(outer, "0D0A", DelimiterRepresentation::HEX, true);
  doc->AddTemplate(std::move(outer));
  Template innerT("T-INNER");
  Entry(innerT, "TAIL");
  Entry(innerT, "ITEM", 0, "", "", true);
  doc->AddTemplate(std::move(innerT));

  // HAS-MTI holds when MTI matches "0?" or INNER.TAIL begins with "X". The bracketed second half
  // reaches into the embedded template. The message below is recognised under the same condition.
  Condition c;
  c.name = "HAS-MTI";
  c.entries = {{ConditionKind::COND_FLD_COMP, "MTI", ConditionOperator::OPER_MATCH, "0?"},
               {ConditionKind::COND_OR, "", {}, ""},
               {ConditionKind::COND_LEFT_BR, "", {}, ""},
               {ConditionKind::COND_FLD_COMP, "INNER.TAIL", ConditionOperator::OPER_BEGINS_WITH, "X"},
               {ConditionKind::COND_RIGHT_BR, "", {}, ""}};
  doc->AddCondition(c);
  MessageDef m;
  m.name = "SYNTHETIC";
  m.templateName = "T-OUTER";
  m.condition = "HAS-MTI";
  doc->AddMessage(m);
  return doc;
}

// The document is loaded once and never deleted, so every input shares it for the whole run. The
// load result is not checked.
CTarvoDoc& Example() {
  static CTarvoDoc* doc = [] {
    auto* d = new CTarvoDoc;
    NullNotifier n;
    (void)d->Load(TARVO_SOURCE_DIR "/examples/iso8583_base24.tarvo", n);
    return d;
  }();
  return *doc;
}

// Built once on the first synthetic input and kept, like the example document.
CTarvoDoc& Synthetic() {
  static CTarvoDoc* doc = SyntheticDocument().release();
  return *doc;
}

}  // namespace

// Mode bit 0 picks the synthetic document, bit 1 is handed to Recognise, bit 2 turns on tracing
// and bit 3 adds a recompute. The remaining bytes are the message.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t mode = data[0];
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  CTarvoDoc& doc = (mode & 1) ? Synthetic() : Example();
  MessageInstance m(&doc, SystemClock(), RulesEngineHooks());
  m.SetTracing((mode & 4) != 0);
  (void)Recognise(m, input, (mode & 2) != 0);
  const std::string bytes = m.Bytes();
  // Whatever was recognised, the instance's bytes can never be longer than the input they came
  // from.
  if (bytes.size() > input.size()) __builtin_trap();
  (void)ListFields(m);
  // What the message views and `tarvo-cli show` make of it.
  const std::vector<FieldLine> lines = MakeFieldLines(m);
  // The offset is checked first, so size - offset cannot wrap when the length is then tested
  // against the room left.
  for (const FieldLine& line : lines)
    if (line.offset > bytes.size() || line.length > bytes.size() - line.offset) __builtin_trap();
  (void)DetailCopyText(HeaderTextsOf(m), lines);
  (void)CompareCopyText(HeaderTextsOf(m), HeaderTextsOf(m), CompareMessages(m, m));
  // Lookups by path and a recompute must hold up on whatever was decoded.
  (void)m.FindFieldInstance("INNER[0].TAIL[0]");
  // Recompute runs only when bit 3 is set, after the views have been drawn from the decoded state.
  if (mode & 8) (void)m.Recompute();
  return 0;
}
