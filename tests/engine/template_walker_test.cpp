// Building and decoding walk templates with one walker, so a message that
// was built and the same bytes decoded are the same message: the same change
// to either gives the same bytes. Checked on a table of templates that use
// repeated and optional delimiters, embedded templates, bitmaps and length
// fields, and on every message of the example documents, field by field.
#include <gtest/gtest.h>

#include "engine/message_builder.h"
#include "engine/message_decoder.h"
#include "engine/message_instance.h"
#include "engine/message_listing.h"
#include "engine_test_support.h"
#include "rules/field_group_session.h"
#include "rules/token_buffer.h"
#include "utils/hex.h"

namespace tarvo {
namespace {

using test::E;

// Every message in these tests uses the same test clock and default hooks, so built and decoded
// messages differ only in how they were filled.
std::unique_ptr<MessageInstance> NewMessage(CTarvoDoc& doc) {
  return std::make_unique<MessageInstance>(&doc, test::TestClock(), RulesEngineHooks());
}

// Builds with a fresh variable store and field-group session. On failure it reports the first
// error of the message.
std::unique_ptr<MessageInstance> Built(CTarvoDoc& doc, std::string_view name) {
  auto m = NewMessage(doc);
  VariableStore variables;
  FieldGroupSession groups(doc, variables);
  BuildRequest req;
  req.messageName = name;
  req.fieldGroups = &groups;
  // The first error is shown only if there is one; front() on an empty list would be undefined.
  EXPECT_TRUE(BuildMessage(*m, req)) << name << ": " << (m->errors().empty() ? "" : m->errors().front());
  return m;
}

// Recognises the bytes and expects the recognised message to be the one named.
std::unique_ptr<MessageInstance> Decoded(CTarvoDoc& doc, std::string_view bytes, std::string_view name) {
  auto m = NewMessage(doc);
  EXPECT_TRUE(Recognise(*m, bytes)) << name;
  EXPECT_EQ(m->name, name);
  return m;
}

// A value to set on the field at path, using the dotted and indexed paths that SetValue accepts.
struct Change {
  std::string path;
  std::string value;
};

// Applies each change to a built message and to its bytes decoded, and
// checks after each one that both give the same bytes (and refuse alike).
void ExpectSameAfterChanges(CTarvoDoc& doc, std::string_view message, const std::vector<Change>& changes) {
  auto built = Built(doc, message);
  // Before any change, decoding the built bytes must give them back exactly.
  auto decoded = Decoded(doc, built->Bytes(), message);
  ASSERT_EQ(decoded->Bytes(), built->Bytes()) << message;
  for (const auto& c : changes) {
    const Status a = built->SetValue(c.path, c.value);
    const Status b = decoded->SetValue(c.path, c.value);
    // Status texts are compared, so a change one message refuses must be refused by the other with
    // the same text.
    EXPECT_EQ(a.text(), b.text()) << message << ": " << c.path << "=" << c.value;
    // Compared as hex so that a difference is readable in the failure output.
    EXPECT_EQ(ToHex(decoded->Bytes()), ToHex(built->Bytes())) << message << ": " << c.path << "=" << c.value;
    EXPECT_EQ(decoded->length, built->length) << c.path;
  }
}

// Occurs 0 together with an occurs field makes the repeat count come from that field's value.
std::unique_ptr<TemplateEntry> CountedDelimiter(std::string text, std::string occursField) {
  auto d = test::Delim(std::move(text), DelimiterRepresentation::ASCII);
  d->occurs = 0;
  d->occursField = std::move(occursField);
  return d;
}

// The template A, B x A, '|' x A: the delimiter repeats as often as B.
TEST(TemplateWalker, RepeatedDelimitersFollowTheirCountInBuiltAndDecodedMessages) {
  CTarvoDoc doc;
  auto a = test::Ascii("A", 1, "3");
  a.numeric = true;
  doc.AddField(a);
  doc.AddField(test::Ascii("B", 2, "XY"));
  Template t = test::MakeTemplate("T", {{"A"}, {"B", 0, "", 0, "A"}});
  t.Append(CountedDelimiter("|", "A"));
  doc.AddTemplate(std::move(t));
  doc.AddMessage(test::Message("M", "T", "IS-M"));
  doc.AddCondition(test::MakeCondition("IS-M", {test::Cmp("A", ConditionOperator::OPER_FIELD_EXISTS)}));

  auto built = Built(doc, "M");
  // A is "3", so B appears three times and '|' three times: 1 + 6 + 3 = 10 bytes.
  ASSERT_EQ(built->Bytes(), "3XYXYXY|||");
  auto decoded = Decoded(doc, built->Bytes(), "M");
  for (auto* m : {built.get(), decoded.get()}) {
    // The same changes are made to the built and the decoded message; both must resize the repeats
    // alike.
    ASSERT_TRUE(m->SetValue("A", "2").ok());
    EXPECT_EQ(m->Bytes(), "2XYXY||");
    ASSERT_TRUE(m->SetValue("A", "3").ok());
    EXPECT_EQ(m->Bytes(), "3XYXYXY|||");
  }
}

// A named document fill and the changes made to its message, in order.
struct WalkCase {
  const char* name;
  void (*fill)(CTarvoDoc&);
  std::vector<Change> changes;
};

// Records of a variable field each ended by its delimiter, as many as N says.
void RepeatedDelimiters(CTarvoDoc& doc) {
  // N is a numeric count. REC embeds template R, which holds V followed by ';', and is repeated as
  // often as N says.
  auto n = test::Ascii("N", 1, "2");
  n.numeric = true;
  doc.AddField(n);
  doc.AddField(test::VarField(test::Ascii("V", 8, "AB")));
  doc.AddField(test::TemplateField("REC", "R"));
  Template r = test::MakeTemplate("R", {{"V"}});
  r.Append(test::Delim(";", DelimiterRepresentation::ASCII));
  doc.AddTemplate(std::move(r));
  doc.AddTemplate(test::MakeTemplate("T", {{"N"}, {"REC", 0, "", 0, "N"}}));
  doc.AddCondition(test::MakeCondition("C", {test::Cmp("N", ConditionOperator::OPER_FIELD_EXISTS)}));
  doc.AddMessage(test::Message("M", "T", "C"));
}

// X is followed by a required '|' and Y by an optional delimiter; the changes include an empty Y.
void OptionalDelimiters(CTarvoDoc& doc) {
  doc.AddField(test::Ascii("H", 2, "HD"));
  doc.AddField(test::VarField(test::Ascii("X", 10, "abc")));
  doc.AddField(test::VarField(test::Ascii("Y", 10, "de")));
  Template t("T");
  t.Append(test::FieldEntry({"H"}));
  t.Append(test::FieldEntry({"X"}));
  t.Append(test::Delim("|", DelimiterRepresentation::ASCII));
  t.Append(test::FieldEntry({"Y"}));
  t.Append(test::Delim("0D0A", DelimiterRepresentation::HEX, /*optional=*/true));
  doc.AddTemplate(std::move(t));
  doc.AddCondition(test::MakeCondition("C", {test::Cmp("H", ConditionOperator::OPER_EQUAL, "HD")}));
  doc.AddMessage(test::Message("M", "T", "C"));
}

// L counts the bytes of the embedded template INNER, and inside it IL gives the length of IV. IB
// is a two-byte binary constant.
void EmbeddedTemplates(CTarvoDoc& doc) {
  doc.AddField(test::Ascii("K", 2, "EM"));
  doc.AddField(test::LengthField("L", Representation::ASCII, 3, "000", LengthFieldType::BYTESCOUNT, true));
  doc.AddField(test::TemplateField("INNER", "IN", "L"));
  doc.AddField(test::LengthField("IL", Representation::ASCII, 2, "03"));
  doc.AddField(test::VarField(test::Ascii("IV", 20, "xyz"), "IL"));
  doc.AddField(test::Field("IB", FieldType::CONSTANT, Representation::BINARY, 2, "BEEF"));
  doc.AddField(test::Ascii("T2", 1, "Z"));
  doc.AddTemplate(test::MakeTemplate("IN", {{"IL"}, {"IV"}, {"IB"}}));
  doc.AddTemplate(test::MakeTemplate("T", {{"K"}, {"L"}, {"INNER"}, {"T2"}}));
  doc.AddCondition(test::MakeCondition("C", {test::Cmp("K", ConditionOperator::OPER_EQUAL, "EM")}));
  doc.AddMessage(test::Message("M", "T", "C"));
}

// The template's bit numbers tie S, L2 with F2, F3 and F65 to the primary and secondary bitmaps.
void Bitmaps(CTarvoDoc& doc) {
  doc.AddField(test::Ascii("MTI", 4, "0100"));
  doc.AddField(test::Field("P", FieldType::PRIBITMAP, Representation::BINARY, 8, "E000000000000000"));
  doc.AddField(test::Field("S", FieldType::SECBITMAP, Representation::BINARY, 8, "8000000000000000"));
  doc.AddField(test::LengthField("L2", Representation::ASCII, 2, "04"));
  doc.AddField(test::VarField(test::Ascii("F2", 19, "1234"), "L2"));
  doc.AddField(test::Field("F3", FieldType::CONSTANT, Representation::PACKEDDECIMAL, 3, "123456"));
  doc.AddField(test::Field("F65", FieldType::CONSTANT, Representation::NUMERIC, 2, "300"));
  doc.AddTemplate(
      test::MakeTemplate("T", {{"MTI"}, {"P"}, {"S", 1}, {"L2", 2}, {"F2", 2}, {"F3", 3}, {"F65", 65}}));
  doc.AddCondition(test::MakeCondition("C", {test::Cmp("MTI", ConditionOperator::OPER_EQUAL, "0100")}));
  doc.AddMessage(test::Message("M", "T", "C"));
}

// The changes run in order on the same pair of messages. Some of them may be refused, and then
// both messages must refuse alike.
const WalkCase kCases[] = {
    {"repeated delimiters", RepeatedDelimiters,
     {{"REC[1].V", "QQQQ"}, {"N", "1"}, {"REC[0].V", "Z"}, {"N", "2"}, {"REC[1].V", "W"}}},
    {"optional delimiters", OptionalDelimiters, {{"X", "longer"}, {"Y", ""}, {"Y", "back"}, {"H", "HD"}}},
    {"embedded templates", EmbeddedTemplates,
     {{"INNER.IV", "abcdefg"}, {"INNER.IL", "05"}, {"IB", "ab01"}, {"INNER.IL", "00"}, {"T2", "Q"}}},
    {"bitmaps and length fields", Bitmaps,
     {{"F2", "98765"}, {"L2", "06"}, {"P", "A000000000000000"}, {"S", "0000000000000000"}, {"F65", "-2"},
      {"P", "E000000000000000"}, {"S", "8000000000000000"}, {"F3", "9"}}},
};

// Each case gets a fresh document, so the cases share nothing.
TEST(TemplateWalker, SameChangesGiveSameBytesForBuiltAndDecodedMessages) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    CTarvoDoc doc;
    c.fill(doc);
    ExpectSameAfterChanges(doc, "M", c.changes);
  }
}

