// The field editor window: the boxes of one field definition, the commands
// Add, Update, Read, Read Next and Delete, the hint of the box being edited
// and the status line. The rules are FieldEditor's; this window shows its
// form and hands it what is typed.
#pragma once

#include "document/field_editor.h"
#include "workbench/component_editor.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace tarvo {

class FieldEditorView final : public ComponentEditorView {
  Q_OBJECT

 public:
  FieldEditorView(WorkbenchDocument& d, Notifier& notifier, QWidget* parent = nullptr);

  void DocumentChanged() override;
  [[nodiscard]] bool CanClose() override;
  void ShowFirst() override;

  [[nodiscard]] const FieldEditor& editor() const noexcept { return editor_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Build();
  void FillLists();
  // The form onto the boxes, and the boxes into the form.
  void ShowForm();
  void TakeScreen();
  void NameEdited(const QString& typed);
  void Run(Status (FieldEditor::*command)());

  FieldEditor editor_;
  bool showing_ = false;  // boxes are being set from the form

  QLineEdit* name_ = nullptr;
  QComboBox* type_ = nullptr;
  QComboBox* representation_ = nullptr;
  QLineEdit* length_ = nullptr;
  QLineEdit* value_ = nullptr;
  QCheckBox* variableLength_ = nullptr;
  QCheckBox* numeric_ = nullptr;
  QComboBox* dateFormat_ = nullptr;
  QComboBox* timeFormat_ = nullptr;
  QLineEdit* counterMin_ = nullptr;
  QLineEdit* counterMax_ = nullptr;
  QComboBox* lengthField_ = nullptr;
  QComboBox* lengthFieldType_ = nullptr;
  QCheckBox* lengthIncluded_ = nullptr;
  QComboBox* descriptionTable_ = nullptr;
  QComboBox* template_ = nullptr;
  QComboBox* tokenType_ = nullptr;
  QLineEdit* tokenIdLength_ = nullptr;
  QLineEdit* tokenLengthLength_ = nullptr;
  QLabel* hint_ = nullptr;
  QLabel* status_ = nullptr;
};

}  // namespace tarvo
