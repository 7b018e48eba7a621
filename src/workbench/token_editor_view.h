// The token editor window: the token buffer field, the token ID, its name
// and template, and the table commands, over TokenEditor.
#pragma once

#include "rules/rule_editors.h"
#include "workbench/rule_editor_form.h"

class QComboBox;
class QLineEdit;

namespace tarvo {

class TokenEditorView final : public RuleEditorFormOf<TokenEditor, ReportKind::Token> {
  Q_OBJECT

 public:
  TokenEditorView(WorkbenchDocument& d, Notifier& notifier, QWidget* parent = nullptr);

 protected:
  [[nodiscard]] std::vector<std::string> AllNames() const override { return editor_.ListAll(); }
  EditorOutcome ReadCommand() override { return editor_.Read(); }
  EditorOutcome ReadNamed(const std::string& key) override;
  [[nodiscard]] std::string CrossReferenceName() const override;
  void Gather() override;
  void Show() override;
  void OfferNames() override;

 private:

  QComboBox* buffer_ = nullptr;
  QLineEdit* id_ = nullptr;
  QLineEdit* name_ = nullptr;
  QComboBox* template_ = nullptr;
};

}  // namespace tarvo
