// The field group, token, description table and message editor windows on
// the offscreen platform, opened from the main window on the example
// document: a definition added, updated and deleted by typing into the
// boxes and clicking the buttons; the document and the status line follow.
// A definition deleted elsewhere leaves the screen and cannot come back
// through the window's update.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

#include "model/notifier.h"
#include "workbench/description_table_editor_view.h"
#include "workbench/field_group_editor_view.h"
#include "workbench/main_window.h"
#include "workbench/message_editor_view.h"
#include "workbench/token_editor_view.h"
#include "workbench/trace_window.h"

// gtest finds PrintTo by argument-dependent lookup, so it must sit in QString's namespace to be
// used for QString values in failure output.
QT_BEGIN_NAMESPACE
// Failures print the text, not its code units.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

namespace tarvo {
namespace {

// One application serves the whole test binary; it is created on the first call and shared by
// every test.
QApplication& App() {
  static int argc = 1;
  static char name[] = "rule-editors-test";
  static char* argv[] = {name, nullptr};
  // Never destroyed: the input devices QTest creates would outlive it.
  static auto* app = new QApplication(argc, argv);
  return *app;
}

// TARVO_SOURCE_DIR comes from the build, and the tests open the example document where it lies.
std::string Example() { return std::string(TARVO_SOURCE_DIR) + "/examples/iso8583_base24.tarvo"; }

// gtest's ASSERT macros need a function returning void, so a missing child is reported with EXPECT
// and null is returned.
template <typename W>
W* Child(QWidget* view, const char* name) {
  W* w = view->findChild<W*>(QString::fromLatin1(name));
  EXPECT_NE(w, nullptr) << name;
  return w;
}

// Replaces what a box shows by typing.
void Type(QWidget* view, const char* box, const char* text) {
  QWidget* w = Child<QWidget>(view, box);
  // An editable combo box is typed into through its own line edit.
  if (auto* combo = qobject_cast<QComboBox*>(w)) w = combo->lineEdit();
  auto* edit = qobject_cast<QLineEdit*>(w);
  ASSERT_NE(edit, nullptr) << box;
  // Select-all then Delete clears the box through key events, so the widget's editing signals fire
  // as they would for a user.
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Delete);
  QTest::keyClicks(edit, QString::fromLatin1(text));
}

void Click(QWidget* view, const char* button) {
  auto* b = Child<QPushButton>(view, button);
  ASSERT_NE(b, nullptr);
  QTest::mouseClick(b, Qt::LeftButton);
}

void PickRow(QWidget* view, const char* list, const char* text) {
  auto* l = Child<QListWidget>(view, list);
  const auto found = l->findItems(QString::fromLatin1(text), Qt::MatchExactly);
  ASSERT_EQ(found.size(), 1) << list << " " << text;
  // The click goes to the item's centre in the viewport, so selection happens as for a real mouse
  // click; the current item is checked afterwards.
  const QRect at = l->visualItemRect(found.front());
  QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, at.center());
  ASSERT_EQ(l->currentItem(), found.front());
}

// Each editor shows its outcome in a label named "status".
QString Status(QWidget* view) { return Child<QLabel>(view, "status")->text(); }
QString Text(QWidget* view, const char* box) {
  QWidget* w = Child<QWidget>(view, box);
  if (auto* combo = qobject_cast<QComboBox*>(w)) return combo->currentText();
  return qobject_cast<QLineEdit*>(w)->text();
}

class RuleEditorViews : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    ASSERT_TRUE(dir.isValid());
    // Settings go to a file in the temporary directory, so the test never reads or writes the
    // user's own settings.
    settings = std::make_unique<QSettings>(dir.filePath("user.ini"), QSettings::IniFormat);
    CMainFrame::Services s;
    s.notifier = &notifier;
    s.userSettings = settings.get();
    frame = std::make_unique<CMainFrame>(s);
    frame->show();
    // Opens the example document, which starts unmodified; the tests compare the modified flag
    // against this.
    ASSERT_TRUE(frame->OpenDocument(Example()).ok());
    d = frame->activeDocument();
    ASSERT_NE(d, nullptr);
    ASSERT_FALSE(d->doc.IsModified());
  }
  QWidget* Open(const char* action) {
    // The action name picks which component editor the main window opens; the sub-window's widget
    // is the editor view.
    QMdiSubWindow* w = frame->OpenComponentEditor(action);
    EXPECT_NE(w, nullptr) << action;
    return w ? w->widget() : nullptr;
  }
  // Runs even after a failed assertion, and acts only when SetUp got as far as setting d.
  void TearDown() override {
    // Nothing is saved: the test documents are the examples themselves.
    if (d) d->doc.SetModified(false);
  }

  QTemporaryDir dir;
  RecordingNotifier notifier;
  std::unique_ptr<QSettings> settings;
  // frame is declared after notifier and settings, so it is destroyed before them.
  std::unique_ptr<CMainFrame> frame;
  // Owned by the frame.
  WorkbenchDocument* d = nullptr;
};

