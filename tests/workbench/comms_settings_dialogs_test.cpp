// The communication settings dialogs on the offscreen platform: clicking
// through their radios, OK writing (document values and its modified flag;
// the per-user store) and Cancel writing nothing; and the main window's
// commands that open them.
#include "workbench/comms_settings_dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "comms/comms_config.h"
#include "document/tarvo_doc.h"
#include "model/notifier.h"
#include "workbench/main_window.h"

namespace tarvo {
namespace {

using C = CommsControl;

QApplication& App() {
  // QApplication keeps references to argc and argv for its whole life, so both live in statics
  // rather than on this function's stack.
  static int argc = 1;
  static char name[] = "workbench-dialogs-test";
  static char* argv[] = {name, nullptr};
  // Never destroyed: the input devices QTest's clicks made are Qt's own
  // globals, gone before a static application would be.
  static auto* app = new QApplication(argc, argv);
  return *app;
}

// Presses one standard button of the dialog's box, found by its object name "buttons"; a missing
// box fails the calling test, and the ASSERT returns only from this helper.
void Click(QDialog& dialog, QDialogButtonBox::StandardButton which) {
  auto* buttons = dialog.findChild<QDialogButtonBox*>("buttons");
  ASSERT_NE(buttons, nullptr);
  QTest::mouseClick(buttons->button(which), Qt::LeftButton);
}

// Replaces a line edit's text with real key events: the old text is selected and deleted, then the
// new text is typed, so the edit's own key handling and filtering run as they would for a user.
void Retype(QLineEdit* e, const QString& text) {
  ASSERT_NE(e, nullptr);
  e->selectAll();
  QTest::keyClick(e, Qt::Key_Delete);
  QTest::keyClicks(e, text);
}

// True when any QLabel under the widget shows exactly this text; a partial match does not count.
bool HasLabel(const QWidget& w, const QString& text) {
  for (const QLabel* l : w.findChildren<QLabel*>())
    if (l->text() == text) return true;
  return false;
}

class Dialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    ASSERT_TRUE(dir.isValid());
    // Each test gets a fresh temporary folder, so the per-user store starts empty and "user.ini"
    // can be read back byte for byte.
    store = std::make_unique<QSettings>(dir.filePath("user.ini"), UserProfileFormat());
  }
  QTemporaryDir dir;
  std::unique_ptr<QSettings> store;
  RecordingNotifier notifier;
};

