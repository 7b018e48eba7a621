// Document validation and cross-reference: walks the definitions of a
// document, writes what each holds as report lines in the engine trace's
// record format, reports every name that does not resolve as an error or a
// warning, reports definitions nothing uses, and ends with the lists and
// totals. The document is only read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine_trace.h"

namespace tarvo {

class CTarvoDoc;

// The kinds of definition an editor's cross-reference command reports on.
enum class ReportKind : std::uint8_t {
  Field,
  Template,
  Condition,
  FieldGroup,
  DescriptionTable,
  Message,
  Token,  // named by its key, "BUFFER ID"
};

struct DocumentReport {
  std::vector<TraceRecord> records;   // what the report window shows
  std::vector<std::string> warnings;  // in the order found
  std::vector<std::string> errors;    // in the order found

  [[nodiscard]] bool HasErrors() const noexcept { return !errors.empty(); }
};

// Every section (fields, templates, conditions, field groups, description
// tables, message definitions, token definitions, each in ascending name
// order) and then the summary.
[[nodiscard]] DocumentReport ValidateDocument(const CTarvoDoc& doc);

// The section of one definition with its cross-references, without the
// summary; a name that is not defined gives the one "Unable To Find" line.
[[nodiscard]] DocumentReport ReportOne(const CTarvoDoc& doc, ReportKind kind, std::string_view name);

// The report as plain text: one line per line record, each nested level
// indented by one tab.
[[nodiscard]] std::string ReportText(const DocumentReport& report);

}  // namespace tarvo
