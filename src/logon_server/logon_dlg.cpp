#include "logon_server/logon_dlg.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "logon_server/logon_form.h"

namespace tarvo {
namespace {

QString Q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<int>(text.size())); }

// Takes an edit field's text into out (Latin-1 bytes; other characters
// become '?') and overwrites the field's text buffer. The edit shares its
// buffer with the QString it hands out; once the edit has let go of it, the
// copy here is its only owner and is overwritten in place.
void TakeText(QLineEdit* edit, std::string& out) {
  QString text = edit->text();
  edit->setText(QString());  // also drops the field's undo history
  out.clear();
  out.reserve(static_cast<std::size_t>(kLogonFieldMax) + 1);
  for (const QChar c : std::as_const(text)) out.push_back(c.unicode() <= 0xFF ? static_cast<char>(c.unicode()) : '?');
  if (!text.isEmpty()) std::fill(text.begin(), text.end(), QChar(u'\0'));
}

}  // namespace

CLogonDlg::CLogonDlg(const LogonPromptRequest& request, QWidget* parent)
    : QDialog(parent),
      logonTo_(new QLabel(Q(LogonToText(request.address, request.port)), this)),
      userId_(new QLineEdit(this)),
      password_(new QLineEdit(this)),
      ok_(nullptr),
      cancel_(nullptr) {
  setWindowTitle(Q(LogonFormTexts::kCaption));
  userId_->setMaxLength(kLogonFieldMax);
  password_->setMaxLength(kLogonFieldMax);
  password_->setEchoMode(QLineEdit::Password);
  userId_->setText(Q(request.presetUserId).left(kLogonFieldMax));
  auto* form = new QFormLayout;
  form->addRow(Q(LogonFormTexts::kUserIdLabel), userId_);
  form->addRow(Q(LogonFormTexts::kPasswordLabel), password_);
  auto* buttons = new QDialogButtonBox(this);
  ok_ = buttons->addButton(Q(LogonFormTexts::kOk), QDialogButtonBox::AcceptRole);
  cancel_ = buttons->addButton(Q(LogonFormTexts::kCancel), QDialogButtonBox::RejectRole);
  ok_->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &CLogonDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CLogonDlg::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(logonTo_);
  layout->addLayout(form);
  layout->addWidget(buttons);
  (request.presetUserId.empty() ? userId_ : password_)->setFocus();
}

CLogonDlg::~CLogonDlg() { WipeFields(); }

void CLogonDlg::accept() {
  // The fields cannot take more than 23 characters; the check stays for
  // text set by other means.
  const QByteArray user = userId_->text().toUtf8();
  if (!CheckLogonEntries(std::string_view(user.constData(), static_cast<std::size_t>(user.size())),
                         std::string(static_cast<std::size_t>(password_->text().size()), '*'))) {
    QMessageBox::warning(this, Q(LogonFormTexts::kCaption), Q(LogonFormTexts::kTooLong));
    return;
  }
  QDialog::accept();
}

void CLogonDlg::TakeCredentials(LogonCredentials& credentials) {
  TakeText(userId_, credentials.userId);
  TakeText(password_, credentials.password);
}

void CLogonDlg::WipeFields() {
  std::string scratch;
  TakeText(password_, scratch);
  std::fill(scratch.begin(), scratch.end(), '\0');
  userId_->setText(QString());
}

DialogLogonPrompt::DialogLogonPrompt(QObject* parent) : QObject(parent) {}

DialogLogonPrompt::~DialogLogonPrompt() {
  for (auto& [ticket, o] : open_) delete o.dialog.data();
  if (busy_) QApplication::restoreOverrideCursor();
}

int DialogLogonPrompt::Ask(const LogonPromptRequest& request, Answer answer) {
  const int ticket = nextTicket_++;
  auto* dialog = new CLogonDlg(request);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  open_[ticket] = Open{dialog, std::move(answer)};
  connect(dialog, &QDialog::finished, this, [this, ticket](int result) { Finished(ticket, result == QDialog::Accepted); });
  // Not modal: the server has no other window, and dialogs for two
  // clients may be open at once, each answered on its own.
  dialog->show();
  dialog->raise();
  dialog->activateWindow();
  return ticket;
}

void DialogLogonPrompt::Finished(int ticket, bool accepted) {
  const auto it = open_.find(ticket);
  if (it == open_.end()) return;
  Answer answer = std::move(it->second.answer);
  CLogonDlg* dialog = it->second.dialog.data();
  open_.erase(it);
  if (!accepted || !dialog) {
    if (dialog) dialog->WipeFields();
    if (answer) answer(nullptr);
    return;
  }
  LogonCredentials credentials;
  dialog->TakeCredentials(credentials);
  if (answer) answer(&credentials);
}

void DialogLogonPrompt::Cancel(int ticket) {
  const auto it = open_.find(ticket);
  if (it == open_.end()) return;
  QPointer<CLogonDlg> dialog = it->second.dialog;
  open_.erase(it);  // no answer for this one any more
  if (dialog) {
    dialog->WipeFields();
    dialog->close();
  }
}

void DialogLogonPrompt::SetBusy(bool busy) {
  if (busy == busy_) return;
  busy_ = busy;
  if (busy) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
}

void DialogLogonPrompt::ShowMessage(std::string_view text) {
  auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Pormel"), Q(text), QMessageBox::Ok);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

std::vector<CLogonDlg*> DialogLogonPrompt::openDialogs() const {
  std::vector<CLogonDlg*> out;
  for (const auto& [ticket, o] : open_) {
    if (o.dialog) out.push_back(o.dialog.data());
  }
  return out;
}

}  // namespace tarvo
