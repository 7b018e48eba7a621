// The description table editor window: the table's name, the key and
// description inputs with the entry list, and the table commands, over
// DescriptionTableEditor.
#pragma once

#include "rules/description_table_editor.h"
#include "workbench/rule_editor_form.h"

class QLineEdit;
class QListWidget;

namespace tarvo {

class DescriptionTableEditorView final : public RuleEditorFormOf<DescriptionTableEditor, ReportKind::DescriptionTable> {
  Q_OBJECT

 public:
  DescriptionTableEditorView(WorkbenchDocument& d, Notifier& notifier, QWidget* parent = nullptr);

 protected:
  [[nodiscard]] std::vector<std::string> AllNames() const override { return editor_.ListAll(); }
  EditorOutcome ReadCommand() override { return editor_.Read(editor_.name); }
  EditorOutcome ReadNamed(const std::string& name) override { return editor_.Read(name); }
  [[nodiscard]] std::string CrossReferenceName() const override { return editor_.name; }
  void Gather() override;
  void Show() override;
  void OfferNames() override {}

 private:
  // Runs an entry command; its refusal is shown in a message box.
  void EntryCommand(Status (DescriptionTableEditor::*command)());
  void LineSelected(int row);

  QLineEdit* name_ = nullptr;
  QLineEdit* key_ = nullptr;
  QLineEdit* description_ = nullptr;
  QListWidget* entries_ = nullptr;
};

}  // namespace tarvo
