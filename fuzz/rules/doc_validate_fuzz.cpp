// Validation of whatever document loads from arbitrary bytes: the report
// never changes the document, every error and warning appears where it was
// found and in its summary list, and the report ends with the totals.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "document/tarvo_doc.h"
#include "model/notifier.h"
#include "rules/document_report.h"

namespace {

using namespace tarvo;

std::size_t Count(std::string_view text, std::string_view what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  CTarvoDoc doc;
  NullNotifier notifier;
  if (!doc.LoadFromBytes(input, notifier)) return 0;
  const auto revision = doc.Revision();

  const DocumentReport report = ValidateDocument(doc);
  if (doc.Revision() != revision) std::abort();
  const std::string text = ReportText(report);
  const std::string totals = "\n Total Number of Warnings : " + std::to_string(report.warnings.size()) +
                             "\n Total Number of Errors   : " + std::to_string(report.errors.size()) + "\n";
  if (!text.ends_with(totals)) std::abort();
  // Names may hold the marker texts themselves, so only a lower bound holds.
  if (Count(text, "Error   : ") < report.errors.size()) std::abort();
  if (Count(text, "Warning : ") < report.warnings.size()) std::abort();

  // The section of each definition alone, as the editors ask for it.
  for (const auto& [name, f] : doc.Fields()) (void)ReportOne(doc, ReportKind::Field, name);
  for (const auto& [name, c] : doc.Conditions()) (void)ReportOne(doc, ReportKind::Condition, name);
  for (const auto& [key, t] : doc.Tokens()) (void)ReportOne(doc, ReportKind::Token, key);
  return 0;
}
