/*
 * Exercises FieldEditor, the controller behind the field form. It holds an editable FieldDef,
 * commits it to a CTarvoDoc through Add, Update, Delete, Read, ReadNext and ShowFirst, and leaves
 * a status text after each command. Broken value rules and yes/no questions go out through the
 * notifier. The tests set the form, run a command, then check the status, the recorded messages or
 * questions, and the stored field. A derived fixture routes the document's change listener into
 * DocumentChanged and records each ShownChange, so the tests can see how the form reacts to stores
 * made outside it.
 */
#include "document/field_editor.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "document/tarvo_doc.h"
#include "model/notifier.h"

namespace tarvo {
namespace {

// Builds an ASCII CONSTANT field of length 4 with the value "AB" by default. Tests compare stored
// fields with a fresh Constant call using the same arguments, so any change here moves every
// expectation built on it.
FieldDef Constant(std::string name, std::string value = "AB", std::uint16_t length = 4) {
  FieldDef f;
  f.name = std::move(name);
  f.type = FieldType::CONSTANT;
  f.representation = Representation::ASCII;
  f.length = length;
  f.defaultValue = std::move(value);
  return f;
}

// The members are constructed in declaration order, so editor must stay after doc and notifier,
// which it is built from.
class FieldEditorTest : public ::testing::Test {
 protected:
  CTarvoDoc doc;
  RecordingNotifier notifier;
  FieldEditor editor{doc, notifier};
};

TEST_F(FieldEditorTest, AddStoresAndRefusesDuplicatesAndEmptyNames) {
  editor.SetForm(Constant(""));
  EXPECT_EQ(editor.Add(), Status::Fail("Fill in the Field  Name"));
  EXPECT_EQ(editor.status(), "Fill in the Field  Name");

  editor.SetForm(Constant("F1"));
  EXPECT_TRUE(editor.Add());
  EXPECT_EQ(editor.status(), "Record was added Successfully");
  ASSERT_NE(doc.FindField("F1"), nullptr);
  EXPECT_EQ(*doc.FindField("F1"), Constant("F1"));
  EXPECT_TRUE(doc.IsModified());

  // Only the form's value changes, so the name still exists and Add fails. The stored value stays
  // "AB", which shows a refused Add writes nothing.
  editor.form().defaultValue = "XY";
  EXPECT_FALSE(editor.Add());
  EXPECT_EQ(editor.status(), "Field Already exists  , Add Failed !");
  EXPECT_EQ(doc.FindField("F1")->defaultValue, "AB");
}

// "ABCDE" is five characters in a four-character field. Exactly one message goes through the
// notifier, and neither Add nor Update stores anything.
TEST_F(FieldEditorTest, BrokenRuleIsShownAndNothingStored) {
  editor.SetForm(Constant("F1", "ABCDE", 4));
  EXPECT_EQ(editor.Add(), Status::Fail("Value exceeds the available length"));
  ASSERT_EQ(notifier.messages.size(), 1u);
  EXPECT_EQ(notifier.messages[0], "Value exceeds the available length");
  EXPECT_EQ(doc.FindField("F1"), nullptr);

  ASSERT_TRUE(doc.AddField(Constant("F1")));
  editor.SetForm(Constant("F1", "12345678", 4));
  EXPECT_FALSE(editor.Update());
  EXPECT_EQ(notifier.messages.back(), "Value exceeds the available length");
  EXPECT_EQ(doc.FindField("F1")->defaultValue, "AB");
}

// A NUMERIC default value must read back as the same number with the
// document's options: signed, 40000 needs a third byte; unsigned, it fits.
TEST_F(FieldEditorTest, NumericValuesAreCheckedWithTheDocumentOptions) {
  FieldDef f = Constant("N", "40000", 2);
  f.representation = Representation::NUMERIC;
  editor.SetForm(f);
  EXPECT_FALSE(editor.Add());
  EXPECT_EQ(notifier.messages, std::vector<std::string>{"Value exceeds the available Space"});
  EXPECT_EQ(doc.FindField("N"), nullptr);

  // The form is not reset: the same 40000 now fits two bytes once unsigned. 65536 is one past the
  // two-byte unsigned maximum of 65535, so the Update fails and the stored 40000 is kept.
  DocumentOptions unsignedNumbers;
  unsignedNumbers.useUnsigned = true;
  doc.SetOptions(unsignedNumbers);
  EXPECT_TRUE(editor.Add());
  ASSERT_NE(doc.FindField("N"), nullptr);
  editor.form().defaultValue = "65536";
  EXPECT_FALSE(editor.Update());
  EXPECT_EQ(notifier.messages.back(), "Value exceeds the available Space");
  EXPECT_EQ(doc.FindField("N")->defaultValue, "40000");
}

// Update and Read on a name the document lacks each fail with their own status text.
TEST_F(FieldEditorTest, UpdateReadAndMissingNames) {
  editor.SetForm(Constant("NOPE"));
  EXPECT_FALSE(editor.Update());
  EXPECT_EQ(editor.status(), "Field does not exist  , Update Failed !");
  EXPECT_FALSE(editor.Read("NOPE"));
  EXPECT_EQ(editor.status(), "Field does not exist  , Read Failed !");

  ASSERT_TRUE(doc.AddField(Constant("F1")));
  editor.SetForm(Constant("F1", "CD"));
  EXPECT_TRUE(editor.Update());
  EXPECT_EQ(editor.status(), "Record was updated Successfully");
  EXPECT_EQ(doc.FindField("F1")->defaultValue, "CD");

  // Read replaces whatever form is shown. Afterwards the form equals the stored field, so it
  // reports no unsaved changes.
  editor.SetForm(Constant("OTHER"));
  EXPECT_TRUE(editor.Read("F1"));
  EXPECT_EQ(editor.status(), "Record was read Successfully");
  EXPECT_EQ(editor.form(), *doc.FindField("F1"));
  EXPECT_FALSE(editor.HasUnsavedChanges());
}

// The fields are added as B, A, C. Starting from an empty name, ReadNext yields A, B, C. After C
// it fails, and the form keeps C rather than being cleared.
TEST_F(FieldEditorTest, ReadNextWalksInNameOrder) {
  for (const char* n : {"B", "A", "C"}) ASSERT_TRUE(doc.AddField(Constant(n)));
  editor.SetForm(Constant(""));
  std::string seen;
  while (editor.ReadNext()) {
    EXPECT_EQ(editor.status(), "Next Record was read Successfully");
    seen += editor.form().name;
  }
  EXPECT_EQ(seen, "ABC");
  EXPECT_EQ(editor.status(), "There is no next record, Read Next Failed !");
  EXPECT_EQ(editor.form().name, "C");
}

// Delete asks first. Answering No gives a failure with empty text and leaves the field in place. A
// second Delete after the real one fails because the name is gone.
TEST_F(FieldEditorTest, DeleteAsksFirst) {
  ASSERT_TRUE(doc.AddField(Constant("F1")));
  ASSERT_TRUE(editor.Read("F1"));
  notifier.answer = Notifier::Answer::No;
  EXPECT_EQ(editor.Delete(), Status::Fail(""));
  ASSERT_EQ(notifier.questions.size(), 1u);
  EXPECT_EQ(notifier.questions[0],
            "Are you sure that you want to delete this field\nNote : This field will be deleted "
            "from any message using it");
  EXPECT_NE(doc.FindField("F1"), nullptr);

  notifier.answer = Notifier::Answer::Yes;
  EXPECT_TRUE(editor.Delete());
  EXPECT_EQ(editor.status(), "Record was deleted Successfully");
  EXPECT_EQ(doc.FindField("F1"), nullptr);
  EXPECT_FALSE(editor.Delete());
  EXPECT_EQ(editor.status(), "Field does not exist  , Delete Failed !");
}

// For DATE and TIME the typed "0101" is dropped from both the document and the form. Because the
// two match, nothing counts as unsaved.
TEST_F(FieldEditorTest, DateAndTimeAreStoredWithoutValue) {
  for (FieldType t : {FieldType::DATE, FieldType::TIME}) {
    FieldDef f = Constant(t == FieldType::DATE ? "D" : "T", "0101", 4);
    f.type = t;
    editor.SetForm(f);
    ASSERT_TRUE(editor.Add());
    EXPECT_EQ(doc.FindField(f.name)->defaultValue, "");
    EXPECT_EQ(editor.form().defaultValue, "");
    EXPECT_FALSE(editor.HasUnsavedChanges());
  }
}

// Hexadecimal values are accepted in either case and kept in upper case, so
// that what is stored (and built) is the same whichever way it was typed.
TEST_F(FieldEditorTest, HexadecimalValuesAreStoredInUpperCase) {
  struct Case {
    FieldType type;
    Representation rep;
    std::uint16_t length;
    const char* typed;
    const char* stored;
  };
  const Case cases[] = {
      {FieldType::CONSTANT, Representation::BINARY, 2, "ab0f", "AB0F"},
      {FieldType::CONSTANT, Representation::HEXINASCII, 4, "1a2b", "1A2B"},
      {FieldType::FIELDLEN, Representation::BINARY, 1, "ff", "FF"},
      {FieldType::PRIBITMAP, Representation::BINARY, 8, "72340000000000ff", "72340000000000FF"},
      {FieldType::SECBITMAP, Representation::ASCII, 16, "00000000000000ab", "00000000000000AB"},
      {FieldType::TRIBITMAP, Representation::EBCDIC, 16, "c000000000000000", "C000000000000000"},
      {FieldType::VARBITMAP, Representation::HEXINASCII, 4, "f0e1", "F0E1"},
      // Not hexadecimal values: kept as typed.
      {FieldType::CONSTANT, Representation::ASCII, 4, "ab0f", "ab0f"},
      {FieldType::CONSTANT, Representation::EBCDIC, 4, "ab0f", "ab0f"},
  };
  // The counter gives each case its own name (F0, F1, ...), so no Add collides with an earlier
  // case.
  int n = 0;
  for (const Case& c : cases) {
    FieldDef f = Constant("F" + std::to_string(n++), c.typed, c.length);
    f.type = c.type;
    f.representation = c.rep;
    SCOPED_TRACE(f.name);
    editor.SetForm(f);
    ASSERT_TRUE(editor.Add()) << (notifier.messages.empty() ? "" : notifier.messages.back());
    EXPECT_EQ(doc.FindField(f.name)->defaultValue, c.stored);
    EXPECT_EQ(editor.form().defaultValue, c.stored);
    EXPECT_FALSE(editor.HasUnsavedChanges());

    // The same through Update.
    editor.form().defaultValue = c.typed;
    // Update must apply the same upper-casing as Add, starting from the value as typed.
    ASSERT_TRUE(editor.Update());
    EXPECT_EQ(doc.FindField(f.name)->defaultValue, c.stored);
  }
}

// An untouched form leaves without a question. Once the form's name changes, the notifier's answer
// decides whether leaving is allowed.
TEST_F(FieldEditorTest, LeavingWithUnsavedChangesAsks) {
  EXPECT_TRUE(editor.CanLeave());
  EXPECT_TRUE(notifier.questions.empty());
  editor.form().name = "NEW";
  notifier.answer = Notifier::Answer::No;
  EXPECT_FALSE(editor.CanLeave());
  ASSERT_EQ(notifier.questions.size(), 1u);
  EXPECT_EQ(notifier.questions[0], "Field was not saved !!!\nExit anyway?");
  notifier.answer = Notifier::Answer::Yes;
  EXPECT_TRUE(editor.CanLeave());
}

// FilterName keeps A-Z, 0-9, '-', '^' and '_'. In "ab C.9#" the lower-case letters, space, '.' and
// '#' are dropped, leaving "C9", and the rejected flag is set.
TEST(FieldEditorTexts, NameFilterHintsAndLabels) {
  bool rejected = false;
  EXPECT_EQ(FieldEditor::FilterName("AB-1^_Z", &rejected), "AB-1^_Z");
  EXPECT_FALSE(rejected);
  EXPECT_EQ(FieldEditor::FilterName("ab C.9#", &rejected), "C9");
  EXPECT_TRUE(rejected);

  EXPECT_EQ(FieldEditor::HintFor(FieldEditor::Box::Name), "Enter the Field Name ( A-Z,0-9, _ ^ - )");
  EXPECT_EQ(FieldEditor::HintFor(FieldEditor::Box::Value), "Enter the field value up to 99 characters ");
  EXPECT_EQ(FieldEditor::HintFor(FieldEditor::Box::Length), "Enter the Field Length, 0 - 99 ");

  // The label tables are indexed by enum value. Their texts are checked verbatim, including the
  // spelling and the leading space.
  EXPECT_EQ(kFieldTypeLabels[static_cast<int>(FieldType::SECBITMAP)], "Secondry Bitmap");
  EXPECT_EQ(kFieldTypeLabels[static_cast<int>(FieldType::VARBITMAP)], " Variable Bitmap");
  EXPECT_EQ(kRepresentationLabels[static_cast<int>(Representation::NUMERIC)], "SIGNED NUMERIC");
  EXPECT_EQ(kRepresentationLabels[static_cast<int>(Representation::HEXINASCII)], "HEX IN ASCII");
  EXPECT_EQ(kLengthFieldTypeLabels[1], "Digits Count");
  EXPECT_EQ(kTokenTypeLabels[1], "Other Tokens ( Including NYCE EMS )");
  EXPECT_EQ(kFieldLengthLabel, "Field Length ( Bytes )");
}

// The editor follows the document when it changes elsewhere (another editor,
// component copy, a script); the document tells it through its change
// listener, also during the editor's own commands.
class FieldEditorFollowsDocument : public FieldEditorTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(doc.AddField(Constant("F1")));
    ASSERT_TRUE(doc.AddField(Constant("F2")));
    // The listener is registered before Read, so every later store reports what DocumentChanged
    // decided for the shown form.
    doc.SetChangeListener([this] { refreshes.push_back(editor.DocumentChanged()); });
    ASSERT_TRUE(editor.Read("F1"));
  }
  std::vector<ShownChange> refreshes;
};

