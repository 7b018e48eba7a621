/*
 * Tests MessageEditor, which edits one message definition of a CTarvoDoc through its public name,
 * template, condition and reply fields and two group lists. Each command reports an EditorOutcome
 * made of an ok flag, a status text and an error text. Every test starts from two templates, one
 * condition and the messages REQ and RSP, with the document marked unmodified so that later checks
 * can tell whether a command stored anything. Deletes ask the RecordingNotifier, which records
 * each question and answers with its preset answer.
 */
#include "rules/message_editor.h"

#include <gtest/gtest.h>

#include <functional>

#include "document/tarvo_doc.h"
#include "model/notifier.h"
#include "rules/editor_steps.h"

namespace tarvo {
namespace {

using Names = std::vector<std::string>;

class MessageEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    doc.AddTemplate(Template("T-0100"));
    doc.AddTemplate(Template("T-0110"));
    doc.AddCondition(Condition{"IS-0100", {}});
    // REQ's groups are given out of order so that reading it shows the capture list being sorted
    // while the replace list is kept.
    doc.AddMessage(MessageDef{"REQ", "T-0100", "IS-0100", "RSP", {"b", "A"}, {"Z", "a"}});
    doc.AddMessage(MessageDef{"RSP", "T-0110", "", "", {}, {}});
    // Cleared so that IsModified afterwards shows only what the editor stored.
    doc.SetModified(false);
  }
  CTarvoDoc doc;
  RecordingNotifier notifier;
  MessageEditor editor{doc, notifier};
};