// A value of the same form as the field holds now, but different.
std::optional<std::string> OtherValue(const FieldInstance& f) {
  // Gives nullopt for delimiters, fields absent from the data, fields without a definition, and
  // types other than constant, counter and field length.
  const std::string v(f.value);
  if (f.kind == FieldInstanceKind::Delimiter || f.notInData || !f.def) return std::nullopt;
  switch (f.type) {
    case FieldType::CONSTANT: break;
    case FieldType::COUNTER: return std::string("5");
    case FieldType::FIELDLEN: {
      // One less than it announces: the field it measures gets shorter.
      const int n = std::atoi(v.c_str());
      // For example "04" gives n = 4 and then "3", padded back to "03". Counts below 2 and lengths
      // that are not ASCII are left alone.
      if (n < 2 || f.representation != Representation::ASCII) return std::nullopt;
      std::string out = std::to_string(n - 1);
      if (out.size() < v.size()) out.insert(0, v.size() - out.size(), '0');
      return out;
    }
    default: return std::nullopt;  // dates, bitmaps, containers keep their values
  }
  switch (f.representation) {
    case Representation::ASCII:
    case Representation::EBCDIC:
      if (f.numeric) return std::string("7");
      // Text is made one character shorter, using 'Q': "abc" becomes "QQ". A single character
      // stays one 'Q' long.
      return std::string(std::max<std::size_t>(1, v.size() - (v.size() > 1 ? 1 : 0)), 'Q');
    case Representation::PACKEDDECIMAL:
    case Representation::NUMERIC: return std::string("7");
    // Keeps the hex length when the value has at least two characters; otherwise it uses "C5".
    case Representation::BINARY: return v.size() >= 2 ? std::string(v.size(), 'C') : std::string("C5");
    // Same length, or one 'F' when the value is empty.
    case Representation::HEXINASCII: return std::string(std::max<std::size_t>(1, v.size()), 'F');
    default: return std::nullopt;
  }
}

