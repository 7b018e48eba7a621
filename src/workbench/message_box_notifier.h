// The workbench's notifier: what the system tells the user appears in a
// modal message box over the main window.
#pragma once

#include "model/notifier.h"

class QWidget;

namespace tarvo {

class MessageBoxNotifier final : public Notifier {
 public:
  explicit MessageBoxNotifier(QWidget* parent = nullptr) : parent_(parent) {}
  void SetParent(QWidget* parent) { parent_ = parent; }
  void Message(std::string_view text, Kind kind) override;
  // Yes, No or Cancel.
  Answer Ask(std::string_view text) override;

 private:
  QWidget* parent_;
};

}  // namespace tarvo