// One editor kind walked through add, update and delete.
struct Walk {
  const char* action;
  std::function<void(QWidget*)> fill;    // a new definition on screen
  std::function<void(QWidget*)> change;  // an edit before the update
  // exists is expected to be true after add and false after delete.
  std::function<bool(const CTarvoDoc&)> exists;
  std::function<bool(const CTarvoDoc&)> updated;  // the edit reached the document
  // The four texts are compared exactly, blanks and line breaks included: the status after add,
  // the status after update, the one question delete asks, and the status after delete.
  const char* added;
  const char* updatedText;
  const char* question;
  const char* deleted;
};

const Walk kWalks[] = {
    {"componentFieldGroup",
     [](QWidget* v) {
       Type(v, "name", "FG-TEST");
       Type(v, "category", "CAT");
       Type(v, "field", "STAN");
       auto* action = Child<QComboBox>(v, "action");
       // The action is picked by its text, so the combo's item order does not matter.
       action->setCurrentIndex(action->findText("Include Field"));
       Click(v, "addEntry");
       // The entry line joins the action and the field, with a trailing blank for the empty third
       // part.
       EXPECT_EQ(Child<QListWidget>(v, "entries")->item(0)->text(), "Include Field STAN ");
     },
     [](QWidget* v) {
       auto* online = Child<QCheckBox>(v, "online");
       // The click lands 6 pixels from the left edge at mid height.
       QTest::mouseClick(online, Qt::LeftButton, {}, QPoint(6, online->height() / 2));
       EXPECT_TRUE(online->isChecked());
     },
     [](const CTarvoDoc& doc) {
       const FieldGroup* g = doc.FindFieldGroup("FG-TEST");
       // The group must hold exactly the one Include entry, with an empty third part.
       return g && g->category == "CAT" &&
              g->entries == std::vector<FieldGroupEntry>{{"STAN", FieldGroupAction::INCLUDEFIELD, ""}};
     },
     [](const CTarvoDoc& doc) { return doc.FindFieldGroup("FG-TEST")->online; },
     "Field Group was Added Successfully", "Field Group was Updated Successfully",
     " Are you sure to delete Field group FG-TEST", "Field group was Deleted Successfully"},
    {"componentToken",
     [](QWidget* v) {
       // A token is found by its buffer and id together, here B24-TOKENS and Q9.
       Type(v, "tokenBuffer", "B24-TOKENS");
       Type(v, "tokenId", "Q9");
       Type(v, "tokenName", "Test token");
       Type(v, "tokenTemplate", "TKN-C0");
     },
     [](QWidget* v) { Type(v, "tokenTemplate", "TKN-B4"); },
     [](const CTarvoDoc& doc) {
       const TokenDef* t = doc.FindToken("B24-TOKENS", "Q9");
       return t && t->name == "Test token";
     },
     [](const CTarvoDoc& doc) { return doc.FindToken("B24-TOKENS", "Q9")->templateName == "TKN-B4"; },
     "Record was added Successfully", "Record was updated Successfully",
     "Are you sure that you want to delete this Token\nNote : This Token will be deleted from any message using it ",
     "Record was deleted Successfully"},
    {"componentDescriptionTables",
     [](QWidget* v) {
       Type(v, "name", "DT-TEST");
       Type(v, "key", "00");
       Type(v, "description", "Approved");
       Click(v, "addEntry");
       // The key is padded to a fixed width before the description in the list line.
       EXPECT_EQ(Child<QListWidget>(v, "entries")->item(0)->text(), "00                  Approved");
     },
     [](QWidget* v) {
       // The blanks around the key are dropped, because the update check finds the entry under
       // "05".
       Type(v, "key", " 05 ");
       Type(v, "description", "Do not honour");
       Click(v, "addEntry");
     },
     [](const CTarvoDoc& doc) {
       const DescriptionTable* t = doc.FindDescriptionTable("DT-TEST");
       // at throws when the key is absent, and gtest reports that as a failure of the test.
       return t && t->entries.size() == 1 && t->entries.at("00") == "Approved";
     },
     [](const CTarvoDoc& doc) { return doc.FindDescriptionTable("DT-TEST")->entries.at("05") == "Do not honour"; },
     "Description Table was Added Successfully", "Description Table was Updated Successfully",
     " Are you sure to delete Description Table DT-TEST", "Description Table was Deleted Successfully"},
    {"componentMessage",
     [](QWidget* v) {
       Type(v, "name", "MSG-TEST");
       Type(v, "template", "B24-0100");
       Type(v, "condition", "IS-AUTH-REQUEST");
       // AUTH-TOKENS is picked first, yet the capture list still shows AUTH-CARRY first.
       PickRow(v, "captureAvailable", "AUTH-TOKENS");
       Click(v, "addToCapture");
       PickRow(v, "captureAvailable", "AUTH-CARRY");
       Click(v, "addToCapture");
       auto* capture = Child<QListWidget>(v, "captureList");
       ASSERT_EQ(capture->count(), 2);
       EXPECT_EQ(capture->item(0)->text(), "AUTH-CARRY");  // alphabetical
     },
     [](QWidget* v) {
       Type(v, "reply", "AUTH-RESPONSE-0110");
       PickRow(v, "replaceAvailable", "DECLINE-05");
       Click(v, "addToReplace");
     },
     [](const CTarvoDoc& doc) {
       const MessageDef* m = doc.FindMessage("MSG-TEST");
       // The stored list keeps the same alphabetical order.
       return m && m->templateName == "B24-0100" && m->condition == "IS-AUTH-REQUEST" &&
              m->incomingFieldGroups == std::vector<std::string>{"AUTH-CARRY", "AUTH-TOKENS"};
     },
     [](const CTarvoDoc& doc) {
       const MessageDef* m = doc.FindMessage("MSG-TEST");
       return m->reply == "AUTH-RESPONSE-0110" && m->outgoingFieldGroups == std::vector<std::string>{"DECLINE-05"};
     },
     "Message was Added Successfully", "Message was Updated Successfully",
     " Are you sure to delete Message MSG-TEST", "Message was Deleted Successfully"},
};

