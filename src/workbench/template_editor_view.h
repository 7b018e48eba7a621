// The template editor window: the template's name, the inputs of one entry
// (a field or a delimiter, bit number, occurs count or field, condition,
// optional), the five-column entry list with its moves, the commands Add,
// Update, Read, Read Next and Delete, and the status line. The rules are
// TemplateEditor's; this window shows its working template.
#pragma once

#include "engine/template_editor.h"
#include "workbench/component_editor.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;

namespace tarvo {

class TemplateEditorView final : public ComponentEditorView {
  Q_OBJECT

 public:
  TemplateEditorView(WorkbenchDocument& d, Notifier& notifier, QWidget* parent = nullptr);

  void DocumentChanged() override;
  [[nodiscard]] bool CanClose() override;
  void ShowFirst() override;

  [[nodiscard]] const TemplateEditor& editor() const noexcept { return editor_; }

 private:
  void Build();
  void FillLists();
  // The working template onto the name box and the list.
  void ShowTemplate();
  [[nodiscard]] TemplateEntryInput Input() const;
  // A refused entry input or a command's outcome, told to the user.
  void Refused(const Status& s);
  void Report(const EditorOutcome& o);
  void EntryCommand(Status (TemplateEditor::*command)(const TemplateEntryInput&));
  void ListCommand(void (TemplateEditor::*command)());
  void Command(EditorOutcome (TemplateEditor::*command)());

  TemplateEditor editor_;
  bool showing_ = false;  // the screen is being set from the editor

  QLineEdit* name_ = nullptr;
  QRadioButton* fieldEntry_ = nullptr;
  QRadioButton* delimiterEntry_ = nullptr;
  QComboBox* field_ = nullptr;
  QComboBox* delimiterRepresentation_ = nullptr;
  QLineEdit* delimiterText_ = nullptr;
  QLineEdit* bit_ = nullptr;
  QLineEdit* occurs_ = nullptr;
  QCheckBox* occursFromField_ = nullptr;
  QComboBox* occursField_ = nullptr;
  QComboBox* condition_ = nullptr;
  QCheckBox* optional_ = nullptr;
  QTreeWidget* entries_ = nullptr;
  QPushButton* moveUp_ = nullptr;
  QPushButton* moveDown_ = nullptr;
  QLabel* status_ = nullptr;
};

}  // namespace tarvo