TEST_F(Dialogs, TcpIpConfigOpensWithTheStoredValuesAndOkWritesAllThree) {
  // Seeds the store as if it had been saved earlier, with -1 for the XPNET port.
  SaveMachineCommsSettings(*store, {"host.example", 2000, -1});
  TcpIpConfigDialog dialog(*store, notifier);
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), "TCP/IP Configurations");
  for (const char* label : {"TCP/IP Server Address", "TCP Router Port Number", "Must be SSL", "XPNET Station Port"})
    EXPECT_TRUE(HasLabel(dialog, label)) << label;
  auto* address = dialog.findChild<QLineEdit*>("address");
  auto* port = dialog.findChild<QLineEdit*>("port");
  auto* xpnet = dialog.findChild<QLineEdit*>("xpnetPort");
  ASSERT_TRUE(address && port && xpnet);
  EXPECT_EQ(address->text(), "host.example");
  EXPECT_EQ(port->text(), "2000");
  EXPECT_EQ(xpnet->text(), "-1");  // never set

  Retype(address, "127.0.0.1");
  Retype(port, "4000");
  Retype(xpnet, "5000");
  Click(dialog, QDialogButtonBox::Ok);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_TRUE(notifier.messages.empty());
  EXPECT_EQ(LoadMachineCommsSettings(*store), (MachineCommsSettings{"127.0.0.1", 4000, 5000}));
  // sync flushes QSettings to disk; without it the file read below might not yet hold the written
  // section.
  store->sync();
  QFile file(dir.filePath("user.ini"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // The three keys must sit together under one section, in this order.
  EXPECT_TRUE(file.readAll().contains("[TCP/IP Config]\nAddress=127.0.0.1\nPort=4000\nXPNET-PORT=5000\n"));
}

TEST_F(Dialogs, TcpIpConfigCancelAndABadPortWriteNothing) {
  SaveMachineCommsSettings(*store, {"host.example", 2000, 3000});
  {
    // The first dialog edits the address and cancels. Its block ends it before the second opens,
    // and both are gone before the store is checked.
    TcpIpConfigDialog dialog(*store, notifier);
    dialog.show();
    Retype(dialog.findChild<QLineEdit*>("address"), "elsewhere");
    Click(dialog, QDialogButtonBox::Cancel);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
  }
  {
    TcpIpConfigDialog dialog(*store, notifier);
    dialog.show();
    Retype(dialog.findChild<QLineEdit*>("address"), "elsewhere");
    // "20a0" is not an integer, so OK is refused even though the address beside it is valid.
    Retype(dialog.findChild<QLineEdit*>("port"), "20a0");
    Click(dialog, QDialogButtonBox::Ok);
    // Refused: the dialog stays open and says why.
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(notifier.messages, std::vector<std::string>{std::string(kNotAnIntegerText)});
  }
  // Neither dialog wrote: the refused OK kept even the valid "elsewhere" address out of the store.
  EXPECT_EQ(LoadMachineCommsSettings(*store), (MachineCommsSettings{"host.example", 2000, 3000}));
}

// A full set of document communication values, used both to load the dialog and as the expected
// result after one or two edits.
CommsSettings ClientSettings() {
  CommsSettings s;
  s.ipSettingSource = 1;
  s.clientServer = 1;
  s.serverAddress = "10.1.2.3";
  s.serverPort = 2001;
  s.localPort = 5000;
  s.listenPort = 7000;
  s.msgLengthLength = 4;
  s.useHttp = true;
  return s;
}

TEST_F(Dialogs, DocumentIpSettingsShowsTheTextsAndFollowsTheEnableRules) {
  CTarvoDoc doc;
  DocumentIpSettingsDialog dialog(doc, notifier);
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), "Document IP Settings");
  auto* tabs = dialog.findChild<QTabWidget*>("tabs");
  ASSERT_NE(tabs, nullptr);
  ASSERT_EQ(tabs->count(), 2);
  EXPECT_EQ(tabs->tabText(0), "Communications Settings");
  EXPECT_EQ(tabs->tabText(1), "Message Boundary");
  for (const char* group : {"Tarvo Will Be", "Boundary Method"}) {
    bool found = false;
    for (const QGroupBox* g : dialog.findChildren<QGroupBox*>()) found |= g->title() == group;
    EXPECT_TRUE(found) << group;
  }
  // Every control in kCommsControls must exist. A button carries its label as its own text; any
  // other control needs a separate QLabel showing it.
  for (const CommsControlInfo& info : kCommsControls) {
    QWidget* w = dialog.control(info.control);
    ASSERT_NE(w, nullptr) << info.label;
    // The label is converted with its explicit size rather than relying on a terminator.
    const QString label = QString::fromUtf8(info.label.data(), static_cast<int>(info.label.size()));
    if (auto* b = qobject_cast<QAbstractButton*>(w)) EXPECT_EQ(b->text(), label);
    else EXPECT_TRUE(HasLabel(dialog, label)) << info.label;
  }

  // One click, its tab, and the enable states expected after it: the Server and Client radios, the
  // listening port, the three client fields, and the two length-indicator controls.
  struct Step {
    C click;
    int tab;
    bool roleRadios, listen, clientFields, indicator;
  };
  // The steps run in order, each building on the last. Step 2 picks Client, so the listening port
  // turns off and the address and ports turn on. Step 3 switches to the per-user settings,
  // disabling all of them while the boundary controls stay on. Step 4 returns to the document's
  // own settings, and Client is still the role. Step 6, End Of Text, disables both indicator
  // controls, and step 7 brings them back.
  const Step steps[] = {
      {C::UseFollowingSettings, 0, true, true, false, true},
      {C::Client, 0, true, false, true, true},
      {C::UseRegistrySettings, 0, false, false, false, true},
      {C::UseFollowingSettings, 0, true, false, true, true},
      {C::Server, 0, true, true, false, true},
      {C::EndOfText, 1, true, true, false, false},
      {C::MessageLength, 1, true, true, false, true},
  };
  // A new document: the per-user settings, nothing to edit on the first tab.
  EXPECT_FALSE(dialog.control(C::Server)->isEnabled());
  EXPECT_FALSE(dialog.control(C::ListeningPort)->isEnabled());
  int n = 0;
  for (const Step& s : steps) {
    // The control's tab is made current first, so the click lands on a showing widget.
    tabs->setCurrentIndex(s.tab);
    // Clicked at (4, 4), near the top-left where a check or radio indicator is drawn. The centre
    // of a wide button may fall outside the area it reacts to.
    QTest::mouseClick(dialog.control(s.click), Qt::LeftButton, {}, QPoint(4, 4));
    ++n;
    // n numbers the step in failure messages.
    EXPECT_TRUE(qobject_cast<QAbstractButton*>(dialog.control(s.click))->isChecked()) << n;
    EXPECT_EQ(dialog.control(C::Server)->isEnabled(), s.roleRadios) << n;
    EXPECT_EQ(dialog.control(C::Client)->isEnabled(), s.roleRadios) << n;
    EXPECT_EQ(dialog.control(C::ListeningPort)->isEnabled(), s.listen) << n;
    for (C f : {C::ServerAddress, C::ServerPort, C::LocalPort})
      EXPECT_EQ(dialog.control(f)->isEnabled(), s.clientFields) << n;
    EXPECT_EQ(dialog.control(C::IndicatorLength)->isEnabled(), s.indicator) << n;
    EXPECT_EQ(dialog.control(C::LengthIncluded)->isEnabled(), s.indicator) << n;
    // SSL stays editable in every state.
    EXPECT_TRUE(dialog.control(C::UseSsl)->isEnabled()) << n;
  }
  // Each pair of radios is one choice.
  EXPECT_FALSE(qobject_cast<QRadioButton*>(dialog.control(C::UseRegistrySettings))->isChecked());
  EXPECT_FALSE(qobject_cast<QRadioButton*>(dialog.control(C::Client))->isChecked());
  EXPECT_FALSE(qobject_cast<QRadioButton*>(dialog.control(C::EndOfText))->isChecked());
}

