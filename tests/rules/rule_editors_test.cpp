/*
 * Drives the token and field group editors the way a form would: a test sets the public input
 * fields, calls Add, Update, Read, ReadNext or Delete, and checks the ok flag, status and error
 * texts. Each editor works on a CTarvoDoc filled by the rules fixture and asks its delete
 * confirmations through a RecordingNotifier, whose answer decides whether the delete goes ahead.
 * Validation cases run in a fixed order, so each case fixes the fault of the one before and
 * exposes the next check.
 */
#include "rules/rule_editors.h"

#include <gtest/gtest.h>

#include "model/notifier.h"
#include "rules/rules_fixture.h"

namespace tarvo {
namespace {

TEST(TokenEditor, ChecksAndOutcomes) {
  CTarvoDoc doc;
  testing::FillRulesDoc(doc);
  RecordingNotifier n;
  TokenEditor ed(doc, n);
  // Only TOKEN-DATA is a token buffer in the fixture document, so it is the only choice offered.
  EXPECT_EQ(ed.BufferFieldChoices(), std::vector<std::string>{"TOKEN-DATA"});

  struct Case {
    const char* buffer;
    const char* id;
    const char* name;
    const char* tmpl;
    const char* error;
  };
  // Cases build on each other: the editor keeps the inputs of the previous case and each row makes
  // one input invalid, so the error shows which check comes first. IDs must be 1 to 10 bytes, and
  // "12345678901" has 11.
  const Case cases[] = {
      {"STAN", "C4", "n", "TKN-Q1", "Please Select Token Buffer"},
      {"TOKEN-DATA", "", "n", "TKN-Q1", "Please Enter the Token ID at least one byte long and not more than 10 bytes"},
      {"TOKEN-DATA", "12345678901", "n", "TKN-Q1",
       "Please Enter the Token ID at least one byte long and not more than 10 bytes"},
      {"TOKEN-DATA", "C4", "", "TKN-Q1", "Please Enter the Token Name"},
      {"TOKEN-DATA", "C4", "n", "NOPE", "Please Select The Token Template"},
      {"TOKEN-DATA", "Q1", "n", "TKN-Q1", "Token ID Already exists  , Add Failed !  "},
  };
  for (const auto& c : cases) {
    ed.bufferField = c.buffer;
    ed.id = c.id;
    ed.name = c.name;
    ed.templateName = c.tmpl;
    const auto r = ed.Add();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, c.error);
  }
  // The inputs left by the last case are valid apart from the duplicate ID Q1, so changing only
  // the ID makes the add succeed.
  ed.id = "C4";
  EXPECT_EQ(ed.Add().status, "Record was added Successfully");
  ed.name = "renamed";
  EXPECT_TRUE(ed.Update().ok);
  ed.id = "ZZ";
  EXPECT_EQ(ed.Update().error, "Token ID Does Not exist  , Update Failed !  ");
  EXPECT_EQ(ed.Read().error, "Token does not exist  , Read Failed !  ");
  // ReadNext moves to the token after the current buffer and ID key; from B2 that is C4, added
  // above, which now carries the renamed name.
  ed.id = "B2";
  ASSERT_TRUE(ed.ReadNext().ok);  // "TOKEN-DATA B2" -> "TOKEN-DATA C4"
  EXPECT_EQ(ed.id, "C4");
  EXPECT_EQ(ed.name, "renamed");
  // With answer No the confirmation is declined and the token stays in the document.
  n.answer = Notifier::Answer::No;
  EXPECT_FALSE(ed.Delete().ok);
  EXPECT_NE(doc.FindToken("TOKEN-DATA", "C4"), nullptr);
  n.answer = Notifier::Answer::Yes;
  EXPECT_EQ(ed.Delete().status, "Record was deleted Successfully");
  EXPECT_EQ(n.questions.back(),
            "Are you sure that you want to delete this Token\nNote : This Token will be deleted from any message using it ");
  // A second delete of the same token finds nothing to delete.
  EXPECT_EQ(ed.Delete().error, "Token does not exist  , Delete Failed !  ");
}

TEST(FieldGroupEditor, EntryRulesByAction) {
  CTarvoDoc doc;
  testing::FillRulesDoc(doc);
  RecordingNotifier n;
  FieldGroupEditor ed(doc, n);
  struct Case {
    const char* field;
    std::optional<FieldGroupAction> action;
    const char* value;
    const char* error;
  };
  // Each row is one AddEntry call, and an empty error means the entry must be accepted. Only the
  // last five rows pass, so five entries are kept. BITMAP takes bits up to 64, so "65" fails,
  // while SEC-BITMAP takes 65 to 128, so "64" fails and "128" passes.
  const Case cases[] = {
      {"NOPE", FieldGroupAction::REPLACE, "1", " Field does not exist \n pick a field from the list"},
      {"STAN", std::nullopt, "", "Please Select an action"},
      {"STAN", FieldGroupAction::TURNBITON, "2", " Field Must be a Bitmap Field"},
      {"BITMAP", FieldGroupAction::TURNBITON, "x", "Invalid Bit Number"},
      {"BITMAP", FieldGroupAction::TURNBITON, "65", "Invalid Bit Number"},
      {"SEC-BITMAP", FieldGroupAction::CAPTUREREPLACEBIT, "64", "Invalid Bit Number"},
      {"STAN", FieldGroupAction::ADDTOKEN, "Q1", " Field Must Be of Type Token Buffer"},
      {"TOKEN-DATA", FieldGroupAction::REMOVETOKEN, "", "Token ID is at least 1 byte byte long"},
      {"BITMAP", FieldGroupAction::TURNBITOFF, "2", ""},
      {"SEC-BITMAP", FieldGroupAction::TURNBITON, "128", ""},
      {"TOKEN-DATA", FieldGroupAction::ADDTOKEN, "Q1", ""},
      {"STAN", FieldGroupAction::SAVETOVAR, "  my var ", ""},
      {"STAN", FieldGroupAction::INCLUDEFIELD, "ignored", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    // A null action pointer stands for no action being chosen.
    const FieldGroupAction* a = c.action ? &*c.action : nullptr;
    const Status added = ed.AddEntry(c.field, a, c.value);
    EXPECT_EQ(added.ok(), *c.error == '\0');
    EXPECT_EQ(added.text(), c.error);
  }
  ASSERT_EQ(ed.entries().size(), 5u);
  // SAVETOVAR values are trimmed and upper-cased, so "  my var " is stored as "MY VAR"; the
  // INCLUDEFIELD entry keeps no value.
  EXPECT_EQ(ed.entries()[3].value, "MY VAR");
  EXPECT_EQ(ed.entries()[4].value, "");
  // The first kept entry is the TURNBITOFF on BITMAP bit 2, and its text is built from the action,
  // bit and field.
  EXPECT_EQ(ed.EntryTexts()[0], "Turn Bit 2 Off in Field BITMAP ");

  EXPECT_EQ(ed.Add().error, " Please enter the Field Group Name ");
  ed.name = "G1";
  EXPECT_EQ(ed.Add().status, "Field Group was Added Successfully");
  // A duplicate add reports both a status and an error text.
  const auto again = ed.Add();
  EXPECT_EQ(again.status, "Field Group was not Added ");
  EXPECT_EQ(again.error, "Field group Already exists, Add Failed !  ");
  // Removing entry 0 leaves four entries, and Update writes those four to G1.
  ed.RemoveEntry(0);
  EXPECT_EQ(ed.Update().status, "Field Group was Updated Successfully");
  EXPECT_EQ(doc.FindFieldGroup("G1")->entries.size(), 4u);

  // A second editor with no entries cannot add, but reading G1 fills it with G1's entries.
  FieldGroupEditor empty(doc, n);
  empty.name = "G2";
  EXPECT_EQ(empty.Add().error, " You can not add an empty field group. ");
  EXPECT_EQ(empty.Read("NONE").status, "Field group was not Read ");
  ASSERT_TRUE(empty.Read("G1").ok);
  EXPECT_EQ(empty.entries().size(), 4u);
  // G1 is the only field group in the fixture document, so nothing follows it.
  EXPECT_EQ(empty.ReadNext().error, "Field group does not exist  , Read Failed !  ");
  EXPECT_EQ(empty.Delete().status, "Field group was Deleted Successfully");
  EXPECT_EQ(n.questions.back(), " Are you sure to delete Field group G1");
  // Once G1 is deleted a second delete fails, and an empty name is refused with its own text.
  EXPECT_EQ(empty.Delete().status, "Field group was not Deleted ");
  empty.name.clear();
  EXPECT_EQ(empty.Delete().error, "Fill in the Field group name ");
}

}  // namespace
}  // namespace tarvo
