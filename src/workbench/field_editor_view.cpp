/*
 * Builds the field editor's boxes over a FieldEditor and keeps the two in step. ShowForm copies
 * editor_.form() into the boxes with showing_ set, and each change the user makes calls
 * TakeScreen, which rewrites the whole form from the boxes unless showing_ is set; the flag stops
 * ShowForm's own writes, which also fire change signals, from copying half-updated boxes into the
 * form. Each command runs on the FieldEditor and is followed by ShowForm. DocumentChanged refills
 * the length field, description table and template lists, then lets the editor decide whether the
 * form is redrawn. Focus on the name, value and length boxes sets the hint line.
 */
#include "workbench/field_editor_view.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "document/keyword_table.h"
#include "document/tarvo_doc.h"
#include "workbench/document_report_view.h"
#include "workbench/editor_widgets.h"
#include "workbench/main_window.h"

namespace tarvo {

using editor_widgets::Q;
using editor_widgets::S;

namespace {

// Each item's data is its index in the label array, so these lists rely on an enum value equal to
// its label's position.
template <std::size_t N>
void AddChoices(QComboBox& box, const std::array<std::string_view, N>& labels) {
  for (std::size_t i = 0; i < N; ++i) box.addItem(Q(labels[i]), static_cast<int>(i));
}

// Here the data is the keyword's own value, so table order need not follow the values.
void AddChoices(QComboBox& box, const KeywordTable& table) {
  for (const KeywordEntry& e : table.entries) box.addItem(Q(e.keyword), static_cast<int>(e.value));
}

// The choice whose stored value is `v`; none for a value the list lacks
// (an unset member).
template <typename E>
void Select(QComboBox& box, E v) {
  box.setCurrentIndex(box.findData(static_cast<int>(v)));
}

template <typename E>
E Chosen(const QComboBox& box, E none) {
  // With no choice the caller's `none` is used: kUnset for most lists, and a real default where
  // the list has no unset entry.
  return box.currentIndex() < 0 ? none : static_cast<E>(box.currentData().toInt());
}

// Blank, non-numeric and out-of-range text all give 0; "70000" gives 0, " 12 " gives 12.
std::uint16_t Number(const QLineEdit& box) {
  bool ok = false;
  const uint v = box.text().trimmed().toUInt(&ok);
  return ok && v <= 0xFFFF ? static_cast<std::uint16_t>(v) : 0;
}

QLineEdit* NumberBox(QWidget* parent, const char* name) {
  auto* box = new QLineEdit(parent);
  box->setObjectName(QLatin1String(name));
  // The validator still accepts an empty box while typing, so Number keeps its own checks.
  box->setValidator(new QIntValidator(0, 0xFFFF, box));
  return box;
}

// Only fields of type FIELDLEN are offered as length fields.
std::vector<std::string> LengthFieldNames(const CTarvoDoc& doc) {
  std::vector<std::string> names;
  for (const auto& [name, def] : doc.Fields())
    if (def.type == FieldType::FIELDLEN) names.push_back(name);
  return names;
}

}  // namespace

// The boxes must exist before the lists are filled, and the lists are filled before ShowForm puts
// the form's names into them.
FieldEditorView::FieldEditorView(WorkbenchDocument& d, Notifier& notifier, QWidget* parent)
    : ComponentEditorView(d, notifier, parent), editor_(d.doc, notifier) {
  Build();
  FillLists();
  ShowForm();
}

void FieldEditorView::Build() {
  auto line = [this](const char* name) {
    auto* box = new QLineEdit(this);
    box->setObjectName(QLatin1String(name));
    return box;
  };
  auto combo = [this](const char* name, bool editable) {
    auto* box = new QComboBox(this);
    box->setObjectName(QLatin1String(name));
    box->setEditable(editable);
    return box;
  };
  auto check = [this](const char* name, const QString& text) {
    auto* box = new QCheckBox(text, this);
    box->setObjectName(QLatin1String(name));
    return box;
  };

  name_ = line("fieldName");
  type_ = combo("fieldType", false);
  AddChoices(*type_, kFieldTypeLabels);
  representation_ = combo("fieldRepresentation", false);
  AddChoices(*representation_, kRepresentationLabels);
  length_ = NumberBox(this, "fieldLength");
  value_ = line("fieldValue");
  variableLength_ = check("fieldVariableLength", tr("Variable Length"));
  numeric_ = check("fieldNumeric", tr("Numeric"));
  dateFormat_ = combo("fieldDateFormat", false);
  AddChoices(*dateFormat_, kDateFormatKeywords);
  timeFormat_ = combo("fieldTimeFormat", false);
  AddChoices(*timeFormat_, kTimeFormatKeywords);
  counterMin_ = line("fieldCounterMin");
  counterMax_ = line("fieldCounterMax");
  // Editable boxes accept a name not in the list; TakeScreen reads their current text.
  lengthField_ = combo("fieldLengthField", true);
  lengthFieldType_ = combo("fieldLengthFieldType", false);
  AddChoices(*lengthFieldType_, kLengthFieldTypeLabels);
  lengthIncluded_ = check("fieldLengthIncluded", tr("Length Included"));
  descriptionTable_ = combo("fieldDescriptionTable", true);
  template_ = combo("fieldTemplate", true);
  tokenType_ = combo("fieldTokenType", false);
  AddChoices(*tokenType_, kTokenTypeLabels);
  tokenIdLength_ = NumberBox(this, "fieldTokenIdLength");
  tokenLengthLength_ = NumberBox(this, "fieldTokenLengthLength");
  hint_ = new QLabel(this);
  hint_->setObjectName(QStringLiteral("hint"));
  status_ = editor_widgets::StatusLine(this);

  auto* form = new QFormLayout;
  form->addRow(tr("Field Name"), name_);
  form->addRow(tr("Field Type"), type_);
  form->addRow(tr("Data Representation"), representation_);
  form->addRow(Q(kFieldLengthLabel), length_);
  form->addRow(tr("Field Value"), value_);
  auto* flags = new QHBoxLayout;
  flags->addWidget(variableLength_);
  flags->addWidget(numeric_);
  flags->addStretch();
  form->addRow(QString(), flags);
  form->addRow(tr("Date Format"), dateFormat_);
  form->addRow(tr("Time Format"), timeFormat_);
  form->addRow(tr("Counter Minimum"), counterMin_);
  form->addRow(tr("Counter Maximum"), counterMax_);
  form->addRow(tr("Length Field"), lengthField_);
  form->addRow(tr("Length Field Type"), lengthFieldType_);
  form->addRow(QString(), lengthIncluded_);
  form->addRow(tr("Description Table"), descriptionTable_);
  form->addRow(tr("Template"), template_);
  form->addRow(tr("Token Type"), tokenType_);
  form->addRow(tr("Token ID Length"), tokenIdLength_);
  form->addRow(tr("Token Length Length"), tokenLengthLength_);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(editor_widgets::Button(this, "fieldAdd", tr("&Add"), [this] { Run(&FieldEditor::Add); }));
  buttons->addWidget(
      editor_widgets::Button(this, "fieldUpdate", tr("&Update"), [this] { Run(&FieldEditor::Update); }));
  // Read bypasses Run: it uses the name already in the form, kept current by TakeScreen, discards
  // the Status and redraws, so the outcome shows through the status line.
  buttons->addWidget(editor_widgets::Button(this, "fieldRead", tr("&Read"), [this] {
    const std::string wanted = editor_.form().name;
    (void)editor_.Read(wanted);
    ShowForm();
  }));
  buttons->addWidget(
      editor_widgets::Button(this, "fieldReadNext", tr("Read &Next"), [this] { Run(&FieldEditor::ReadNext); }));
  buttons->addWidget(
      editor_widgets::Button(this, "fieldDelete", tr("&Delete"), [this] { Run(&FieldEditor::Delete); }));
  buttons->addWidget(editor_widgets::Button(this, "fieldXref", tr("&XRef"), [this] {
    (void)ShowCrossReference(window(), document(), ReportKind::Field, S(name_->text()));
  }));
  buttons->addStretch();

  auto* page = new QVBoxLayout(this);
  page->addLayout(form);
  page->addWidget(hint_);
  page->addLayout(buttons);
  page->addWidget(status_);
  page->addStretch();

  // The name box goes through NameEdited so bad characters are removed before the form is updated.
  connect(name_, &QLineEdit::textEdited, this, &FieldEditorView::NameEdited);
  for (QLineEdit* box : {length_, value_, counterMin_, counterMax_, tokenIdLength_, tokenLengthLength_})
    connect(box, &QLineEdit::textEdited, this, [this] { TakeScreen(); });
  // currentIndexChanged also fires when ShowForm selects a value, which is why TakeScreen checks
  // showing_.
  for (QComboBox* box : {type_, representation_, dateFormat_, timeFormat_, lengthFieldType_, tokenType_})
    connect(box, &QComboBox::currentIndexChanged, this, [this] { TakeScreen(); });
  for (QComboBox* box : {lengthField_, descriptionTable_, template_})
    connect(box, &QComboBox::editTextChanged, this, [this] { TakeScreen(); });
  for (QCheckBox* box : {variableLength_, numeric_, lengthIncluded_})
    connect(box, &QCheckBox::toggled, this, [this] { TakeScreen(); });
  // These three boxes are watched for focus to set the hint.
  for (QLineEdit* box : {name_, value_, length_}) box->installEventFilter(this);
}

// Focus entering a watched box shows its hint and focus leaving any of them clears it; the event
// is always passed on, never consumed.
bool FieldEditorView::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn) {
    if (watched == name_) hint_->setText(Q(FieldEditor::HintFor(FieldEditor::Box::Name)));
    if (watched == value_) hint_->setText(Q(FieldEditor::HintFor(FieldEditor::Box::Value)));
    if (watched == length_) hint_->setText(Q(FieldEditor::HintFor(FieldEditor::Box::Length)));
  } else if (event->type() == QEvent::FocusOut) {
    hint_->clear();
  }
  return ComponentEditorView::eventFilter(watched, event);
}

