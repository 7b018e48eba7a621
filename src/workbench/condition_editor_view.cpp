/*
 * Builds the condition editor window over a ConditionEditor, which holds the condition's name, its
 * entry list and the selection. Buttons add field comparisons, nested conditions, logic words or
 * brackets, or run the editor's add, update, read, read-next and delete commands; after each one,
 * ShowCondition redraws the screen from the editor. Typing a name and moving the list's current
 * row write straight into the editor, and the showing_ flag stops a redraw from writing the
 * selection back. On a document change, the name lists are refilled, and the condition is redrawn
 * only when it was read again or is gone.
 */
#include "workbench/condition_editor_view.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "document/tarvo_doc.h"
#include "engine/condition_eval.h"
#include "model/notifier.h"
#include "workbench/document_report_view.h"
#include "workbench/editor_widgets.h"
#include "workbench/main_window.h"

namespace tarvo {

using editor_widgets::Button;
using editor_widgets::Q;
using editor_widgets::S;

namespace {

// The operators in stored-value order.
constexpr ConditionOperator kOperators[] = {
    ConditionOperator::OPER_EQUAL,         ConditionOperator::OPER_NOT_EQUAL,   ConditionOperator::OPER_GREATER,
    ConditionOperator::OPER_GREATER_EQUAL, ConditionOperator::OPER_LESS,        ConditionOperator::OPER_LESS_EQUAL,
    ConditionOperator::OPER_BEGINS_WITH,   ConditionOperator::OPER_FIELD_EXISTS, ConditionOperator::OPER_BINARY_AND,
    ConditionOperator::OPER_MATCH,
};

// The buttons that insert a logic word or a bracket.
struct WordButton {
  const char* objectName;
  const char* text;
  ConditionKind kind;
};
constexpr WordButton kWordButtons[] = {
    {"conditionAnd", "AND", ConditionKind::COND_AND},
    {"conditionOr", "OR", ConditionKind::COND_OR},
    {"conditionNot", "NOT", ConditionKind::COND_NOT},
    {"conditionOpenBracket", "[", ConditionKind::COND_LEFT_BR},
    {"conditionCloseBracket", "]", ConditionKind::COND_RIGHT_BR},
};

}  // namespace

// The order matters: the widgets must exist before the name lists and the condition are put into
// them.
ConditionEditorView::ConditionEditorView(WorkbenchDocument& d, Notifier& notifier, QWidget* parent)
    : ComponentEditorView(d, notifier, parent), editor_(d.doc, notifier) {
  Build();
  FillLists();
  ShowCondition();
}

void ConditionEditorView::Build() {
  name_ = new QLineEdit(this);
  name_->setObjectName(QStringLiteral("conditionName"));
  entries_ = new QListWidget(this);
  entries_->setObjectName(QStringLiteral("conditionEntries"));
  status_ = editor_widgets::StatusLine(this);

  // Page "Field Comparison".
  auto* comparison = new QWidget(this);
  field_ = new QComboBox(comparison);
  field_->setObjectName(QStringLiteral("conditionField"));
  field_->setEditable(true);
  operator_ = new QComboBox(comparison);
  operator_->setObjectName(QStringLiteral("conditionOperator"));
  // Each item's data is the operator's enum value, read back when a comparison is added. Index -1
  // leaves no operator chosen.
  for (ConditionOperator op : kOperators) operator_->addItem(Q(OperatorListText(op)), static_cast<int>(op));
  operator_->setCurrentIndex(-1);
  value_ = new QLineEdit(comparison);
  value_->setObjectName(QStringLiteral("conditionValue"));
  auto* comparisonForm = new QFormLayout(comparison);
  comparisonForm->addRow(tr("Field"), field_);
  comparisonForm->addRow(tr("Operator"), operator_);
  comparisonForm->addRow(tr("Value"), value_);
  comparisonForm->addRow(QString(), Button(comparison, "conditionFieldComparison", tr("FIELD COMPARISON"), [this] {
                           // With no operator chosen, an empty optional goes to the editor, and
                           // any failure it returns is shown by EntryAdded.
                           std::optional<ConditionOperator> op;
                           if (operator_->currentIndex() >= 0)
                             op = static_cast<ConditionOperator>(operator_->currentData().toInt());
                           EntryAdded(editor_.AddFieldComparison(S(field_->currentText()), op, S(value_->text())));
                         }));

  // Page "Another Condition".
  auto* another = new QWidget(this);
  other_ = new QComboBox(another);
  other_->setObjectName(QStringLiteral("conditionOther"));
  other_->setEditable(true);
  auto* anotherForm = new QFormLayout(another);
  anotherForm->addRow(tr("Condition"), other_);
  anotherForm->addRow(QString(), Button(another, "conditionAnother", tr("ANOTHER CONDITION"), [this] {
                        EntryAdded(editor_.AddNestedCondition(S(other_->currentText())));
                      }));

  auto* pages = new QTabWidget(this);
  pages->setObjectName(QStringLiteral("conditionPages"));
  pages->addTab(comparison, tr("Field Comparison"));
  pages->addTab(another, tr("Another Condition"));

  auto* words = new QHBoxLayout;
  for (const WordButton& w : kWordButtons) {
    const ConditionKind kind = w.kind;
    // Each button captures its own ConditionKind by value.
    words->addWidget(Button(this, w.objectName, QLatin1String(w.text), [this, kind] { EntryAdded(editor_.AddWord(kind)); }));
  }
  words->addWidget(Button(this, "conditionRemove", tr("Remove"), [this] {
    // Removes the entry at editor_.selection and redraws; the status line is left unchanged.
    editor_.RemoveSelected();
    ShowCondition();
  }));
  words->addStretch();

  auto* commands = new QHBoxLayout;
  commands->addWidget(Button(this, "conditionAdd", tr("&Add"), [this] { Command(&ConditionEditor::Add); }));
  commands->addWidget(Button(this, "conditionUpdate", tr("&Update"), [this] { Command(&ConditionEditor::Update); }));
  commands->addWidget(Button(this, "conditionRead", tr("&Read"), [this] {
    // Read looks up the name last typed into the box, which is held in editor_.name.
    const std::string wanted = editor_.name;
    Report(editor_.Read(wanted));
  }));
  commands->addWidget(
      Button(this, "conditionReadNext", tr("Read &Next"), [this] { Command(&ConditionEditor::ReadNext); }));
  commands->addWidget(Button(this, "conditionDelete", tr("&Delete"), [this] { Command(&ConditionEditor::Delete); }));
  // The report on the condition named in the edit box.
  commands->addWidget(Button(this, "conditionXref", tr("&XRef"), [this] {
    (void)ShowCrossReference(window(), document(), ReportKind::Condition, S(name_->text()));
  }));
  commands->addStretch();

  auto* nameRow = new QFormLayout;
  nameRow->addRow(tr("Condition Name"), name_);
  auto* page = new QVBoxLayout(this);
  page->addLayout(nameRow);
  page->addWidget(entries_, 1);
  page->addLayout(words);
  page->addWidget(pages);
  page->addLayout(commands);
  page->addWidget(status_);

  // Only user typing updates editor_.name, because setText in ShowCondition does not emit
  // textEdited.
  connect(name_, &QLineEdit::textEdited, this, [this](const QString& t) { editor_.name = S(t); });
  // currentRowChanged also fires while ShowCondition clears and refills the list. showing_ drops
  // those signals; without it, clear() would report row -1 and reset editor_.selection to nullopt.
  connect(entries_, &QListWidget::currentRowChanged, this, [this](int row) {
    if (showing_) return;
    editor_.selection = row < 0 ? std::nullopt : std::optional<std::size_t>(static_cast<std::size_t>(row));
  });
}

void ConditionEditorView::FillLists() {
  const CTarvoDoc& doc = document().doc;
  editor_widgets::FillNames(*field_, editor_widgets::NamesOf(doc.Fields()));
  editor_widgets::FillNames(*other_, editor_widgets::NamesOf(doc.Conditions()));
}

void ConditionEditorView::ShowCondition() {
  // std::exchange keeps the earlier flag, so a nested redraw restores it instead of clearing it
  // too early.
  const bool was = std::exchange(showing_, true);
  name_->setText(Q(editor_.name));
  entries_->clear();
  for (const std::string& line : editor_.Lines()) entries_->addItem(Q(line));
  // The selection is restored only while it still indexes an entry. For example, selection 3 with
  // three entries leaves no row current.
  if (editor_.selection && *editor_.selection < editor_.entries().size())
    entries_->setCurrentRow(static_cast<int>(*editor_.selection));
  showing_ = was;
}

// Redraws even when adding failed, then shows the error.
void ConditionEditorView::EntryAdded(const Status& s) {
  ShowCondition();
  if (!s) notifier().Message(s.text(), Notifier::Kind::Error);
}

// The status line always takes the outcome's status text; a non-empty error also pops up as a
// message.
void ConditionEditorView::Report(const EditorOutcome& o) {
  ShowCondition();
  status_->setText(Q(o.status));
  if (!o.error.empty()) notifier().Message(o.error, Notifier::Kind::Error);
}

// The pointer to member lets one helper run any parameterless ConditionEditor command and report
// its outcome.
void ConditionEditorView::Command(EditorOutcome (ConditionEditor::*command)()) { Report((editor_.*command)()); }

void ConditionEditorView::DocumentChanged() {
  FillLists();
  const ShownChange change = editor_.DocumentChanged();
  // Any other outcome leaves the screen as it is, unsaved edits included. The status line is
  // cleared only when the condition was redrawn.
  if (change != ShownChange::ReadAgain && change != ShownChange::Gone) return;
  ShowCondition();
  status_->clear();
}

// The editor decides whether there are unsaved edits to ask about.
bool ConditionEditorView::CanClose() { return editor_.CanLeave(); }

// Redraws even when the document has no condition, so the screen matches the editor.
void ConditionEditorView::ShowFirst() {
  editor_.ShowFirst();
  ShowCondition();
}

}  // namespace tarvo
