// The "Component Copy Dialog" on the offscreen platform, opened by the main
// window's "Component Copy" between two open documents: its texts, what it
// enables when, a copy with and without "Overwrite Components", and the
// destination hearing of the change.
#include "workbench/component_copy_dialog.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

#include "engine/engine_test_support.h"
#include "model/notifier.h"
#include "widget_app.h"
#include "workbench/main_window.h"

namespace tarvo {
namespace {

QStringList Items(const QComboBox& box) {
  QStringList out;
  for (int i = 0; i < box.count(); ++i) out << box.itemText(i);
  return out;
}

QStringList Items(const QListWidget& list) {
  QStringList out;
  for (int i = 0; i < list.count(); ++i) out << list.item(i)->text();
  return out;
}

class ComponentCopyDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::EnsureWidgetApp();
    ASSERT_TRUE(dir.isValid());
    CMainFrame::Services s;
    s.notifier = &notifier;
    frame = std::make_unique<CMainFrame>(s);
    // The source has fields A and B; the destination has its own A.
    CTarvoDoc source;
    ASSERT_TRUE(source.AddField(test::Ascii("A", 2, "S1")));
    ASSERT_TRUE(source.AddField(test::Ascii("B", 2, "S2")));
    ASSERT_TRUE(source.Save(dir.filePath("source.tarvo").toStdString()));
    CTarvoDoc destination;
    ASSERT_TRUE(destination.AddField(test::Ascii("A", 2, "D1")));
    ASSERT_TRUE(destination.Save(dir.filePath("dest.tarvo").toStdString()));
    ASSERT_TRUE(frame->OpenDocument(dir.filePath("source.tarvo").toStdString()));
    ASSERT_TRUE(frame->OpenDocument(dir.filePath("dest.tarvo").toStdString()));
    ASSERT_EQ(frame->documents().size(), 2u);
  }
  WorkbenchDocument& Source() const { return *frame->documents()[0]; }
  WorkbenchDocument& Destination() const { return *frame->documents()[1]; }

  // Triggers "Component Copy" and runs `drive` on the modal dialog; a dialog
  // still open after that is closed, so a failing test never hangs.
  void RunDialog(const std::function<void(ComponentCopyDialog&)>& drive) {
    bool driven = false;
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<ComponentCopyDialog*>(QApplication::activeModalWidget());
      if (dialog) {
        driven = true;
        drive(*dialog);
      }
      if (auto* still = QApplication::activeModalWidget()) still->close();
    });
    QAction* action = frame->FindAction("editComponentCopy");
    ASSERT_NE(action, nullptr);
    ASSERT_TRUE(action->isEnabled());
    action->trigger();
    EXPECT_TRUE(driven) << "no Component Copy Dialog opened";
  }

  QTemporaryDir dir;
  RecordingNotifier notifier;
  std::unique_ptr<CMainFrame> frame;
};