void FieldEditorView::FillLists() {
  // std::exchange saves the old flag so a nested call restores it rather than clearing it too
  // early.
  const bool was = std::exchange(showing_, true);
  const CTarvoDoc& doc = document().doc;
  editor_widgets::FillNames(*lengthField_, LengthFieldNames(doc));
  editor_widgets::FillNames(*descriptionTable_, editor_widgets::NamesOf(doc.DescriptionTables()));
  editor_widgets::FillNames(*template_, editor_widgets::NamesOf(doc.Templates()));
  showing_ = was;
}

void FieldEditorView::ShowForm() {
  const bool was = std::exchange(showing_, true);
  const FieldDef& f = editor_.form();
  name_->setText(Q(f.name));
  Select(*type_, f.type);
  Select(*representation_, f.representation);
  length_->setText(QString::number(f.length));
  value_->setText(Q(f.defaultValue));
  variableLength_->setChecked(f.variableLength);
  numeric_->setChecked(f.numeric);
  Select(*dateFormat_, f.dateFormat);
  Select(*timeFormat_, f.timeFormat);
  counterMin_->setText(Q(f.counterMin));
  counterMax_->setText(Q(f.counterMax));
  // setEditText shows the stored name even when the list lacks it.
  lengthField_->setEditText(Q(f.lengthField));
  Select(*lengthFieldType_, f.lengthFieldType);
  lengthIncluded_->setChecked(f.lengthIncluded);
  descriptionTable_->setEditText(Q(f.descriptionTable));
  template_->setEditText(Q(f.templateName));
  Select(*tokenType_, f.tokenType);
  tokenIdLength_->setText(QString::number(f.tokenIdLength));
  tokenLengthLength_->setText(QString::number(f.tokenLengthLength));
  status_->setText(Q(editor_.status()));
  showing_ = was;
}

