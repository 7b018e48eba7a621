// What the message-rule editor windows (field group, token, description
// table, message definition) share: the row of commands every one of them
// carries, the status line, how a command's outcome is shown, the picker of
// every name ("&List All") and the cross-reference request. Each window is a
// thin form over its controller.
#pragma once

#include <QString>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/editor_outcome.h"
#include "rules/document_report.h"
#include "model/shown_component.h"
#include "workbench/component_editor.h"

class QBoxLayout;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace tarvo {

class RuleEditorForm : public ComponentEditorView {
  Q_OBJECT

 public:
  RuleEditorForm(WorkbenchDocument& d, Notifier& notifier, QWidget* parent);

  // Bytes to and from the screen; definitions are Latin-1 texts.
  [[nodiscard]] static QString Latin1(std::string_view text);
  [[nodiscard]] static std::string Bytes(const QString& text);

  [[nodiscard]] QLabel* statusLine() const noexcept { return status_; }
  [[nodiscard]] QListWidget* allNames() const noexcept { return allNames_; }
  // These editors have no unsaved-changes question.
  [[nodiscard]] bool CanClose() override { return true; }
  // Offers the document's names again and follows the definition on
  // screen: gone, it leaves the screen; changed, it is read again unless
  // the screen holds edits.
  void DocumentChanged() final;
  // The first definition, as a first "Read Next" on an empty form.
  void ShowFirst() final;

 signals:
  // "&Xref": the cross-reference report of the definition on screen.
  void crossReferenceRequested(tarvo::ReportKind kind, const QString& name);

 protected:
  // A push button with the given text and object name running `run`.
  QPushButton* AddButton(QBoxLayout* row, const QString& text, const char* name, std::function<void()> run);
  // The row of table commands: add, update, read, read next, delete, list
  // all and cross-reference, then the status line, added to `layout`.
  void AddCommandRow(QBoxLayout* layout);

  // Shows an outcome: its message box text, if any, then its status text.
  // An outcome without texts (a declined question) leaves the status.
  void Report(const EditorOutcome& outcome);
  void ClearStatus();

  // Offers `names` in an editable picker, keeping what it shows.
  static void Offer(QComboBox* box, const std::vector<std::string>& names, bool withNone = false);
  static void SetText(QLineEdit* edit, const std::string& text);
  static void SetText(QComboBox* box, const std::string& text);

  // The form's commands, run by the command row.
  virtual EditorOutcome AddCommand() = 0;
  virtual EditorOutcome UpdateCommand() = 0;
  virtual EditorOutcome ReadCommand() = 0;
  virtual EditorOutcome ReadNextCommand() = 0;
  virtual EditorOutcome DeleteCommand() = 0;
  // Every name "&List All" offers, and reading the one picked.
  [[nodiscard]] virtual std::vector<std::string> AllNames() const = 0;
  virtual EditorOutcome ReadNamed(const std::string& name) = 0;
  // What "&Xref" reports on: the kind and the name on screen.
  [[nodiscard]] virtual ReportKind CrossReferenceKind() const = 0;
  [[nodiscard]] virtual std::string CrossReferenceName() const = 0;

  // Screen to controller inputs, and controller to screen.
  virtual void Gather() = 0;
  virtual void Show() = 0;
  // The pickers' names from the document.
  virtual void OfferNames() = 0;
  // The controller's part of DocumentChanged, and emptying its inputs.
  virtual ShownChange FollowDocument() = 0;
  virtual void ClearInputs() = 0;

  // Runs a command between gathering the screen and showing the result.
  void Run(const std::function<EditorOutcome()>& command);

 private:
  void ListAll();

  QLabel* status_ = nullptr;
  QListWidget* allNames_ = nullptr;
};

// The form over one controller `Editor` whose cross-references are of
// `kKind`: the commands every controller has in common go straight to it.
template <class Editor, ReportKind kKind>
class RuleEditorFormOf : public RuleEditorForm {
 public:
  RuleEditorFormOf(WorkbenchDocument& d, Notifier& notifier, QWidget* parent)
      : RuleEditorForm(d, notifier, parent), editor_(d.doc, notifier) {}

  [[nodiscard]] const Editor& editor() const noexcept { return editor_; }

 protected:
  EditorOutcome AddCommand() override { return editor_.Add(); }
  EditorOutcome UpdateCommand() override { return editor_.Update(); }
  EditorOutcome ReadNextCommand() override { return editor_.ReadNext(); }
  EditorOutcome DeleteCommand() override { return editor_.Delete(); }
  [[nodiscard]] ReportKind CrossReferenceKind() const override { return kKind; }
  ShownChange FollowDocument() override { return editor_.DocumentChanged(); }
  void ClearInputs() override { editor_.Clear(); }

  Editor editor_;
};

}  // namespace tarvo
