// The "DES & Triple DES Encryption" dialog on the offscreen platform: typing
// keys and data, its buttons and result boxes, its messages, that it never
// writes "DESDATA", and the toolbar button's Keyf switch.
#include "workbench/des_encryption_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "comms/comms_config.h"
#include "model/notifier.h"
#include "workbench/main_window.h"

namespace tarvo {
namespace {

QApplication& App() {
  // argc and argv must outlive the application, which keeps references to them, so both are
  // statics.
  static int argc = 1;
  static char name[] = "workbench-dialogs-test";
  static char* argv[] = {name, nullptr};
  // Never destroyed: the input devices QTest's clicks made are Qt's own
  // globals, gone before a static application would be.
  static auto* app = new QApplication(argc, argv);
  return *app;
}

// Clears the field and then types the text with key events, so the field's input filtering runs on
// each character.
void Retype(QLineEdit* e, const QString& text) {
  ASSERT_NE(e, nullptr);
  e->selectAll();
  QTest::keyClick(e, Qt::Key_Delete);
  QTest::keyClicks(e, text);
}

// Clicks a push button found by object name; a missing name fails the calling test.
void Press(QDialog& d, const char* name) {
  auto* b = d.findChild<QPushButton*>(name);
  ASSERT_NE(b, nullptr) << name;
  QTest::mouseClick(b, Qt::LeftButton);
}

// Clicks near the top-left corner of the radio, where its indicator is drawn, rather than at its
// centre.
void Choose(QDialog& d, const char* name) {
  auto* r = d.findChild<QRadioButton*>(name);
  ASSERT_NE(r, nullptr) << name;
  QTest::mouseClick(r, Qt::LeftButton, {}, QPoint(4, 4));
}

class DesDialogWidget : public ::testing::Test {
 protected:
  void SetUp() override { App(); }
  // The text of one dialog field, looked up by its DesField id.
  QString Field(const DesEncryptionDialog& d, DesField f) { return d.field(f)->text(); }
  RecordingNotifier notifier;
};

TEST_F(DesDialogWidget, ShowsTheTextsOfTheDialog) {
  DesEncryptionDialog d(MemoryDesDataSettings(), notifier);
  d.show();
  EXPECT_EQ(d.windowTitle(), "DES & Triple DES Encryption");
  QStringList groups;
  for (const QGroupBox* g : d.findChildren<QGroupBox*>()) groups << g->title();
  for (const char* g : {"Key Info", "PIN Block", "Encrypted PIN Block", "PIN Block Type"})
    EXPECT_TRUE(groups.contains(g)) << g;
  QStringList texts;
  for (const QAbstractButton* b : d.findChildren<QAbstractButton*>()) texts << b->text();
  for (const char* t : {"Single Key", "Triple Des, Double Length Key", "Triple Des, Triple Length Key", "DES Algo.",
                        "ANSI PIN Block", "<--Create PIN Block", "<-- Encrypt PIN Block", "--> Decrypt PIN Block"})
    EXPECT_TRUE(texts.contains(t)) << t;
  auto* list = d.findChild<QComboBox*>("panFormat");
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count(), 3);
  EXPECT_EQ(list->itemText(1), "Rigth 12 With CD");
  EXPECT_EQ(list->itemText(2), "Left 12 ");
  EXPECT_FALSE(d.field(DesField::PanPad)->isVisible());
  // The decimal field takes 24 characters: eight bytes at three decimal digits each.
  EXPECT_EQ(d.field(DesField::DecimalFormat)->maxLength(), 24);
  EXPECT_EQ(d.field(DesField::Pan)->maxLength(), 19);
}

TEST_F(DesDialogWidget, KeyAndTypeButtonsEnableAndShowTheirControls) {
  DesEncryptionDialog d(MemoryDesDataSettings(), notifier);
  d.show();
  struct Case {
    const char* radio;
    bool key2, key3;
  };
  // Each case changes the state left by the one before. One extra key enables Key2 only, two
  // enable both, and none disables both.
  for (const Case c : {Case{"keyCount1", true, false}, Case{"keyCount2", true, true}, Case{"keyCount0", false, false}}) {
    Choose(d, c.radio);
    EXPECT_EQ(d.field(DesField::Key2)->isEnabled(), c.key2) << c.radio;
    EXPECT_EQ(d.field(DesField::Key3)->isEnabled(), c.key3) << c.radio;
  }
  auto* list = d.findChild<QComboBox*>("panFormat");
  EXPECT_FALSE(list->isVisible());
  // The PAN format list is shown only for PIN block type 1.
  Choose(d, "pinBlockType1");
  EXPECT_TRUE(list->isVisible());
  Choose(d, "pinBlockType0");
  EXPECT_FALSE(list->isVisible());
}

TEST_F(DesDialogWidget, TypedKeyAndDataEncryptAndDecrypt) {
  DesEncryptionDialog d(MemoryDesDataSettings(), notifier);
  d.show();
  // Typing is filtered and upper-cased as it goes.
  Retype(d.field(DesField::Key1), "1334 5779-9bbc dff1");
  // The spaces and the dash are dropped and the letters upper-cased, leaving 16 hex digits with
  // the cursor after the last.
  EXPECT_EQ(Field(d, DesField::Key1), "133457799BBCDFF1");
  EXPECT_EQ(d.field(DesField::Key1)->cursorPosition(), 16);
  Retype(d.field(DesField::PinBlock), "0123456789abcdef");
  Press(d, "encryptPinBlock");
  EXPECT_TRUE(notifier.messages.empty());
  // Each byte of the hex result becomes three decimal digits: 0x85 = 133, 0xE8 = 232, 0x13 = 019.
  // In the ATM form, a nibble above 9 becomes the character that many places past '0', so E is '>'
  // and A is ':'.
  EXPECT_EQ(Field(d, DesField::HexFormat), "85E813540F0AB405");
  EXPECT_EQ(Field(d, DesField::DecimalFormat), "133232019084015010180005");
  EXPECT_EQ(Field(d, DesField::AtmFormat), "85>813540?0:;405");

  // With the PIN block emptied, Decrypt rebuilds it from the encrypted result and the same key.
  Retype(d.field(DesField::PinBlock), "");
  Press(d, "decryptPinBlock");
  EXPECT_EQ(Field(d, DesField::PinBlock), "0123456789ABCDEF");

  // "DES Algo.": the PIN padded with the pad character.
  Retype(d.field(DesField::Pin), "12a34");
  // The letter in "12a34" is filtered out, leaving 1234. The lower-case pad character is
  // upper-cased and fills the remaining 12 of the 16 places.
  Retype(d.field(DesField::PinPad), "f");
  Press(d, "createPinBlock");
  EXPECT_EQ(Field(d, DesField::PinBlock), "1234FFFFFFFFFFFF");
}

TEST_F(DesDialogWidget, MessagesLeaveTheFieldsAsTheyWere) {
  DesEncryptionDialog d(MemoryDesDataSettings(), notifier);
  d.show();
  const QString hex = Field(d, DesField::HexFormat);
  // A four-digit first key is rejected by both Encrypt and Decrypt, each with its own message. An
  // empty pad character stops Create. None of the three changes the hex result.
  Retype(d.field(DesField::Key1), "0123");
  Press(d, "encryptPinBlock");
  Press(d, "decryptPinBlock");
  Retype(d.field(DesField::PinPad), "");
  Press(d, "createPinBlock");
  EXPECT_EQ(notifier.messages,
            (std::vector<std::string>{"Invalid First Key", "Invalid First Key", "Pin PAD Char. can not be empty"}));
  EXPECT_EQ(Field(d, DesField::HexFormat), hex);
}

// A decimal group above 255 would need three hexadecimal digits: the typed
// character is refused with the dialog's message.
TEST_F(DesDialogWidget, DecimalGroupAbove255IsRefused) {
  DesEncryptionDialog d(MemoryDesDataSettings(), notifier);
  d.show();
  // Typing the final 6 would make the second group 256, so that key press alone is refused.
  // "25525" stays, and the hex and ATM fields follow it.
  Retype(d.field(DesField::DecimalFormat), "255256");
  EXPECT_EQ(notifier.messages, std::vector<std::string>{"Invalid PIN Block"});
  EXPECT_EQ(Field(d, DesField::DecimalFormat), "25525");
  EXPECT_EQ(Field(d, DesField::HexFormat), "FFFA");
  EXPECT_EQ(Field(d, DesField::AtmFormat), "???:");
  notifier.messages.clear();
  // A lone 9 is refused too, leaving the field empty after the delete.
  Retype(d.field(DesField::DecimalFormat), "9");
  EXPECT_EQ(notifier.messages, std::vector<std::string>{"Invalid PIN Block"});
  EXPECT_EQ(Field(d, DesField::DecimalFormat), "");
}

TEST_F(DesDialogWidget, StartsFromDesDataAndNeverWritesIt) {
  QTemporaryDir dir;
  const QString path = dir.filePath("user.ini");
  {
    // Seeds the DESDATA section; the file's bytes are then kept to compare against after the
    // dialog has run.
    QSettings seed(path, UserProfileFormat());
    seed.setValue("DESDATA/DesKey1", "1111111111111111");
    seed.setValue("DESDATA/DesKeyCount", 1);
    seed.setValue("DESDATA/DesPBType", 1);
    seed.setValue("DESDATA/DesPanFormat", 2);
  }
  QFile before(path);
  ASSERT_TRUE(before.open(QIODevice::ReadOnly));
  const QByteArray text = before.readAll();
  {
    QSettings store(path, UserProfileFormat());
    // The dialog reads DESDATA through this adapter over the store.
    QSettingsDesData profile(store);
    DesEncryptionDialog d(profile, notifier);
    d.show();
    EXPECT_EQ(Field(d, DesField::Key1), "1111111111111111");
    EXPECT_TRUE(d.findChild<QRadioButton*>("keyCount1")->isChecked());
    EXPECT_TRUE(d.findChild<QRadioButton*>("pinBlockType1")->isChecked());
    EXPECT_EQ(d.findChild<QComboBox*>("panFormat")->currentIndex(), 2);
    EXPECT_EQ(Field(d, DesField::Pan), "1234567890123456");  // a default where DESDATA has none
    // A changed key, a changed key count, an encryption, then accept: none of it may reach the
    // file.
    Retype(d.field(DesField::Key1), "2222222222222222");
    Choose(d, "keyCount0");
    Press(d, "encryptPinBlock");
    d.accept();
  }
  QFile after(path);
  ASSERT_TRUE(after.open(QIODevice::ReadOnly));
  // The file is byte for byte as seeded.
  EXPECT_EQ(after.readAll(), text);
}

// ---- "PIN Encryption Help" and the machine-wide Keyf -------------------

class PinEncryptionHelp : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    ASSERT_TRUE(machineDir.isValid());
    // Machine-wide INI settings go to the temporary folder, where SetKeyf writes and the action
    // reads Keyf.
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, machineDir.path());
    CMainFrame::Services s;
    s.notifier = &notifier;
    frame = std::make_unique<CMainFrame>(s);
  }
  void TearDown() override {
    // Restores the system path so later tests in the process do not look in the removed folder.
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, QStringLiteral("/etc/xdg"));
  }
  void SetKeyf(const char* value) {
    // Writes Keyf to the machine-wide scope that SetUp redirected.
    QSettings machine(QSettings::IniFormat, QSettings::SystemScope, "Korvane", "Tarvo");
    machine.setValue("Keyf", value);
  }
  // The dialog that the button opened, or "" when none did.
  QString Open() {
    QString opened;
    // Queued before the trigger so it runs inside the modal dialog's loop and closes it.
    QTimer::singleShot(0, [&] {
      if (QWidget* w = QApplication::activeModalWidget()) {
        opened = w->objectName();
        w->close();
      }
    });
    frame->FindAction("pinEncryptionHelp")->trigger();
    // When no dialog opens, trigger returns without an event loop. Processing events here runs the
    // timer now, while opened still exists and no modal is up, rather than during a later call.
    QApplication::processEvents();
    return opened;
  }
  QTemporaryDir machineDir;
  RecordingNotifier notifier;
  std::unique_ptr<CMainFrame> frame;
};