// Collects one change for each present field that is not pseudo or embedded and has a usable other
// value.
std::vector<Change> EveryFieldChanged(const MessageInstance& m) {
  std::vector<Change> out;
  for (const auto& l : ListFields(m)) {
    if (!l.present || l.pseudo) continue;
    const FieldInstance* f = m.FindFieldInstance(l.path);
    if (!f || f->embedded) continue;
    if (const auto v = OtherValue(*f)) out.push_back({l.path, *v});
  }
  return out;
}

class ExampleDocuments : public ::testing::TestWithParam<std::string> {};

// Each change is made alone, on a freshly built message and on its decoded bytes. Messages without
// a condition are skipped.
TEST_P(ExampleDocuments, EveryFieldChangedAloneGivesTheSameBytesBuiltAndDecoded) {
  CTarvoDoc doc;
  RecordingNotifier n;
  ASSERT_TRUE(doc.Load(std::string(TARVO_SOURCE_DIR) + "/" + GetParam(), n));
  std::size_t changed = 0;
  for (const auto& [name, def] : doc.Messages()) {
    if (def.condition.empty()) continue;
    SCOPED_TRACE(name);
    for (const auto& change : EveryFieldChanged(*Built(doc, name))) {
      ExpectSameAfterChanges(doc, name, {change});
      ++changed;
    }
  }
  // Not vacuous: most fields of every message were changed.
  EXPECT_GT(changed, 4 * doc.Messages().size());
}

