/*
 * Edits one template of the document through a TemplateEditor: the widgets only show editor_'s
 * state and collect input, and each button calls one editor method and then redraws. ShowTemplate
 * rebuilds the name and the entry list from editor_.working() and puts the selection back;
 * showing_ keeps the list's currentItemChanged from writing into editor_.selection while it
 * refills. Entry buttons read the form through Input, list buttons act on the selection, and
 * record commands report an EditorOutcome to the status line and the notifier. DocumentChanged
 * refills the name lists but redraws only when the editor says the shown template was read again
 * or is gone.
 */
#include "workbench/template_editor_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "document/tarvo_doc.h"
#include "model/notifier.h"
#include "workbench/document_report_view.h"
#include "workbench/editor_widgets.h"
#include "workbench/main_window.h"

namespace tarvo {

using editor_widgets::Button;
using editor_widgets::Q;
using editor_widgets::S;

TemplateEditorView::TemplateEditorView(WorkbenchDocument& d, Notifier& notifier, QWidget* parent)
    : ComponentEditorView(d, notifier, parent), editor_(d.doc, notifier) {
  // Build must run first, because FillLists and ShowTemplate fill the widgets it creates.
  Build();
  FillLists();
  ShowTemplate();
}

void TemplateEditorView::Build() {
  auto line = [this](const char* name, const QString& text) {
    auto* box = new QLineEdit(text, this);
    box->setObjectName(QLatin1String(name));
    return box;
  };
  auto combo = [this](const char* name, bool editable) {
    auto* box = new QComboBox(this);
    box->setObjectName(QLatin1String(name));
    box->setEditable(editable);
    return box;
  };

  name_ = line("templateName", {});
  fieldEntry_ = new QRadioButton(tr("Field"), this);
  fieldEntry_->setObjectName(QStringLiteral("templateFieldEntry"));
  // Field is the starting entry kind; the two radio buttons share this parent, so checking one
  // unchecks the other.
  fieldEntry_->setChecked(true);
  delimiterEntry_ = new QRadioButton(tr("Delimiter"), this);
  delimiterEntry_->setObjectName(QStringLiteral("templateDelimiterEntry"));
  field_ = combo("templateField", true);
  delimiterRepresentation_ = combo("templateDelimiterRepresentation", false);
  for (const char* r : {"ASCII", "EBCDIC", "HEX"}) delimiterRepresentation_->addItem(QLatin1String(r));
  // No representation is chosen at first, so Input leaves in.representation as it was made.
  delimiterRepresentation_->setCurrentIndex(-1);
  delimiterText_ = line("templateDelimiterText", {});
  bit_ = line("templateBit", QStringLiteral("0"));
  occurs_ = line("templateOccurs", QStringLiteral("1"));
  occursFromField_ = new QCheckBox(tr("Occurs From Field"), this);
  occursFromField_->setObjectName(QStringLiteral("templateOccursFromField"));
  occursField_ = combo("templateOccursField", true);
  condition_ = combo("templateCondition", true);
  optional_ = new QCheckBox(tr("Optional"), this);
  optional_->setObjectName(QStringLiteral("templateOptional"));

  entries_ = new QTreeWidget(this);
  entries_->setObjectName(QStringLiteral("templateEntries"));
  entries_->setRootIsDecorated(false);
  entries_->setColumnCount(static_cast<int>(kTemplateColumns.size()));
  QStringList headers;
  for (std::string_view h : kTemplateColumns) headers << Q(h);
  entries_->setHeaderLabels(headers);
  entries_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  status_ = editor_widgets::StatusLine(this);

  auto* form = new QFormLayout;
  form->addRow(tr("Template Name"), name_);
  auto* kind = new QHBoxLayout;
  kind->addWidget(fieldEntry_);
  kind->addWidget(delimiterEntry_);
  kind->addStretch();
  form->addRow(tr("Entry"), kind);
  form->addRow(tr("Field"), field_);
  form->addRow(tr("Delimiter Representation"), delimiterRepresentation_);
  form->addRow(tr("Delimiter Value"), delimiterText_);
  form->addRow(tr("Bit Number"), bit_);
  form->addRow(tr("Occurs"), occurs_);
  form->addRow(occursFromField_, occursField_);
  form->addRow(tr("Condition"), condition_);
  form->addRow(QString(), optional_);

  auto* entryButtons = new QHBoxLayout;
  entryButtons->addWidget(
      Button(this, "templateAppend", tr("Append"), [this] { EntryCommand(&TemplateEditor::Append); }));
  entryButtons->addWidget(Button(this, "templateInsert", tr("Insert"),
                                 [this] { EntryCommand(&TemplateEditor::InsertBeforeSelection); }));
  entryButtons->addWidget(
      Button(this, "templateRemove", tr("Remove"), [this] { ListCommand(&TemplateEditor::RemoveSelected); }));
  moveUp_ = Button(this, "templateMoveUp", tr("Move Up"), [this] { ListCommand(&TemplateEditor::MoveUp); });
  moveDown_ = Button(this, "templateMoveDown", tr("Move Down"), [this] { ListCommand(&TemplateEditor::MoveDown); });
  entryButtons->addWidget(moveUp_);
  entryButtons->addWidget(moveDown_);
  entryButtons->addStretch();

  auto* commands = new QHBoxLayout;
  commands->addWidget(Button(this, "templateAdd", tr("&Add"), [this] { Command(&TemplateEditor::Add); }));
  commands->addWidget(Button(this, "templateUpdate", tr("&Update"), [this] { Command(&TemplateEditor::Update); }));
  commands->addWidget(Button(this, "templateRead", tr("&Read"), [this] {
    // The name is copied so Read gets a string of its own, not a reference into editor_.name.
    const std::string wanted = editor_.name;
    Report(editor_.Read(wanted));
  }));
  commands->addWidget(
      Button(this, "templateReadNext", tr("Read &Next"), [this] { Command(&TemplateEditor::ReadNext); }));
  commands->addWidget(Button(this, "templateDelete", tr("&Delete"), [this] { Command(&TemplateEditor::Delete); }));
  commands->addWidget(Button(this, "templateXref", tr("&XRef"), [this] {
    (void)ShowCrossReference(window(), document(), ReportKind::Template, S(name_->text()));
  }));
  commands->addStretch();

  auto* page = new QVBoxLayout(this);
  page->addLayout(form);
  page->addLayout(entryButtons);
  page->addWidget(entries_, 1);
  page->addLayout(commands);
  page->addWidget(status_);

  // textEdited fires only for the user's typing, not for ShowTemplate's setText, so redrawing
  // never writes back into editor_.name.
  connect(name_, &QLineEdit::textEdited, this, [this](const QString& t) { editor_.name = S(t); });
  connect(entries_, &QTreeWidget::currentItemChanged, this, [this] {
    // ShowTemplate clears and refills the list, which moves the current item; showing_ keeps those
    // moves out of editor_.selection.
    if (showing_) return;
    const int row = entries_->indexOfTopLevelItem(entries_->currentItem());
    // Row -1 means no current item, which becomes no selection.
    editor_.selection = row < 0 ? std::nullopt : std::optional<std::size_t>(static_cast<std::size_t>(row));
    moveUp_->setEnabled(editor_.CanMoveUp());
    moveDown_->setEnabled(editor_.CanMoveDown());
  });
}

void TemplateEditorView::FillLists() {
  const CTarvoDoc& doc = document().doc;
  const auto fields = editor_widgets::NamesOf(doc.Fields());
  editor_widgets::FillNames(*field_, fields);
  editor_widgets::FillNames(*occursField_, fields);
  editor_widgets::FillNames(*condition_, editor_widgets::NamesOf(doc.Conditions()), true);
}

void TemplateEditorView::ShowTemplate() {
  // std::exchange keeps the previous value, so a nested call leaves showing_ set until the
  // outermost call ends.
  const bool was = std::exchange(showing_, true);
  name_->setText(Q(editor_.name));
  entries_->clear();
  for (const auto& e : editor_.working().entries()) {
    QStringList cells;
    for (const std::string& c : TemplateEditor::Row(*e)) cells << Q(c);
    entries_->addTopLevelItem(new QTreeWidgetItem(cells));
  }
  // A selection past the end, such as index 5 once the list holds 5 rows, is not made current.
  if (editor_.selection && *editor_.selection < editor_.working().size())
    entries_->setCurrentItem(entries_->topLevelItem(static_cast<int>(*editor_.selection)));
  moveUp_->setEnabled(editor_.CanMoveUp());
  moveDown_->setEnabled(editor_.CanMoveDown());
  showing_ = was;
}

TemplateEntryInput TemplateEditorView::Input() const {
  TemplateEntryInput in;
  in.delimiter = delimiterEntry_->isChecked();
  in.bitNumber = S(bit_->text());
  in.occursFromField = occursFromField_->isChecked();
  in.occursField = S(occursField_->currentText());
  in.occurs = S(occurs_->text());
  in.field = S(field_->currentText());
  // Index -1 leaves the representation unset; otherwise the index is cast straight to
  // DelimiterRepresentation, so the item order in Build must match the enum's.
  if (const int r = delimiterRepresentation_->currentIndex(); r >= 0)
    in.representation = static_cast<DelimiterRepresentation>(r);
  in.delimiterText = S(delimiterText_->text());
  in.condition = S(condition_->currentText());
  in.optional = optional_->isChecked();
  return in;
}

void TemplateEditorView::Refused(const Status& s) {
  // Only a failed Status shows a message; success stays silent.
  if (!s) notifier().Message(s.text(), Notifier::Kind::Error);
}

void TemplateEditorView::Report(const EditorOutcome& o) {
  // The template is redrawn first, then the status text is set; an error text also goes to the
  // notifier.
  ShowTemplate();
  status_->setText(Q(o.status));
  if (!o.error.empty()) notifier().Message(o.error, Notifier::Kind::Error);
}

void TemplateEditorView::EntryCommand(Status (TemplateEditor::*command)(const TemplateEntryInput&)) {
  // The list is redrawn whether or not the command was refused, and only then is a refusal shown.
  const Status s = (editor_.*command)(Input());
  ShowTemplate();
  Refused(s);
}

void TemplateEditorView::ListCommand(void (TemplateEditor::*command)()) {
  (editor_.*command)();
  ShowTemplate();
}

void TemplateEditorView::Command(EditorOutcome (TemplateEditor::*command)()) { Report((editor_.*command)()); }

void TemplateEditorView::DocumentChanged() {
  FillLists();
  const ShownChange change = editor_.DocumentChanged();
  // Any other change keeps the template on screen as it is; only a fresh read or a template that
  // is gone redraws it and clears the status line.
  if (change != ShownChange::ReadAgain && change != ShownChange::Gone) return;
  ShowTemplate();
  status_->clear();
}

bool TemplateEditorView::CanClose() { return editor_.CanLeave(); }

void TemplateEditorView::ShowFirst() {
  editor_.ShowFirst();
  ShowTemplate();
}

}  // namespace tarvo
