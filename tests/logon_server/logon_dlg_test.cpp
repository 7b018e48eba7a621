// The "Logon" dialog on the offscreen platform: what it shows, what OK and
// Cancel answer, the 23-character limit, and that it keeps nothing typed.
#include "logon_server/logon_dlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <optional>

namespace tarvo {
namespace {

// One QApplication is made on the first call and reused by every test. QApplication keeps
// references to argc and argv, so both are static and outlive it.
QApplication& App() {
  static int argc = 1;
  static char name[] = "logon-dlg-test";
  static char* argv[] = {name, nullptr};
  // Never destroyed: the input devices QTest makes would otherwise be torn
  // down after the parts of Qt they need, at exit.
  static auto* app = new QApplication(argc, argv);
  return *app;
}

// Filled by the answer callback.
struct Answered {
  bool called = false;
  bool cancelled = false;
  std::string userId, password;
  // What the dialog's fields held when the answer came.
  QString userField, passwordField;
  // ... and after an undo: the field's history must not bring it back.
  QString passwordAfterUndo;
};

class LogonDlgTest : public ::testing::Test {
 protected:
  void SetUp() override { App(); }

  // Asks through the dialog prompt. The callback records the answer, then snapshots the dialog's
  // fields and tries an undo on the password field. Exactly one dialog must be open afterwards, so
  // a test that asks twice must have closed the first dialog before that.
  CLogonDlg* AskFor(const LogonPromptRequest& request) {
    ticket = prompt.Ask(request, [this](LogonCredentials* c) {
      answered.called = true;
      answered.cancelled = c == nullptr;
      if (c) {
        answered.userId = c->userId;
        answered.password = c->password;
      }
      // lastDialog is set only after Ask returns and clears itself if the dialog is deleted, so
      // the field snapshot is taken only when a live dialog is known.
      if (auto dialogs = lastDialog) {
        answered.userField = dialogs->userIdEdit()->text();
        answered.passwordField = dialogs->passwordEdit()->text();
        dialogs->passwordEdit()->undo();
        answered.passwordAfterUndo = dialogs->passwordEdit()->text();
      }
    });
    const auto open = prompt.openDialogs();
    EXPECT_EQ(open.size(), 1u);
    lastDialog = open.empty() ? nullptr : open.back();
    return lastDialog;
  }

  DialogLogonPrompt prompt;
  Answered answered;
  int ticket = 0;
  QPointer<CLogonDlg> lastDialog;
};

TEST_F(LogonDlgTest, ShowsTheRouterAndPresetAndAnswersWhatWasTyped) {
  CLogonDlg* dlg = AskFor({"127.0.0.1", 2000, "ALICE"});
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(dlg->windowTitle(), "Logon");
  EXPECT_EQ(dlg->logonToLabel()->text(), "Logon to 127.0.0.1:2000");
  EXPECT_EQ(dlg->userIdEdit()->text(), "ALICE");
  EXPECT_EQ(dlg->passwordEdit()->echoMode(), QLineEdit::Password);
  EXPECT_EQ(dlg->okButton()->text(), "OK");
  EXPECT_EQ(dlg->cancelButton()->text(), "Cancel");
  // Only the password is typed; the user field keeps the preset from the request.
  QTest::keyClicks(dlg->passwordEdit(), "s3cret");
  QTest::mouseClick(dlg->okButton(), Qt::LeftButton);
  ASSERT_TRUE(answered.called);
  EXPECT_FALSE(answered.cancelled);
  EXPECT_EQ(answered.userId, "ALICE");
  EXPECT_EQ(answered.password, "s3cret");
  // The fields were emptied before the answer went out.
  EXPECT_EQ(answered.userField, "");
  EXPECT_EQ(answered.passwordField, "");
  EXPECT_EQ(answered.passwordAfterUndo, "");
  EXPECT_TRUE(prompt.openDialogs().empty());
}

// Thirty characters are typed into each field, and only the first 23 reach the answer.
TEST_F(LogonDlgTest, FieldsTakeAtMost23Characters) {
  CLogonDlg* dlg = AskFor({"zarvel", 7000, ""});
  ASSERT_NE(dlg, nullptr);
  QTest::keyClicks(dlg->userIdEdit(), QString(30, 'U'));
  QTest::keyClicks(dlg->passwordEdit(), QString(30, 'p'));
  QTest::mouseClick(dlg->okButton(), Qt::LeftButton);
  ASSERT_TRUE(answered.called);
  EXPECT_EQ(answered.userId, std::string(23, 'U'));
  EXPECT_EQ(answered.password, std::string(23, 'p'));
}

TEST_F(LogonDlgTest, CancelButtonAndCancelledPromptAnswerNothing) {
  CLogonDlg* dlg = AskFor({"zarvel", 7000, "BOB"});
  ASSERT_NE(dlg, nullptr);
  QTest::keyClicks(dlg->passwordEdit(), "typed");
  QTest::mouseClick(dlg->cancelButton(), Qt::LeftButton);
  ASSERT_TRUE(answered.called);
  EXPECT_TRUE(answered.cancelled);
  EXPECT_EQ(answered.passwordField, "");
  EXPECT_EQ(answered.passwordAfterUndo, "");

  // The second half cancels from the prompt's side. Deferred deletes are flushed so a dialog
  // closed with deleteLater is really gone. The answer must not be called, and the dialog must be
  // either deleted or left with an empty password field.
  answered = {};
  dlg = AskFor({"zarvel", 7001, ""});
  ASSERT_NE(dlg, nullptr);
  QTest::keyClicks(dlg->passwordEdit(), "typed");
  prompt.Cancel(ticket);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(answered.called);
  EXPECT_TRUE(prompt.openDialogs().empty());
  EXPECT_TRUE(lastDialog.isNull() || lastDialog->passwordEdit()->text().isEmpty());
}

// The order of openDialogs() is not relied on; the dialogs are told apart by their label text.
// Answers arrive in click order, each to its own callback, and Cancel answers null, which is shown
// as "-".
TEST_F(LogonDlgTest, TwoOpenDialogsAnswerTheirOwnQuestions) {
  std::vector<std::string> answers;
  auto record = [&answers](const char* which) {
    return [&answers, which](LogonCredentials* c) { answers.push_back(std::string(which) + ":" + (c ? c->userId : "-")); };
  };
  (void)prompt.Ask({"first", 1, "ONE"}, record("first"));
  (void)prompt.Ask({"second", 2, "TWO"}, record("second"));
  const auto open = prompt.openDialogs();
  ASSERT_EQ(open.size(), 2u);
  CLogonDlg* second = open[1]->logonToLabel()->text() == "Logon to second:2" ? open[1] : open[0];
  CLogonDlg* first = second == open[1] ? open[0] : open[1];
  QTest::mouseClick(second->okButton(), Qt::LeftButton);
  QTest::mouseClick(first->cancelButton(), Qt::LeftButton);
  EXPECT_EQ(answers, (std::vector<std::string>{"second:TWO", "first:-"}));
}

// ShowMessage must put up a visible message box holding only the given text. The box is closed so
// it does not linger for later tests.
TEST_F(LogonDlgTest, LogonMemberShowsTheUserIdOnly) {
  prompt.ShowMessage("ALICE");
  QMessageBox* box = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) box = b;
  }
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text(), "ALICE");
  box->close();
}

}  // namespace
}  // namespace tarvo
