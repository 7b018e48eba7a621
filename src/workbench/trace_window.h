// The engine trace report window: the coloured, indented report of a trace
// (a message's trace, a validation or a cross-reference report) in a fixed
// font, with "Find next" (the search itself is engine/trace_finder.h), copy
// and print. The window keeps its own copy of the report, so it may outlive
// whatever recorded it.
#pragma once

#include <QWidget>

#include <memory>
#include <span>
#include <string>

#include "engine/engine_trace.h"
#include "engine/trace_finder.h"

class QCheckBox;
class QLineEdit;
class QPrinter;
class QPushButton;
class QRadioButton;
class QPlainTextEdit;

namespace tarvo {

class Notifier;

// The window's fixed texts.
struct TraceWindowTexts {
  static constexpr const char* kCaption = "Tarvo";
  static constexpr const char* kFindWhat = "Find what";
  static constexpr const char* kWholeWord = "Match whole word only";
  static constexpr const char* kMatchCase = "Match case";
  static constexpr const char* kDirection = "Direction";
  static constexpr const char* kUp = "Up";
  static constexpr const char* kDown = "Down";
  static constexpr const char* kFindNext = "Find next";
  static constexpr const char* kNotFound = "Not Found";
  static constexpr const char* kCopy = "&Copy";
  static constexpr const char* kPrint = "&Print";
  static constexpr const char* kFontFamily = "Courier New";
};

class TraceWindow final : public QWidget {
  Q_OBJECT

 public:
  // `notifier` says "Not Found"; without one the window shows message boxes
  // of its own.
  explicit TraceWindow(std::span<const TraceRecord> records, Notifier* notifier = nullptr,
                       QWidget* parent = nullptr);
  ~TraceWindow() override;

  // "Find next" with the texts and choices on screen: the match is selected,
  // highlighted and scrolled into view; without one "Not Found" is shown.
  // The highlight of the previous find goes first either way.
  bool FindNext();
  // The selection, or the whole report when nothing is selected, as text.
  void CopyToClipboard();
  // Prints the report on `printer` (the document is named "Tarvo").
  void PrintTo(QPrinter& printer);
  // Asks for a printer in the print dialog and prints.
  void Print();

  // The report as shown (lines ending "\n", tabs for the levels).
  [[nodiscard]] QString ReportText() const;
  // The range the last find highlighted; none after a miss.
  [[nodiscard]] std::optional<TextRange> Highlighted() const noexcept { return highlighted_; }

  [[nodiscard]] QPlainTextEdit& report() const noexcept { return *report_; }
  [[nodiscard]] QLineEdit& findWhat() const noexcept { return *findWhat_; }
  [[nodiscard]] QCheckBox& wholeWord() const noexcept { return *wholeWord_; }
  [[nodiscard]] QCheckBox& matchCase() const noexcept { return *matchCase_; }
  [[nodiscard]] QRadioButton& up() const noexcept { return *up_; }
  [[nodiscard]] QRadioButton& down() const noexcept { return *down_; }

 private:
  void Fill(std::span<const TraceRecord> records);
  void SetHighlight(std::optional<TextRange> range);

  std::unique_ptr<Notifier> ownNotifier_;
  Notifier* notifier_;
  QPlainTextEdit* report_ = nullptr;
  QLineEdit* findWhat_ = nullptr;
  QCheckBox* wholeWord_ = nullptr;
  QCheckBox* matchCase_ = nullptr;
  QRadioButton* up_ = nullptr;
  QRadioButton* down_ = nullptr;
  QPushButton* findNext_ = nullptr;
  // The report's characters as bytes, one per position of the text view, for
  // the finder.
  std::string text_;
  std::optional<TextRange> highlighted_;
};

// Opens a report window on `records` (a window of its own over `parent`,
// deleted when closed) and returns it.
TraceWindow* ShowTraceReport(std::span<const TraceRecord> records, Notifier* notifier, QWidget* parent);

}  // namespace tarvo
