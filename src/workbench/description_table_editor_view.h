// The description table editor window: the table's name, the key and
// description inputs with the entry list, and the table commands, over
// DescriptionTableEditor.
#pragma once

#include "rules/description_table_editor.h"
#include "workbench/rule_editor_form.h"

class QLineEdit;
class QListWidget;

namespace tarvo {

class DescriptionTableEditorView final : public RuleEditorForm {
  Q_OBJECT

 public:
  DescriptionTableEditorView(WorkbenchDocument& d, Notifier& notifier, QWidget* parent = nullptr);

  [[nodiscard]] const DescriptionTableEditor& editor() const noexcept { return editor_; }

 protected:
  EditorOutcome AddCommand() override { return editor_.Add(); }
  EditorOutcome UpdateCommand() override { return editor_.Update(); }
  EditorOutcome ReadCommand() override { return editor_.Read(editor_.name); }
  EditorOutcome ReadNextCommand() override { return editor_.ReadNext(); }
  EditorOutcome DeleteCommand() override { return editor_.Delete(); }
  [[nodiscard]] std::vector<std::string> AllNames() const override { return editor_.ListAll(); }
  EditorOutcome ReadNamed(const std::string& name) override { return editor_.Read(name); }
  [[nodiscard]] ReportKind CrossReferenceKind() const override { return ReportKind::DescriptionTable; }
  [[nodiscard]] std::string CrossReferenceName() const override { return editor_.name; }
  void Gather() override;
  void Show() override;
  void OfferNames() override {}
  ShownChange FollowDocument() override { return editor_.DocumentChanged(); }
  void ClearInputs() override { editor_.Clear(); }

 private:
  // Runs an entry command; its refusal is shown in a message box.
  void EntryCommand(Status (DescriptionTableEditor::*command)());
  void LineSelected(int row);

  DescriptionTableEditor editor_;
  QLineEdit* name_ = nullptr;
  QLineEdit* key_ = nullptr;
  QLineEdit* description_ = nullptr;
  QListWidget* entries_ = nullptr;
};

}  // namespace tarvo
