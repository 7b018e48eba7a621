/*
 * Form over a FieldGroupEditor: the group's name, category and two flags sit in line edits and
 * check boxes, and entries are composed from a field combo, an action combo and a value edit, then
 * listed below. Gather copies the group-level widgets into editor_, and Show writes editor_ back
 * and rebuilds the entry list. Each entry command runs Gather, changes editor_, then calls Show,
 * so values typed but not yet gathered survive the rebuild. Picking a row in the list copies that
 * entry back into the entry inputs.
 */
#include "workbench/field_group_editor_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "model/notifier.h"
#include "rules/field_group_session.h"
#include "workbench/main_window.h"

namespace tarvo {

FieldGroupEditorView::FieldGroupEditorView(WorkbenchDocument& d, Notifier& notifier, QWidget* parent)
    : RuleEditorFormOf(d, notifier, parent) {
  setObjectName(QStringLiteral("fieldGroupEditor"));
  auto* layout = new QVBoxLayout(this);

  auto* group = new QFormLayout;
  name_ = new QLineEdit(this);
  name_->setObjectName(QStringLiteral("name"));
  group->addRow(tr("Field Group Name"), name_);
  category_ = new QLineEdit(this);
  category_->setObjectName(QStringLiteral("category"));
  group->addRow(tr("Category"), category_);
  online_ = new QCheckBox(tr("List it in the Online Field Groups"), this);
  online_->setObjectName(QStringLiteral("online"));
  group->addRow(online_);
  doNotReset_ = new QCheckBox(tr("Do Not Reset Other Groups"), this);
  doNotReset_->setObjectName(QStringLiteral("doNotResetOthers"));
  group->addRow(doNotReset_);
  layout->addLayout(group);

  auto* entry = new QFormLayout;
  field_ = new QComboBox(this);
  field_->setObjectName(QStringLiteral("field"));
  // Editable with NoInsert: AddEntry reads whatever is typed through currentText, but typed names
  // are never added to the offered choices.
  field_->setEditable(true);
  field_->setInsertPolicy(QComboBox::NoInsert);
  entry->addRow(tr("Field Name"), field_);
  action_ = new QComboBox(this);
  action_->setObjectName(QStringLiteral("action"));
  // Each action's enum value is stored as item data, so EntrySelected can find the item again with
  // findData whatever its text.
  for (FieldGroupAction a : FieldGroupEditor::ListedActions())
    action_->addItem(Latin1(ActionListText(a)), static_cast<int>(a));
  // No action is chosen at first; AddEntry passes that to the editor as a null action.
  action_->setCurrentIndex(-1);
  entry->addRow(tr("Action"), action_);
  value_ = new QLineEdit(this);
  value_->setObjectName(QStringLiteral("value"));
  entry->addRow(tr("Value"), value_);
  layout->addLayout(entry);

  auto* entryRow = new QHBoxLayout;
  AddButton(entryRow, tr("Add En&try"), "addEntry", [this] { AddEntry(false); });
  AddButton(entryRow, tr("Re&place Entry"), "replaceEntry", [this] { AddEntry(true); });
  AddButton(entryRow, tr("Re&move Entry"), "removeEntry", [this] { RemoveEntry(); });
  layout->addLayout(entryRow);

  entries_ = new QListWidget(this);
  entries_->setObjectName(QStringLiteral("entries"));
  connect(entries_, &QListWidget::currentRowChanged, this, [this](int row) { EntrySelected(row); });
  layout->addWidget(entries_);

  // OfferNames comes after the whole form is built because it fills field_.
  AddCommandRow(layout);
  OfferNames();
}

void FieldGroupEditorView::OfferNames() { Offer(field_, editor_.FieldChoices()); }

std::vector<std::string> FieldGroupEditorView::AllNames() const {
  std::vector<std::string> out;
  // Names of every field group of the open document, in the order the container yields them.
  for (const auto& [n, g] : document().doc.FieldGroups()) out.push_back(n);
  return out;
}

void FieldGroupEditorView::Gather() {
  editor_.name = Bytes(name_->text());
  editor_.category = Bytes(category_->text());
  editor_.online = online_->isChecked();
  editor_.doNotResetOthers = doNotReset_->isChecked();
}

void FieldGroupEditorView::Show() {
  SetText(name_, editor_.name);
  SetText(category_, editor_.category);
  online_->setChecked(editor_.online);
  doNotReset_->setChecked(editor_.doNotResetOthers);
  // Clearing and refilling the list would emit currentRowChanged, and EntrySelected would then
  // overwrite the entry inputs; the blocker suppresses that until the end of Show.
  const QSignalBlocker quiet(entries_);
  entries_->clear();
  for (const auto& t : editor_.EntryTexts()) entries_->addItem(Latin1(t));
}

void FieldGroupEditorView::AddEntry(bool replacing) {
  const int selected = entries_->currentRow();
  // Replace needs a selected row to replace; with none, nothing happens and the inputs are kept.
  if (replacing && selected < 0) return;
  // Only read when an action is chosen; otherwise the editor gets a null pointer.
  FieldGroupAction action{};
  const bool chosen = action_->currentIndex() >= 0;
  if (chosen) action = static_cast<FieldGroupAction>(action_->currentData().toInt());
  // Gather first, so the editor's own checks and the following Show work on the current group
  // values.
  Gather();
  const Status added = editor_.AddEntry(Bytes(field_->currentText()), chosen ? &action : nullptr,
                                        Bytes(value_->text()));
  // On a refused entry the warning is shown and the list stays as it was; a replace then keeps the
  // selected entry.
  if (!added) {
    notifier().Message(added.text(), Notifier::Kind::Warning);
    return;
  }
  // The new entry went to the end, so the selected one is still at its row.
  if (replacing) editor_.RemoveEntry(static_cast<std::size_t>(selected));
  Show();
}

void FieldGroupEditorView::RemoveEntry() {
  const int selected = entries_->currentRow();
  if (selected < 0) return;
  Gather();
  editor_.RemoveEntry(static_cast<std::size_t>(selected));
  Show();
}

void FieldGroupEditorView::EntrySelected(int row) {
  // Guards row -1, which the list reports when it is emptied, and any row the editor no longer
  // has.
  if (row < 0 || static_cast<std::size_t>(row) >= editor_.entries().size()) return;
  const FieldGroupEntry& e = editor_.entries()[static_cast<std::size_t>(row)];
  SetText(field_, e.fieldName);
  // If the entry's action is not among the listed actions, findData gives -1 and the action combo
  // is left with nothing chosen.
  action_->setCurrentIndex(action_->findData(static_cast<int>(e.action)));
  SetText(value_, e.value);
}

}  // namespace tarvo
