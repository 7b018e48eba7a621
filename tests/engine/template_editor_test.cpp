/*
 * Tests the template editor against a CTarvoDoc. BuildEntry turns a form input into a template
 * entry or a refusal text, and Row gives an entry's five list columns. The editor's commands edit
 * a working list: append, insert before the selection, move, remove, and add, update, read or
 * delete the stored template. The fixture installs a document change listener that calls
 * DocumentChanged and records each ShownChange it returns. That shows how the editor follows
 * changes made elsewhere and during its own commands, and how leaving with unsaved edits asks
 * through the notifier.
 */
#include "engine/template_editor.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine_test_support.h"

namespace tarvo {
namespace {

// Sets only the field name and leaves every other input at its default; the first case below shows
// such an input is accepted.
TemplateEntryInput FieldInput(std::string field) {
  TemplateEntryInput in;
  in.field = std::move(field);
  return in;
}

TEST(TemplateEditorEntry, InputsAreRefusedWithTheirMessages) {
  // Starts each case from a valid input and applies one change, so each expectation shows the one
  // input that causes a refusal. It returns only the status of BuildEntry.
  auto with = [](auto change) {
    TemplateEntryInput in = FieldInput("F");
    change(in);
    return TemplateEditor::BuildEntry(in).status();
  };
  // An empty change leaves the input valid, so each later refusal comes from its own change alone.
  EXPECT_TRUE(with([](auto&) {}).ok());
  // Messages are compared verbatim, leading and trailing spaces included. A bit number of "193"
  // and one that is not a number both give this message.
  EXPECT_EQ(with([](auto& in) { in.bitNumber = "193"; }).text(), " Invalid Bit Number Value");
  EXPECT_EQ(with([](auto& in) { in.bitNumber = "x"; }).text(), " Invalid Bit Number Value");
  // Taking the occurs count from a field needs the name of that field; the input leaves
  // occursField empty.
  EXPECT_EQ(with([](auto& in) { in.occursFromField = true; }).text(),
            "Please Select A Field that will contain the Occurs Count ");
  // The values 0 and 100 are both refused, and the message names 1 to 99 as the accepted range.
  EXPECT_EQ(with([](auto& in) { in.occurs = "0"; }).text(),
            "Invalid Occurs Value, Expecting a value between 1 and 99 ");
  EXPECT_EQ(with([](auto& in) { in.occurs = "100"; }).text(),
            "Invalid Occurs Value, Expecting a value between 1 and 99 ");
  // The field name cleared from the otherwise valid input gives its own message.
  EXPECT_EQ(with([](auto& in) { in.field.clear(); }).text(), "Please Select a Field from the list ");
  // A delimiter needs a representation before its text is looked at.
  EXPECT_EQ(with([](auto& in) { in.delimiter = true; }).text(),
            "Please Select The Delimiter Representation from the list ");
  // With a representation chosen, an empty delimiter text is refused next.
  EXPECT_EQ(with([](auto& in) {
              in.delimiter = true;
              in.representation = DelimiterRepresentation::ASCII;
            }).text(),
            "Please Enter the Delimiter Value");
  // "0D0" under HEX gives the same message that TemplateDelimiterEntry::ComputeBytes returns for
  // that text.
  EXPECT_EQ(with([](auto& in) {
              in.delimiter = true;
              in.representation = DelimiterRepresentation::HEX;
              in.delimiterText = "0D0";
            }).text(),
            "Invalid Hex. Value");
}

// Row returns the bit number, field, occurs, condition and optional columns.
TEST(TemplateEditorEntry, RowsShowTheFiveColumns) {
  TemplateEntryInput in = FieldInput("PAN");
  in.bitNumber = "2";
  in.condition = "C";
  auto a = TemplateEditor::BuildEntry(in);
  ASSERT_TRUE(a) << a.text();
  // Bit number "2" is shown as "002", the default occurs as "1" and optional as "False".
  EXPECT_EQ(TemplateEditor::Row(**a), (std::array<std::string, 5>{"002", "PAN", "1", "C", "False"}));
  in = FieldInput("ITEM");
  in.occursFromField = true;
  in.occursField = "COUNT";
  in.optional = true;
  auto b = TemplateEditor::BuildEntry(in);
  ASSERT_TRUE(b) << b.text();
  // With no bit number the first column is one space. When the count comes from a field, the
  // occurs column shows that field's name instead of a number.
  EXPECT_EQ(TemplateEditor::Row(**b), (std::array<std::string, 5>{" ", "ITEM", "COUNT", "", "True"}));
}

// Walks one template through editing and storage, checking each command's refusal text before its
// success.
TEST(TemplateEditor, EditsAndStoresTemplates) {
  CTarvoDoc doc;
  doc.AddField(test::Ascii("A", 1));
  doc.AddField(test::Ascii("B", 1));
  RecordingNotifier notifier;
  TemplateEditor ed(doc, notifier);
  // With no selection there is nothing to insert before, so the insert is refused.
  EXPECT_EQ(ed.InsertBeforeSelection(FieldInput("A")).text(),
            "Please Select An Entry in the ListBox to Insert Before It");
  ed.name = "T";
  // A name alone is not enough; Add needs at least one entry.
  EXPECT_EQ(ed.Add().error, "Template is empty, Add failed ");
  ASSERT_TRUE(ed.Append(FieldInput("A")).ok());
  ASSERT_TRUE(ed.Append(FieldInput("B")).ok());
  // After the two appends the selection is on the last entry, so it can move up but not down.
  EXPECT_FALSE(ed.CanMoveDown());
  EXPECT_TRUE(ed.CanMoveUp());
  // MoveUp swaps B above A and keeps the selection on B, now at index 0.
  ed.MoveUp();
  EXPECT_EQ(ed.working().at(0).DisplayText(), "B");
  EXPECT_FALSE(ed.CanMoveUp());
  // The editor takes an unknown field name without checking it; MISSING goes in before B at index
  // 0.
  ASSERT_TRUE(ed.InsertBeforeSelection(FieldInput("MISSING")).ok());
  auto refused = ed.Add();
  // Add checks every field against the document and reports both an error and a status.
  EXPECT_EQ(refused.error, "Field MISSING not found.");
  EXPECT_EQ(refused.status, "Template was not Added ");
  // Removes MISSING, which sits at index 0, so the list is B, A again.
  ed.selection = 0;
  ed.RemoveSelected();
  EXPECT_EQ(ed.Add().status, "Template was Added Successfully");
  // A second Add under the same name is refused as a duplicate.
  EXPECT_EQ(ed.Add().error, "Template Already exist  s, Add Failed !  ");
  ed.name = "OTHER";
  // Update needs a template of that name already stored.
  EXPECT_EQ(ed.Update().error, "Template does not exist  , Update Failed !  ");
  ed.name.clear();
  // An empty name is refused before anything else is checked.
  EXPECT_EQ(ed.Add().error, "Fill in the Template name ");
  EXPECT_EQ(ed.Read("NONE").error, "Template does not exist  , Read Failed !");
  // Read loads the stored entries back into the working list.
  ASSERT_TRUE(ed.Read("T").ok);
  EXPECT_EQ(ed.working().size(), 2u);
  EXPECT_EQ(ed.Update().status, "Template was Updated Successfully");
  EXPECT_EQ(ed.Delete().status, "Template was Deleted Successfully");
  // The first Delete removed T; the second finds nothing to delete.
  EXPECT_EQ(ed.Delete().status, "Template was not Deleted");
}

// A refused input reports its message and leaves the list and the selection
// as they were, whether appended or inserted.
TEST(TemplateEditor, RefusedEntriesChangeNothing) {
  // The document has no fields, which is enough here, because the occurs check refuses the input
  // first.
  CTarvoDoc doc;
  RecordingNotifier notifier;
  TemplateEditor ed(doc, notifier);
  ASSERT_TRUE(ed.Append(FieldInput("A")).ok());
  ASSERT_TRUE(ed.Append(FieldInput("B")).ok());
  ed.selection = 0;
  TemplateEntryInput bad = FieldInput("C");
  bad.occurs = "0";
  const auto append = ed.Append(bad);
  const auto insert = ed.InsertBeforeSelection(bad);
  for (const Status& refused : {append, insert}) {
    EXPECT_FALSE(refused.ok());
    EXPECT_EQ(refused.text(), "Invalid Occurs Value, Expecting a value between 1 and 99 ");
  }
  ASSERT_EQ(ed.working().size(), 2u);
  EXPECT_EQ(ed.working().at(0).DisplayText(), "A");
  EXPECT_EQ(ed.working().at(1).DisplayText(), "B");
  // The selection is still on index 0 after both refusals.
  EXPECT_EQ(ed.selection, std::optional<std::size_t>(0));
}

// The editor follows the document when it changes elsewhere; the document
// tells it through its change listener, also during its own commands.
class TemplateEditorFollowsDocument : public ::testing::Test {
 protected:
  // Adds two fields and two templates. It installs the listener before reading T1, so every
  // document change after that is recorded.
  void SetUp() override {
    doc.AddField(test::Ascii("A", 1));
    doc.AddField(test::Ascii("B", 1));
    ASSERT_TRUE(doc.AddTemplate(Make("T1", {"A"})));
    ASSERT_TRUE(doc.AddTemplate(Make("T2", {"B"})));
    doc.SetChangeListener([this] { refreshes.push_back(ed.DocumentChanged()); });
    ASSERT_TRUE(ed.Read("T1").ok);
  }
  // Builds a template of plain field entries, in the given order.
  static Template Make(std::string name, std::initializer_list<const char*> fields) {
    Template t(std::move(name));
    for (const char* f : fields) t.Append(std::make_unique<TemplateFieldEntry>(f));
    return t;
  }
  CTarvoDoc doc;
  RecordingNotifier notifier;
  // Declared after doc and notifier, so it is constructed after both of them.
  TemplateEditor ed{doc, notifier};
  std::vector<ShownChange> refreshes;
};

TEST_F(TemplateEditorFollowsDocument, UpdateAfterTheTemplateVanishedNeverRecreatesIt) {
  // Without the listener the editor still shows T1, so Update itself must find the template
  // missing and refuse rather than add it again.
  doc.SetChangeListener({});  // the screen is not told: the controller alone must refuse
  ASSERT_TRUE(doc.DeleteTemplate("T1"));
  const EditorOutcome o = ed.Update();
  EXPECT_EQ(o.error, "Template does not exist  , Update Failed !  ");
  EXPECT_EQ(o.status, "Template was not Updated ");
  EXPECT_EQ(doc.FindTemplate("T1"), nullptr);
}

// A rename is modelled as a delete followed by an add under another name; both cases must clear
// the screen.
TEST_F(TemplateEditorFollowsDocument, DeletedOrRenamedElsewhereLeavesTheScreen) {
  for (const bool rename : {false, true}) {
    SCOPED_TRACE(rename ? "renamed" : "deleted");
    ASSERT_TRUE(ed.Read("T1").ok);
    refreshes.clear();
    ASSERT_TRUE(doc.DeleteTemplate("T1"));
    if (rename) {
      // Adding T9 sends a further notification, so the check below looks at the first one, which
      // came from the delete.
      ASSERT_TRUE(doc.AddTemplate(Make("T9", {"A"})));
    }
    // The delete alone makes the editor drop T1: the name and entries are cleared and no unsaved
    // edits remain.
    EXPECT_EQ(refreshes.front(), ShownChange::Gone);
    EXPECT_EQ(ed.name, "");
    EXPECT_TRUE(ed.working().empty());
    EXPECT_FALSE(ed.HasUnsavedChanges());
    (void)ed.Update();
    EXPECT_EQ(doc.FindTemplate("T1"), nullptr);
    if (rename) {
      EXPECT_EQ(*doc.FindTemplate("T9"), Make("T9", {"A"}));
    }
    // Restores T1 for the next pass. In the delete pass T9 does not exist, so the result of its
    // removal is ignored.
    ASSERT_TRUE(doc.AddTemplate(Make("T1", {"A"})));
    (void)doc.DeleteTemplate("T9");
  }
}

// Without edits, a change to the shown template reloads it, here to two entries.
TEST_F(TemplateEditorFollowsDocument, ChangedElsewhereIsReadAgainUnlessEdited) {
  ASSERT_TRUE(doc.UpdateTemplate(Make("T1", {"A", "B"})));
  EXPECT_EQ(refreshes.back(), ShownChange::ReadAgain);
  EXPECT_EQ(ed.working().size(), 2u);
  EXPECT_FALSE(ed.HasUnsavedChanges());

  // Removing A is an unsaved edit, so the next document change keeps the working list as it is.
  ed.selection = 0;
  ed.RemoveSelected();
  ASSERT_TRUE(doc.UpdateTemplate(Make("T1", {"B"})));
  EXPECT_EQ(refreshes.back(), ShownChange::EditsKept);
  ASSERT_EQ(ed.working().size(), 1u);
  EXPECT_EQ(ed.working().at(0).DisplayText(), "B");
  EXPECT_TRUE(ed.HasUnsavedChanges());

  // Once the shown name differs from T1, deleting T1 does not affect the screen.
  ed.name = "NEW";  // the user's own new template stays when T1 goes
  ASSERT_TRUE(doc.DeleteTemplate("T1"));
  EXPECT_EQ(refreshes.back(), ShownChange::None);
  EXPECT_EQ(ed.name, "NEW");
}

// Checks that the editor's own Update and Delete never reload or clear the screen, and that
// leaving with unsaved edits asks first.
TEST_F(TemplateEditorFollowsDocument, OwnCommandsKeepTheScreenAndLeavingAsks) {
  ASSERT_TRUE(ed.Append(FieldInput("B")).ok());
  EXPECT_TRUE(ed.HasUnsavedChanges());
  // The question is answered No, so CanLeave refuses while the appended entry is unsaved.
  notifier.answer = Notifier::Answer::No;
  EXPECT_FALSE(ed.CanLeave());
  EXPECT_EQ(notifier.questions.back(), "Template was not saved !!!\nExit anyway?");
  EXPECT_EQ(ed.Update().status, "Template was Updated Successfully");
  // Update keeps the selection on the appended entry, at index 1.
  EXPECT_EQ(ed.selection, std::optional<std::size_t>(1));
  EXPECT_FALSE(ed.HasUnsavedChanges());
  EXPECT_TRUE(ed.CanLeave());
  notifier.answer = Notifier::Answer::Yes;
  // Delete leaves the name and entries on screen, but they are no longer stored.
  EXPECT_EQ(ed.Delete().status, "Template was Deleted Successfully");
  EXPECT_EQ(ed.name, "T1");
  EXPECT_EQ(ed.working().size(), 2u);
  // The template stays deleted: Update refuses and does not add T1 back.
  EXPECT_EQ(ed.Update().error, "Template does not exist  , Update Failed !  ");
  EXPECT_EQ(doc.FindTemplate("T1"), nullptr);
  // All notifications caused by the editor's own commands were None or EditsKept.
  for (ShownChange r : refreshes) EXPECT_TRUE(r == ShownChange::None || r == ShownChange::EditsKept);
}

// ReadNext goes from T1 to T2 by name. Past the last template it refuses and keeps the name, and
// ShowFirst goes back to T1.
TEST_F(TemplateEditorFollowsDocument, ReadNextAndShowFirstWalkInNameOrder) {
  EXPECT_TRUE(ed.ReadNext().ok);
  EXPECT_EQ(ed.name, "T2");
  EXPECT_EQ(ed.ReadNext().error, "Template does not exist  , Read Failed !");
  EXPECT_EQ(ed.name, "T2");
  ed.ShowFirst();
  EXPECT_EQ(ed.name, "T1");
  CTarvoDoc empty;
  TemplateEditor none(empty, notifier);
  none.name = "X";
  // With no templates in the document, ShowFirst leaves the typed name as it is.
  none.ShowFirst();
  EXPECT_EQ(none.name, "X");
}

}  // namespace
}  // namespace tarvo
