/*
 * Builds the token form (buffer field, ID, name and template) over the TokenEditor that the
 * RuleEditorFormOf base holds as editor_. Gather copies the screen into the editor's four fields
 * and Show copies them back. ReadNamed turns a listed key back into a field and an ID before
 * reading. OfferNames loads the two combo boxes' choices from the editor.
 */
#include "workbench/token_editor_view.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "model/token_def.h"
#include "workbench/main_window.h"

namespace tarvo {

TokenEditorView::TokenEditorView(WorkbenchDocument& d, Notifier& notifier, QWidget* parent)
    : RuleEditorFormOf(d, notifier, parent) {
  setObjectName(QStringLiteral("tokenEditor"));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  buffer_ = new QComboBox(this);
  buffer_->setObjectName(QStringLiteral("tokenBuffer"));
  // Editable with NoInsert: a buffer field outside the offered choices can still be typed, and
  // typing never adds it to the list.
  buffer_->setEditable(true);
  buffer_->setInsertPolicy(QComboBox::NoInsert);
  form->addRow(tr("Token Buffer"), buffer_);
  id_ = new QLineEdit(this);
  id_->setObjectName(QStringLiteral("tokenId"));
  form->addRow(tr("Token ID"), id_);
  name_ = new QLineEdit(this);
  name_->setObjectName(QStringLiteral("tokenName"));
  form->addRow(tr("Token Name"), name_);
  template_ = new QComboBox(this);
  template_->setObjectName(QStringLiteral("tokenTemplate"));
  template_->setEditable(true);
  template_->setInsertPolicy(QComboBox::NoInsert);
  form->addRow(tr("Token Template"), template_);
  layout->addLayout(form);
  AddCommandRow(layout);
  layout->addStretch();
  // Fills both combo boxes' choices before the form is first shown.
  OfferNames();
}

void TokenEditorView::OfferNames() {
  Offer(buffer_, editor_.BufferFieldChoices());
  Offer(template_, editor_.TemplateChoices());
}

EditorOutcome TokenEditorView::ReadNamed(const std::string& key) {
  // A key is the buffer field's name, one blank and the ID; field names
  // hold no blanks.
  const auto blank = key.find(' ');
  editor_.bufferField = key.substr(0, blank);
  // For example, key "ACQ 12" gives field "ACQ" and ID "12". A key with no blank is taken whole as
  // the field, with an empty ID, because substr up to npos keeps everything.
  editor_.id = blank == std::string::npos ? std::string() : key.substr(blank + 1);
  return editor_.Read();
}

std::string TokenEditorView::CrossReferenceName() const { return TokenDef::Key(editor_.bufferField, editor_.id); }

void TokenEditorView::Gather() {
  // currentText rather than the selected item, so a typed name that is not among the choices is
  // taken as it was typed.
  editor_.bufferField = Bytes(buffer_->currentText());
  editor_.id = Bytes(id_->text());
  editor_.name = Bytes(name_->text());
  editor_.templateName = Bytes(template_->currentText());
}

void TokenEditorView::Show() {
  SetText(buffer_, editor_.bufferField);
  SetText(id_, editor_.id);
  SetText(name_, editor_.name);
  SetText(template_, editor_.templateName);
}

}  // namespace tarvo