TEST_F(ComponentCopyDialogTest, ShowsItsTextsAndEnablesCopyOnlyForTwoDocumentsAndASelection) {
  RunDialog([&](ComponentCopyDialog& d) {
    EXPECT_EQ(d.windowTitle(), "Component Copy Dialog");
    EXPECT_EQ(d.overwrite().text(), "Overwrite Components");
    EXPECT_FALSE(d.overwrite().isChecked());
    EXPECT_EQ(d.copyButton().text(), "Copy");
    EXPECT_EQ(d.cancelButton().text(), "Cancel");
    QStringList labels;
    for (QLabel* l : d.findChildren<QLabel*>()) labels << l->text();
    EXPECT_TRUE(labels.contains("Source Document"));
    EXPECT_TRUE(labels.contains("Destination Document"));
    ASSERT_EQ(d.findChildren<QGroupBox*>().size(), 1);
    EXPECT_EQ(d.findChildren<QGroupBox*>().front()->title(), "Copy What ? ");
    // Both lists name every open document; nothing is chosen.
    const QStringList titles{"source.tarvo", "dest.tarvo"};
    EXPECT_EQ(Items(d.source()), titles);
    EXPECT_EQ(Items(d.destination()), titles);
    EXPECT_EQ(d.source().currentIndex(), -1);
    EXPECT_EQ(d.destination().currentIndex(), -1);
    QStringList kinds;
    for (const CopyKindLabel& k : kCopyKindLabels) {
      kinds << d.kindButton(k.kind).text();
      EXPECT_FALSE(d.kindButton(k.kind).isEnabled());
    }
    EXPECT_EQ(kinds, (QStringList{"Description Tables", "Fields", "Field Groups", "Field Group Category",
                                  "Templates", "Conditions", "Messages", "Tokens"}));
    EXPECT_FALSE(d.copyButton().isEnabled());
    // A source enables the kinds; a kind lists the source's names.
    d.source().setCurrentIndex(0);
    EXPECT_TRUE(d.kindButton(CopyKind::Fields).isEnabled());
    d.kindButton(CopyKind::Fields).click();
    EXPECT_EQ(Items(d.list()), (QStringList{"A", "B"}));
    d.list().item(1)->setSelected(true);
    EXPECT_FALSE(d.copyButton().isEnabled());  // no destination
    d.destination().setCurrentIndex(0);
    EXPECT_FALSE(d.copyButton().isEnabled());  // the same document
    d.destination().setCurrentIndex(1);
    EXPECT_TRUE(d.copyButton().isEnabled());
    d.list().item(1)->setSelected(false);
    EXPECT_FALSE(d.copyButton().isEnabled());  // nothing selected
    d.cancelButton().click();
  });
  // Cancel copies nothing.
  EXPECT_EQ(Destination().doc.FindField("B"), nullptr);
  EXPECT_FALSE(Destination().doc.IsModified());
  EXPECT_TRUE(notifier.messages.empty());
}

TEST_F(ComponentCopyDialogTest, CopiesFieldsAndReportsAClashUnlessOverwriting) {
  struct Case {
    bool overwrite;
    const char* destinationA;  // A's value in the destination afterwards
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {false, "D1", {" Error Copying A\n Use Overwrite Check Box "}},
      {true, "S1", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.overwrite ? "overwrite" : "no overwrite");
    SetUp();  // two freshly opened documents for each case
    notifier.messages.clear();
    QSignalSpy changed(Destination().events.get(), &DocumentEvents::changed);
    RunDialog([&](ComponentCopyDialog& d) {
      d.source().setCurrentIndex(0);
      d.destination().setCurrentIndex(1);
      d.kindButton(CopyKind::Fields).click();
      d.list().selectAll();
      if (c.overwrite) d.overwrite().click();
      ASSERT_TRUE(d.copyButton().isEnabled());
      d.copyButton().click();
      EXPECT_FALSE(d.isVisible());  // the dialog closes after copying
    });
    EXPECT_EQ(notifier.messages, c.messages);
    const FieldDef* a = Destination().doc.FindField("A");
    const FieldDef* b = Destination().doc.FindField("B");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->defaultValue, c.destinationA);
    EXPECT_EQ(b->defaultValue, "S2");
    // The destination changed through its own add and delete: it is
    // modified and told its windows; the source is untouched.
    EXPECT_TRUE(Destination().doc.IsModified());
    EXPECT_GE(changed.count(), 1);
    EXPECT_FALSE(Source().doc.IsModified());
    EXPECT_EQ(Source().doc.FindField("A")->defaultValue, "S1");
  }
}

TEST_F(ComponentCopyDialogTest, NeedsAnOpenDocument) {
  CMainFrame::Services s;
  s.notifier = &notifier;
  CMainFrame empty(s);
  EXPECT_FALSE(empty.FindAction("editComponentCopy")->isEnabled());
  EXPECT_EQ(empty.FindAction("editComponentCopy")->text(), "Component Copy");
}

}  // namespace
}  // namespace tarvo
