/*
 * Carries out the password prompt as a dialog that is not modal. Ask stores the callback, shows
 * the user name and brings the window up over the anchor's window. Logon checks the length and
 * hands the password to the callback once, while Cancel, the close button and reject answer with
 * null. The callback is moved out of answer_ before it runs, so asking() is already false inside
 * it and a new Ask made from the callback is not overwritten. Cancel() drops the callback without
 * calling it.
 */
#include "workbench/tandem_logon_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <string>

namespace tarvo {
namespace {

QString Latin1(std::string_view text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// Overwrites a string's bytes before it is let go.
void Wipe(std::string& s) {
  // clear keeps the string's buffer, so the bytes are zeroed first to leave no password in it.
  std::fill(s.begin(), s.end(), '\0');
  s.clear();
}

}  // namespace

TandemLogonDialog::TandemLogonDialog(QWidget* anchor) : anchor_(anchor) {
  setObjectName(QStringLiteral("tandemLogon"));
  setWindowTitle(Latin1(kPasswordPromptTitle));
  setModal(false);
  auto* layout = new QVBoxLayout(this);
  auto* text = new QLabel(Latin1(kPasswordPromptText), this);
  text->setObjectName(QStringLiteral("logonText"));
  layout->addWidget(text);
  auto* form = new QFormLayout;
  user_ = new QLabel(this);
  user_->setObjectName(QStringLiteral("logonUser"));
  user_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  form->addRow(tr("User Name"), user_);
  password_ = new QLineEdit(this);
  password_->setObjectName(QStringLiteral("logonPassword"));
  password_->setEchoMode(QLineEdit::Password);
  // Longer input is refused with the length message rather than cut off
  // unseen, so a few characters more than 8 may be typed.
  password_->setMaxLength(32);
  form->addRow(tr("Password"), password_);
  layout->addLayout(form);
  error_ = new QLabel(this);
  error_->setObjectName(QStringLiteral("logonError"));
  error_->hide();
  layout->addWidget(error_);
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* logon = buttons->addButton(tr("Logon"), QDialogButtonBox::AcceptRole);
  logon->setObjectName(QStringLiteral("logonOk"));
  logon->setDefault(true);
  QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
  cancel->setObjectName(QStringLiteral("logonCancel"));
  connect(buttons, &QDialogButtonBox::accepted, this, &TandemLogonDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &TandemLogonDialog::reject);
  layout->addWidget(buttons);
}

TandemLogonDialog::~TandemLogonDialog() { WipeEdit(); }

void TandemLogonDialog::Ask(std::string_view userName, Answer answer) {
  answer_ = std::move(answer);
  user_->setText(Latin1(userName));
  WipeEdit();
  error_->hide();
  show();
  // Both native windows exist only after show(); without an anchor window the dialog stands alone.
  if (anchor_ && anchor_->window()->windowHandle() && windowHandle())
    windowHandle()->setTransientParent(anchor_->window()->windowHandle());
  raise();
  activateWindow();
  password_->setFocus();
}

void TandemLogonDialog::Cancel() {
  answer_ = nullptr;
  WipeEdit();
  QDialog::reject();
}

void TandemLogonDialog::accept() {
  // With no callback waiting there is nobody to hand the password to, so the dialog only closes.
  if (!answer_) {
    QDialog::reject();
    return;
  }
  QByteArray typed = password_->text().toLatin1();
  std::string password(typed.constData(), static_cast<std::size_t>(typed.size()));
  // The QByteArray copy is zeroed at once; the std::string copy is the only one left and is wiped
  // on every way out.
  typed.fill('\0');
  // The Status carries the length message; the dialog stays open with the text selected, so typing
  // again replaces it.
  if (Status length = CheckPasswordLength(password); !length) {
    Wipe(password);
    error_->setText(Latin1(length.text()));
    error_->show();
    password_->selectAll();
    return;
  }
  WipeEdit();
  error_->hide();
  // The answer may close or delete the session, and with it ask again:
  // take the callback first.
  Answer answer = std::move(answer_);
  answer_ = nullptr;
  QDialog::accept();
  answer(&password);
  Wipe(password);
}

void TandemLogonDialog::reject() {
  WipeEdit();
  Answer answer = std::move(answer_);
  answer_ = nullptr;
  QDialog::reject();
  // answer_ is emptied before the call, so a second reject, or one made from inside the callback,
  // answers nothing more.
  if (answer) answer(nullptr);
}

void TandemLogonDialog::WipeEdit() {
  // Overwrite what the field holds, then empty it; setText also drops the
  // field's undo history.
  const qsizetype n = password_->text().size();
  // An 8-character password first becomes 8 spaces, which overwrites the field's own text, and
  // only then is the field emptied.
  if (n > 0) password_->setText(QString(n, QLatin1Char(' ')));
  password_->clear();
}

}  // namespace tarvo
