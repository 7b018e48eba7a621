/*
 * Tests copying named definitions of one kind from one CTarvoDoc to another, first through the
 * free functions and then through the ComponentCopy dialog model. ListComponents produces the
 * lines a user picks from. CopyComponents takes some of those lines and reports each one as
 * copied, clashing or missing. The dialog wraps both behind choices of source, destination, kind
 * and selection. FillSource and FillDestination build two documents that share some names with
 * different contents, so each case can check whose content ends up in the destination and that the
 * source is left untouched.
 */
#include "document/component_copy.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "document/tarvo_doc.h"

namespace tarvo {
namespace {

using Names = std::vector<std::string>;

// Builds a CONSTANT ASCII field whose default value shows which document a copy of it came from.
FieldDef Field(std::string name, std::string value) {
  FieldDef f;
  f.name = std::move(name);
  f.type = FieldType::CONSTANT;
  f.representation = Representation::ASCII;
  f.defaultValue = std::move(value);
  return f;
}

// Builds an empty field group; the category is what FieldGroupCategory lists and copies by.
FieldGroup Group(std::string name, std::string category) {
  FieldGroup g;
  g.name = std::move(name);
  g.category = std::move(category);
  return g;
}

// Builds a token whose listed line is the buffer and the id joined by one blank, so Token("TKN",
// "B2", ...) appears as "TKN B2".
TokenDef Token(std::string buffer, std::string id, std::string name) {
  TokenDef t;
  t.tokenBuffer = std::move(buffer);
  t.id = std::move(id);
  t.name = std::move(name);
  return t;
}

// The source: a purchase message with its template and condition, fields,
// field groups of several categories (one differing only in case, one
// without), a description table and a token.
void FillSource(CTarvoDoc& doc) {
  ASSERT_TRUE(doc.AddField(Field("PAN", "source")));
  ASSERT_TRUE(doc.AddField(Field("AMOUNT", "100")));
  ASSERT_TRUE(doc.AddTemplate(Template("PURCHASE-TMPL")));
  Condition condition;
  condition.name = "IS-PURCHASE";
  ASSERT_TRUE(doc.AddCondition(condition));
  MessageDef message;
  message.name = "PURCHASE";
  message.templateName = "PURCHASE-TMPL";
  message.condition = "IS-PURCHASE";
  ASSERT_TRUE(doc.AddMessage(message));
  ASSERT_TRUE(doc.AddFieldGroup(Group("A-POS", "POS")));
  ASSERT_TRUE(doc.AddFieldGroup(Group("B-ATM", "ATM")));
  ASSERT_TRUE(doc.AddFieldGroup(Group("C-POS", "POS")));
  ASSERT_TRUE(doc.AddFieldGroup(Group("D-ATM", "ATM")));
  ASSERT_TRUE(doc.AddFieldGroup(Group("E-LOWER", "atm")));
  ASSERT_TRUE(doc.AddFieldGroup(Group("F-NONE", "")));
  DescriptionTable table;
  table.name = "RESP-CODES";
  table.entries["00"] = "Approved";
  ASSERT_TRUE(doc.AddDescriptionTable(table));
  ASSERT_TRUE(doc.AddToken(Token("TKN", "B2", "EMV request")));
}

// The destination already holds some of the same names with other contents,
// and one definition the source lacks.
void FillDestination(CTarvoDoc& doc) {
  ASSERT_TRUE(doc.AddField(Field("PAN", "destination")));
  ASSERT_TRUE(doc.AddField(Field("ONLY-HERE", "kept")));
  ASSERT_TRUE(doc.AddFieldGroup(Group("D-ATM", "OLD")));
  ASSERT_TRUE(doc.AddToken(Token("TKN", "B2", "older")));
  // Cleared after filling, so a case can tell from IsModified whether the copy itself changed
  // anything.
  doc.SetModified(false);
}

// Fields and field groups come back in name order, not in the order FillSource added them: PAN was
// added before AMOUNT, yet AMOUNT is listed first.
TEST(ComponentCopyTest, ListsEachKindInTheSourcesOrder) {
  CTarvoDoc source;
  FillSource(source);
  const struct {
    CopyKind kind;
    Names lines;
  } cases[] = {
      {CopyKind::Fields, {"AMOUNT", "PAN"}},
      {CopyKind::Templates, {"PURCHASE-TMPL"}},
      {CopyKind::Conditions, {"IS-PURCHASE"}},
      {CopyKind::Messages, {"PURCHASE"}},
      {CopyKind::DescriptionTables, {"RESP-CODES"}},
      {CopyKind::FieldGroups, {"A-POS", "B-ATM", "C-POS", "D-ATM", "E-LOWER", "F-NONE"}},
      // Each category once, as first met; the empty one is not listed.
      {CopyKind::FieldGroupCategory, {"POS", "ATM", "atm"}},
      {CopyKind::Tokens, {"TKN B2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(CopyKindText(c.kind));
    EXPECT_EQ(ListComponents(source, c.kind), c.lines);
  }
  // A document with no field groups yields no categories, not a single empty entry.
  CTarvoDoc empty;
  EXPECT_TRUE(ListComponents(empty, CopyKind::FieldGroupCategory).empty());
}

TEST(ComponentCopyTest, ClashAndDependencyCases) {
  struct Case {
    const char* name;
    CopyKind kind;
    Names lines;
    bool overwrite;
    Names copied, clashes, missing;
    // Runs after the copy against the destination only, to check contents the report cannot show.
    std::function<void(const CTarvoDoc&)> check;
  };
  const Case cases[] = {
      {"an existing field clashes, the other is copied", CopyKind::Fields, {"AMOUNT", "PAN"}, false,
       {"AMOUNT"}, {"PAN"}, {},
       [](const CTarvoDoc& d) {
         // The clash leaves the destination's own PAN in place, while AMOUNT, absent there,
         // arrives with the source's value.
         EXPECT_EQ(d.FindField("PAN")->defaultValue, "destination");
         EXPECT_EQ(d.FindField("AMOUNT")->defaultValue, "100");
       }},
      {"overwrite replaces an existing field", CopyKind::Fields, {"AMOUNT", "PAN"}, true,
       {"AMOUNT", "PAN"}, {}, {},
       [](const CTarvoDoc& d) { EXPECT_EQ(d.FindField("PAN")->defaultValue, "source"); }},
      {"a message comes without its template and condition", CopyKind::Messages, {"PURCHASE"}, false,
       {"PURCHASE"}, {}, {},
       [](const CTarvoDoc& d) {
         // Copying works on one kind at a time: the message keeps naming its template and
         // condition even though neither exists in the destination.
         EXPECT_EQ(d.FindMessage("PURCHASE")->templateName, "PURCHASE-TMPL");
         EXPECT_EQ(d.FindTemplate("PURCHASE-TMPL"), nullptr);
         EXPECT_EQ(d.FindCondition("IS-PURCHASE"), nullptr);
       }},
      {"a template comes without its message", CopyKind::Templates, {"PURCHASE-TMPL"}, false,
       {"PURCHASE-TMPL"}, {}, {},
       [](const CTarvoDoc& d) { EXPECT_TRUE(d.Messages().empty()); }},
      {"a condition", CopyKind::Conditions, {"IS-PURCHASE"}, false, {"IS-PURCHASE"}, {}, {},
       [](const CTarvoDoc& d) { EXPECT_NE(d.FindCondition("IS-PURCHASE"), nullptr); }},
      {"a description table with its entries", CopyKind::DescriptionTables, {"RESP-CODES"}, false,
       {"RESP-CODES"}, {}, {},
       [](const CTarvoDoc& d) { EXPECT_EQ(d.FindDescriptionTable("RESP-CODES")->entries.at("00"), "Approved"); }},
      {"field groups by name", CopyKind::FieldGroups, {"A-POS", "D-ATM"}, false, {"A-POS"}, {"D-ATM"}, {},
       [](const CTarvoDoc& d) { EXPECT_EQ(d.FindFieldGroup("D-ATM")->category, "OLD"); }},
      {"a category copies exactly its groups; a clash names the group", CopyKind::FieldGroupCategory, {"ATM"},
       false, {"B-ATM"}, {"D-ATM"}, {},
       [](const CTarvoDoc& d) {
         // Only B-ATM and D-ATM have the category "ATM". E-LOWER's "atm" differs in case and is
         // left out, and D-ATM's clash keeps the destination's "OLD" category.
         EXPECT_EQ(d.FindFieldGroup("D-ATM")->category, "OLD");
         EXPECT_EQ(d.FindFieldGroup("E-LOWER"), nullptr);
         EXPECT_EQ(d.FindFieldGroup("F-NONE"), nullptr);
         EXPECT_EQ(d.FindFieldGroup("A-POS"), nullptr);
       }},
      {"a category with overwrite replaces its groups", CopyKind::FieldGroupCategory, {"ATM"}, true,
       {"B-ATM", "D-ATM"}, {}, {},
       [](const CTarvoDoc& d) {
         // The destination started with one group, D-ATM, so replacing it and adding B-ATM leaves
         // exactly two.
         EXPECT_EQ(d.FindFieldGroup("D-ATM")->category, "ATM");
         EXPECT_EQ(d.FieldGroups().size(), 2u);
       }},
      {"a token clashes under its key", CopyKind::Tokens, {"TKN B2"}, false, {}, {"TKN B2"}, {},
       [](const CTarvoDoc& d) { EXPECT_EQ(d.FindToken("TKN", "B2")->name, "older"); }},
      {"a token is replaced under its key", CopyKind::Tokens, {"TKN B2"}, true, {"TKN B2"}, {}, {},
       [](const CTarvoDoc& d) {
         // FindToken also accepts the joined key; replacing keeps one entry under "TKN B2" instead
         // of adding a second.
         EXPECT_EQ(d.FindToken("TKN B2")->name, "EMV request");
         EXPECT_EQ(d.Tokens().size(), 1u);
       }},
      // The source lost the definition after the list was made: the
      // destination keeps its own, even with overwrite on.
      {"a name gone from the source is skipped", CopyKind::Fields, {"ONLY-HERE", "AMOUNT"}, true, {"AMOUNT"}, {},
       {"ONLY-HERE"}, [](const CTarvoDoc& d) { EXPECT_EQ(d.FindField("ONLY-HERE")->defaultValue, "kept"); }},
      {"a category gone from the source is skipped", CopyKind::FieldGroupCategory, {"OLD"}, true, {}, {}, {"OLD"},
       [](const CTarvoDoc& d) { EXPECT_EQ(d.FindFieldGroup("D-ATM")->category, "OLD"); }},
  };
  // Each case gets fresh documents, so one case's copy cannot leak into the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CTarvoDoc source;
    FillSource(source);
    // Marked unmodified before the copy, so the IsModified check below shows that copying did not
    // mark the source.
    source.SetModified(false);
    const std::string sourceBefore = source.SaveToString();
    CTarvoDoc destination;
    FillDestination(destination);
    const std::string destinationBefore = destination.SaveToString();
    int refreshes = 0;
    // Counts change notifications; they must fire exactly when something was copied, never for
    // clashes or missing names alone.
    destination.SetChangeListener([&] { ++refreshes; });

    const CopyReport report = CopyComponents(source, destination, c.kind, c.lines, c.overwrite);

    EXPECT_EQ(report.copied, c.copied);
    EXPECT_EQ(report.clashes, c.clashes);
    EXPECT_EQ(report.missing, c.missing);
    c.check(destination);
    EXPECT_EQ(source.SaveToString(), sourceBefore);
    EXPECT_FALSE(source.IsModified());
    // Both the modified flag and the refresh depend only on the copied list, so a case with only
    // clashes or missing names must touch neither.
    EXPECT_EQ(destination.IsModified(), !c.copied.empty());
    EXPECT_EQ(refreshes > 0, !c.copied.empty());
    // With nothing copied, the saved text must match the snapshot taken before, so even a rejected
    // overwrite changes no byte.
    if (c.copied.empty()) {
      EXPECT_EQ(destination.SaveToString(), destinationBefore);
    }
  }
}

// The same document as source and destination is refused outright: even with overwrite on, no name
// is reported at all and the saved text is unchanged.
TEST(ComponentCopyTest, ADocumentIsNeverCopiedOntoItself) {
  CTarvoDoc doc;
  FillSource(doc);
  const std::string before = doc.SaveToString();
  const Names lines = {"PAN", "AMOUNT"};
  const CopyReport report = CopyComponents(doc, doc, CopyKind::Fields, lines, true);
  EXPECT_TRUE(report.copied.empty() && report.clashes.empty() && report.missing.empty());
  EXPECT_EQ(doc.SaveToString(), before);
}

TEST(ComponentCopyTest, TextsAndKindLabels) {
  // The name is inserted as plain text, so a "%s" in it stays literal instead of being read as a
  // format.
  EXPECT_EQ(CopyClashText("PAN"), " Error Copying PAN\n Use Overwrite Check Box ");
  EXPECT_EQ(CopyClashText("50%s"), " Error Copying 50%s\n Use Overwrite Check Box ");
  // Every label maps to its kind and back, so the two functions are inverses over kCopyKindLabels.
  for (const auto& entry : kCopyKindLabels) {
    EXPECT_EQ(CopyKindFromText(entry.label), entry.kind);
    EXPECT_EQ(CopyKindText(entry.kind), entry.label);
  }
  // Matching is exact: a different case, a missing plural, a trailing blank or an empty string all
  // give no kind.
  for (const char* other : {"fields", "Field Group", "Tokens ", ""}) EXPECT_EQ(CopyKindFromText(other), std::nullopt);
}

// The dialog's rules: kinds wait for a source, "Copy" waits for two
// different documents and a selection, and the copy follows list order.
TEST(ComponentCopyTest, DialogEnablesCopyOnlyForTwoDocumentsAndASelection) {
  CTarvoDoc first;
  FillSource(first);
  CTarvoDoc second;
  FillDestination(second);
  // The dialog takes title and document-pointer pairs and lists the titles in the given order. The
  // Copy calls below change second through its pointer.
  ComponentCopy dialog({{"first.tarvo", &first}, {"second.tarvo", &second}});
  EXPECT_EQ(dialog.DocumentTitles(), (Names{"first.tarvo", "second.tarvo"}));
  // The kinds stay disabled until a source is chosen. Copy stays disabled until a source, a
  // different destination, a kind and at least one selected line are all set.
  EXPECT_FALSE(dialog.KindsEnabled());
  EXPECT_FALSE(dialog.CopyEnabled());

  dialog.ChooseKind(CopyKind::Fields);  // no source yet: ignored
  EXPECT_EQ(dialog.Kind(), std::nullopt);
  EXPECT_TRUE(dialog.Lines().empty());

  dialog.ChooseSource(0);
  EXPECT_TRUE(dialog.KindsEnabled());
  EXPECT_TRUE(dialog.Lines().empty());  // not refilled until a kind is chosen
  dialog.ChooseKind(CopyKind::Fields);
  EXPECT_EQ(dialog.Lines(), (Names{"AMOUNT", "PAN"}));
  dialog.Select(1, true);
  // Lines are selected out of list order on purpose, because the report later comes back in list
  // order.
  dialog.Select(0, true);
  dialog.Select(7, true);  // out of range: ignored
  EXPECT_FALSE(dialog.CopyEnabled());  // no destination

  dialog.ChooseDestination(0);
  EXPECT_FALSE(dialog.CopyEnabled());  // the same document
  dialog.ChooseDestination(1);
  EXPECT_TRUE(dialog.CopyEnabled());
  dialog.Select(0, false);
  dialog.Select(1, false);
  EXPECT_FALSE(dialog.CopyEnabled());  // nothing selected

  // Switching kind rebuilds the line list and drops the selection, so an index chosen among
  // templates cannot carry over to a field.
  dialog.ChooseKind(CopyKind::Templates);
  dialog.Select(0, true);
  dialog.ChooseKind(CopyKind::Fields);  // a new list clears the selection
  EXPECT_FALSE(dialog.IsSelected(0));
  EXPECT_FALSE(dialog.CopyEnabled());

  dialog.Select(1, true);
  dialog.Select(0, true);
  // Without overwrite, PAN clashes and keeps the destination's value, while AMOUNT is copied.
  const CopyReport report = dialog.Copy();
  EXPECT_EQ(report.copied, Names{"AMOUNT"});  // in list order
  EXPECT_EQ(report.clashes, Names{"PAN"});
  EXPECT_EQ(second.FindField("PAN")->defaultValue, "destination");

  // The same selection copied again with overwrite replaces PAN too, and AMOUNT, now already
  // present, is replaced instead of reported as a clash.
  dialog.SetOverwrite(true);
  EXPECT_EQ(dialog.Copy().copied, (Names{"AMOUNT", "PAN"}));
  EXPECT_EQ(second.FindField("PAN")->defaultValue, "source");
}

// An empty source gives an empty list, so Select(0) has nothing to select and Copy stays disabled.
// Calling Copy anyway returns an empty report and leaves the destination unmodified.
TEST(ComponentCopyTest, DialogWithAnEmptySourceListNeverCopies) {
  CTarvoDoc first;
  CTarvoDoc second;
  ComponentCopy dialog({{"a", &first}, {"b", &second}});
  dialog.ChooseSource(0);
  dialog.ChooseDestination(1);
  dialog.ChooseKind(CopyKind::Tokens);
  dialog.Select(0, true);
  EXPECT_FALSE(dialog.CopyEnabled());
  const CopyReport report = dialog.Copy();
  EXPECT_TRUE(report.copied.empty());
  EXPECT_FALSE(second.IsModified());
}

}  // namespace
}  // namespace tarvo
