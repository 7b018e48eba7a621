// The field, template and condition editor windows on the offscreen
// platform, opened from the main window on the example document: each adds,
// updates and deletes a definition through its boxes and buttons, follows
// the document when a definition changes elsewhere, and asks before closing
// with unsaved edits or the document's last window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <functional>

#include "document/field_editor.h"
#include "model/notifier.h"
#include "workbench/condition_editor_view.h"
#include "workbench/field_editor_view.h"
#include "workbench/main_window.h"
#include "workbench/template_editor_view.h"
#include "workbench/trace_window.h"

namespace tarvo {
namespace {

// One process-wide QApplication, created on the first call and shared by every test in this file.
QApplication& App() {
  static int argc = 1;
  static char name[] = "editor-views-test";
  static char* argv[] = {name, nullptr};
  // Never destroyed: the input devices QTest's key clicks made are Qt's own
  // globals, gone before a static application would be.
  static auto* app = new QApplication(argc, argv);
  return *app;
}

template <typename W>
W* Child(QWidget& parent, const char* name) {
  // Looks a widget up by object name. The EXPECT puts the missing name in the test output, and the
  // null is still returned to the caller.
  auto* w = parent.findChild<W*>(QLatin1String(name));
  EXPECT_NE(w, nullptr) << name;
  return w;
}

// Types `text` over whatever the box holds.
void Type(QWidget& parent, const char* box, const QString& text) {
  auto* edit = Child<QLineEdit>(parent, box);
  // Selecting everything first makes the typed keys replace the box's text. An empty text becomes
  // a Delete on that selection, which clears the box.
  edit->selectAll();
  if (text.isEmpty()) {
    QTest::keyClick(edit, Qt::Key_Delete);
    return;
  }
  QTest::keyClicks(edit, text);
}

void Choose(QWidget& parent, const char* box, const QString& text) {
  auto* combo = Child<QComboBox>(parent, box);
  // An editable combo is typed into like a line edit. A fixed list must hold the exact text, or
  // the assertion ends the helper.
  if (combo->isEditable()) {
    combo->lineEdit()->selectAll();
    QTest::keyClicks(combo->lineEdit(), text);
    return;
  }
  const int i = combo->findText(text);
  ASSERT_GE(i, 0) << text.toStdString();
  combo->setCurrentIndex(i);
}

void Click(QWidget& parent, const char* button) {
  auto* b = Child<QAbstractButton>(parent, button);
  // A disabled button would swallow the click with no effect, so it fails here with the button's
  // name instead.
  ASSERT_TRUE(b->isEnabled()) << button;
  QTest::mouseClick(b, Qt::LeftButton);
}

// Each editor reports the outcome of its last command in a label named "status".
QString Status(QWidget& view) { return Child<QLabel>(view, "status")->text(); }

class EditorWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    ASSERT_TRUE(dir.isValid());
    // A copy, so that a save in a test never touches the example.
    path = dir.filePath("iso8583_base24.tarvo");
    ASSERT_TRUE(QFile::copy(QStringLiteral(TARVO_SOURCE_DIR "/examples/iso8583_base24.tarvo"), path));
    CMainFrame::Services s;
    s.notifier = &notifier;
    frame = std::make_unique<CMainFrame>(s);
    frame->show();
    // Opening the example leaves its communication window active, and OpenExample records that
    // window in `communication`.
    OpenExample();
  }
  void OpenExample() {
    // A document whose last window closed goes once the window is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // This needs the previous document fully gone; opening the same path again would otherwise
    // only activate its existing window.
    ASSERT_TRUE(frame->documents().empty());
    ASSERT_TRUE(frame->OpenDocument(path.toStdString()));
    doc = &frame->documents().front()->doc;
    communication = frame->mdiArea()->activeSubWindow();
  }
  QWidget& Open(const char* action) {
    // The sub-window is kept in `window` so tests can close it. The editor itself is the widget
    // inside it.
    QMdiSubWindow* w = frame->OpenComponentEditor(action);
    EXPECT_NE(w, nullptr) << action;
    window = w;
    return *w->widget();
  }

