/*
 * Exercises DescriptionTableEditor: entering keys and descriptions into a working list, laying
 * that list out as lines and selecting them, and the table-level Add, Update, Read, ReadNext and
 * Delete commands that store into CTarvoDoc. The Enter helper fills the key and description inputs
 * and calls AddEntry, as the screen would. Delete confirmations go through RecordingNotifier, and
 * the tests check both its recorded questions and its preset answer.
 */
#include "rules/description_table_editor.h"

#include <gtest/gtest.h>

#include <functional>

#include "document/tarvo_doc.h"
#include "model/notifier.h"
#include "rules/editor_steps.h"

namespace tarvo {
namespace {

class DescriptionTableEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    doc.AddDescriptionTable({"RESP", {{"00", "Approved"}, {"05", "Do not honour"}}});
    doc.AddDescriptionTable({"TXN", {{"01", "Cash"}}});
    // Clears the modified flag that the two setup tables raised, so the later IsModified check
    // reflects only the editor's own store.
    doc.SetModified(false);
  }
  Status Enter(std::string key, std::string description) {
    editor.key = std::move(key);
    editor.description = std::move(description);
    return editor.AddEntry();
  }
  CTarvoDoc doc;
  RecordingNotifier notifier;
  DescriptionTableEditor editor{doc, notifier};
};

TEST_F(DescriptionTableEditorTest, EntriesAreTrimmedCutAndUnique) {
  struct Case {
    const char* key;
    const char* description;
    const char* error;        // the refusal, empty when none
    const char* storedKey;    // nullptr when nothing is stored
    const char* storedText;
  };
  // The rows run in order on one working list, so each sees the entries stored before it. Keys and
  // descriptions are trimmed before the duplicate check, which is why ' 00' is refused. Keys
  // longer than 16 characters are cut to their first 16. An empty error with no stored key means
  // the entry is dropped without any message.
  const Case cases[] = {
      {"  00  ", "  Approved  ", "", "00", "Approved"},
      {"00", "Other text", " Entry Already Exists ", nullptr, nullptr},
      {" 00", "Other text", " Entry Already Exists ", nullptr, nullptr},  // trimmed before the check
      {"0123456789ABCDEFGH", "Long", "", "0123456789ABCDEF", "Long"},     // the 16 characters the box takes
      {"", "No key", "", nullptr, nullptr},
      {"51", "", "", nullptr, nullptr},
      {"   ", "Blank key", "", nullptr, nullptr},
      {"51", "   ", "", nullptr, nullptr},
      {"aa", "lower", "", "aa", "lower"},
      {"AA", "upper", "", "AA", "upper"},  // keys compare exactly
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("key '") + c.key + "' description '" + c.description + "'");
    // Kept to prove that a refused or dropped entry leaves the list exactly as it was.
    const auto before = editor.entries();
    const Status s = Enter(c.key, c.description);
    EXPECT_EQ(s.text(), c.error);
    if (c.storedKey) {
      ASSERT_TRUE(editor.entries().contains(c.storedKey));
      EXPECT_EQ(editor.entries().at(c.storedKey), c.storedText);
      EXPECT_EQ(editor.entries().size(), before.size() + 1);
    } else {
      EXPECT_EQ(editor.entries(), before);  // the existing entry stays as it was
    }
  }
  // None of the duplicate attempts replaced the first description.
  EXPECT_EQ(editor.entries().at("00"), "Approved");
}

TEST_F(DescriptionTableEditorTest, LinesPadTheKeyAndSelectingFillsTheInputs) {
  ASSERT_TRUE(Enter("05", "Do not honour").ok());
  ASSERT_TRUE(Enter("0123456789ABCDEF", "Sixteen").ok());
  ASSERT_TRUE(Enter("00", "Approved").ok());
  // Lines follow key order (00, then 0123456789ABCDEF, then 05), and each key is padded to 20
  // characters before its description: 00 gets 18 spaces and the 16-character key gets 4.
  EXPECT_EQ(editor.Lines(), (std::vector<std::string>{
                                "00                  Approved",
                                "0123456789ABCDEF    Sixteen",
                                "05                  Do not honour",
                            }));
  // Selecting a line copies its key and description into the inputs.
  editor.SelectLine(2);
  EXPECT_EQ(editor.key, "05");
  EXPECT_EQ(editor.description, "Do not honour");
  ASSERT_TRUE(editor.DeleteEntry().ok());
  EXPECT_FALSE(editor.entries().contains("05"));
  // Deleting drops the selection, so a second delete has nothing to act on.
  EXPECT_EQ(editor.DeleteEntry().text(), " Please Select An Entry From The List  ");
  // A line number past the end selects nothing.
  editor.SelectLine(7);
  EXPECT_FALSE(editor.selection());
  EXPECT_EQ(editor.DeleteEntry().text(), " Please Select An Entry From The List  ");
  EXPECT_EQ(editor.entries().size(), 2u);
}

