// The message detail window ("Tarvo, Message Detail"): one message of a
// list, field by field and as raw bytes, over MessageDetailController. The
// field list reads the controller's lines through FieldLineModel, which
// never holds the message itself.
#pragma once

#include <QAbstractTableModel>
#include <QDialog>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/field_lines.h"
#include "workbench/message_detail_controller.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSettings;
class QToolButton;
class QTreeView;

namespace tarvo {

class CVistrelCtrl;
class Notifier;

// The field lines as a table: "Off./Len/Bit", "Field Name", "Field Value".
class FieldLineModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  using QAbstractTableModel::QAbstractTableModel;

  // Shows these lines (which must outlive the model or the next call).
  void SetLines(const std::vector<FieldLine>* lines);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 private:
  const std::vector<FieldLine>* lines_ = nullptr;
  FieldLineWidths widths_;
};

// "Modify Field": the name, the value (selected and focused; read-only when
// changes are not allowed), the type and the representation.
class ModifyFieldDialog final : public QDialog {
  Q_OBJECT

 public:
  ModifyFieldDialog(const FieldLine& line, bool changesAllowed, QWidget* parent = nullptr);
  [[nodiscard]] QLineEdit* valueEdit() const noexcept { return value_; }
  [[nodiscard]] std::string Value() const;

 private:
  QLineEdit* value_ = nullptr;
};

// "Search Message": "Find what", "Find next", "Close". Each "Find next" asks
// the window to select the next hit.
class SearchMessageDialog final : public QDialog {
  Q_OBJECT

 public:
  explicit SearchMessageDialog(QWidget* parent = nullptr);
  [[nodiscard]] QLineEdit* findWhat() const noexcept { return findWhat_; }
  [[nodiscard]] QPushButton* findNext() const noexcept { return findNext_; }

 signals:
  void findNextRequested(const QString& text);

 private:
  QLineEdit* findWhat_ = nullptr;
  QPushButton* findNext_ = nullptr;
};

class MessageDetailWindow final : public QDialog {
  Q_OBJECT

 public:
  // `userSettings` keeps the raw view's "ToolTip" choice; without it the
  // view opens the per-user store itself.
  MessageDetailWindow(MessageViewSource& source, Notifier& notifier, QSettings* userSettings = nullptr,
                      QWidget* parent = nullptr);
  ~MessageDetailWindow() override;

  // Shows the message at a position of the source; false when it holds none.
  bool Open(long position, bool rawOnly = false);
  // The source's list changed (lines removed, the log cleared): a message
  // that left it stays shown as a copy and can no longer be changed.
  void SourceChanged();

  [[nodiscard]] MessageDetailController& controller() noexcept { return controller_; }
  [[nodiscard]] QTreeView* fieldView() const noexcept { return fields_; }
  [[nodiscard]] CVistrelCtrl* rawView() const noexcept { return raw_; }
  [[nodiscard]] QCheckBox* rawDataBox() const noexcept { return rawData_; }
  [[nodiscard]] QLineEdit* sourceEdit() const noexcept { return source_; }
  [[nodiscard]] QLineEdit* destinationEdit() const noexcept { return destination_; }
  [[nodiscard]] QLineEdit* nameEdit() const noexcept { return name_; }
  [[nodiscard]] QRadioButton* representationButton(int representation) const;
  [[nodiscard]] QToolButton* previousButton() const noexcept { return previous_; }
  [[nodiscard]] QToolButton* nextButton() const noexcept { return next_; }
  [[nodiscard]] SearchMessageDialog* searchDialog() const noexcept { return search_; }
  // The selected field line, or -1.
  [[nodiscard]] int selectedRow() const;
  void SelectRow(int row);

  // The commands.
  void CopyToClipboard();
  void Print();
  void OpenSearch();
  void FindNext(const QString& text);
  // A double-click on a field line: the bitmap editor or "Modify Field".
  void ActivateRow(int row);
  // "OK" of either dialog: sets the value and shows the engine's error.
  void ApplyModify(int row, const std::string& value);

  // Replaces the dialogs for tests: the value to set, or nothing when the
  // dialog was cancelled.
  std::function<std::optional<std::string>(const FieldLine& line, bool changesAllowed)> editHook;
  // Replaces the printer dialog and printing for tests.
  std::function<void(const MessageViewItem& item)> printHook;

 private:
  void Refresh();
  void ShowTipAt(int rba);

  MessageDetailController controller_;
  Notifier& notifier_;
  FieldLineModel* model_ = nullptr;
  QLineEdit* source_ = nullptr;
  QLineEdit* destination_ = nullptr;
  QLineEdit* name_ = nullptr;
  QTreeView* fields_ = nullptr;
  CVistrelCtrl* raw_ = nullptr;
  QRadioButton* representation_[3] = {};
  QCheckBox* rawData_ = nullptr;
  QToolButton* previous_ = nullptr;
  QToolButton* next_ = nullptr;
  QLabel* goneNote_ = nullptr;
  SearchMessageDialog* search_ = nullptr;
};

}  // namespace tarvo