  QTemporaryDir dir;
  QString path;
  RecordingNotifier notifier;
  std::unique_ptr<CMainFrame> frame;
  CTarvoDoc* doc = nullptr;
  QMdiSubWindow* communication = nullptr;
  QMdiSubWindow* window = nullptr;
};

TEST_F(EditorWindows, FieldEditorAddsUpdatesAndDeletesThroughItsBoxes) {
  QWidget& v = Open("componentField");
  EXPECT_TRUE(qobject_cast<FieldEditorView*>(&v));
  EXPECT_EQ(window->windowTitle(), "iso8583_base24.tarvo:Field");
  ASSERT_FALSE(doc->IsModified());

  // The name box keeps only A-Z, 0-9, "-", "^" and "_".
  Type(v, "fieldName", "ZZ-new_1");
  // The lowercase letters are dropped as they are typed, so "ZZ-new_1" ends up as "ZZ-_1".
  EXPECT_EQ(Child<QLineEdit>(v, "fieldName")->text(), "ZZ-_1");
  Type(v, "fieldName", "ZZ-NEW");
  Choose(v, "fieldType", "Constant");
  Choose(v, "fieldRepresentation", "ASCII");
  Type(v, "fieldLength", "4");
  Type(v, "fieldValue", "AB");
  Click(v, "fieldAdd");
  EXPECT_EQ(Status(v), "Record was added Successfully");
  const FieldDef* added = doc->FindField("ZZ-NEW");
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->type, FieldType::CONSTANT);
  EXPECT_EQ(added->representation, Representation::ASCII);
  EXPECT_EQ(added->length, 4);
  EXPECT_EQ(added->defaultValue, "AB");
  EXPECT_TRUE(doc->IsModified());

  // "ABCDE" is five characters in a length-4 field. Update is refused with a message, and the
  // stored value stays "AB".
  Type(v, "fieldValue", "ABCDE");
  Click(v, "fieldUpdate");
  EXPECT_EQ(notifier.messages.back(), "Value exceeds the available length");
  EXPECT_EQ(doc->FindField("ZZ-NEW")->defaultValue, "AB");
  Type(v, "fieldValue", "CD");
  Click(v, "fieldUpdate");
  EXPECT_EQ(Status(v), "Record was updated Successfully");
  EXPECT_EQ(doc->FindField("ZZ-NEW")->defaultValue, "CD");

  Type(v, "fieldName", "NO-SUCH");
  Click(v, "fieldRead");
  EXPECT_EQ(Status(v), "Field does not exist  , Read Failed !");
  Type(v, "fieldName", "ZZ-NEW");
  Click(v, "fieldRead");
  EXPECT_EQ(Status(v), "Record was read Successfully");
  EXPECT_EQ(Child<QLineEdit>(v, "fieldValue")->text(), "CD");

  // Delete first asks the delete-field question through the notifier, then removes the field.
  Click(v, "fieldDelete");
  EXPECT_EQ(notifier.questions.back(), kDeleteFieldQuestion);
  EXPECT_EQ(Status(v), "Record was deleted Successfully");
  EXPECT_EQ(doc->FindField("ZZ-NEW"), nullptr);
  // With the only added field gone, Read Next has no record after the name on screen.
  Click(v, "fieldReadNext");
  EXPECT_EQ(Status(v), "There is no next record, Read Next Failed !");
}

TEST_F(EditorWindows, FieldEditorShowsTheHintOfTheBoxBeingEditedAndReadsTheFirstField) {
  QWidget& v = Open("componentField");
  auto* hint = Child<QLabel>(v, "hint");
  for (auto [box, text] : {std::pair{"fieldName", kFieldNameHint}, std::pair{"fieldValue", kFieldValueHint},
                           std::pair{"fieldLength", kFieldLengthHint}}) {
    // The hint label follows keyboard focus. processEvents delivers the focus change before the
    // label is read.
    Child<QLineEdit>(v, box)->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(hint->text().toStdString(), text) << box;
  }
  // ShowFirst reads the example's first field, ACQ-INST-ID, together with its associated length
  // field.
  static_cast<ComponentEditorView&>(v).ShowFirst();
  EXPECT_EQ(Child<QLineEdit>(v, "fieldName")->text(), "ACQ-INST-ID");
  EXPECT_EQ(Child<QComboBox>(v, "fieldLengthField")->currentText(), "ACQ-INST-ID-LEN");
  EXPECT_EQ(Status(v), "Next Record was read Successfully");
}