TEST_F(MessageEditorTest, CaptureListIsAlphabeticalIgnoringCaseAndReplaceListKeepsTheAddingOrder) {
  struct Case {
    const char* what;
    Names added;
    Names capture;
    Names replace;
  };
  // Names equal but for case keep the order they were added in; a duplicate or an empty name is
  // dropped from both lists.
  const Case cases[] = {
      {"mixed case", {"pan", "Amount", "STAN", "account"}, {"account", "Amount", "pan", "STAN"},
       {"pan", "Amount", "STAN", "account"}},
      {"twice", {"B", "A", "B"}, {"A", "B"}, {"B", "A"}},
      {"only the case differs", {"x", "X", "a"}, {"a", "x", "X"}, {"x", "X", "a"}},
      {"a prefix sorts first", {"CAPTURE-2", "CAPTURE", "capture-1"}, {"CAPTURE", "capture-1", "CAPTURE-2"},
       {"CAPTURE-2", "CAPTURE", "capture-1"}},
      {"no name", {"", "A"}, {"A"}, {"A"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh editor per case, so both lists start empty.
    MessageEditor e{doc, notifier};
    for (const auto& g : c.added) {
      e.AddToCaptureList(g);
      e.AddToReplaceList(g);
    }
    EXPECT_EQ(e.captureList(), c.capture);
    EXPECT_EQ(e.replaceList(), c.replace);
  }
}

TEST_F(MessageEditorTest, RemovingTakesTheNamedLineOnly) {
  for (const char* g : {"C", "a", "B"}) {
    editor.AddToCaptureList(g);
    editor.AddToReplaceList(g);
  }
  // Indexes count along each list as shown: capture is a, B, C and replace is C, a, B, so index 1
  // names a different group in each; index 9 is out of range and changes nothing.
  editor.RemoveFromCaptureList(1);  // "B"
  editor.RemoveFromReplaceList(1);  // "a"
  editor.RemoveFromCaptureList(9);
  editor.RemoveFromReplaceList(9);
  EXPECT_EQ(editor.captureList(), (Names{"a", "C"}));
  EXPECT_EQ(editor.replaceList(), (Names{"C", "B"}));
  EXPECT_TRUE(editor.AddToCaptureList("B"));  // a removed name can come back
}

TEST_F(MessageEditorTest, DefinitionChecksRefuseTheStore) {
  struct Case {
    const char* name;
    const char* templateName;
    const char* condition;
    const char* reply;
    const char* error;
  };
  // A blank name counts as empty, and a reply needs a condition.
  const Case cases[] = {
      {"", "T-0100", "", "", " Please enter the Message Name "},
      {"   ", "T-0100", "", "", " Please enter the Message Name "},
      {"NEW", "", "", "", " Invalid Template, Please pick a valid one "},
      {"NEW", "T-9999", "", "", " Invalid Template, Please pick a valid one "},
      {"NEW", "T-0100", "", "RSP", " You must select Condition if Reply is selected "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "/" + c.templateName + "/" + c.reply);
    editor.name = c.name;
    editor.templateName = c.templateName;
    editor.condition = c.condition;
    editor.reply = c.reply;
    // Add and Update run the same checks, and neither stores anything when one fails.
    for (const EditorOutcome& o : {editor.Add(), editor.Update()}) {
      EXPECT_FALSE(o.ok);
      EXPECT_EQ(o.status, "");
      EXPECT_EQ(o.error, c.error);
    }
  }
  EXPECT_EQ(doc.Messages().size(), 2u);
  EXPECT_FALSE(doc.IsModified());
}

TEST_F(MessageEditorTest, CommandsReportTheirOutcomes) {
  // The steps share one editor, so each step starts from the fields the one before left. After
  // reading ECHO, read next walks to REQ, then RSP, then fails. The delete without a name fails
  // before any question is asked.
  testing::RunEditorSteps({
      {"add", [&] { editor.name = " ECHO "; editor.templateName = "T-0100"; return editor.Add(); }, true,
       "Message was Added Successfully", ""},
      {"add again", [&] { return editor.Add(); }, false, "Message was not Added ",
       "Message Already exist  s, Add Failed !  "},
      {"update", [&] { editor.condition = "IS-0100"; editor.reply = "RSP"; return editor.Update(); }, true,
       "Message was Updated Successfully", ""},
      {"update a missing one", [&] { editor.name = "NONE"; return editor.Update(); }, false,
       "Message was not Updated ", "Message does not exist  , Update Failed !  "},
      {"read", [&] { return editor.Read("ECHO"); }, true, "Message was Read Successfully", ""},
      {"read a missing one", [&] { return editor.Read("NONE"); }, false, "Message was not Read ",
       "Message does not exist  , Read Failed !  "},
      {"read next", [&] { return editor.ReadNext(); }, true, "Message was read Successfully", ""},
      {"read next again", [&] { return editor.ReadNext(); }, true, "Message was read Successfully", ""},
      {"read past the last", [&] { return editor.ReadNext(); }, false, "Message was not Read ",
       "Message does not exist  , Read Failed !  "},
      {"delete without a name", [&] { editor.name = ""; return editor.Delete(); }, false, "",
       "Fill in the Message name "},
      {"delete a missing one", [&] { editor.name = "NONE"; return editor.Delete(); }, false,
       "Message was not Deleted ", "Message does not exist  , Delete Failed !  "},
      {"delete the reply", [&] { editor.name = "RSP"; return editor.Delete(); }, true,
       "Message was Deleted Successfully", ""},
  });
  // Only the two deletes that got past the name check asked a question.
  EXPECT_EQ(notifier.questions,
            (Names{" Are you sure to delete Message NONE", " Are you sure to delete Message RSP"}));
  // The definitions that named it as their reply still do.
  ASSERT_NE(doc.FindMessage("REQ"), nullptr);
  EXPECT_EQ(doc.FindMessage("REQ")->reply, "RSP");
  EXPECT_EQ(doc.FindMessage("ECHO")->reply, "RSP");
  // RSP is gone and the names come back sorted.
  EXPECT_EQ(editor.ListAll(), (Names{"ECHO", "REQ"}));
}

TEST_F(MessageEditorTest, StoreAndReadCarryEveryMemberThroughTheDocument) {
  editor.name = "NEW";
  editor.templateName = "T-0110";
  editor.condition = "IS-0100";
  editor.reply = "REQ";
  for (const char* g : {"zeta", "Alpha"}) {
    editor.AddToCaptureList(g);
    editor.AddToReplaceList(g);
  }
  ASSERT_TRUE(editor.Add().ok);
  EXPECT_TRUE(doc.IsModified());
  // The capture list is stored sorted and the replace list in its added order.
  EXPECT_EQ(*doc.FindMessage("NEW"),
            (MessageDef{"NEW", "T-0110", "IS-0100", "REQ", {"Alpha", "zeta"}, {"zeta", "Alpha"}}));

  // A file's capture groups come into the list's own order; replace groups
  // keep theirs.
  ASSERT_TRUE(editor.Read("REQ").ok);
  EXPECT_EQ(editor.templateName, "T-0100");
  EXPECT_EQ(editor.condition, "IS-0100");
  EXPECT_EQ(editor.reply, "RSP");
  EXPECT_EQ(editor.captureList(), (Names{"A", "b"}));
  EXPECT_EQ(editor.replaceList(), (Names{"Z", "a"}));

  // The editor still holds REQ from the read, so a declined delete leaves it stored, with no
  // status or error text.
  notifier.answer = Notifier::Answer::No;
  const EditorOutcome declined = editor.Delete();
  EXPECT_FALSE(declined.ok);
  EXPECT_TRUE(declined.status.empty() && declined.error.empty());
  EXPECT_NE(doc.FindMessage("REQ"), nullptr);
}

TEST_F(MessageEditorTest, PickersOfferTheDocumentsNames) {
  doc.AddFieldGroup(FieldGroup{"G2", "", false, false, {}});
  doc.AddFieldGroup(FieldGroup{"G1", "", false, false, {}});
  // Each picker lists the document's names sorted, so G1 comes before G2 even though G2 was added
  // first.
  EXPECT_EQ(editor.TemplateChoices(), (Names{"T-0100", "T-0110"}));
  EXPECT_EQ(editor.ConditionChoices(), (Names{"IS-0100"}));
  EXPECT_EQ(editor.ReplyChoices(), (Names{"REQ", "RSP"}));
  EXPECT_EQ(editor.AvailableFieldGroups(), (Names{"G1", "G2"}));
}

}  // namespace
}  // namespace tarvo
