// The "Logon" dialog and the prompt that shows it: a thin widget over the
// rules of logon_form.h. The password is taken out of its edit field into a
// wiped-on-destruction buffer and the field's text is overwritten.
#pragma once

#include <QDialog>
#include <QPointer>

#include <map>

#include "logon_server/logon_prompt.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace tarvo {

class CLogonDlg final : public QDialog {
  Q_OBJECT

 public:
  explicit CLogonDlg(const LogonPromptRequest& request, QWidget* parent = nullptr);
  ~CLogonDlg() override;

  // Moves the typed entries into credentials and wipes the edit fields.
  void TakeCredentials(LogonCredentials& credentials);
  // Empties both fields, overwriting what they held.
  void WipeFields();

  QLabel* logonToLabel() const { return logonTo_; }
  QLineEdit* userIdEdit() const { return userId_; }
  QLineEdit* passwordEdit() const { return password_; }
  QPushButton* okButton() const { return ok_; }
  QPushButton* cancelButton() const { return cancel_; }

 protected:
  void accept() override;

 private:
  QLabel* logonTo_;
  QLineEdit* userId_;
  QLineEdit* password_;
  QPushButton* ok_;
  QPushButton* cancel_;
};

// LogonPrompt with one CLogonDlg per question, shown without blocking (the
// server keeps serving other clients meanwhile).
class DialogLogonPrompt final : public QObject, public LogonPrompt {
  Q_OBJECT

 public:
  explicit DialogLogonPrompt(QObject* parent = nullptr);
  ~DialogLogonPrompt() override;

  int Ask(const LogonPromptRequest& request, Answer answer) override;
  void Cancel(int ticket) override;
  void SetBusy(bool busy) override;
  void ShowMessage(std::string_view text) override;

  // The open dialogs (for tests).
  [[nodiscard]] std::vector<CLogonDlg*> openDialogs() const;

 private:
  void Finished(int ticket, bool accepted);

  struct Open {
    QPointer<CLogonDlg> dialog;
    Answer answer;
  };
  std::map<int, Open> open_;
  int nextTicket_ = 1;
  bool busy_ = false;
};

}  // namespace tarvo
