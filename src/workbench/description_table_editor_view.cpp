/*
 * Lays out the description table editor and carries values between its boxes and
 * DescriptionTableEditor's public name, key and description members. Before a command, Gather
 * copies the boxes into the editor; after it, Show writes the editor's members and its lines back,
 * with the list's signals blocked. Picking a row in the list loads that entry into the key and
 * description boxes. The table commands come from the base form's AddCommandRow.
 */
#include "workbench/description_table_editor_view.h"

#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "model/notifier.h"
#include "workbench/main_window.h"

namespace tarvo {

DescriptionTableEditorView::DescriptionTableEditorView(WorkbenchDocument& d, Notifier& notifier, QWidget* parent)
    : RuleEditorFormOf(d, notifier, parent) {
  setObjectName(QStringLiteral("descriptionTableEditor"));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  name_ = new QLineEdit(this);
  name_->setObjectName(QStringLiteral("name"));
  form->addRow(tr("Description Table Name"), name_);
  key_ = new QLineEdit(this);
  key_->setObjectName(QStringLiteral("key"));
  // A key longer than kMaxDescriptionKeyLength cannot be typed.
  key_->setMaxLength(static_cast<int>(kMaxDescriptionKeyLength));
  form->addRow(tr("Key"), key_);
  description_ = new QLineEdit(this);
  description_->setObjectName(QStringLiteral("description"));
  form->addRow(tr("Description"), description_);
  layout->addLayout(form);

  auto* entryRow = new QHBoxLayout;
  AddButton(entryRow, tr("Add &Entry"), "addEntry", [this] { EntryCommand(&DescriptionTableEditor::AddEntry); });
  AddButton(entryRow, tr("Delete En&try"), "deleteEntry",
            [this] { EntryCommand(&DescriptionTableEditor::DeleteEntry); });
  layout->addLayout(entryRow);

  entries_ = new QListWidget(this);
  entries_->setObjectName(QStringLiteral("entries"));
  // The key column is padded with blanks; it lines up in a fixed font only.
  entries_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  connect(entries_, &QListWidget::currentRowChanged, this, [this](int row) { LineSelected(row); });
  layout->addWidget(entries_);

  AddCommandRow(layout);
}

// Gather runs first so the command sees what is typed, and Show runs even after a refusal so the
// screen matches the editor.
void DescriptionTableEditorView::EntryCommand(Status (DescriptionTableEditor::*command)()) {
  Gather();
  const Status done = (editor_.*command)();
  if (!done) notifier().Message(done.text(), Notifier::Kind::Warning);
  Show();
}

void DescriptionTableEditorView::LineSelected(int row) {
  // A row below zero means there is no current row, so there is nothing to load.
  if (row < 0) return;
  // The name box is gathered too, since SelectLine then replaces only the editor's key and
  // description.
  Gather();
  editor_.SelectLine(static_cast<std::size_t>(row));
  SetText(key_, editor_.key);
  SetText(description_, editor_.description);
}

void DescriptionTableEditorView::Gather() {
  editor_.name = Bytes(name_->text());
  editor_.key = Bytes(key_->text());
  editor_.description = Bytes(description_->text());
}

void DescriptionTableEditorView::Show() {
  SetText(name_, editor_.name);
  SetText(key_, editor_.key);
  SetText(description_, editor_.description);
  // Blocking keeps clear and setCurrentRow from firing LineSelected, which would gather the
  // half-rebuilt screen back into the editor.
  const QSignalBlocker quiet(entries_);
  entries_->clear();
  for (const auto& line : editor_.Lines()) entries_->addItem(Latin1(line));
  // With no selection the list is left with no current row.
  if (const auto selected = editor_.selection()) entries_->setCurrentRow(static_cast<int>(*selected));
}

}  // namespace tarvo