TEST_F(RuleEditorViews, AddUpdateAndDeleteThroughTheWindow) {
  for (const Walk& w : kWalks) {
    SCOPED_TRACE(w.action);
    // The notifier and modified flag are reset for each walk, so each walk's checks see only its
    // own effects.
    notifier.messages.clear();
    notifier.questions.clear();
    d->doc.SetModified(false);
    QWidget* v = Open(w.action);
    ASSERT_NE(v, nullptr);

    w.fill(v);
    Click(v, "add");
    EXPECT_EQ(Status(v), w.added);
    EXPECT_TRUE(w.exists(d->doc));
    // Adding marks the document modified; the flag was cleared at the top of the loop.
    EXPECT_TRUE(d->doc.IsModified());

    w.change(v);
    Click(v, "update");
    EXPECT_EQ(Status(v), w.updatedText);
    EXPECT_TRUE(w.updated(d->doc));

    // Delete asks exactly one question through the notifier and then removes the definition.
    Click(v, "delete");
    EXPECT_EQ(Status(v), w.deleted);
    EXPECT_FALSE(w.exists(d->doc));
    EXPECT_EQ(notifier.questions, std::vector<std::string>{w.question});
    // No plain message is sent at any step, since add, update and delete are all accepted.
    EXPECT_TRUE(notifier.messages.empty()) << notifier.messages.front();
  }
}