// With the listener cleared, the editor is not told that F1 is gone. Update itself must find the
// name missing and must not add it back.
TEST_F(FieldEditorFollowsDocument, UpdateAfterTheFieldVanishedNeverRecreatesIt) {
  doc.SetChangeListener({});  // the screen is not told: the controller alone must refuse
  ASSERT_TRUE(doc.DeleteField("F1"));
  EXPECT_FALSE(editor.Update());
  EXPECT_EQ(editor.status(), "Field does not exist  , Update Failed !");
  EXPECT_EQ(doc.FindField("F1"), nullptr);
}

TEST_F(FieldEditorFollowsDocument, DeletedOrRenamedElsewhereLeavesTheScreen) {
  struct Case {
    const char* what;
    std::function<void(CTarvoDoc&)> change;
  };
  const Case cases[] = {
      {"deleted", [](CTarvoDoc& d) { d.DeleteField("F1"); }},
      {"renamed", [](CTarvoDoc& d) {
         // A rename is made as a delete followed by an add under F9. In both cases the first
         // notification must be Gone, and the form is emptied.
         FieldDef moved = *d.FindField("F1");
         d.DeleteField("F1");
         moved.name = "F9";
         d.AddField(moved);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(editor.Read("F1"));
    refreshes.clear();
    c.change(doc);
    EXPECT_EQ(refreshes.front(), ShownChange::Gone);
    EXPECT_EQ(editor.form(), FieldDef());
    EXPECT_FALSE(editor.HasUnsavedChanges());
    (void)editor.Update();
    EXPECT_EQ(doc.FindField("F1"), nullptr);
    if (doc.FindField("F9")) {
      EXPECT_EQ(*doc.FindField("F9"), Constant("F9"));
    }
    // F1 is restored and F9 removed, so the next case starts from the SetUp state.
    ASSERT_TRUE(doc.AddField(Constant("F1")));
    (void)doc.DeleteField("F9");
  }
}

// An untouched form is read again after the store. An edited form keeps its edits. A form renamed
// by the user gets None when F1 is deleted.
TEST_F(FieldEditorFollowsDocument, ChangedElsewhereIsReadAgainUnlessEdited) {
  FieldDef changed = Constant("F1", "ZZ");
  ASSERT_TRUE(doc.UpdateField(changed));
  EXPECT_EQ(refreshes.back(), ShownChange::ReadAgain);
  EXPECT_EQ(editor.form(), changed);
  EXPECT_FALSE(editor.HasUnsavedChanges());

  editor.form().defaultValue = "QQ";
  ASSERT_TRUE(doc.UpdateField(Constant("F1", "YY")));
  EXPECT_EQ(refreshes.back(), ShownChange::EditsKept);
  EXPECT_EQ(editor.form().defaultValue, "QQ");

  // A form the user renamed is the user's own: it stays when F1 goes.
  editor.form().name = "NEW";
  ASSERT_TRUE(doc.DeleteField("F1"));
  EXPECT_EQ(refreshes.back(), ShownChange::None);
  EXPECT_EQ(editor.form().name, "NEW");
}

// The editor's own Update and Delete also fire the listener, yet the form survives. After Delete
// the form still shows F1, and Update refuses to write it back.
TEST_F(FieldEditorFollowsDocument, OwnCommandsKeepTheirForm) {
  editor.form().defaultValue = "CD";
  ASSERT_TRUE(editor.Update());
  EXPECT_EQ(editor.form().defaultValue, "CD");
  ASSERT_TRUE(editor.Delete());
  EXPECT_EQ(editor.form().name, "F1");
  EXPECT_EQ(editor.status(), "Record was deleted Successfully");
  // The deleted field on screen is not written back by Update.
  EXPECT_FALSE(editor.Update());
  EXPECT_EQ(doc.FindField("F1"), nullptr);
  // Its own stores never take the form off the screen or read it again.
  for (ShownChange r : refreshes) EXPECT_TRUE(r == ShownChange::None || r == ShownChange::EditsKept);
}

// With no fields, ShowFirst leaves an empty form and a blank status. With A and B stored, it shows
// A even though the form held B, and it reports ReadNext's status text.
TEST_F(FieldEditorTest, ShowFirstReadsTheFirstNameOrNothing) {
  editor.ShowFirst();
  EXPECT_EQ(editor.form(), FieldDef());
  EXPECT_EQ(editor.status(), "");
  for (const char* n : {"B", "A"}) ASSERT_TRUE(doc.AddField(Constant(n)));
  editor.form().name = "B";
  editor.ShowFirst();
  EXPECT_EQ(editor.form().name, "A");
  EXPECT_EQ(editor.status(), "Next Record was read Successfully");
}

}  // namespace
}  // namespace tarvo
