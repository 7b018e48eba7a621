// tarvo-cli doc check FILE | resave IN OUT | validate FILE | copy ...: load a
// simulation document and count its definitions, load one and save it again
// (which also turns a hand-edited file into the writer's canonical layout),
// print its validation report and fail when it holds an error, or copy
// definitions of one kind from one document into another.
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "cli/command.h"
#include "cli/engine_support.h"
#include "document/component_copy.h"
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

// The kind labels joined for the error text of an unknown --kind.
std::string KindChoices() {
  std::string text;
  for (const auto& entry : kCopyKindLabels) {
    if (!text.empty()) text += ", ";
    text += entry.label;
  }
  return text;
}

// doc copy: the names are copied in the order the source lists them, each
// once. The destination is written once, at the end, through the document's
// atomic save, and only when something was copied; a clash or a name the
// source lacks is reported after the others are copied and makes the exit
// status 1.
int Copy(const Args& args) {
  const auto from = Require(args, "from");
  if (!from) return 1;
  const auto to = Require(args, "to");
  if (!to) return 1;
  const auto kindText = Require(args, "kind");
  if (!kindText) return 1;
  const std::vector<std::string> names = args.Values("name");
  if (names.empty()) return Fail("missing --name");
  const std::optional<CopyKind> kind = CopyKindFromText(*kindText);
  if (!kind) return Fail("doc copy: unknown --kind '" + *kindText + "' (one of: " + KindChoices() + ")");

  std::error_code ec;
  if (std::filesystem::equivalent(*from, *to, ec))
    return Fail("doc copy: --from and --to name the same document");

  CTarvoDoc source;
  if (!LoadDocument(*from, source)) return 1;
  CTarvoDoc destination;
  if (!LoadDocument(*to, destination)) return 1;

  std::vector<std::string> lines;
  for (std::string& line : ListComponents(source, *kind))
    if (std::find(names.begin(), names.end(), line) != names.end()) lines.push_back(std::move(line));
  std::vector<std::string> unknown;
  for (const std::string& name : names)
    if (std::find(lines.begin(), lines.end(), name) == lines.end() &&
        std::find(unknown.begin(), unknown.end(), name) == unknown.end())
      unknown.push_back(name);

  const CopyReport report = CopyComponents(source, destination, *kind, lines, args.Flag("overwrite"));
  if (!report.copied.empty()) {
    Status saved = destination.Save(*to);
    if (!saved) return Fail(saved.text());
  }
  // The clash text is the one the workbench shows in its message box.
  for (const std::string& name : report.clashes) std::cerr << CopyClashText(name) << '\n';
  for (const std::string& name : unknown)
    Fail("doc copy: " + *from + " has no " + *kindText + " '" + name + "'");
  return report.clashes.empty() && unknown.empty() ? 0 : 1;
}

// The options below belong to doc copy alone; another operation given one
// fails instead of ignoring it.
constexpr std::string_view kCopyOnlyOptions[] = {"from", "to", "kind", "name", "overwrite"};

bool RejectCopyOptions(const Args& args, const std::string& operation) {
  for (std::string_view name : kCopyOnlyOptions) {
    if (args.Flag(name)) {
      Fail("doc " + operation + ": --" + std::string(name) + " is an option of doc copy");
      return true;
    }
  }
  return false;
}

int Run(const Args& args) {
  const auto& pos = args.Operands();
  if (pos.empty()) return Fail("doc: expected check, resave, validate or copy");
  if (pos[0] != "copy" && RejectCopyOptions(args, pos[0])) return 1;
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
  if (pos[0] == "copy") {
    if (pos.size() != 1) return Fail("doc copy: expected no operands after copy");
    return Copy(args);
  }
  return Fail("doc: unknown operation '" + pos[0] + "'");
}

// The options of every doc operation; each operation checks its own.
constexpr OptionSpec kDocOptions[] = {
    {"from", OptionKind::Value},
    {"to", OptionKind::Value},
    {"kind", OptionKind::Value},
    {"name", OptionKind::Repeated},
    {"overwrite", OptionKind::Flag},
};

const Registrar kRegistrar("doc",
                           "  doc check FILE                   load a document, count its definitions\n"
                           "  doc resave IN OUT                load a document and save it again\n"
                           "  doc validate FILE                print the validation report; exit 1 on an error\n"
                           "  doc copy --from FILE --to FILE --kind KIND --name NAME... [--overwrite]\n"
                           "                                   copy definitions of one kind into another document",
                           {.options = kDocOptions, .maxOperands = kAnyOperandCount}, Run);

}  // namespace
}  // namespace tarvo::cli