TEST_F(Dialogs, DocumentIpSettingsOkWritesEveryValueAndMarksTheDocument) {
  CTarvoDoc doc;
  doc.SetComms(ClientSettings());
  // Cleared after SetComms, so the flag checked at the end can only come from the dialog's OK.
  doc.SetModified(false);
  int changes = 0;
  // Counts change notifications. OK must send exactly one, even though four values change.
  doc.SetChangeListener([&] { ++changes; });

  DocumentIpSettingsDialog dialog(doc, notifier);
  dialog.show();
  EXPECT_EQ(qobject_cast<QLineEdit*>(dialog.control(C::ServerAddress))->text(), "10.1.2.3");
  EXPECT_EQ(qobject_cast<QLineEdit*>(dialog.control(C::IndicatorLength))->text(), "4");
  Retype(qobject_cast<QLineEdit*>(dialog.control(C::ServerAddress)), "127.0.0.1");
  // 65537 is accepted as an integer and stored in 16 bits: 65537 - 65536 = 1.
  Retype(qobject_cast<QLineEdit*>(dialog.control(C::ServerPort)), "65537");
  QTest::mouseClick(dialog.control(C::UseSsl), Qt::LeftButton, {}, QPoint(4, 4));
  // End Of Text is on the second tab, so that tab is shown first.
  dialog.findChild<QTabWidget*>("tabs")->setCurrentIndex(1);
  QTest::mouseClick(dialog.control(C::EndOfText), Qt::LeftButton, {}, QPoint(4, 4));
  Click(dialog, QDialogButtonBox::Ok);

  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  CommsSettings expected = ClientSettings();
  expected.serverAddress = "127.0.0.1";
  expected.serverPort = 1;  // kept in 16 bits
  expected.useSsl = true;
  // End Of Text stores boundary method 1.
  expected.boundaryMethod = 1;
  EXPECT_EQ(doc.Comms(), expected);
  EXPECT_TRUE(doc.IsModified());
  EXPECT_EQ(changes, 1);
}

TEST_F(Dialogs, DocumentIpSettingsCancelChangesNothing) {
  CTarvoDoc doc;
  doc.SetComms(ClientSettings());
  doc.SetModified(false);
  DocumentIpSettingsDialog dialog(doc, notifier);
  dialog.show();
  // Even a change of source and an edited address leave the document as it was once Cancel is
  // pressed.
  QTest::mouseClick(dialog.control(C::UseRegistrySettings), Qt::LeftButton, {}, QPoint(4, 4));
  Retype(qobject_cast<QLineEdit*>(dialog.control(C::ServerAddress)), "elsewhere");
  Click(dialog, QDialogButtonBox::Cancel);
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_EQ(doc.Comms(), ClientSettings());
  EXPECT_FALSE(doc.IsModified());
}

