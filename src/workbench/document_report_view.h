// The workbench side of the document checks: "&Validate Document" on an
// open document and the editors' "&XRef" on one definition, each shown in
// the engine trace report window.
#pragma once

#include <string_view>

#include "rules/document_report.h"

class QWidget;

namespace tarvo {

class Notifier;
class TraceWindow;
struct WorkbenchDocument;

// Validates the document (the wait cursor shows while the report is built;
// the document is only read) and opens the report: every section, the
// warning and error lists and the totals.
TraceWindow* ShowDocumentValidation(WorkbenchDocument& d, Notifier* notifier, QWidget* parent);

// "&XRef" of an editor: the report of the one definition `name` of `kind`
// with the definitions that use it (a token is named by its key, "BUFFER
// ID"); a name the document lacks gives the one "Unable To Find" line.
TraceWindow* ShowCrossReference(QWidget* parent, WorkbenchDocument& d, ReportKind kind, std::string_view name);

}  // namespace tarvo
