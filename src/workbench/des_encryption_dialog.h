// The "DES & Triple DES Encryption" dialog: a thin widget over
// DesDialogController. It starts from the per-user section "DESDATA" and
// never writes it back; every message appears through the Notifier.
#pragma once

#include <QDialog>
#include <array>
#include <optional>
#include <string>

#include "keytools/des_dialog.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSettings;

namespace tarvo {

class Notifier;

// "DESDATA" of a per-user store, read only.
class QSettingsDesData final : public DesDataSettings {
 public:
  explicit QSettingsDesData(QSettings& store) : store_(store) {}
  std::optional<std::string> String(std::string_view name) const override;
  std::optional<int> Integer(std::string_view name) const override;

 private:
  QSettings& store_;
};

class DesEncryptionDialog final : public QDialog {
  Q_OBJECT

 public:
  DesEncryptionDialog(const DesDataSettings& profile, Notifier& notifier, QWidget* parent = nullptr);

  [[nodiscard]] const DesDialogController& controller() const noexcept { return controller_; }
  [[nodiscard]] QLineEdit* field(DesField f) const { return fields_[static_cast<std::size_t>(f)]; }

 private:
  void Edited(DesField f, const QString& text);
  void Show(std::optional<std::string_view> message);
  void Refresh();

  Notifier& notifier_;
  DesDialogController controller_;
  std::array<QLineEdit*, kDesFieldCount> fields_{};
  std::array<QRadioButton*, 3> keyCount_{};
  std::array<QRadioButton*, 2> pinBlockType_{};
  QComboBox* panFormat_ = nullptr;
};

// The text shown by "PIN Encryption Help" when the machine-wide Keyf asks
// for the device-key screen, which this build does not have yet.
inline constexpr std::string_view kDeviceKeyScreenMissingText =
    "Keyf asks for the device key PIN encryption screen, which is not part of this build.";

}  // namespace tarvo
