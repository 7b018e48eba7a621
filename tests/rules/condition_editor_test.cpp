/*
 * Drives ConditionEditor against a real CTarvoDoc and a RecordingNotifier, which records each
 * question put to the user and returns a preset answer. The first tests cover the input checks on
 * entries, the line layout, and the outcome texts of Add, Update, Read, ReadNext and Delete. The
 * derived fixture installs a change listener on the document, so each DocumentChanged result lands
 * in refreshes. It then checks how the editor reacts when the shown condition is changed, deleted
 * or renamed elsewhere, or changed by the editor's own commands.
 */
#include "rules/condition_editor.h"

#include <gtest/gtest.h>

#include <vector>

#include "document/tarvo_doc.h"
#include "model/notifier.h"

namespace tarvo {
namespace {

using K = ConditionKind;
using O = ConditionOperator;

class ConditionEditorTest : public ::testing::Test {
 protected:
  // Sets up one numeric 4-character field, MTI, and a condition, OTHER, so comparisons have a
  // field to name and nested conditions, ReadNext and ShowFirst have a second condition to reach.
  void SetUp() override {
    FieldDef f;
    f.name = "MTI";
    f.type = FieldType::CONSTANT;
    f.representation = Representation::ASCII;
    f.length = 4;
    f.numeric = true;
    doc.AddField(f);
    doc.AddCondition(Condition{"OTHER", {{K::COND_FLD_COMP, "MTI", O::OPER_FIELD_EXISTS, ""}}});
  }
  CTarvoDoc doc;
  RecordingNotifier notifier;
  ConditionEditor editor{doc, notifier};
};

TEST_F(ConditionEditorTest, EntryInputsAreChecked) {
  // Each refused input returns its own message and, as checked below, leaves the entry list
  // unchanged.
  EXPECT_EQ(editor.AddFieldComparison("NOPE", O::OPER_EQUAL, "1").text(),
            " Field does not exist  , pick a field from the list");
  EXPECT_EQ(editor.AddFieldComparison("MTI", std::nullopt, "1").text(), " Please Select the Comparison Operator ");
  EXPECT_EQ(editor.AddFieldComparison("MTI", O::OPER_EQUAL, "").text(), " Please Enter Field Value ");
  // MTI is flagged numeric, so a value containing a letter is refused.
  EXPECT_EQ(editor.AddFieldComparison("MTI", O::OPER_EQUAL, "01A0").text(), " Numeric Value is expected ");
  EXPECT_EQ(editor.AddNestedCondition("NONE").text(),
            " Condition does not exist  , pick a Condition from the list");
  EXPECT_TRUE(editor.entries().empty());  // refused inputs add nothing
  ASSERT_TRUE(editor.AddFieldComparison("MTI", O::OPER_EQUAL, "0100").ok());
  // With no selected line, word insertion has no anchor and is refused, so the comparison stays
  // the only entry.
  editor.selection.reset();
  EXPECT_EQ(editor.AddWord(K::COND_AND).text(),
            " Please Select an entry in the conditions to insert the new entry after ");
  EXPECT_EQ(editor.entries().size(), 1u);
}

// Entries after an unclosed '[' are indented three spaces, while the brackets themselves stay at
// the outer level; a Field Exists comparison shows no value, so 'ignored' never appears.
TEST_F(ConditionEditorTest, LinesAreIndentedPerOpenBracket) {
  ASSERT_TRUE(editor.AddWord(K::COND_NOT).ok());
  ASSERT_TRUE(editor.AddWord(K::COND_LEFT_BR).ok());
  ASSERT_TRUE(editor.AddFieldComparison("MTI", O::OPER_FIELD_EXISTS, "ignored").ok());
  ASSERT_TRUE(editor.AddWord(K::COND_OR).ok());
  ASSERT_TRUE(editor.AddFieldComparison("MTI", O::OPER_BEGINS_WITH, "01").ok());
  ASSERT_TRUE(editor.AddWord(K::COND_RIGHT_BR).ok());
  ASSERT_TRUE(editor.AddWord(K::COND_AND).ok());
  ASSERT_TRUE(editor.AddNestedCondition("OTHER").ok());
  EXPECT_EQ(editor.Lines(), (std::vector<std::string>{"NOT", "[", "   MTI Field Exists", "   OR",
                                                      "   MTI Begins With 01", "]", "AND", "OTHER"}));
  editor.selection = 0;
  ASSERT_TRUE(editor.AddWord(K::COND_NOT).ok());  // inserted after the selected line
  EXPECT_EQ(editor.entries()[1].kind, K::COND_NOT);
}

TEST_F(ConditionEditorTest, StoreReadAndDeleteReportTheirOutcomes) {
  EXPECT_EQ(editor.Add().error, " Please Enter the Condition Name ");
  // The name is stored trimmed, as the lookup of IS-0100 below shows.
  editor.name = "  IS-0100 ";
  // A name alone is not enough: an empty entry list fails the syntax check and returns its
  // message.
  EXPECT_EQ(editor.Add().error, " Invalid Condition, Empty Condition or Empty Brackets ");
  ASSERT_TRUE(editor.AddFieldComparison("MTI", O::OPER_EQUAL, "0100").ok());
  auto added = editor.Add();
  EXPECT_TRUE(added.ok);
  EXPECT_EQ(added.status, "Condition was Added Successfully");
  ASSERT_NE(doc.FindCondition("IS-0100"), nullptr);
  auto again = editor.Add();
  EXPECT_EQ(again.status, "Condition was not Added ");
  EXPECT_EQ(again.error, "Condition Already exist  s, Add Failed !  ");
  editor.name = "NEW";
  EXPECT_EQ(editor.Update().error, "Condition Does not exist  , Update Failed !  ");
  EXPECT_EQ(editor.Read("IS-0100").status, "Condition was Read Successfully");
  EXPECT_EQ(editor.Read("GONE").error, "Condition Does not exist  , Read Failed !  ");
  editor.name = "IS-0100";
  // OTHER comes after IS-0100 and nothing comes after OTHER, so the second ReadNext fails.
  EXPECT_EQ(editor.ReadNext().status, "Condition was Read Successfully");
  EXPECT_EQ(editor.name, "OTHER");
  EXPECT_FALSE(editor.ReadNext().ok);
  editor.name = "";
  EXPECT_EQ(editor.Delete().error, "Fill in the Condition name ");
  editor.name = "OTHER";
  EXPECT_EQ(editor.Delete().status, "Condition was Deleted Successfully");
  // Delete first asks through the notifier, naming the condition, and the notifier's initial
  // answer lets it go ahead.
  EXPECT_EQ(notifier.questions.back(), " Are you sure to delete This Condition OTHER");
  // A second delete of the same name reports it missing.
  EXPECT_EQ(editor.Delete().error, "Condition does not exist  , Read Failed !  ");
}

// The editor follows the document when it changes elsewhere; the document
// tells it through its change listener, also during its own commands.
class ConditionEditorFollowsDocument : public ConditionEditorTest {
 protected:
  void SetUp() override {
    ConditionEditorTest::SetUp();
    ASSERT_TRUE(doc.AddCondition(Exists("C1")));
    // Every document change, including those made by the editor's own commands, records how the
    // editor refreshed.
    doc.SetChangeListener([this] { refreshes.push_back(editor.DocumentChanged()); });
    ASSERT_TRUE(editor.Read("C1").ok);
  }
  static Condition Exists(std::string name, O op = O::OPER_FIELD_EXISTS) {
    return Condition{std::move(name), {{K::COND_FLD_COMP, "MTI", op, op == O::OPER_FIELD_EXISTS ? "" : "0100"}}};
  }
  std::vector<ShownChange> refreshes;
};

TEST_F(ConditionEditorFollowsDocument, UpdateAfterTheConditionVanishedNeverRecreatesIt) {
  // Without the listener the editor never hears of the deletion and still shows C1, so Update
  // itself must find C1 gone and refuse rather than add it back.
  doc.SetChangeListener({});  // the screen is not told: the controller alone must refuse
  ASSERT_TRUE(doc.DeleteCondition("C1"));
  const EditorOutcome o = editor.Update();
  EXPECT_EQ(o.status, "Condition was not Updated ");
  EXPECT_EQ(o.error, "Condition Does not exist  , Update Failed !  ");
  EXPECT_EQ(doc.FindCondition("C1"), nullptr);
}

TEST_F(ConditionEditorFollowsDocument, DeletedOrRenamedElsewhereLeavesTheScreen) {
  // Runs once with C1 only deleted and once with C1 deleted and then replaced by C9; both times
  // the editor clears its screen on the first change, and a later Update neither recreates C1 nor
  // alters C9.
  for (const bool rename : {false, true}) {
    SCOPED_TRACE(rename ? "renamed" : "deleted");
    ASSERT_TRUE(editor.Read("C1").ok);
    refreshes.clear();
    ASSERT_TRUE(doc.DeleteCondition("C1"));
    if (rename) {
      ASSERT_TRUE(doc.AddCondition(Exists("C9")));
    }
    EXPECT_EQ(refreshes.front(), ShownChange::Gone);
    EXPECT_EQ(editor.name, "");
    EXPECT_TRUE(editor.entries().empty());
    EXPECT_FALSE(editor.HasUnsavedChanges());
    (void)editor.Update();
    EXPECT_EQ(doc.FindCondition("C1"), nullptr);
    if (rename) {
      EXPECT_EQ(*doc.FindCondition("C9"), Exists("C9"));
    }
    // Restores C1 and drops C9 so the next pass starts from the fixture's state.
    ASSERT_TRUE(doc.AddCondition(Exists("C1")));
    (void)doc.DeleteCondition("C9");
  }
}

TEST_F(ConditionEditorFollowsDocument, ChangedElsewhereIsReadAgainUnlessEdited) {
  // With no local edits the editor rereads C1, so its entries match the document and nothing
  // counts as unsaved.
  ASSERT_TRUE(doc.UpdateCondition(Exists("C1", O::OPER_EQUAL)));
  EXPECT_EQ(refreshes.back(), ShownChange::ReadAgain);
  EXPECT_EQ(editor.entries(), Exists("C1", O::OPER_EQUAL).entries);
  EXPECT_FALSE(editor.HasUnsavedChanges());

  editor.selection = 0;
  ASSERT_TRUE(editor.AddWord(K::COND_AND).ok());
  // After a local edit, a document change keeps the user's entries instead of overwriting them.
  ASSERT_TRUE(doc.UpdateCondition(Exists("C1")));
  EXPECT_EQ(refreshes.back(), ShownChange::EditsKept);
  EXPECT_EQ(editor.entries().size(), 2u);

  // Once the shown name no longer matches C1, deleting C1 leaves the screen untouched.
  editor.name = "NEW";  // the user's own new condition stays when C1 goes
  ASSERT_TRUE(doc.DeleteCondition("C1"));
  EXPECT_EQ(refreshes.back(), ShownChange::None);
  EXPECT_EQ(editor.name, "NEW");
}

TEST_F(ConditionEditorFollowsDocument, OwnCommandsKeepTheScreenAndLeavingAsks) {
  editor.selection = 0;
  ASSERT_TRUE(editor.AddWord(K::COND_AND).ok());
  ASSERT_TRUE(editor.AddNestedCondition("OTHER").ok());
  notifier.answer = Notifier::Answer::No;
  // Unsaved edits make leaving ask first, and the answer No keeps the user on the screen.
  EXPECT_FALSE(editor.CanLeave());
  EXPECT_EQ(notifier.questions.back(), "Condition was not saved !!!\nExit anyway?");
  EXPECT_EQ(editor.Update().status, "Condition was Updated Successfully");
  EXPECT_EQ(editor.entries().size(), 3u);
  // After the Update nothing is unsaved, so leaving succeeds even though the notifier would still
  // answer No.
  EXPECT_TRUE(editor.CanLeave());
  notifier.answer = Notifier::Answer::Yes;
  EXPECT_EQ(editor.Delete().status, "Condition was Deleted Successfully");
  // The deleted condition's name stays on screen, and a later Update refuses rather than
  // recreating the condition.
  EXPECT_EQ(editor.name, "C1");
  EXPECT_EQ(editor.Update().error, "Condition Does not exist  , Update Failed !  ");
  EXPECT_EQ(doc.FindCondition("C1"), nullptr);
  // Changes raised by the editor's own commands never clear or reread its screen.
  for (ShownChange r : refreshes) EXPECT_TRUE(r == ShownChange::None || r == ShownChange::EditsKept);
  // With C1 gone, the first remaining condition is OTHER.
  editor.ShowFirst();
  EXPECT_EQ(editor.name, "OTHER");
}

}  // namespace
}  // namespace tarvo