TEST_F(EditorWindows, TemplateEditorAddsUpdatesAndDeletesThroughItsBoxes) {
  QWidget& v = Open("componentTemplate");
  EXPECT_TRUE(qobject_cast<TemplateEditorView*>(&v));
  auto* list = Child<QTreeWidget>(v, "templateEntries");
  QStringList headers;
  for (int c = 0; c < list->columnCount(); ++c) headers << list->headerItem()->text(c);
  // The header texts keep their trailing spaces, so the comparison is exact.
  EXPECT_EQ(headers, (QStringList{"Bit ", "Entry", "Occurs  ", "Condition ", "Optional  "}));

  Type(v, "templateName", "ZZ-T");
  Choose(v, "templateField", "MSG-TYPE-0100");
  Click(v, "templateAppend");
  ASSERT_EQ(list->topLevelItemCount(), 1);
  EXPECT_EQ(list->topLevelItem(0)->text(1), "MSG-TYPE-0100");
  Click(v, "templateAdd");
  EXPECT_EQ(Status(v), "Template was Added Successfully");
  ASSERT_NE(doc->FindTemplate("ZZ-T"), nullptr);
  EXPECT_EQ(doc->FindTemplate("ZZ-T")->size(), 1u);
  EXPECT_TRUE(doc->IsModified());

  Click(v, "templateDelimiterEntry");
  Choose(v, "templateDelimiterRepresentation", "HEX");
  // A three-digit hex string is refused when appended, and the four-digit "0D0A" is then accepted.
  Type(v, "templateDelimiterText", "0D0");
  Click(v, "templateAppend");
  EXPECT_EQ(notifier.messages.back(), "Invalid Hex. Value");
  Type(v, "templateDelimiterText", "0D0A");
  Type(v, "templateBit", "3");
  Click(v, "templateAppend");
  ASSERT_EQ(list->topLevelItemCount(), 2);
  // Bit 3 is shown zero-padded to three digits.
  EXPECT_EQ(list->topLevelItem(1)->text(0), "003");
  EXPECT_EQ(list->topLevelItem(1)->text(1), "Delimiter('0D0A' , HEX)");
  // The last entry is selected: it can move up, not down.
  EXPECT_TRUE(Child<QPushButton>(v, "templateMoveUp")->isEnabled());
  EXPECT_FALSE(Child<QPushButton>(v, "templateMoveDown")->isEnabled());
  Click(v, "templateMoveUp");
  EXPECT_EQ(list->topLevelItem(0)->text(1), "Delimiter('0D0A' , HEX)");
  Click(v, "templateUpdate");
  // A bit number without a bitmap field in the template is refused.
  EXPECT_EQ(notifier.messages.back(),
            "Some template entries have bit number and no bitmap fields defined in the template.");
  EXPECT_EQ(Status(v), "Template was not Updated ");
  // The delimiter is removed and inserted again with bit 0. The stored order afterwards shows
  // Insert puts it ahead of MSG-TYPE-0100.
  list->setCurrentItem(list->topLevelItem(0));
  Click(v, "templateRemove");
  Type(v, "templateBit", "0");
  Click(v, "templateInsert");
  Click(v, "templateUpdate");
  EXPECT_EQ(Status(v), "Template was Updated Successfully");
  const Template* updated = doc->FindTemplate("ZZ-T");
  ASSERT_EQ(updated->size(), 2u);
  EXPECT_EQ(updated->at(0).DisplayText(), "Delimiter('0D0A' , HEX)");
  EXPECT_EQ(updated->at(1).DisplayText(), "MSG-TYPE-0100");

  Click(v, "templateDelete");
  EXPECT_EQ(notifier.questions.back(), "Are you sure to delete Template ZZ-T");
  EXPECT_EQ(Status(v), "Template was Deleted Successfully");
  EXPECT_EQ(doc->FindTemplate("ZZ-T"), nullptr);
}