TEST_F(PinEncryptionHelp, OpensTheDesDialogUnlessKeyfBeginsWithOne) {
  QAction* a = frame->FindAction("pinEncryptionHelp");
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(a->isEnabled());
  EXPECT_EQ(a->toolTip(), "PIN Encryption Help");

  struct Case {
    const char* keyf;  // nullptr: not set
    bool deviceKey;
  };
  // Keyf is never removed, so the unset case must come first. "0" and "" open the dialog; "10" and
  // "1" begin with 1 and give the missing-screen message instead.
  const Case cases[] = {{nullptr, false}, {"0", false}, {"", false}, {"10", true}, {"1", true}};
  for (const Case& c : cases) {
    if (c.keyf) SetKeyf(c.keyf);
    notifier.messages.clear();
    const QString opened = Open();
    const char* at = c.keyf ? c.keyf : "(none)";
    if (c.deviceKey) {
      EXPECT_EQ(opened, "") << at;
      EXPECT_EQ(notifier.messages, std::vector<std::string>{std::string(kDeviceKeyScreenMissingText)}) << at;
    } else {
      EXPECT_EQ(opened, "desEncryptionDialog") << at;
      EXPECT_TRUE(notifier.messages.empty()) << at;
    }
  }
}

}  // namespace
}  // namespace tarvo