// ---- The main window's commands ----------------------------------------

class Commands : public Dialogs {
 protected:
  void SetUp() override {
    Dialogs::SetUp();
    // The frame gets the test's notifier and per-user store; the TCP/IP callback only counts its
    // calls.
    CMainFrame::Services s;
    s.notifier = &notifier;
    s.userSettings = store.get();
    s.tcpIpConfigChanged = [this] { ++tcpIpConfigChanges; };
    frame = std::make_unique<CMainFrame>(s);
  }
  // Runs an action whose modal dialog `act` handles once it is up.
  void TriggerModal(const char* action, std::function<void(QDialog&)> act) {
    bool seen = false;
    // Queued before the trigger: the modal dialog runs its own event loop, where this timer fires
    // with the dialog active. If no modal opens, seen stays false.
    QTimer::singleShot(0, [&] {
      auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      // The ASSERT returns only from the lambda; the test still records the failure.
      ASSERT_NE(d, nullptr);
      seen = true;
      act(*d);
      // Never leave the test waiting on a dialog that stayed open.
      if (d->isVisible()) d->reject();
    });
    frame->FindAction(action)->trigger();
    EXPECT_TRUE(seen) << action;
  }
  int tcpIpConfigChanges = 0;
  std::unique_ptr<CMainFrame> frame;
};

TEST_F(Commands, TcpIpConfigNeedsNoDocumentAndStoresPerUser) {
  QAction* a = frame->FindAction("tcpIpConfig");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->text(), "TCP/IP Config.");
  EXPECT_TRUE(a->isEnabled());
  TriggerModal("tcpIpConfig", [](QDialog& d) {
    EXPECT_EQ(d.objectName(), "tcpIpConfigDialog");
    EXPECT_TRUE(d.isModal());
    Retype(d.findChild<QLineEdit*>("address"), "127.0.0.1");
    Retype(d.findChild<QLineEdit*>("port"), "2000");
    Click(d, QDialogButtonBox::Ok);
  });
  // The XPNET port was not typed and the store had none, so it reads back as -1. The callback ran
  // once, for the accepted OK.
  EXPECT_EQ(LoadMachineCommsSettings(*store), (MachineCommsSettings{"127.0.0.1", 2000, -1}));
  EXPECT_EQ(tcpIpConfigChanges, 1);
  // Cancel does not call the callback.
  TriggerModal("tcpIpConfig", [](QDialog& d) { Click(d, QDialogButtonBox::Cancel); });
  EXPECT_EQ(tcpIpConfigChanges, 1);
}

TEST_F(Commands, CommunicationsActsOnTheActiveDocument) {
  QAction* a = frame->FindAction("componentCommunications");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->text(), "Communications");
  // Disabled while no document is open.
  EXPECT_FALSE(a->isEnabled());
  WorkbenchDocument& d = frame->NewDocument();
  // Cleared so any modification afterwards can only come from the dialog.
  d.doc.SetModified(false);
  EXPECT_TRUE(a->isEnabled());
  int changes = 0;
  QObject::connect(d.events.get(), &DocumentEvents::changed, [&] { ++changes; });
  TriggerModal("componentCommunications", [](QDialog& dialog) {
    EXPECT_EQ(dialog.objectName(), "documentIpSettingsDialog");
    auto* own = dialog.findChild<QRadioButton*>("useFollowingSettings");
    ASSERT_NE(own, nullptr);
    QTest::mouseClick(own, Qt::LeftButton, {}, QPoint(4, 4));
    Click(dialog, QDialogButtonBox::Ok);
  });
  EXPECT_EQ(d.doc.Comms().ipSettingSource, 1);
  EXPECT_TRUE(d.doc.IsModified());
  EXPECT_EQ(changes, 1);
  // Closing the last window now offers to save.
  notifier.answer = Notifier::Answer::No;
  frame->mdiArea()->closeAllSubWindows();
  EXPECT_EQ(notifier.questions.size(), 1u);
}

}  // namespace
}  // namespace tarvo