TEST_F(EditorWindows, ConditionEditorAddsUpdatesAndDeletesThroughItsBoxes) {
  QWidget& v = Open("componentCondition");
  EXPECT_TRUE(qobject_cast<ConditionEditorView*>(&v));
  auto* ops = Child<QComboBox>(v, "conditionOperator");
  // There are ten operators, and "GREATER THAN EQUAL" is at index 3.
  ASSERT_EQ(ops->count(), 10);
  EXPECT_EQ(ops->itemText(3), "GREATER THAN EQUAL");
  auto* lines = Child<QListWidget>(v, "conditionEntries");

  Type(v, "conditionName", "ZZ-C");
  Choose(v, "conditionField", "MSG-TYPE-0100");
  // A comparison cannot be added to the condition until an operator is chosen.
  Click(v, "conditionFieldComparison");
  EXPECT_EQ(notifier.messages.back(), " Please Select the Comparison Operator ");
  Choose(v, "conditionOperator", "EQUAL");
  Type(v, "conditionValue", "0100");
  Click(v, "conditionFieldComparison");
  ASSERT_EQ(lines->count(), 1);
  EXPECT_EQ(lines->item(0)->text(), "MSG-TYPE-0100 = 0100");
  Click(v, "conditionAdd");
  EXPECT_EQ(Status(v), "Condition was Added Successfully");
  ASSERT_NE(doc->FindCondition("ZZ-C"), nullptr);
  EXPECT_TRUE(doc->IsModified());

  // OR, "[" and IS-AUTH-REQUEST with no "]" leave the brackets unbalanced. The update is refused,
  // and the stored condition keeps its one entry.
  Click(v, "conditionOr");
  Click(v, "conditionOpenBracket");
  Choose(v, "conditionOther", "IS-AUTH-REQUEST");
  Click(v, "conditionAnother");
  Click(v, "conditionUpdate");
  EXPECT_EQ(notifier.messages.back(), " '[' and ']' are not Balanced ");
  EXPECT_EQ(doc->FindCondition("ZZ-C")->entries.size(), 1u);
  Click(v, "conditionCloseBracket");
  Click(v, "conditionUpdate");
  EXPECT_EQ(Status(v), "Condition was Updated Successfully");
  // The five entries come from the comparison, OR, "[", IS-AUTH-REQUEST and "]". The entry inside
  // the brackets is shown indented by three spaces.
  ASSERT_EQ(lines->count(), 5);
  EXPECT_EQ(lines->item(3)->text(), "   IS-AUTH-REQUEST");
  EXPECT_EQ(doc->FindCondition("ZZ-C")->entries.size(), 5u);

  Click(v, "conditionDelete");
  EXPECT_EQ(notifier.questions.back(), " Are you sure to delete This Condition ZZ-C");
  EXPECT_EQ(Status(v), "Condition was Deleted Successfully");
  EXPECT_EQ(doc->FindCondition("ZZ-C"), nullptr);
}

// One definition kind as the tests below drive it: the editor, its name box
// and buttons, and the document's view of the kind.
struct Kind {
  // Object name of the main-window action that opens this kind's editor.
  const char* action;
  const char* nameBox;
  // Object names of the Read and Update buttons in that editor.
  const char* read;
  const char* update;
  const char* shown;  // a definition of the example
  const char* notSaved;  // the question before closing with unsaved edits
  // These three act on the document directly, standing in for a change made outside the editor
  // under test.
  std::function<bool(CTarvoDoc&, const std::string&)> exists;
  std::function<void(CTarvoDoc&, const std::string&)> remove;
  // Stores a copy of `from` under the name `to`.
  std::function<void(CTarvoDoc&, const std::string& from, const std::string& to)> copy;
};

