/*
 * Edits one message definition in a tabbed form whose widgets mirror the name, choices and capture
 * and replace lists of the MessageEditor held as editor_. Gather copies widget texts into the
 * editor, and Show writes the editor back into the widgets. Every change to a group list therefore
 * runs Gather, then the change, then Show. OfferNames fills the combo boxes' choices and both
 * "Available Field Groups" lists from the editor.
 */
#include "workbench/message_editor_view.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

#include "workbench/main_window.h"

namespace tarvo {
namespace {

// The user may type a name that is not among the choices; NoInsert keeps that typed text out of
// the drop-down, so it lives only as the current text that Gather reads.
QComboBox* NamePicker(QWidget* parent, const char* name) {
  auto* box = new QComboBox(parent);
  box->setObjectName(QString::fromLatin1(name));
  box->setEditable(true);
  box->setInsertPolicy(QComboBox::NoInsert);
  return box;
}

// Refills a list without emitting its signals. The selection is kept by row index, not by name:
// with row 3 selected and only three names after the refill, nothing stays selected.
void Fill(QListWidget* list, const std::vector<std::string>& names) {
  const QSignalBlocker quiet(list);
  const int row = list->currentRow();
  list->clear();
  for (const auto& n : names) list->addItem(RuleEditorForm::Latin1(n));
  if (row >= 0 && row < list->count()) list->setCurrentRow(row);
}

}  // namespace

MessageEditorView::MessageEditorView(WorkbenchDocument& d, Notifier& notifier, QWidget* parent)
    : RuleEditorFormOf(d, notifier, parent) {
  setObjectName(QStringLiteral("messageEditor"));
  auto* layout = new QVBoxLayout(this);
  pages_ = new QTabWidget(this);
  pages_->setObjectName(QStringLiteral("pages"));

  auto* definition = new QWidget(pages_);
  auto* form = new QFormLayout(definition);
  name_ = new QLineEdit(definition);
  name_->setObjectName(QStringLiteral("name"));
  form->addRow(tr("Message Name"), name_);
  template_ = NamePicker(definition, "template");
  form->addRow(tr("Template"), template_);
  condition_ = NamePicker(definition, "condition");
  form->addRow(tr("Message ID Condition"), condition_);
  reply_ = NamePicker(definition, "reply");
  form->addRow(tr("Reply Message"), reply_);
  pages_->addTab(definition, tr("Message Definition"));

  pages_->addTab(MakeGroupPage(capture_, "capture", tr("Capture Field Groups"), tr("Add to Capture List"),
                               tr("Remove from Capture List"), &MessageEditor::AddToCaptureList,
                               &MessageEditor::RemoveFromCaptureList),
                 tr("Capture Field Groups"));
  pages_->addTab(MakeGroupPage(replace_, "replace", tr("Replace Field Groups"), tr("Add to Replace List"),
                               tr("Remove from Replace List"), &MessageEditor::AddToReplaceList,
                               &MessageEditor::RemoveFromReplaceList),
                 tr("Replace Field Groups"));
  layout->addWidget(pages_);
  AddCommandRow(layout);
  // The widgets must all exist before this call, since it writes into the three combo boxes and
  // both available lists.
  OfferNames();
}

QWidget* MessageEditorView::MakeGroupPage(GroupPage& page, const char* prefix, const QString& listLabel,
                                          const QString& addText, const QString& removeText,
                                          bool (MessageEditor::*add)(std::string_view),
                                          void (MessageEditor::*remove)(std::size_t)) {
  auto* w = new QWidget(pages_);
  auto* grid = new QGridLayout(w);
  const QString p = QString::fromLatin1(prefix);
  grid->addWidget(new QLabel(tr("Available Field Groups"), w), 0, 0);
  grid->addWidget(new QLabel(listLabel, w), 0, 2);
  page.available = new QListWidget(w);
  page.available->setObjectName(p + QStringLiteral("Available"));
  // Both lists span grid rows 1 to 3, with the button column 1 between them.
  grid->addWidget(page.available, 1, 0, 3, 1);
  page.list = new QListWidget(w);
  page.list->setObjectName(p + QStringLiteral("List"));
  grid->addWidget(page.list, 1, 2, 3, 1);

  auto* buttons = new QVBoxLayout;
  QListWidget* available = page.available;
  QListWidget* list = page.list;
  // The object name depends only on whether the prefix is "capture"; any other prefix gets the
  // replace names.
  AddButton(buttons, addText, p == QStringLiteral("capture") ? "addToCapture" : "addToReplace",
            [this, available, add] {
              const QListWidgetItem* item = available->currentItem();
              if (!item) return;
              // Gather first so texts typed on the definition page reach the editor. Show
              // afterwards rewrites every widget from the editor and would otherwise bring back
              // the older values.
              Gather();
              (void)(editor_.*add)(Bytes(item->text()));
              Show();
            });
  AddButton(buttons, removeText, p == QStringLiteral("capture") ? "removeFromCapture" : "removeFromReplace",
            [this, list, remove] {
              // The widget row is used as the position in the editor's list; this holds because
              // Show fills the widget in the editor's order.
              const int row = list->currentRow();
              if (row < 0) return;
              Gather();
              (editor_.*remove)(static_cast<std::size_t>(row));
              Show();
            });
  buttons->addStretch();
  grid->addLayout(buttons, 1, 1);
  return w;
}

void MessageEditorView::OfferNames() {
  Offer(template_, editor_.TemplateChoices());
  Offer(condition_, editor_.ConditionChoices(), true);
  Offer(reply_, editor_.ReplyChoices(), true);
  const auto groups = editor_.AvailableFieldGroups();
  // Both pages offer the same names, read from the editor each time choices are offered.
  Fill(capture_.available, groups);
  Fill(replace_.available, groups);
}

void MessageEditorView::Gather() {
  editor_.name = Bytes(name_->text());
  editor_.templateName = Bytes(template_->currentText());
  editor_.condition = Bytes(condition_->currentText());
  editor_.reply = Bytes(reply_->currentText());
}

void MessageEditorView::Show() {
  SetText(name_, editor_.name);
  SetText(template_, editor_.templateName);
  SetText(condition_, editor_.condition);
  SetText(reply_, editor_.reply);
  // Fill keeps the selected row index, so after a remove the entry that moved up into that row
  // becomes selected.
  Fill(capture_.list, editor_.captureList());
  Fill(replace_.list, editor_.replaceList());
}

}  // namespace tarvo
