// The rule editors against changes of the document made elsewhere: a
// definition on screen that is deleted is taken off, and the editor's update
// cannot bring it back; one that changed is read again unless the screen
// holds edits; the editor's own stores are not taken for changes elsewhere.
#include "model/shown_component.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "model/notifier.h"
#include "rules/description_table_editor.h"
#include "rules/message_editor.h"
#include "rules/rule_editors.h"
#include "rules/rules_fixture.h"

namespace tarvo {
namespace {

// One editor kind, driven through the same steps. "X" is the definition
// read first.
struct EditorUnderTest {
  // Each slot acts either on one shared editor or on the document directly; the Elsewhere slots
  // change the document without going through the editor.
  std::function<EditorOutcome()> readX;
  std::function<void()> editScreen;    // a user edit that keeps the key
  std::function<void()> renameScreen;  // the user types another key
  std::function<bool()> changeElsewhere;
  std::function<bool()> deleteElsewhere;
  std::function<bool()> existsX;
  // Tells the editor that the document changed and returns what the editor did about it.
  std::function<ShownChange()> documentChanged;
  // Reports whether the screen holds edits not yet stored or read.
  std::function<bool()> unsaved;
  std::function<EditorOutcome()> update;
  std::function<EditorOutcome()> remove;
  std::function<std::string()> key;     // the key the inputs name
  std::function<std::string()> detail;  // what changeElsewhere changes
};

// One parameter set: how to make the editor, and the texts each kind is expected to show.
struct Kind {
  // Also names the test instance, with spaces turned into underscores.
  const char* what;
  std::function<EditorUnderTest(CTarvoDoc&, Notifier&)> make;
  // detailBefore is what detail returns after reading X; detailElsewhere is what it returns once
  // the change made elsewhere has been read again.
  const char* detailBefore;
  const char* detailElsewhere;
  const char* missingOnUpdate;  // the update's "does not exist" text
};

// The editor is held by shared_ptr so that every lambda in EditorUnderTest copies the pointer and
// all of them act on the same editor.
template <typename Editor>
std::shared_ptr<Editor> Make(CTarvoDoc& doc, Notifier& n) {
  return std::make_shared<Editor>(doc, n);
}

const Kind kKinds[] = {
    {"field group",
     [](CTarvoDoc& doc, Notifier& n) {
       // FG-X starts with category CAT, the detail that changeElsewhere moves to OTHER.
       doc.AddFieldGroup({"FG-X", "CAT", false, false, {{"STAN", FieldGroupAction::CAPTUREANDREPLACE, ""}}});
       doc.AddFieldGroup({"FG-Y", "", false, false, {{"STAN", FieldGroupAction::INCLUDEFIELD, ""}}});
       auto e = Make<FieldGroupEditor>(doc, n);
       return EditorUnderTest{
           [e] { return e->Read("FG-X"); },
           [e] { e->online = true; },
           [e] { e->name = "FG-Z"; },
           [&doc] {
             FieldGroup g = *doc.FindFieldGroup("FG-X");
             g.category = "OTHER";
             return doc.UpdateFieldGroup(g);
           },
           [&doc] { return doc.DeleteFieldGroup("FG-X"); },
           [&doc] { return doc.FindFieldGroup("FG-X") != nullptr; },
           [e] { return e->DocumentChanged(); },
           [e] { return e->HasUnsavedEdits(); },
           [e] { return e->Update(); },
           [e] { return e->Delete(); },
           [e] { return e->name; },
           [e] { return e->category; },
       };
     },
     "CAT", "OTHER", "Field group does not exist  , Update Failed !  "},
    {"token",
     [](CTarvoDoc& doc, Notifier& n) {
       // Uses the fixture's B2 token; document lookups key it by buffer and ID together, as
       // "TOKEN-DATA B2".
       auto e = Make<TokenEditor>(doc, n);
       return EditorUnderTest{
           [e] {
             e->bufferField = "TOKEN-DATA";
             e->id = "B2";
             return e->Read();
           },
           [e] { e->name = "edited"; },
           [e] { e->id = "Z9"; },
           [&doc] { return doc.UpdateToken({"TOKEN-DATA", "B2", "B2 token", "TKN-R3"}); },
           [&doc] { return doc.DeleteToken("TOKEN-DATA B2"); },
           [&doc] { return doc.FindToken("TOKEN-DATA B2") != nullptr; },
           [e] { return e->DocumentChanged(); },
           [e] { return e->HasUnsavedEdits(); },
           [e] { return e->Update(); },
           [e] { return e->Delete(); },
           [e] { return e->id; },
           [e] { return e->templateName; },
       };
     },
     "TKN-B2", "TKN-R3", "Token ID Does Not exist  , Update Failed !  "},
    {"description table",
     [](CTarvoDoc& doc, Notifier& n) {
       doc.AddDescriptionTable({"DT-X", {{"00", "Approved"}}});
       auto e = Make<DescriptionTableEditor>(doc, n);
       return EditorUnderTest{
           [e] { return e->Read("DT-X"); },
           [e] {
             // Adding entry 05 changes the table on screen without touching its name.
             e->key = "05";
             e->description = "Declined";
             (void)e->AddEntry();
           },
           [e] { e->name = "DT-Z"; },
           [&doc] { return doc.UpdateDescriptionTable({"DT-X", {{"00", "Accepted"}}}); },
           [&doc] { return doc.DeleteDescriptionTable("DT-X"); },
           [&doc] { return doc.FindDescriptionTable("DT-X") != nullptr; },
           [e] { return e->DocumentChanged(); },
           [e] { return e->HasUnsavedEdits(); },
           [e] { return e->Update(); },
           [e] { return e->Delete(); },
           [e] { return e->name; },
           [e] { return e->Lines().empty() ? std::string() : e->Lines().front().substr(20); },
       };
     },
     "Approved", "Accepted", "Description Table does not exist  , Update Failed !  "},
    {"message",
     [](CTarvoDoc& doc, Notifier& n) {
       auto e = Make<MessageEditor>(doc, n);
       return EditorUnderTest{
           [e] { return e->Read("REQ"); },
           [e] { e->reply.clear(); },
           [e] { e->name = "NEW"; },
           [&doc] {
             MessageDef d = *doc.FindMessage("REQ");
             // The change made elsewhere points REQ at T-RSP.
             d.templateName = "T-RSP";
             return doc.UpdateMessage(d);
           },
           [&doc] { return doc.DeleteMessage("REQ"); },
           [&doc] { return doc.FindMessage("REQ") != nullptr; },
           [e] { return e->DocumentChanged(); },
           [e] { return e->HasUnsavedEdits(); },
           [e] { return e->Update(); },
           [e] { return e->Delete(); },
           [e] { return e->name; },
           [e] { return e->templateName; },
       };
     },
     "T-REQ", "T-RSP", "Message does not exist  , Update Failed !  "},
};

class ShownComponentTest : public ::testing::TestWithParam<Kind> {
 protected:
  // Every test starts with X read into the editor; a failed read ends the test here.
  void SetUp() override {
    testing::FillRulesDoc(doc);
    ed = GetParam().make(doc, notifier);
    ASSERT_TRUE(ed.readX().ok);
  }
  CTarvoDoc doc;
  RecordingNotifier notifier;
  // Declared after doc so it is destroyed first, while the document its lambdas refer to still
  // exists.
  EditorUnderTest ed;
};

// A shown definition deleted elsewhere is cleared from the screen with no pending edits, and a
// later Update cannot recreate it.
TEST_P(ShownComponentTest, DeletedElsewhereIsTakenOffAndUpdateCannotBringItBack) {
  ASSERT_TRUE(ed.deleteElsewhere());
  EXPECT_EQ(ed.documentChanged(), ShownChange::Gone);
  EXPECT_EQ(ed.key(), "");
  EXPECT_FALSE(ed.unsaved());
  EXPECT_FALSE(ed.update().ok);
  EXPECT_FALSE(ed.existsX());
  EXPECT_FALSE(ed.readX().ok);
}

TEST_P(ShownComponentTest, UpdateAfterTheDefinitionVanishedFailsWithItsMissingText) {
  // The screen still shows X (no change notice reached the editor).
  ASSERT_TRUE(ed.deleteElsewhere());
  // Update looks the definition up and fails with each kind's own missing text instead of
  // recreating it.
  const EditorOutcome o = ed.update();
  EXPECT_FALSE(o.ok);
  EXPECT_EQ(o.error, GetParam().missingOnUpdate);
  EXPECT_FALSE(ed.existsX());
}

// With no edits pending, a change made elsewhere is loaded into the screen.
TEST_P(ShownComponentTest, ChangedElsewhereIsReadAgainWhenTheScreenHasNoEdits) {
  EXPECT_EQ(ed.detail(), GetParam().detailBefore);
  EXPECT_FALSE(ed.unsaved());
  ASSERT_TRUE(ed.changeElsewhere());
  EXPECT_EQ(ed.documentChanged(), ShownChange::ReadAgain);
  EXPECT_EQ(ed.detail(), GetParam().detailElsewhere);
  EXPECT_FALSE(ed.unsaved());
  // What was read again is the new baseline: no further change is seen.
  EXPECT_EQ(ed.documentChanged(), ShownChange::None);
}

// Unsaved edits win: the change is noticed, but the screen keeps both the old detail and the
// edits.
TEST_P(ShownComponentTest, EditsOnScreenStayWhenTheDefinitionChangesElsewhere) {
  ed.editScreen();
  ASSERT_TRUE(ed.unsaved());
  ASSERT_TRUE(ed.changeElsewhere());
  EXPECT_EQ(ed.documentChanged(), ShownChange::EditsKept);
  EXPECT_EQ(ed.detail(), GetParam().detailBefore);
  EXPECT_TRUE(ed.unsaved());
}

// Once the inputs name another key, deleting X leaves them alone and reports None.
TEST_P(ShownComponentTest, InputsNamingAnotherDefinitionStayWhenTheShownOneIsDeleted) {
  ed.renameScreen();
  const std::string typed = ed.key();
  ASSERT_TRUE(ed.deleteElsewhere());
  EXPECT_EQ(ed.documentChanged(), ShownChange::None);
  EXPECT_EQ(ed.key(), typed);
  // Nothing is remembered any more: a later change reports nothing.
  EXPECT_EQ(ed.documentChanged(), ShownChange::None);
}

// Stores made through the editor itself, Update and Delete, are not reported as outside changes.
TEST_P(ShownComponentTest, TheEditorsOwnStoresAreNoChangeElsewhere) {
  ed.editScreen();
  ASSERT_TRUE(ed.update().ok);
  EXPECT_FALSE(ed.unsaved());
  EXPECT_EQ(ed.documentChanged(), ShownChange::None);
  const std::string key = ed.key();
  ASSERT_TRUE(ed.remove().ok);
  EXPECT_FALSE(ed.existsX());
  EXPECT_EQ(ed.documentChanged(), ShownChange::None);
  EXPECT_EQ(ed.key(), key);  // the form stays, so a deleted definition can be added again
}

// The editor sorts the capture list on read, and ASCII order puts "A" before "b". That reordering
// alone must not count as an unsaved edit, or the read-again checked below would be held back.
TEST(ShownMessage, ACaptureListTheEditorReordersIsNoEdit) {
  CTarvoDoc doc;
  testing::FillRulesDoc(doc);
  MessageDef m = *doc.FindMessage("REQ");
  m.incomingFieldGroups = {"b", "A"};  // a file may hold them in any order
  ASSERT_TRUE(doc.UpdateMessage(m));
  RecordingNotifier n;
  MessageEditor e{doc, n};
  ASSERT_TRUE(e.Read("REQ").ok);
  EXPECT_EQ(e.captureList(), (std::vector<std::string>{"A", "b"}));
  EXPECT_FALSE(e.HasUnsavedEdits());

  m.templateName = "T-RSP";
  ASSERT_TRUE(doc.UpdateMessage(m));
  EXPECT_EQ(e.DocumentChanged(), ShownChange::ReadAgain);
  EXPECT_EQ(e.templateName, "T-RSP");
}

// Test parameter names may hold only letters, digits and underscores, so the spaces in what are
// replaced.
INSTANTIATE_TEST_SUITE_P(Editors, ShownComponentTest, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                           std::string n = info.param.what;
                           for (char& c : n)
                             if (c == ' ') c = '_';
                           return n;
                         });

}  // namespace
}  // namespace tarvo
