// The message definition editor window: the definition page (name,
// template, "Message ID Condition", "Reply Message"), the capture and
// replace pages that move names from "Available Field Groups" into their
// lists, and the table commands, over MessageEditor.
#pragma once

#include "rules/message_editor.h"
#include "workbench/rule_editor_form.h"

class QComboBox;
class QLineEdit;
class QListWidget;
class QTabWidget;

namespace tarvo {

class MessageEditorView final : public RuleEditorForm {
  Q_OBJECT

 public:
  MessageEditorView(WorkbenchDocument& d, Notifier& notifier, QWidget* parent = nullptr);

  [[nodiscard]] const MessageEditor& editor() const noexcept { return editor_; }

 protected:
  EditorOutcome AddCommand() override { return editor_.Add(); }
  EditorOutcome UpdateCommand() override { return editor_.Update(); }
  EditorOutcome ReadCommand() override { return editor_.Read(editor_.name); }
  EditorOutcome ReadNextCommand() override { return editor_.ReadNext(); }
  EditorOutcome DeleteCommand() override { return editor_.Delete(); }
  [[nodiscard]] std::vector<std::string> AllNames() const override { return editor_.ListAll(); }
  EditorOutcome ReadNamed(const std::string& name) override { return editor_.Read(name); }
  [[nodiscard]] ReportKind CrossReferenceKind() const override { return ReportKind::Message; }
  [[nodiscard]] std::string CrossReferenceName() const override { return editor_.name; }
  void Gather() override;
  void Show() override;
  void OfferNames() override;
  ShownChange FollowDocument() override { return editor_.DocumentChanged(); }
  void ClearInputs() override { editor_.Clear(); }

 private:
  // One field-group page: the available names, the list and its buttons.
  struct GroupPage {
    QListWidget* available = nullptr;
    QListWidget* list = nullptr;
  };
  QWidget* MakeGroupPage(GroupPage& page, const char* prefix, const QString& listLabel, const QString& addText,
                         const QString& removeText, bool (MessageEditor::*add)(std::string_view),
                         void (MessageEditor::*remove)(std::size_t));

  MessageEditor editor_;
  QTabWidget* pages_ = nullptr;
  QLineEdit* name_ = nullptr;
  QComboBox* template_ = nullptr;
  QComboBox* condition_ = nullptr;
  QComboBox* reply_ = nullptr;
  GroupPage capture_;
  GroupPage replace_;
};

}  // namespace tarvo
