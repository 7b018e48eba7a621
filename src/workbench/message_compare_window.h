// "Messages Compare": the fields in which two decoded messages differ, each
// with the first message's value above the second's, under a table of the
// two messages' names, sources, destinations and sequence numbers. Every
// text comes from the comparison (engine/field_lines.h); the window shows
// it, prints it and copies it.
#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <vector>

#include "engine/field_lines.h"

class QListWidget;
class QPrinter;
class QPushButton;
class QTableWidget;

namespace tarvo {

class Notifier;

class MessageCompareWindow final : public QDialog {
  Q_OBJECT

 public:
  // Runs a print job on a printer the user chose; false when nothing was
  // printed. The window's own asks with the print dialog.
  using PrintHook = std::function<bool(const std::function<void(QPrinter&)>& job)>;

  // `fileLabel`: what the printout shows after "Audit File: " (the audit
  // file the two messages came from).
  MessageCompareWindow(MessageHeaderTexts first, MessageHeaderTexts second, std::vector<CompareEntry> entries,
                       Notifier& notifier, QString fileLabel, QWidget* parent = nullptr);

  // "&Print": prints the comparison through the print hook.
  bool Print();
  // "Copy to Clipboard": the comparison as text, then the copied notice.
  void CopyToClipboard();

  void SetPrintHook(PrintHook hook) { printHook_ = std::move(hook); }

  [[nodiscard]] const std::vector<CompareEntry>& entries() const noexcept { return entries_; }
  // "Message", "Name", "Source", "Destination", "Seq-Num"; rows "First"
  // and "Second".
  [[nodiscard]] QTableWidget& headerTable() const noexcept { return *header_; }
  // Three rows an entry: the field name, the first value, the second value.
  [[nodiscard]] QListWidget& list() const noexcept { return *list_; }
  [[nodiscard]] QPushButton& printButton() const noexcept { return *print_; }
  [[nodiscard]] QPushButton& copyButton() const noexcept { return *copy_; }
  [[nodiscard]] QPushButton& closeButton() const noexcept { return *close_; }

 private:
  MessageHeaderTexts first_;
  MessageHeaderTexts second_;
  std::vector<CompareEntry> entries_;
  Notifier& notifier_;
  QString fileLabel_;
  PrintHook printHook_;
  QTableWidget* header_ = nullptr;
  QListWidget* list_ = nullptr;
  QPushButton* print_ = nullptr;
  QPushButton* copy_ = nullptr;
  QPushButton* close_ = nullptr;
};

}  // namespace tarvo
