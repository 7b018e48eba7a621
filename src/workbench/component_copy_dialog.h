// The "Component Copy Dialog": copies chosen definitions of one kind from
// one open document to another. Its rules are ComponentCopy's
// (document/component_copy.h); this widget only shows them. The destination
// changes through its add and delete by name, so it is marked modified and
// its open windows hear of the change.
#pragma once

#include <QDialog>

#include <memory>
#include <span>
#include <vector>

#include "document/component_copy.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace tarvo {

class Notifier;
struct WorkbenchDocument;

class ComponentCopyDialog final : public QDialog {
  Q_OBJECT

 public:
  // `documents`: every open simulation document, in the workbench's order;
  // they stay open while the dialog lives (it is modal).
  ComponentCopyDialog(std::vector<ComponentCopy::OpenDocument> documents, Notifier& notifier,
                      QWidget* parent = nullptr);
  ~ComponentCopyDialog() override;

  // "Copy": copies the selected lines, shows the clash text for each
  // definition the destination already has (overwrite off), and closes.
  void CopyClicked();

  [[nodiscard]] const ComponentCopy& state() const noexcept { return copy_; }
  [[nodiscard]] QComboBox& source() const noexcept { return *source_; }
  [[nodiscard]] QComboBox& destination() const noexcept { return *destination_; }
  [[nodiscard]] QRadioButton& kindButton(CopyKind kind) const;
  [[nodiscard]] QListWidget& list() const noexcept { return *list_; }
  [[nodiscard]] QCheckBox& overwrite() const noexcept { return *overwrite_; }
  [[nodiscard]] QPushButton& copyButton() const noexcept { return *copyButton_; }
  [[nodiscard]] QPushButton& cancelButton() const noexcept { return *cancelButton_; }

 private:
  void KindChosen(CopyKind kind);
  void SelectionChanged();
  void Refresh();

  ComponentCopy copy_;
  Notifier& notifier_;
  QComboBox* source_ = nullptr;
  QComboBox* destination_ = nullptr;
  std::vector<QRadioButton*> kinds_;  // in kCopyKindLabels order
  QButtonGroup* kindGroup_ = nullptr;
  QListWidget* list_ = nullptr;
  QCheckBox* overwrite_ = nullptr;
  QPushButton* copyButton_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
};

// The open documents as the dialog lists them: each by its title.
[[nodiscard]] std::vector<ComponentCopy::OpenDocument> CopyDocuments(
    std::span<const std::unique_ptr<WorkbenchDocument>> documents);

}  // namespace tarvo
