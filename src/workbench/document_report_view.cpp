/*
 * Opens document reports in the trace window: a full validation built under a wait cursor, or the
 * cross-reference of one definition.
 */
#include "workbench/document_report_view.h"

#include <QApplication>

#include "workbench/main_window.h"
#include "workbench/trace_window.h"

namespace tarvo {
namespace {

// Shows the wait cursor for as long as it lives.
class WaitCursor {
 public:
  // Set in the constructor and undone in the destructor, so the cursor is restored however the
  // scope is left, even by an exception.
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace

TraceWindow* ShowDocumentValidation(WorkbenchDocument& d, Notifier* notifier, QWidget* parent) {
  DocumentReport report;
  {
    // The inner block ends the wait cursor before the report window opens.
    WaitCursor wait;
    report = ValidateDocument(d.doc);
  }
  return ShowTraceReport(report.records, notifier, parent);
}

TraceWindow* ShowCrossReference(QWidget* parent, WorkbenchDocument& d, ReportKind kind, std::string_view name) {
  const DocumentReport report = ReportOne(d.doc, kind, name);
  // No Notifier is handed on for a cross-reference.
  return ShowTraceReport(report.records, nullptr, parent);
}

}  // namespace tarvo
