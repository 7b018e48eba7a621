// Small documents for engine tests, built in code so that each test shows
// exactly the definitions it relies on.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "document/tarvo_doc.h"
#include "model/notifier.h"
#include "utils/clock.h"

namespace tarvo::test {

// Returns one function-local static FixedClock, so every message the tests build reads the same
// fixed time and expected texts with a time in them stay the same from run to run.
inline const FixedClock& TestClock() {
  static const FixedClock clock({2024, 3, 5, 14, 30, 15, 250, 64}, 1709649015250);
  return clock;
}

// Fills only name, type, representation, length and default value; every other FieldDef member
// keeps the value the struct gives it, so a test changes further members on the returned copy
// itself.
inline FieldDef Field(std::string name, FieldType type, Representation rep, std::uint16_t length,
                      std::string value = {}) {
  FieldDef d;
  d.name = std::move(name);
  d.type = type;
  d.representation = rep;
  d.length = length;
  d.defaultValue = std::move(value);
  return d;
}

// Shorthand for a CONSTANT field in ASCII of a fixed length, the kind most tests use for plain
// text fields.
inline FieldDef Ascii(std::string name, std::uint16_t length, std::string value = {}) {
  return Field(std::move(name), FieldType::CONSTANT, Representation::ASCII, length, std::move(value));
}

// Takes the definition by value and returns the changed copy; with an empty lengthField the field
// is variable but names no length field, as REST in the embedded-template length tests.
inline FieldDef VarField(FieldDef d, std::string lengthField = {}) {
  d.variableLength = true;
  d.lengthField = std::move(lengthField);
  return d;
}

// The numeric flag is set only for ASCII and EBCDIC representations; for BINARY, PACKEDDECIMAL,
// NUMERIC and HEXINASCII it stays false.
inline FieldDef LengthField(std::string name, Representation rep, std::uint16_t length, std::string value,
                            LengthFieldType t = LengthFieldType::BYTESCOUNT, bool included = false) {
  FieldDef d = Field(std::move(name), FieldType::FIELDLEN, rep, length, std::move(value));
  d.lengthFieldType = t;
  d.lengthIncluded = included;
  d.numeric = rep == Representation::ASCII || rep == Representation::EBCDIC;
  return d;
}

// The length is 0 and variableLength is set only when a length field is named; without one the
// definition carries just the template name.
inline FieldDef TemplateField(std::string name, std::string templateName, std::string lengthField = {}) {
  FieldDef d;
  d.name = std::move(name);
  d.type = FieldType::TEMPLATEFIELD;
  d.length = 0;
  d.templateName = std::move(templateName);
  if (!lengthField.empty()) {
    d.variableLength = true;
    d.lengthField = std::move(lengthField);
  }
  return d;
}

// Brace-initialised in the order field, bit, condition, occurs, occursField, optional; for example
// {"REP", 60, {}, 3} is REP at bit 60 repeated three times, and {"B", 0, "", 0, "A"} takes its
// repetition count from field A.
struct E {
  std::string field;
  std::uint16_t bit = 0;
  std::string condition = {};
  std::uint16_t occurs = 1;
  std::string occursField = {};
  bool optional = false;
};

inline std::unique_ptr<TemplateEntry> FieldEntry(const E& e) {
  auto p = std::make_unique<TemplateFieldEntry>(e.field);
  p->bitNumber = e.bit;
  p->condition = e.condition;
  // A named occursField sets occurs to 0, so the count can only come from that field's value and
  // the fixed count in e.occurs is ignored.
  p->occurs = e.occursField.empty() ? e.occurs : 0;
  p->occursField = e.occursField;
  p->optional = e.optional;
  return p;
}

// Delimiters cannot be described by E, so tests append them to a Template themselves between
// entries made by MakeTemplate and FieldEntry.
inline std::unique_ptr<TemplateEntry> Delim(std::string text, DelimiterRepresentation rep, bool optional = false,
                                            std::string condition = {}) {
  auto p = std::make_unique<TemplateDelimiterEntry>(std::move(text), rep);
  p->optional = optional;
  p->condition = std::move(condition);
  return p;
}

// Entries are appended in vector order, which is the order the builder lays the fields out in.
inline Template MakeTemplate(std::string name, std::vector<E> entries) {
  Template t(std::move(name));
  for (const auto& e : entries) t.Append(FieldEntry(e));
  return t;
}

inline MessageDef Message(std::string name, std::string templateName, std::string condition = {}) {
  MessageDef m;
  m.name = std::move(name);
  m.templateName = std::move(templateName);
  m.condition = std::move(condition);
  return m;
}

// For operators that need no operand, such as OPER_FIELD_EXISTS, the value is left empty.
inline ConditionEntry Cmp(std::string field, ConditionOperator op, std::string value = {}) {
  return {ConditionKind::COND_FLD_COMP, std::move(field), op, std::move(value)};
}
// Only the kind and name are given; the operator and value are value-initialised.
inline ConditionEntry Word(ConditionKind k, std::string name = {}) { return {k, std::move(name), {}, {}}; }

inline Condition MakeCondition(std::string name, std::vector<ConditionEntry> entries) {
  return Condition{std::move(name), std::move(entries)};
}

// TARVO_SOURCE_DIR has to be defined as a string macro when the tests are compiled, or this line
// does not build.
inline std::string ExamplePath() { return std::string(TARVO_SOURCE_DIR) + "/examples/iso8583_base24.tarvo"; }

// The notifier lives only for this call, so anything it records is dropped and the caller sees
// only whether Load succeeded.
inline bool LoadExample(CTarvoDoc& doc) {
  RecordingNotifier n;
  return static_cast<bool>(doc.Load(ExamplePath(), n));
}

}  // namespace tarvo::test
