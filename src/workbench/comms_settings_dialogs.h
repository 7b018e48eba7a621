// The two communication settings dialogs: "TCP/IP Configurations" over the
// per-user store and "Document IP Settings" over a document. Thin widgets
// over the models in comms/comms_settings_dialogs.h; both are modal and can
// be shown on their own (no main window needed).
#pragma once

#include <QDialog>
#include <array>

#include "comms/comms_settings_dialogs.h"

class QAbstractButton;
class QLineEdit;
class QSettings;

namespace tarvo {

class CTarvoDoc;
class Notifier;

class TcpIpConfigDialog final : public QDialog {
  Q_OBJECT

 public:
  // Opens with the store's "TCP/IP Config" values; OK writes all three back.
  TcpIpConfigDialog(QSettings& store, Notifier& notifier, QWidget* parent = nullptr);

  // OK: a port that is no integer is shown and the dialog stays open.
  void accept() override;

 private:
  QSettings& store_;
  Notifier& notifier_;
  TcpIpConfigDialogModel model_;
  QLineEdit* address_ = nullptr;
  QLineEdit* port_ = nullptr;
  QLineEdit* xpnetPort_ = nullptr;
};

class DocumentIpSettingsDialog final : public QDialog {
  Q_OBJECT

 public:
  // Filled from the document; OK copies every value into it.
  DocumentIpSettingsDialog(CTarvoDoc& doc, Notifier& notifier, QWidget* parent = nullptr);

  void accept() override;

  [[nodiscard]] const DocumentIpSettingsModel& model() const noexcept { return model_; }
  // The widget of a control (a radio button, check box or edit field).
  [[nodiscard]] QWidget* control(CommsControl c) const { return controls_[static_cast<std::size_t>(c)]; }

 private:
  void Refresh();

  CTarvoDoc& doc_;
  Notifier& notifier_;
  DocumentIpSettingsModel model_;
  std::array<QWidget*, kCommsControlCount> controls_{};
};

}  // namespace tarvo
