// The "Bitmap Help" dialog: a thin widget over BitmapEditor. Opened on a
// bitmap field's value from the message views, or on sixteen zero digits
// from the toolbar as a calculator.
#pragma once

#include <QDialog>
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "engine/bitmap_editor.h"

class QCheckBox;
class QLineEdit;
class QRadioButton;

namespace tarvo {

class BitmapHelpDialog final : public QDialog {
  Q_OBJECT

 public:
  BitmapHelpDialog(std::string_view value, FieldType type, QWidget* parent = nullptr);

  // Runs the dialog modally; the value the tester made on "OK", nothing on
  // "Cancel".
  [[nodiscard]] static std::optional<std::string> Edit(std::string_view value, FieldType type,
                                                       QWidget* parent = nullptr);

  [[nodiscard]] const BitmapEditor& editor() const noexcept { return editor_; }
  // The value to hand back (see BitmapEditor::Value).
  [[nodiscard]] std::string Value() const { return editor_.Value(); }

  [[nodiscard]] QLineEdit* bitMapEdit() const noexcept { return text_; }
  // Box `index` (0..63), showing bit index + 1 of the value.
  [[nodiscard]] QCheckBox* box(std::size_t index) const { return boxes_.at(index); }
  [[nodiscard]] QRadioButton* groupButton(BitmapGroup group) const {
    return groups_.at(static_cast<std::size_t>(group));
  }

 private:
  void Refresh();

  BitmapEditor editor_;
  QLineEdit* text_ = nullptr;
  std::array<QRadioButton*, 3> groups_{};
  std::array<QCheckBox*, kBitmapBoxCount> boxes_{};
};

}  // namespace tarvo
