// tarvo-cli vbs FILE [ARG]...: runs a standalone script as a console script
// runner does (WScript object, MsgBox to stdout). Errors print the script
// host's message to stderr with exit status 1.
#include <fstream>
#include <iostream>
#include <sstream>

#include "cli/command.h"
#include "vbscript/console_host.h"

namespace tarvo::cli {
namespace {

int RunVbs(const Args& args) {
  const auto& raw = args.Operands();
  if (raw.empty()) return Fail("vbs: expected a script file");
  const std::string& file = raw[0];
  std::ifstream in(file, std::ios::binary);
  if (!in) return Fail("vbs: cannot read '" + file + "'");
  std::stringstream ss;
  ss << in.rdbuf();
  return vbs::RunConsoleScript(ss.str(), file, std::vector<std::string>(raw.begin() + 1, raw.end()),
                               std::cout, std::cerr, std::cin);
}

const Registrar kRegistrar("vbs",
                           "  vbs FILE [ARG]...                run a VBScript file (WScript.Echo, MsgBox)",
                           {.maxOperands = kAnyOperandCount, .verbatimAfterFirstOperand = true},
                           RunVbs);

}  // namespace
}  // namespace tarvo::cli
