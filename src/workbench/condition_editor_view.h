// The condition editor window: the condition's name, its entry list indented
// per open bracket, the pages "Field Comparison" and "Another Condition", the
// words AND, OR, NOT and the brackets, the commands Add, Update, Read, Read
// Next and Delete, and the status line. The rules are ConditionEditor's.
#pragma once

#include "rules/condition_editor.h"
#include "workbench/component_editor.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;

namespace tarvo {

class ConditionEditorView final : public ComponentEditorView {
  Q_OBJECT

 public:
  ConditionEditorView(WorkbenchDocument& d, Notifier& notifier, QWidget* parent = nullptr);

  void DocumentChanged() override;
  [[nodiscard]] bool CanClose() override;
  void ShowFirst() override;

  [[nodiscard]] const ConditionEditor& editor() const noexcept { return editor_; }

 private:
  void Build();
  void FillLists();
  // The name and the entry lines onto the screen.
  void ShowCondition();
  void EntryAdded(const Status& s);
  void Report(const EditorOutcome& o);
  void Command(EditorOutcome (ConditionEditor::*command)());

  ConditionEditor editor_;
  bool showing_ = false;  // the screen is being set from the editor

  QLineEdit* name_ = nullptr;
  QListWidget* entries_ = nullptr;
  QComboBox* field_ = nullptr;
  QComboBox* operator_ = nullptr;
  QLineEdit* value_ = nullptr;
  QComboBox* other_ = nullptr;
  QLabel* status_ = nullptr;
};

}  // namespace tarvo