TEST_F(DescriptionTableEditorTest, AddingAnEntryDropsTheSelectionSoDeleteNeverHitsAnotherLine) {
  ASSERT_TRUE(Enter("05", "Do not honour").ok());
  editor.SelectLine(0);
  ASSERT_TRUE(Enter("00", "Approved").ok());  // now line 0 would be "00"
  EXPECT_FALSE(editor.DeleteEntry().ok());
  EXPECT_EQ(editor.entries().size(), 2u);
}

TEST_F(DescriptionTableEditorTest, TableCommandsReportTheirOutcomes) {
  // Each step gives a label, the command, and its expected ok flag, status and error. Later steps
  // rely on earlier ones: CARD is added, trimmed from ' CARD ', before it is updated and deleted,
  // and ReadNext moves on from RESP to TXN.
  testing::RunEditorSteps({
      {"add without a name", [&] { return editor.Add(); }, false, "", " Please enter the Description Table Name "},
      {"add without entries", [&] { editor.name = " CARD "; return editor.Add(); }, false, "",
       " You can not add an empty Description Table. "},
      {"add", [&] { (void)Enter("V", "Visa"); return editor.Add(); }, true,
       "Description Table was Added Successfully", ""},
      {"add again", [&] { return editor.Add(); }, false, "Description Table was not Added ",
       "Description Table Already exist  s, Add Failed !  "},
      {"update", [&] { (void)Enter("M", "Master"); return editor.Update(); }, true,
       "Description Table was Updated Successfully", ""},
      {"update a missing one", [&] { editor.name = "NONE"; return editor.Update(); }, false,
       "Description Table was not Updated ", "Description Table does not exist  , Update Failed !  "},
      {"read", [&] { return editor.Read("RESP"); }, true, "Description Table was read Successfully", ""},
      {"read a missing one", [&] { return editor.Read("NONE"); }, false, "Description Table was not Read ", ""},
      {"read next", [&] { return editor.ReadNext(); }, true, "Description Table was read Successfully", ""},
      {"read past the last", [&] { return editor.ReadNext(); }, false, "Description Table was not Read ",
       "Description Table does not exist  , Read Failed !  "},
      {"delete without a name", [&] { editor.name = " "; return editor.Delete(); }, false, "",
       "Fill in the Description Table name "},
      {"delete a missing one", [&] { editor.name = "NONE"; return editor.Delete(); }, false,
       "Description Table was not Deleted ", "Description Table does not exist  , Read Failed !  "},
      {"delete", [&] { editor.name = "CARD"; return editor.Delete(); }, true,
       "Description Table was Deleted Successfully", ""},
  });
  // Delete asks before looking the table up, so the missing NONE was asked about too, while the
  // blank name was refused without a question.
  EXPECT_EQ(notifier.questions,
            (std::vector<std::string>{" Are you sure to delete Description Table NONE",
                                      " Are you sure to delete Description Table CARD"}));
  EXPECT_EQ(doc.FindDescriptionTable("CARD"), nullptr);
  // ListAll names the document's tables, which are back to the two from setup.
  EXPECT_EQ(editor.ListAll(), (std::vector<std::string>{"RESP", "TXN"}));
}

TEST_F(DescriptionTableEditorTest, StoresGoThroughTheDocumentAndReadsReplaceTheWorkingList) {
  editor.name = "CARD";
  // Padding around both the key and the description is trimmed before storing.
  ASSERT_TRUE(Enter("V ", " Visa").ok());
  ASSERT_TRUE(editor.Add().ok);
  EXPECT_TRUE(doc.IsModified());
  const DescriptionTable* stored = doc.FindDescriptionTable("CARD");
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->entries, (std::map<std::string, std::string, std::less<>>{{"V", "Visa"}}));

  ASSERT_TRUE(editor.Read("TXN").ok);
  EXPECT_EQ(editor.name, "TXN");
  EXPECT_EQ(editor.Lines(), (std::vector<std::string>{"01                  Cash"}));
  // Reading replaces the working list with TXN's entries and drops any selection.
  EXPECT_FALSE(editor.selection());

  notifier.answer = Notifier::Answer::No;
  // Declining the confirmation returns not ok with no status and no error, and the table remains
  // in the document.
  const EditorOutcome declined = editor.Delete();
  EXPECT_FALSE(declined.ok);
  EXPECT_TRUE(declined.status.empty() && declined.error.empty());
  EXPECT_NE(doc.FindDescriptionTable("TXN"), nullptr);
}

}  // namespace
}  // namespace tarvo
