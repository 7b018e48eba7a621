// "Tandem Logon": asks for the password the host routing process wants for
// its user. Not modal: the session goes on with its events while the dialog
// is up, and the answer goes back through the prompt's callback. The typed
// password leaves the edit field as soon as it is handed over or the dialog
// closes, and is never logged.
#pragma once

#include <QDialog>
#include <QPointer>

#include "comms/password_prompt.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace tarvo {

class TandemLogonDialog final : public QDialog, public PasswordPrompt {
  Q_OBJECT

 public:
  // A window of its own, so that it stays usable while the session window
  // waits disabled; shown over the window that holds `anchor`.
  explicit TandemLogonDialog(QWidget* anchor = nullptr);
  ~TandemLogonDialog() override;

  void Ask(std::string_view userName, Answer answer) override;
  void Cancel() override;

  [[nodiscard]] bool asking() const noexcept { return static_cast<bool>(answer_); }

 public slots:
  // "Logon": a password of 1 to 8 characters is handed over; otherwise the
  // length message is shown and the dialog stays.
  void accept() override;
  // "Cancel" or the window closed: the session disconnects.
  void reject() override;

 private:
  void WipeEdit();

  QLabel* user_;
  QLineEdit* password_;
  QLabel* error_;
  Answer answer_;
  QPointer<QWidget> anchor_;
};

}  // namespace tarvo
