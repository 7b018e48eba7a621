/*
 * Implements what the rule editor windows share: each command button goes through Run, which
 * gathers the screen into the subclass's controller, runs the command, shows the controller's
 * state again and then reports the outcome. The "List All" picker fills from AllNames and reads
 * the clicked name through the same Run path. DocumentChanged offers the pickers' names again and
 * lets the controller decide whether the screen is redrawn and the status cleared. Texts cross
 * between screen and controller as Latin-1, one character per byte.
 */
#include "workbench/rule_editor_form.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>

#include "model/notifier.h"
#include "workbench/document_report_view.h"

namespace tarvo {

// Each byte becomes the character with the same code, so a text shown with Latin1 comes back
// unchanged through Bytes.
QString RuleEditorForm::Latin1(std::string_view text) { return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())); }
std::string RuleEditorForm::Bytes(const QString& text) { return text.toLatin1().toStdString(); }

RuleEditorForm::RuleEditorForm(WorkbenchDocument& d, Notifier& notifier, QWidget* parent)
    : ComponentEditorView(d, notifier, parent) {}

QPushButton* RuleEditorForm::AddButton(QBoxLayout* row, const QString& text, const char* name,
                                       std::function<void()> run) {
  auto* b = new QPushButton(text, this);
  b->setObjectName(QString::fromLatin1(name));
  // The lambda takes ownership of the moved function, so `run` lives as long as the connection
  // does.
  connect(b, &QPushButton::clicked, this, [run = std::move(run)] { run(); });
  row->addWidget(b);
  return b;
}

void RuleEditorForm::AddCommandRow(QBoxLayout* layout) {
  auto* row = new QHBoxLayout;
  AddButton(row, tr("&Add"), "add", [this] { Run([this] { return AddCommand(); }); });
  AddButton(row, tr("&Update"), "update", [this] { Run([this] { return UpdateCommand(); }); });
  AddButton(row, tr("&Read"), "read", [this] { Run([this] { return ReadCommand(); }); });
  AddButton(row, tr("Read &Next"), "readNext", [this] { Run([this] { return ReadNextCommand(); }); });
  AddButton(row, tr("&Delete"), "delete", [this] { Run([this] { return DeleteCommand(); }); });
  AddButton(row, tr("&List All"), "listAll", [this] { ListAll(); });
  // Gathering first makes the report name whatever is typed on screen now, not the last definition
  // read.
  AddButton(row, tr("&Xref"), "xref", [this] {
    Gather();
    emit crossReferenceRequested(CrossReferenceKind(), Latin1(CrossReferenceName()));
  });
  // The form handles its own signal, so every emit opens the report, while other objects can still
  // connect to it.
  connect(this, &RuleEditorForm::crossReferenceRequested, this, [this](ReportKind kind, const QString& name) {
    (void)ShowCrossReference(window(), document(), kind, Bytes(name));
  });
  layout->addLayout(row);

  allNames_ = new QListWidget(this);
  allNames_->setObjectName(QStringLiteral("allNames"));
  allNames_->hide();
  // The name is copied out of the item before the list is hidden and the read runs.
  connect(allNames_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    const std::string picked = Bytes(item->text());
    allNames_->hide();
    Run([this, picked] { return ReadNamed(picked); });
  });
  layout->addWidget(allNames_);

  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("status"));
  status_->setFrameShape(QFrame::Panel);
  status_->setFrameShadow(QFrame::Sunken);
  layout->addWidget(status_);
}

// Gather comes before the command so that it sees the screen's edits, and Report comes after Show
// so that the status line describes this outcome.
void RuleEditorForm::Run(const std::function<EditorOutcome()>& command) {
  Gather();
  const EditorOutcome outcome = command();
  Show();
  Report(outcome);
}

void RuleEditorForm::Report(const EditorOutcome& outcome) {
  if (!outcome.error.empty()) notifier().Message(outcome.error, Notifier::Kind::Warning);
  // An error with an empty status still sets the text, which clears an older status, while an
  // outcome with neither text leaves the status as it was.
  if (!outcome.status.empty() || !outcome.error.empty()) status_->setText(Latin1(outcome.status));
}

void RuleEditorForm::ClearStatus() { status_->clear(); }

// Gathering first gives the controller the screen's current edits before it compares them with the
// changed document.
void RuleEditorForm::DocumentChanged() {
  Gather();
  OfferNames();
  switch (FollowDocument()) {
    case ShownChange::Gone:
      Show();
      ClearStatus();
      break;
    case ShownChange::ReadAgain: Show(); break;
    case ShownChange::None:
    case ShownChange::EditsKept: break;
  }
}

// With the inputs empty, ReadNext starts at the first definition, and a failed read is not
// reported, so an empty table opens without a warning.
void RuleEditorForm::ShowFirst() {
  ClearInputs();
  const EditorOutcome first = ReadNextCommand();
  Show();
  if (first.ok) Report(first);
}

void RuleEditorForm::ListAll() {
  allNames_->clear();
  for (const auto& n : AllNames()) allNames_->addItem(Latin1(n));
  allNames_->show();
}

void RuleEditorForm::Offer(QComboBox* box, const std::vector<std::string>& names, bool withNone) {
  const QString shown = box->currentText();
  // The blocker keeps clearing and refilling the box from emitting change signals to the form.
  const QSignalBlocker quiet(box);
  box->clear();
  if (withNone) box->addItem(QString());
  for (const auto& n : names) box->addItem(Latin1(n));
  // No item is selected, and the text shown before is put back, so refreshing the names never
  // replaces what the user typed.
  box->setCurrentIndex(-1);
  box->setEditText(shown);
}

void RuleEditorForm::SetText(QLineEdit* edit, const std::string& text) {
  const QString t = Latin1(text);
  // The text is set only when it differs, so an unchanged field keeps its cursor and undo history
  // and emits no textChanged.
  if (edit->text() != t) edit->setText(t);
}

void RuleEditorForm::SetText(QComboBox* box, const std::string& text) {
  const QString t = Latin1(text);
  // A matching item is selected, and the edit text is set in every case, so a name that is not in
  // the list still shows.
  const int at = box->findText(t, Qt::MatchExactly);
  if (at >= 0) box->setCurrentIndex(at);
  box->setEditText(t);
}

}  // namespace tarvo
