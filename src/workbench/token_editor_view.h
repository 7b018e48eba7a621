// The token editor window: the token buffer field, the token ID, its name
// and template, and the table commands, over TokenEditor.
#pragma once

#include "rules/rule_editors.h"
#include "workbench/rule_editor_form.h"

class QComboBox;
class QLineEdit;

namespace tarvo {

class TokenEditorView final : public RuleEditorForm {
  Q_OBJECT

 public:
  TokenEditorView(WorkbenchDocument& d, Notifier& notifier, QWidget* parent = nullptr);

  [[nodiscard]] const TokenEditor& editor() const noexcept { return editor_; }

 protected:
  EditorOutcome AddCommand() override { return editor_.Add(); }
  EditorOutcome UpdateCommand() override { return editor_.Update(); }
  EditorOutcome ReadCommand() override { return editor_.Read(); }
  EditorOutcome ReadNextCommand() override { return editor_.ReadNext(); }
  EditorOutcome DeleteCommand() override { return editor_.Delete(); }
  [[nodiscard]] std::vector<std::string> AllNames() const override { return editor_.ListAll(); }
  EditorOutcome ReadNamed(const std::string& key) override;
  [[nodiscard]] ReportKind CrossReferenceKind() const override { return ReportKind::Token; }
  [[nodiscard]] std::string CrossReferenceName() const override;
  void Gather() override;
  void Show() override;
  void OfferNames() override;
  ShownChange FollowDocument() override { return editor_.DocumentChanged(); }
  void ClearInputs() override { editor_.Clear(); }

 private:

  TokenEditor editor_;
  QComboBox* buffer_ = nullptr;
  QLineEdit* id_ = nullptr;
  QLineEdit* name_ = nullptr;
  QComboBox* template_ = nullptr;
};

}  // namespace tarvo