// Every edit rewrites all members of the form from the boxes, not only the one that changed.
void FieldEditorView::TakeScreen() {
  if (showing_) return;
  FieldDef& f = editor_.form();
  f.name = S(name_->text());
  f.type = Chosen(*type_, FieldType::kUnset);
  f.representation = Chosen(*representation_, Representation::kUnset);
  f.length = Number(*length_);
  f.defaultValue = S(value_->text());
  f.variableLength = variableLength_->isChecked();
  f.numeric = numeric_->isChecked();
  f.dateFormat = Chosen(*dateFormat_, DateFormat::kUnset);
  f.timeFormat = Chosen(*timeFormat_, TimeFormat::kUnset);
  f.counterMin = S(counterMin_->text());
  f.counterMax = S(counterMax_->text());
  f.lengthField = S(lengthField_->currentText());
  // With no choice the length field type becomes BYTESCOUNT and the token type BASE24, not an
  // unset value.
  f.lengthFieldType = Chosen(*lengthFieldType_, LengthFieldType::BYTESCOUNT);
  f.lengthIncluded = lengthIncluded_->isChecked();
  f.descriptionTable = S(descriptionTable_->currentText());
  f.templateName = S(template_->currentText());
  f.tokenType = Chosen(*tokenType_, TokenType::BASE24);
  f.tokenIdLength = Number(*tokenIdLength_);
  f.tokenLengthLength = Number(*tokenLengthLength_);
}

void FieldEditorView::NameEdited(const QString& typed) {
  bool rejected = false;
  const std::string kept = FieldEditor::FilterName(S(typed), &rejected);
  if (rejected) {
    QApplication::beep();
    // The caret moves back by the number of characters dropped: "AB#C" with the caret after '#' at
    // 3 is kept as "ABC", and the caret goes to 2, where '#' was; it never goes below 0.
    const int cursor = name_->cursorPosition() - static_cast<int>(typed.size() - static_cast<qsizetype>(kept.size()));
    name_->setText(Q(kept));
    name_->setCursorPosition(std::max(cursor, 0));
  }
  // The form is updated whether or not a character was rejected; setText does not emit textEdited,
  // so this does not recurse.
  TakeScreen();
}

// The Status is dropped because ShowForm puts editor_.status() on the status line.
void FieldEditorView::Run(Status (FieldEditor::*command)()) {
  (void)(editor_.*command)();
  ShowForm();
}

void FieldEditorView::DocumentChanged() {
  FillLists();
  const ShownChange change = editor_.DocumentChanged();
  // Other outcomes leave the boxes alone, so anything typed but not yet saved stays on screen.
  if (change == ShownChange::ReadAgain || change == ShownChange::Gone) ShowForm();
}

// Whether the window may close is the editor's decision alone.
bool FieldEditorView::CanClose() { return editor_.CanLeave(); }

void FieldEditorView::ShowFirst() {
  editor_.ShowFirst();
  ShowForm();
}

}  // namespace tarvo