TEST_F(RuleEditorViews, RefusalsShowTheirMessageAndLeaveTheDocumentAlone) {
  QWidget* v = Open("componentFieldGroup");
  Type(v, "name", "FG-EMPTY");
  // A group with no entries is refused: one notifier message, no group stored, and the document
  // stays unmodified.
  Click(v, "add");
  EXPECT_EQ(notifier.messages, std::vector<std::string>{" You can not add an empty field group. "});
  EXPECT_EQ(d->doc.FindFieldGroup("FG-EMPTY"), nullptr);
  EXPECT_FALSE(d->doc.IsModified());

  notifier.messages.clear();
  // A field name not in the document is refused, and the entry list stays empty.
  Type(v, "field", "NO-SUCH-FIELD");
  Click(v, "addEntry");
  EXPECT_EQ(notifier.messages, std::vector<std::string>{" Field does not exist \n pick a field from the list"});
  EXPECT_EQ(Child<QListWidget>(v, "entries")->count(), 0);

  QWidget* t = Open("componentDescriptionTables");
  Type(t, "name", "NETWORK-CODES");
  // Read loads the existing table by name; it already holds key "001", so adding that key again is
  // refused.
  Click(t, "read");
  EXPECT_EQ(Status(t), "Description Table was read Successfully");
  notifier.messages.clear();
  Type(t, "key", "001");
  Type(t, "description", "Again");
  Click(t, "addEntry");
  EXPECT_EQ(notifier.messages, std::vector<std::string>{" Entry Already Exists "});
  // Adding under the name just read is refused, and the refusal shows in the status line.
  Click(t, "add");
  EXPECT_EQ(Status(t), "Description Table was not Added ");
}

TEST_F(RuleEditorViews, ShowFirstAndListAllReadDefinitions) {
  struct Case {
    const char* action;
    const char* box;
    const char* first;
    const char* picked;  // a line of "&List All"
    const char* shown;   // what the box shows after the pick
    ReportKind kind;     // what "&Xref" asks a report on
  };
  // For tokens the list line holds the buffer and id while the box shows only the id, so
  // "B24-TOKENS C0" shows "C0".
  const Case cases[] = {
      {"componentFieldGroup", "name", "AUTH-CARRY", "DECLINE-05", "DECLINE-05", ReportKind::FieldGroup},
      {"componentToken", "tokenId", "B4", "B24-TOKENS C0", "C0", ReportKind::Token},
      {"componentDescriptionTables", "name", "NETWORK-CODES", "RESPONSE-CODES", "RESPONSE-CODES",
       ReportKind::DescriptionTable},
      {"componentMessage", "name", "AUTH-REQUEST-0100", "NET-ECHO-0800", "NET-ECHO-0800", ReportKind::Message},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    auto* v = qobject_cast<RuleEditorForm*>(Open(c.action));
    ASSERT_NE(v, nullptr);
    // ShowFirst loads the first definition of its kind from the example document and writes a
    // status.
    v->ShowFirst();
    EXPECT_EQ(Text(v, c.box), c.first);
    EXPECT_FALSE(Status(v).isEmpty());
    Click(v, "listAll");
    PickRow(v, "allNames", c.picked);
    EXPECT_EQ(Text(v, c.box), c.shown);

    std::vector<std::pair<ReportKind, QString>> asked;
    // The signal carries the kind and the list line picked, for example "B24-TOKENS C0" for a
    // token.
    QObject::connect(v, &RuleEditorForm::crossReferenceRequested, v,
                     [&asked](ReportKind kind, const QString& name) { asked.emplace_back(kind, name); });
    Click(v, "xref");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked.front().first, c.kind);
    EXPECT_EQ(asked.front().second, c.picked);
    // The report opens in a trace window of its own.
    bool opened = false;
    // Each report window is closed once found, so the next case sees only its own.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* t = qobject_cast<TraceWindow*>(w); t && t->isVisible()) opened = true, t->close();
    EXPECT_TRUE(opened);
  }
  // Across all four editors nothing was refused, and the document was only read.
  EXPECT_TRUE(notifier.messages.empty());
  EXPECT_FALSE(d->doc.IsModified());
}

