// tarvo-cli doc check FILE | resave IN OUT: load a simulation document and
// count its definitions, or load one and save it again (which also turns a
// hand-edited file into the writer's canonical layout); doc validate FILE:
// print the document's validation report and fail when it holds an error.
#include <iostream>
#include <string>

#include "cli/command.h"
#include "cli/engine_support.h"
#include "document/tarvo_doc.h"
#include "rules/document_report.h"

namespace tarvo::cli {
namespace {

int Check(const std::string& path) {
  CTarvoDoc doc;
  if (!LoadDocument(path, doc)) return 1;
  // In the order of the sections of the file.
  std::cout << "Fields " << doc.Fields().size() << '\n'
            << "Templates " << doc.Templates().size() << '\n'
            << "FieldGroups " << doc.FieldGroups().size() << '\n'
            << "Conditions " << doc.Conditions().size() << '\n'
            << "Messages " << doc.Messages().size() << '\n'
            << "DescriptionTables " << doc.DescriptionTables().size() << '\n'
            << "Tokens " << doc.Tokens().size() << '\n';
  return 0;
}

int Resave(const std::string& in, const std::string& out) {
  CTarvoDoc doc;
  if (!LoadDocument(in, doc)) return 1;
  Status result = doc.Save(out);
  if (!result) return Fail(result.text());
  return 0;
}

// The report as plain text on standard output; exit 1 when it holds an
// error (warnings alone pass), so that a pipeline can stop on a broken
// document.
int Validate(const std::string& path) {
  CTarvoDoc doc;
  if (!LoadDocument(path, doc)) return 1;
  const DocumentReport report = ValidateDocument(doc);
  std::cout << ReportText(report);
  return report.HasErrors() ? 1 : 0;
}

int Run(const Args& args) {
  const auto& pos = args.Operands();
  if (pos.empty()) return Fail("doc: expected check or resave");
  if (pos[0] == "check") {
    if (pos.size() != 2) return Fail("doc check: expected one FILE");
    return Check(pos[1]);
  }
  if (pos[0] == "resave") {
    if (pos.size() != 3) return Fail("doc resave: expected IN and OUT");
    return Resave(pos[1], pos[2]);
  }
  if (pos[0] == "validate") {
    if (pos.size() != 2) return Fail("doc validate: expected one FILE");
    return Validate(pos[1]);
  }
  return Fail("doc: unknown operation '" + pos[0] + "'");
}

const Registrar kRegistrar("doc",
                           "  doc check FILE                   load a document, count its definitions\n"
                           "  doc resave IN OUT                load a document and save it again\n"
                           "  doc validate FILE                print the validation report; exit 1 on an error",
                           {.maxOperands = kAnyOperandCount}, Run);

}  // namespace
}  // namespace tarvo::cli