// Decodes every strict prefix of each built message. A prefix may be recognised only as the same
// message, and it must never report more bytes than it was given.
TEST_P(ExampleDocuments, EveryPrefixDecodesWithinBoundsAndIsNeverAnotherMessage) {
  CTarvoDoc doc;
  RecordingNotifier n;
  ASSERT_TRUE(doc.Load(std::string(TARVO_SOURCE_DIR) + "/" + GetParam(), n));
  for (const auto& [name, def] : doc.Messages()) {
    if (def.condition.empty()) continue;
    const std::string bytes = Built(doc, name)->Bytes();
    for (std::size_t k = 0; k < bytes.size(); ++k) {
      // A copy of exactly the prefix, so that reading past it is caught by
      // the sanitizers.
      const std::string prefix = bytes.substr(0, k);
      auto m = NewMessage(doc);
      if (Recognise(*m, prefix)) EXPECT_EQ(m->name, name) << "prefix of " << k << " bytes";
      // ByteSize must stay within the prefix, even for a prefix that was not recognised.
      EXPECT_LE(m->ByteSize(), prefix.size() + 0) << name << " prefix " << k;
    }
  }
}

// Runs both tests on each of the two example documents.
INSTANTIATE_TEST_SUITE_P(Documents, ExampleDocuments,
                         ::testing::Values("examples/iso8583_base24.tarvo", "bench/engine/iso8583_26.tarvo"));

}  // namespace
}  // namespace tarvo