// The stale-copy fault: the window shows X; X is deleted through the
// document as a script would; the window no longer shows X and its update
// cannot create X again.
TEST_F(RuleEditorViews, DefinitionDeletedElsewhereLeavesTheScreenAndUpdateCannotRecreateIt) {
  struct Case {
    const char* action;
    const char* box;
    const char* x;
    std::function<bool(CTarvoDoc&)> deleteX;
    std::function<bool(const CTarvoDoc&)> exists;
  };
  // Here tokens are deleted and found by one key: buffer and id separated by a blank.
  const Case cases[] = {
      {"componentFieldGroup", "name", "AUTH-CARRY", [](CTarvoDoc& doc) { return doc.DeleteFieldGroup("AUTH-CARRY"); },
       [](const CTarvoDoc& doc) { return doc.FindFieldGroup("AUTH-CARRY") != nullptr; }},
      {"componentToken", "tokenId", "B4", [](CTarvoDoc& doc) { return doc.DeleteToken("B24-TOKENS B4"); },
       [](const CTarvoDoc& doc) { return doc.FindToken("B24-TOKENS B4") != nullptr; }},
      {"componentDescriptionTables", "name", "NETWORK-CODES",
       [](CTarvoDoc& doc) { return doc.DeleteDescriptionTable("NETWORK-CODES"); },
       [](const CTarvoDoc& doc) { return doc.FindDescriptionTable("NETWORK-CODES") != nullptr; }},
      {"componentMessage", "name", "AUTH-REQUEST-0100",
       [](CTarvoDoc& doc) { return doc.DeleteMessage("AUTH-REQUEST-0100"); },
       [](const CTarvoDoc& doc) { return doc.FindMessage("AUTH-REQUEST-0100") != nullptr; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    auto* v = qobject_cast<ComponentEditorView*>(Open(c.action));
    ASSERT_NE(v, nullptr);
    v->ShowFirst();
    ASSERT_EQ(Text(v, c.box), c.x);
    // The deletion goes through the document, not the view, and the view follows by emptying its
    // key box and status line.
    ASSERT_TRUE(c.deleteX(d->doc));
    EXPECT_EQ(Text(v, c.box), "");
    EXPECT_EQ(Status(v), "");

    notifier.messages.clear();
    // Update on the emptied screen is refused with exactly one message and does not create X
    // again.
    Click(v, "update");
    EXPECT_FALSE(c.exists(d->doc));
    EXPECT_EQ(notifier.messages.size(), 1u);  // refused: nothing to store
  }
}

TEST_F(RuleEditorViews, DefinitionChangedElsewhereIsReadAgainUnlessTheScreenHasEdits) {
  QWidget* v = Open("componentToken");
  // The first token shown has template TKN-B4.
  qobject_cast<ComponentEditorView*>(v)->ShowFirst();
  ASSERT_EQ(Text(v, "tokenTemplate"), "TKN-B4");

  // Another editor (a second window) changes the token: this one follows.
  QWidget* other = Open("componentToken");
  qobject_cast<ComponentEditorView*>(other)->ShowFirst();
  Type(other, "tokenTemplate", "TKN-C0");
  // An update from a second editor on the same token reaches the document, and the first editor,
  // which has no edits, reloads it.
  Click(other, "update");
  ASSERT_EQ(d->doc.FindToken("B24-TOKENS B4")->templateName, "TKN-C0");
  EXPECT_EQ(Text(v, "tokenTemplate"), "TKN-C0");

  // With an edit on screen the change elsewhere does not overwrite it.
  Type(v, "tokenName", "mine");
  // Changed through the document: the first editor keeps its whole screen, so its template box
  // also stays at TKN-C0 while the document now holds TKN-B4.
  ASSERT_TRUE(d->doc.UpdateToken({"B24-TOKENS", "B4", "theirs", "TKN-B4"}));
  EXPECT_EQ(Text(v, "tokenName"), "mine");
  EXPECT_EQ(Text(v, "tokenTemplate"), "TKN-C0");
}

TEST_F(RuleEditorViews, PickersOfferTheDocumentsNamesAsTheyChange) {
  QWidget* v = Open("componentMessage");
  auto* templates = Child<QComboBox>(v, "template");
  // The template picker lists the document's template names.
  EXPECT_GE(templates->findText("B24-0100"), 0);
  Type(v, "template", "B24-0110");
  Template added("NEW-TEMPLATE");
  // Adding a template to the document adds it to the open picker without replacing the text typed
  // into it.
  ASSERT_TRUE(d->doc.AddTemplate(std::move(added)));
  EXPECT_GE(templates->findText("NEW-TEMPLATE"), 0);
  EXPECT_EQ(templates->currentText(), "B24-0110");  // what was typed stays

  QWidget* groups = Open("componentFieldGroup");
  Type(groups, "name", "NEW-GROUP");
  Type(groups, "field", "STAN");
  auto* action = Child<QComboBox>(groups, "action");
  // One Exclude entry is enough for the group not to count as empty.
  action->setCurrentIndex(action->findText("Exclude Field"));
  Click(groups, "addEntry");
  Click(groups, "add");
  ASSERT_NE(d->doc.FindFieldGroup("NEW-GROUP"), nullptr);
  // A group added through another editor shows up exactly once in the message editor's available
  // list.
  EXPECT_EQ(Child<QListWidget>(v, "captureAvailable")->findItems("NEW-GROUP", Qt::MatchExactly).size(), 1);
}

}  // namespace
}  // namespace tarvo