// One entry per editor that this build opens: field, template and condition.
const Kind kKinds[] = {
    {"componentField", "fieldName", "fieldRead", "fieldUpdate", "MSG-TYPE-0100",
     "Field was not saved !!!\nExit anyway?",
     [](CTarvoDoc& d, const std::string& n) { return d.FindField(n) != nullptr; },
     [](CTarvoDoc& d, const std::string& n) { d.DeleteField(n); },
     [](CTarvoDoc& d, const std::string& from, const std::string& to) {
       // The lookup is dereferenced, so `from` must exist when copy is called.
       FieldDef f = *d.FindField(from);
       f.name = to;
       d.AddField(f);
     }},
    {"componentTemplate", "templateName", "templateRead", "templateUpdate", "B24-0100",
     "Template was not saved !!!\nExit anyway?",
     [](CTarvoDoc& d, const std::string& n) { return d.FindTemplate(n) != nullptr; },
     [](CTarvoDoc& d, const std::string& n) { d.DeleteTemplate(n); },
     [](CTarvoDoc& d, const std::string& from, const std::string& to) {
       Template t = *d.FindTemplate(from);
       t.name = to;
       d.AddTemplate(t);
     }},
    {"componentCondition", "conditionName", "conditionRead", "conditionUpdate", "IS-AUTH-REQUEST",
     "Condition was not saved !!!\nExit anyway?",
     [](CTarvoDoc& d, const std::string& n) { return d.FindCondition(n) != nullptr; },
     [](CTarvoDoc& d, const std::string& n) { d.DeleteCondition(n); },
     [](CTarvoDoc& d, const std::string& from, const std::string& to) {
       Condition c = *d.FindCondition(from);
       c.name = to;
       d.AddCondition(c);
     }},
};

// A definition on screen that a script (or another editor, or component
// copy) deletes or renames leaves the screen, and Update cannot bring it back.
TEST_F(EditorWindows, DefinitionGoneElsewhereIsNeverWrittenBack) {
  // Each kind is run twice: once with the shown definition deleted, once with it renamed.
  for (const Kind& k : kKinds) {
    for (const bool rename : {false, true}) {
      SCOPED_TRACE(std::string(k.action) + (rename ? " renamed" : " deleted"));
      const std::string kept = "ZZ-KEPT";
      // ZZ-KEPT keeps a copy of the example's definition so it can be put back at the end of the
      // round.
      k.copy(*doc, k.shown, kept);
      QWidget& v = Open(k.action);
      Type(v, k.nameBox, k.shown);
      Click(v, k.read);
      ASSERT_EQ(Child<QLineEdit>(v, k.nameBox)->text(), k.shown);
      const std::string renamed = std::string(k.shown) + "-X";
      // A rename is a copy under the new name followed by a delete of the old one.
      if (rename) k.copy(*doc, k.shown, renamed);
      k.remove(*doc, k.shown);
      // The editor clears its name box once the definition it shows leaves the document.
      EXPECT_EQ(Child<QLineEdit>(v, k.nameBox)->text(), "");
      // Update with the cleared screen must not recreate the old name.
      Click(v, k.update);
      EXPECT_FALSE(k.exists(*doc, k.shown));
      if (rename) {
        EXPECT_TRUE(k.exists(*doc, renamed));
      }
      ASSERT_TRUE(window->close());
      // The example as it was, for the next round.
      if (rename) k.remove(*doc, renamed);
      // Restoring from ZZ-KEPT and then removing it leaves the document with the same names it
      // started with.
      k.copy(*doc, kept, k.shown);
      k.remove(*doc, kept);
    }
  }
}

// A definition changed elsewhere is read again when the screen holds no
// edits of its own.
TEST_F(EditorWindows, DefinitionChangedElsewhereIsReadAgain) {
  QWidget& v = Open("componentField");
  Type(v, "fieldName", "MSG-TYPE-0100");
  Click(v, "fieldRead");
  FieldDef changed = *doc->FindField("MSG-TYPE-0100");
  changed.defaultValue = "0200";
  ASSERT_TRUE(doc->UpdateField(changed));
  // The screen has no edits yet, so the change made in the document shows up in the value box.
  EXPECT_EQ(Child<QLineEdit>(v, "fieldValue")->text(), "0200");
  // After typing, the screen holds its own edit, so the later change to "0400" is not shown.
  Type(v, "fieldValue", "0300");
  changed.defaultValue = "0400";
  ASSERT_TRUE(doc->UpdateField(changed));
  EXPECT_EQ(Child<QLineEdit>(v, "fieldValue")->text(), "0300");
}

