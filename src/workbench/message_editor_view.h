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

class MessageEditorView final : public RuleEditorFormOf<MessageEditor, ReportKind::Message> {
  Q_OBJECT

 public:
  MessageEditorView(WorkbenchDocument& d, Notifier& notifier, QWidget* parent = nullptr);

 protected:
  [[nodiscard]] std::vector<std::string> AllNames() const override { return editor_.ListAll(); }
  EditorOutcome ReadCommand() override { return editor_.Read(editor_.name); }
  EditorOutcome ReadNamed(const std::string& name) override { return editor_.Read(name); }
  [[nodiscard]] std::string CrossReferenceName() const override { return editor_.name; }
  void Gather() override;
  void Show() override;
  void OfferNames() override;

 private:
  // One field-group page: the available names, the list and its buttons.
  struct GroupPage {
    QListWidget* available = nullptr;
    QListWidget* list = nullptr;
  };
  QWidget* MakeGroupPage(GroupPage& page, const char* prefix, const QString& listLabel, const QString& addText,
                         const QString& removeText, bool (MessageEditor::*add)(std::string_view),
                         void (MessageEditor::*remove)(std::size_t));

  QTabWidget* pages_ = nullptr;
  QLineEdit* name_ = nullptr;
  QComboBox* template_ = nullptr;
  QComboBox* condition_ = nullptr;
  QComboBox* reply_ = nullptr;
  GroupPage capture_;
  GroupPage replace_;
};

}  // namespace tarvo
