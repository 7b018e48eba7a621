// The field group editor window: the group's name, category and online
// flags, the entry inputs (field, action, value) with the entry list, and
// the table commands, over FieldGroupEditor.
#pragma once

#include "rules/rule_editors.h"
#include "workbench/rule_editor_form.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;

namespace tarvo {

class FieldGroupEditorView final : public RuleEditorFormOf<FieldGroupEditor, ReportKind::FieldGroup> {
  Q_OBJECT

 public:
  FieldGroupEditorView(WorkbenchDocument& d, Notifier& notifier, QWidget* parent = nullptr);

 protected:
  EditorOutcome ReadCommand() override { return editor_.Read(editor_.name); }
  [[nodiscard]] std::vector<std::string> AllNames() const override;
  EditorOutcome ReadNamed(const std::string& name) override { return editor_.Read(name); }
  [[nodiscard]] std::string CrossReferenceName() const override { return editor_.name; }
  void Gather() override;
  void Show() override;
  void OfferNames() override;

 private:
  // Adds an entry from the entry inputs; with `replacing` the selected entry
  // gives way to it (only once the new one was accepted).
  void AddEntry(bool replacing);
  void RemoveEntry();
  void EntrySelected(int row);

  QLineEdit* name_ = nullptr;
  QLineEdit* category_ = nullptr;
  QCheckBox* online_ = nullptr;
  QCheckBox* doNotReset_ = nullptr;
  QComboBox* field_ = nullptr;
  QComboBox* action_ = nullptr;
  QLineEdit* value_ = nullptr;
  QListWidget* entries_ = nullptr;
};

}  // namespace tarvo
