// Document validation: a sound document reports nothing; each kind of broken
// or unused reference gives its warning or error, in the report where found
// and in the summary lists; the report's text layout is pinned on small
// documents.
#include "rules/document_report.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/tarvo_doc.h"
#include "engine/engine_test_support.h"

namespace tarvo {
namespace {

using Strings = std::vector<std::string>;

using test::Field;

// Builds a template listing the given fields in order; only an entry for field A gets the
// condition, so a template without A, or one given an empty condition, refers to no condition.
Template MakeTemplate(std::string name, const Strings& fields, std::string condition = {}) {
  Template t(std::move(name));
  for (const auto& f : fields) {
    auto e = std::make_unique<TemplateFieldEntry>(f);
    if (f == "A") e->condition = condition;
    t.Append(std::move(e));
  }
  return t;
}

// An equality comparison of a field against a value, the one entry form the sound conditions need.
ConditionEntry Compare(std::string field, std::string value) {
  return {ConditionKind::COND_FLD_COMP, std::move(field), ConditionOperator::OPER_EQUAL, std::move(value)};
}

// Every kind of reference, each resolving and each definition used:
// A (with table D), a bitmap, a variable field V with its length field LEN;
// template T (A under condition C), template T2 laying out token "V Q1";
// condition C, field group G, message M using T, C and G.
void FillSound(CTarvoDoc& doc) {
  // A points at description table D and is its only user, so deleting A leaves D unused.
  FieldDef a = Field("A", FieldType::CONSTANT, Representation::ASCII, 2, "AB");
  a.descriptionTable = "D";
  // To be a valid length field for V, LEN must be numeric and of Field Length type; the broken
  // cases below break each of these properties.
  FieldDef len = Field("LEN", FieldType::FIELDLEN, Representation::ASCII, 2, "10");
  len.numeric = true;
  FieldDef v = Field("V", FieldType::CONSTANT, Representation::ASCII, 10, "0123456789");
  v.variableLength = true;
  v.lengthField = "LEN";
  ASSERT_TRUE(doc.AddField(a));
  // A primary bitmap listed by T, and the bitmap field in the bit-test case.
  ASSERT_TRUE(doc.AddField(Field("BMP", FieldType::PRIBITMAP, Representation::BINARY, 8, "2000000000000000")));
  ASSERT_TRUE(doc.AddField(len));
  ASSERT_TRUE(doc.AddField(v));
  // T is the only template with a conditioned entry, so C is used both by T and by M.
  ASSERT_TRUE(doc.AddTemplate(MakeTemplate("T", {"BMP", "A", "LEN", "V"}, "C")));
  // T2 is used only by the token, so pointing the token elsewhere leaves T2 unused.
  ASSERT_TRUE(doc.AddTemplate(MakeTemplate("T2", {"A"})));
  ASSERT_TRUE(doc.AddCondition({"C", {Compare("A", "AB")}}));
  FieldGroup g;
  g.name = "G";
  g.entries.push_back({"A", FieldGroupAction::REPLACE, "XY"});
  ASSERT_TRUE(doc.AddFieldGroup(g));
  ASSERT_TRUE(doc.AddDescriptionTable({"D", {{"AB", "Alpha"}}}));
  // M is the only user of T and of G, so repointing M's template leaves T unused.
  ASSERT_TRUE(doc.AddMessage({"M", "T", "C", "", {}, {"G"}}));
  // The token is stored and found under its buffer and ID joined by a space, as V Q1.
  ASSERT_TRUE(doc.AddToken({"V", "Q1", "token", "T2"}));
}

// Copies the current definition, applies the edit, and writes the copy back through the Update
// call matching T. find is a member-function pointer to the document's lookup; its result is
// dereferenced, so the name must exist.
template <typename T, typename Find>
void Change(CTarvoDoc& doc, Find find, std::string_view name, const std::function<void(T&)>& edit) {
  T copy = *(doc.*find)(name);
  edit(copy);
  if constexpr (std::is_same_v<T, FieldDef>) ASSERT_TRUE(doc.UpdateField(std::move(copy)));
  if constexpr (std::is_same_v<T, Condition>) ASSERT_TRUE(doc.UpdateCondition(std::move(copy)));
  if constexpr (std::is_same_v<T, MessageDef>) ASSERT_TRUE(doc.UpdateMessage(std::move(copy)));
  if constexpr (std::is_same_v<T, TokenDef>) ASSERT_TRUE(doc.UpdateToken(std::move(copy)));
}

void EditField(CTarvoDoc& d, std::string_view n, const std::function<void(FieldDef&)>& e) {
  // The cast picks the const overload of FindField, because the overloaded name alone cannot be
  // deduced as Find.
  Change<FieldDef>(d, static_cast<const FieldDef* (CTarvoDoc::*)(std::string_view) const>(&CTarvoDoc::FindField), n, e);
}
void EditCondition(CTarvoDoc& d, std::string_view n, const std::function<void(Condition&)>& e) {
  Change<Condition>(d, &CTarvoDoc::FindCondition, n, e);
}
void EditMessage(CTarvoDoc& d, std::string_view n, const std::function<void(MessageDef&)>& e) {
  Change<MessageDef>(d, &CTarvoDoc::FindMessage, n, e);
}

TEST(DocumentReport, SoundDocumentHasNoWarningsOrErrors) {
  CTarvoDoc doc;
  FillSound(doc);
  doc.SetModified(false);
  // Validation must only read, so neither the revision nor the modified flag may change.
  const auto revision = doc.Revision();
  const DocumentReport r = ValidateDocument(doc);
  EXPECT_EQ(r.warnings, Strings{});
  EXPECT_EQ(r.errors, Strings{});
  EXPECT_FALSE(r.HasErrors());
  EXPECT_EQ(doc.Revision(), revision);  // validation only reads
  EXPECT_FALSE(doc.IsModified());
}

// One breakage, applied to a fresh sound document, with the warnings and errors it must produce,
// in order.
struct BrokenCase {
  const char* what;
  std::function<void(CTarvoDoc&)> breakIt;
  Strings warnings;
  Strings errors;
};

TEST(DocumentReport, EachBrokenReferenceIsReported) {
  // The expected lists follow the order in which the report visits definitions: fields, then
  // templates, conditions, field groups and description tables, as the field-deletion and
  // unused-definition cases show.
  const std::vector<BrokenCase> cases = {
      {"description table deleted", [](CTarvoDoc& d) { d.DeleteDescriptionTable("D"); },
       {"Field A is using Description Table D that does not exist"}, {}},
      {"length field missing",
       [](CTarvoDoc& d) { EditField(d, "V", [](FieldDef& f) { f.lengthField = "GONE"; }); }, {},
       {"Field V is using Associated Length Field GONE that does not exist"}},
      {"length field a CONSTANT without the numeric flag",
       [](CTarvoDoc& d) { EditField(d, "V", [](FieldDef& f) { f.lengthField = "A"; }); }, {},
       {"Field V is using Associated Length Field A that is not Numeric",
        "Field V is using Associated Length Field A that is not of Field Length Type"}},
      {"length field without the numeric flag",
       [](CTarvoDoc& d) { EditField(d, "LEN", [](FieldDef& f) { f.numeric = false; }); }, {},
       {"Field V is using Associated Length Field LEN that is not Numeric"}},
      {"field deleted while templates, a condition and a field group name it",
       [](CTarvoDoc& d) { d.DeleteField("A"); },
       {"Descritption Table D is defined but not being used"},
       {"Template T is using Field A that does not exist", "Template T2 is using Field A that does not exist",
        "Condition C is Using Field A that does not exist", "Field Group G is Using Field A that does not Exist"}},
      {"condition deleted while a template and a message name it", [](CTarvoDoc& d) { d.DeleteCondition("C"); },
       {},
       {"Template T is using Condition C that does not exist", "Message M is using Condition C that does not exist"}},
      {"bit test on a field that is not a bitmap",
       [](CTarvoDoc& d) {
         // The TESTBIT on A is an error because A is not a bitmap, while the one on BMP passes, so
         // only A's error appears.
         EditCondition(d, "C", [](Condition& c) {
           c.entries.push_back({ConditionKind::COND_AND, "", {}, ""});
           c.entries.push_back({ConditionKind::COND_TESTBIT, "A", {}, "3"});
           c.entries.push_back({ConditionKind::COND_OR, "", {}, ""});
           c.entries.push_back({ConditionKind::COND_TESTBIT, "BMP", {}, "3"});
         });
       },
       {}, {"Condition C is Using Field A as a bitmap, but it is not"}},
      {"nested condition missing",
       [](CTarvoDoc& d) {
         // A nested condition naming a missing condition is reported against C.
         EditCondition(d, "C", [](Condition& c) {
           c.entries.push_back({ConditionKind::COND_AND, "", {}, ""});
           c.entries.push_back({ConditionKind::COND_COND, "GONE", {}, ""});
         });
       },
       {}, {"Condition C is Using Condition GONE that does not exist"}},
      {"message naming a missing template, reply and field group",
       [](CTarvoDoc& d) {
         // Repointing M's template leaves T with no user, which adds a warning beside the three
         // errors.
         EditMessage(d, "M", [](MessageDef& m) {
           m.templateName = "GONE-T";
           m.reply = "GONE-M";
           m.incomingFieldGroups = {"GONE-G"};
         });
       },
       {"Template T is defined but not being used"},
       {"Message M is using Template GONE-T that does not exist", "Message M is using Message GONE-M that does not exist",
        "Message M is using Field Group GONE-G that does not exist"}},
      {"reply names a deleted message",
       [](CTarvoDoc& d) {
         // R exists only long enough for M to name it as its reply, so deleting R leaves M's reply
         // pointing at nothing.
         ASSERT_TRUE(d.AddMessage({"R", "T", "", "M", {}, {}}));
         EditMessage(d, "M", [](MessageDef& m) { m.reply = "R"; });
         d.DeleteMessage("R");
       },
       {}, {"Message M is using Message R that does not exist"}},
      {"token naming a missing template",
       [](CTarvoDoc& d) {
         // Moving the token off T2 reports the missing template and also leaves T2 unused.
         TokenDef t = *d.FindToken("V Q1");
         t.templateName = "GONE";
         ASSERT_TRUE(d.UpdateToken(t));
       },
       {"Template T2 is defined but not being used"}, {"Token V Q1 is using Template GONE that does not exist"}},
      {"template field naming a missing template",
       [](CTarvoDoc& d) {
         // Adding TF to T2 gives it a user, so only its missing template is reported.
         FieldDef f = Field("TF", FieldType::TEMPLATEFIELD, Representation::ASCII, 1);
         f.templateName = "GONE";
         ASSERT_TRUE(d.AddField(f));
         ASSERT_TRUE(d.UpdateTemplate(MakeTemplate("T2", {"A", "TF"})));
       },
       {}, {"Field TF is using Template GONE that does not exist"}},
      {"definitions nothing uses",
       [](CTarvoDoc& d) {
         // None of these new definitions has a user: C3 names A, but nothing names C3, and the
         // empty table D2 still counts as a definition.
         ASSERT_TRUE(d.AddField(Field("B", FieldType::CONSTANT, Representation::ASCII, 1, "X")));
         ASSERT_TRUE(d.AddCondition({"C3", {Compare("A", "1")}}));
         ASSERT_TRUE(d.AddFieldGroup({"G2", "", false, false, {}}));
         ASSERT_TRUE(d.AddDescriptionTable({"D2", {}}));
         ASSERT_TRUE(d.AddTemplate(MakeTemplate("T3", {"A"})));
       },
       {"Field B Is not Being Used", "Template T3 is defined but not being used", "Condition C3 Is not Being Used",
        "Field Group G2 Is not Being Used", "Descritption Table D2 is defined but not being used"},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CTarvoDoc doc;
    // A fresh document per case keeps one breakage's messages out of the next case.
    FillSound(doc);
    c.breakIt(doc);
    const DocumentReport r = ValidateDocument(doc);
    EXPECT_EQ(r.warnings, c.warnings);
    EXPECT_EQ(r.errors, c.errors);
    EXPECT_EQ(r.HasErrors(), !c.errors.empty());
    // Each appears once where it was found and once in its summary list.
    const std::string text = ReportText(r);
    for (const auto& w : c.warnings) {
      EXPECT_NE(text.find("\tWarning : " + w + "\n"), std::string::npos) << w;
      // In the summary line the tab comes directly before the text, while the labelled line has
      // 'Warning : ' or 'Error   : ' between them, so this search matches only the summary entry.
      EXPECT_NE(text.find("\t" + w + "\n"), std::string::npos) << w;
    }
    for (const auto& e : c.errors) {
      EXPECT_NE(text.find("\tError   : " + e + "\n"), std::string::npos) << e;
      EXPECT_NE(text.find("\t" + e + "\n"), std::string::npos) << e;
    }
    // The report ends with both totals on their own lines; with one warning and no errors it ends
    // 'Warnings : 1' and then 'Errors   : 0'.
    const std::string totals = "\n Total Number of Warnings : " + std::to_string(c.warnings.size()) +
                               "\n Total Number of Errors   : " + std::to_string(c.errors.size()) + "\n";
    // On failure, prints only the last 200 characters of the report, or all of it when it is
    // shorter.
    EXPECT_TRUE(text.ends_with(totals)) << text.substr(text.size() > 200 ? text.size() - 200 : 0);
  }
}

TEST(DocumentReport, EmptyDocumentReportsOnlyTheSummary) {
  CTarvoDoc doc;
  // With no definitions there are no sections, only the two empty summary lists and zero totals.
  EXPECT_EQ(ReportText(ValidateDocument(doc)),
            "\n Warning List: \n"
            "\n Error List: \n"
            "\n Total Number of Warnings : 0\n"
            " Total Number of Errors   : 0\n");
}

TEST(DocumentReport, TextOfASmallDocument) {
  // The only template uses A; B is used by nothing.
  CTarvoDoc doc;
  // A counter field prints its range, as 'Counter Range From', where other types print a value.
  FieldDef a = Field("A", FieldType::COUNTER, Representation::NUMERIC, 4, "1");
  a.counterMin = "1";
  a.counterMax = "9999";
  a.numeric = true;
  ASSERT_TRUE(doc.AddField(a));
  // A date field prints its date format as its value.
  FieldDef b = Field("B", FieldType::DATE, Representation::EBCDIC, 6);
  b.dateFormat = DateFormat::YYMMDD;
  ASSERT_TRUE(doc.AddField(b));
  Template t("T");
  auto e = std::make_unique<TemplateFieldEntry>("A");
  // Bit 7 prints right-aligned in a three-wide column, as 'Bit   7  ', and the occurs field B
  // prints as given.
  e->bitNumber = 7;
  e->occursField = "B";
  e->optional = true;
  t.Append(std::move(e));
  ASSERT_TRUE(doc.AddTemplate(std::move(t)));
  // Validation does not check condition syntax: the extra ']' and C naming itself give no error,
  // and C is listed among the conditions that use C.
  ASSERT_TRUE(doc.AddCondition(
      {"C",
       {{ConditionKind::COND_LEFT_BR, "", {}, ""},
        {ConditionKind::COND_FLD_COMP, "A", ConditionOperator::OPER_GREATER_EQUAL, "5"},
        {ConditionKind::COND_OR, "", {}, ""},
        {ConditionKind::COND_FLD_COMP, "B", ConditionOperator::OPER_FIELD_EXISTS, "ignored"},
        {ConditionKind::COND_RIGHT_BR, "", {}, ""},
        {ConditionKind::COND_RIGHT_BR, "", {}, ""},
        {ConditionKind::COND_NOT, "", {}, ""},
        {ConditionKind::COND_COND, "C", {}, ""}}}));
  ASSERT_TRUE(doc.AddMessage({"M", "T", "C", "", {}, {}}));

  const DocumentReport r = ValidateDocument(doc);
  // B is named by condition C and as the occurs field of T's entry, yet it is still warned as
  // unused, so neither of these counts as use.
  EXPECT_EQ(r.warnings, Strings{"Field B Is not Being Used"});
  EXPECT_EQ(r.errors, Strings{});
  // The Field Exists line drops the comparison value 'ignored', and A's entry in T shows its bit,
  // occurs field and optional flag.
  EXPECT_EQ(ReportText(r),
            "\nField A Information \n"
            "\tField Name :\tA\n"
            "\tField Type :\tCounter\n"
            "\tField Representation :\tNumeric\n"
            "\tField Length :\t4\n"
            "\tFlags\tVariable Length : False \tNumeric : True\n"
            "\tCounter Range From :\t1 To :\t9999\n"
            "\tField Describtion Table :\t\n"
            "\tConditions Using Field A\n"
            "\t\tC\n"
            "\tTemplates Using Field A\n"
            "\t\tT\n"
            "\tField Groups Using Field A\n"
            "\nField B Information \n"
            "\tField Name :\tB\n"
            "\tField Type :\tDate\n"
            "\tField Representation :\tEbcdic\n"
            "\tField Length :\t6\n"
            "\tFlags\tVariable Length : False \tNumeric : False\n"
            "\tField Value :\tYYMMDD\n"
            "\tField Describtion Table :\t\n"
            "\tConditions Using Field B\n"
            "\t\tC\n"
            "\tTemplates Using Field B\n"
            "\tField Groups Using Field B\n"
            "\tWarning : Field B Is not Being Used\n"
            "\nTemplate T Information \n"
            "\tEntries For Template T \n"
            "\t\tBit   7  \tEntry A \tOccurs B \tCondition  \tOptional True\n"
            "\tFields Using Template T\n"
            "\tMessages Using Template T\n"
            "\t\tM\n"
            "\tTokens Using Template T\n"
            "\nCondition C Information \n"
            "\tCondition Name :\tC\n"
            "\t[\n"
            "\t\tA \t>=\t 5\n"
            "\t\tOR\n"
            "\t\tB \tField Exists\t \n"
            "\t]\n"
            "\t]\n"
            "\tNOT\n"
            "\tC\n"
            "\tTemplates Using Condition C\n"
            "\tConditions Using Condition C\n"
            "\t\tC\n"
            "\tMessages Using Condition C\n"
            "\t\tM\n"
            "\nMessage M Information \n"
            "\tMessage Name :\tM\n"
            "\tMessage Template :\tT\n"
            "\tMessage Condition :\tC\n"
            "\tMessage Reply :\t\n"
            "\tIncoming Field Groups:\t\n"
            "\tOutgoing Field Groups:\t\n"
            "\tMessages Using Message M\n"
            "\n Warning List: \n"
            "\tField B Is not Being Used\n"
            "\n Error List: \n"
            "\n Total Number of Warnings : 1\n"
            " Total Number of Errors   : 0\n");
}

TEST(DocumentReport, FieldGroupTableAndTokenSections) {
  CTarvoDoc doc;
  FillSound(doc);
  FieldGroup g;
  g.name = "G";
  g.category = "Online";
  g.online = true;
  using A = FieldGroupAction;
  // One entry per action kind, so each action's report line is pinned exactly, spacing included.
  g.entries = {{"A", A::CAPTUREANDREPLACE, ""}, {"A", A::REPLACE, "XY"},      {"A", A::REPLACEWITHDEFAULT, ""},
               {"A", A::INCLUDEFIELD, ""},      {"A", A::EXCLUDEFIELD, ""},  {"BMP", A::CAPTUREREPLACEBIT, "3"},
               {"BMP", A::TURNBITON, "4"},      {"BMP", A::TURNBITOFF, "5"}, {"A", A::SAVETOVAR, "X"},
               {"A", A::RESTOREFROMVAR, "X"}};
  ASSERT_TRUE(doc.UpdateFieldGroup(g));
  // ReportOne renders a single definition's section on its own, without the summary lists or
  // totals.
  EXPECT_EQ(ReportText(ReportOne(doc, ReportKind::FieldGroup, "G")),
            "\nField Group G Information \n"
            "\tCategory :\tOnline\n"
            "\tOnline Field group :\tTrue\n"
            "\tField Group Entries\n"
            "\t\tCapture And Replace Field A\n"
            "\t\tReplace Field A with Value of XY\n"
            "\t\tReplace Field A with Default Value\n"
            "\t\tInclude Field A\n"
            "\t\tExclude Field A\n"
            "\t\tCapture And Replace Bit 3 In FieldBMP\n"
            "\t\tEnable Bit 4 In Field BMP\n"
            "\t\tDisable Bit 5 In Field BMP\n"
            "\t\tSave Field A Using Variable X\n"
            "\t\tRestore Field A Using Variable X\n"
            "\tMessages Using Field Group G\n"
            "\t\tM\n");
  EXPECT_EQ(ReportText(ReportOne(doc, ReportKind::DescriptionTable, "D")),
            "\nDescription Table D Information \n"
            "\tDescription Table entries \n"
            "\t\tAB\tAlpha\n"
            "\tFields Using Description Table D\n"
            "\t\tA\n");
  EXPECT_EQ(ReportText(ReportOne(doc, ReportKind::Token, "V Q1")),
            "\nToken V Q1 Information \n"
            "\tToken Buffer :\tV\n"
            "\tToken ID :\tQ1\n"
            "\tToken Name :\ttoken\n"
            "\tToken Template :\tT2\n");
  // An entry with no settings shows bit 0, occurs 1 and optional False, and T2 lists V Q1 as the
  // token that uses it.
  EXPECT_EQ(ReportText(ReportOne(doc, ReportKind::Template, "T2")),
            "\nTemplate T2 Information \n"
            "\tEntries For Template T2 \n"
            "\t\tBit   0  \tEntry A \tOccurs 1 \tCondition  \tOptional False\n"
            "\tFields Using Template T2\n"
            "\tMessages Using Template T2\n"
            "\tTokens Using Template T2\n"
            "\t\tV Q1\n");
}

TEST(DocumentReport, ReportOneOfAMissingDefinitionIsOneLine) {
  CTarvoDoc doc;
  FillSound(doc);
  const struct {
    ReportKind kind;
    const char* text;
  } cases[] = {
      {ReportKind::Field, "Unable To Find Field X\n"},
      {ReportKind::Template, "Unable To Find Template  X\n"},
      {ReportKind::Condition, "Unable To Find Condition X\n"},
      {ReportKind::FieldGroup, "Unable To Find Field Group X\n"},
      {ReportKind::DescriptionTable, "Unable To Find Description Table X\n"},
      {ReportKind::Message, "Unable To Find Message X\n"},
      {ReportKind::Token, "Unable To Find Token X\n"},
  };
  for (const auto& c : cases) {
    // A missing name gives one fixed line per kind, with no warnings and no errors.
    const DocumentReport r = ReportOne(doc, c.kind, "X");
    EXPECT_EQ(ReportText(r), c.text);
    EXPECT_TRUE(r.warnings.empty() && r.errors.empty());
  }
}

TEST(DocumentReport, TemplateFieldsAreListedAsTemplateForField) {
  CTarvoDoc doc;
  FillSound(doc);
  // A TEMPLATEFIELD field naming T2 makes TF a user of T2, listed as 'Template T2 For Field TF'.
  FieldDef f = Field("TF", FieldType::TEMPLATEFIELD, Representation::ASCII, 1);
  f.templateName = "T2";
  ASSERT_TRUE(doc.AddField(f));
  const DocumentReport r = ReportOne(doc, ReportKind::Template, "T2");
  EXPECT_NE(ReportText(r).find("\tFields Using Template T2\n\t\tTemplate T2 For Field TF\n"), std::string::npos);
  // The line is the trace's own report pattern, so the window colours it.
  bool found = false;
  // Checks that some record used the ReportTemplateForField pattern with the arguments T2 and TF.
  for (const auto& rec : r.records)
    found |= rec.pattern == TracePattern::ReportTemplateForField && rec.arguments == Strings{"T2", "TF"};
  EXPECT_TRUE(found);
}

TEST(DocumentReport, LiteralTextsAreBlueNamesAndErrorsRed) {
  CTarvoDoc doc;
  FillSound(doc);
  EditField(doc, "V", [](FieldDef& f) { f.lengthField = "GONE"; });
  // RenderTrace turns the records into text plus flagged spans, and the pieces below are matched
  // against whole spans.
  const RenderedTrace shown = RenderTrace(ReportOne(doc, ReportKind::Field, "V").records);
  // Returns the flags of the first span whose text equals piece exactly, or -1 when no span does.
  const auto flagsOf = [&](std::string_view piece) -> int {
    for (const auto& span : shown.spans)
      if (shown.text.compare(span.begin, span.length, piece) == 0) return span.flags;
    return -1;
  };
  const struct {
    const char* piece;
    int flags;
  } cases[] = {
      {"\nField ", kTraceBlue},
      {"V", kTraceName},
      {" Information ", kTraceBlue},
      {"Associated Length Field : ", kTraceBlue},
      {"GONE", kTraceName},
      {"Error   : Field V is using Associated Length Field GONE that does not exist", kTraceName},
  };
  // The fixed labels carry kTraceBlue, while the names and the whole error line carry kTraceName.
  for (const auto& c : cases) EXPECT_EQ(flagsOf(c.piece), c.flags) << c.piece;
}

}  // namespace
}  // namespace tarvo