// Lists of names follow the document too.
TEST_F(EditorWindows, NameListsFollowTheDocument) {
  // Both editors are open at once, and each name combo must track additions and deletions made
  // directly on the document.
  QWidget& t = Open("componentTemplate");
  QWidget& c = Open("componentCondition");
  auto* fields = Child<QComboBox>(t, "templateField");
  auto* conditions = Child<QComboBox>(c, "conditionOther");
  FieldDef f = *doc->FindField("MSG-TYPE-0100");
  f.name = "ZZ-LISTED";
  ASSERT_TRUE(doc->AddField(f));
  // The new condition reuses the entries of IS-AUTH-REQUEST under a new name.
  ASSERT_TRUE(doc->AddCondition(Condition{"ZZ-LISTED", doc->FindCondition("IS-AUTH-REQUEST")->entries}));
  EXPECT_GE(fields->findText("ZZ-LISTED"), 0);
  EXPECT_GE(conditions->findText("ZZ-LISTED"), 0);
  ASSERT_TRUE(doc->DeleteField("ZZ-LISTED"));
  EXPECT_EQ(fields->findText("ZZ-LISTED"), -1);
}

// Closing asks about unsaved edits; closing the document's last window
// offers to save it.
TEST_F(EditorWindows, ClosingAsksAboutEditsAndTheLastWindowOffersToSave) {
  for (const Kind& k : kKinds) {
    SCOPED_TRACE(k.action);
    // The previous round closed the document's last window. Flushing deferred deletes removes it
    // so OpenExample can open it again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (frame->documents().empty()) OpenExample();
    QWidget& v = Open(k.action);
    // The copy marks the document modified, so closing its last window offers to save.
    k.copy(*doc, k.shown, "ZZ-COPY");
    // With the communication window gone, the editor is the document's last window.
    ASSERT_TRUE(communication->close());
    Type(v, k.nameBox, "ZZ-EDIT");
    // Answering No to the unsaved-edits question keeps the editor open.
    notifier.answer = Notifier::Answer::No;
    EXPECT_FALSE(window->close());
    EXPECT_EQ(notifier.questions.back(), k.notSaved);
    notifier.answer = Notifier::Answer::Yes;
    notifier.questions.clear();
    // Yes discards the screen edits. Then, as the last window, the editor asks to save the
    // document, and Yes saves it to the copy's path.
    EXPECT_TRUE(window->close());
    EXPECT_EQ(notifier.questions, (std::vector<std::string>{k.notSaved, "Save changes to iso8583_base24.tarvo?"}));
    CTarvoDoc saved;
    // Loading the file from disk shows the save really wrote ZZ-COPY.
    ASSERT_TRUE(saved.Load(path.toStdString(), notifier));
    EXPECT_TRUE(k.exists(saved, "ZZ-COPY"));
  }
}

// "&XRef" of each editor reports on the name in its edit box, in a trace
// window of its own.
TEST_F(EditorWindows, XRefShowsTheReportOfTheNameOnScreen) {
  struct Case {
    const char* action;
    const char* box;
    const char* button;
    const char* name;
    const char* heading;
  };
  const Case cases[] = {
      {"componentField", "fieldName", "fieldXref", "ACQ-INST-ID", "Field ACQ-INST-ID Information"},
      {"componentTemplate", "templateName", "templateXref", "B24-0100", "B24-0100"},
      {"componentCondition", "conditionName", "conditionXref", "IS-AUTH-REQUEST", "IS-AUTH-REQUEST"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    QWidget& v = Open(c.action);
    Type(v, c.box, QString::fromLatin1(c.name));
    Click(v, c.button);
    TraceWindow* report = nullptr;
    // The XRef report is looked for among top-level widgets. If more than one trace window is
    // visible, the last one found is kept.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* t = qobject_cast<TraceWindow*>(w); t && t->isVisible()) report = t;
    ASSERT_NE(report, nullptr);
    EXPECT_TRUE(report->ReportText().contains(QString::fromLatin1(c.heading))) << report->ReportText().left(200).toStdString();
    EXPECT_FALSE(report->ReportText().contains(QStringLiteral("Unable To Find")));
    report->close();
    // The report is deleted here so the next case cannot find it among the top-level widgets.
    delete report;
    window->close();
  }
  // Cross-referencing only reads the document.
  EXPECT_FALSE(doc->IsModified());
}

}  // namespace
}  // namespace tarvo
