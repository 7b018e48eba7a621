// tarvo-cli ebcdic to-ebcdic --text TEXT | to-ascii --hex HEX
#include <iostream>

#include "cli/command.h"
#include "utils/ebcdic.h"
#include "utils/hex.h"

namespace tarvo::cli {
namespace {

// Both options may be given at most once. The spec below allows a single operand, which selects
// the operation.
constexpr OptionSpec kOptions[] = {{"text", OptionKind::Value}, {"hex", OptionKind::Value}};

int Run(const Args& args) {
  const auto& pos = args.Operands();
  if (pos.empty()) return Fail("ebcdic: expected to-ebcdic or to-ascii");
  if (pos[0] == "to-ebcdic") {
    auto text = Require(args, "text");
    if (!text) return 1;
    // --text is converted to EBCDIC and printed as hex digits.
    std::cout << ToHex(AsciiToEbcdic(*text)) << '\n';
    return 0;
  }
  if (pos[0] == "to-ascii") {
    // The bytes are read from --hex, and "ebcdic" names the command in any error.
    const auto bytes = RequireHex(args, "ebcdic");
    if (!bytes) return 1;
    std::cout << EbcdicToAscii(*bytes) << '\n';
    return 0;
  }
  return Fail("ebcdic: unknown operation '" + pos[0] + "'");
}

// {kOptions, 1} sets maxOperands to 1, so ParseArgs rejects a second operand before Run is called.
const Registrar kRegistrar("ebcdic",
                           "  ebcdic to-ebcdic --text TEXT     ASCII text to EBCDIC bytes (hex)\n"
                           "  ebcdic to-ascii --hex HEX        EBCDIC bytes (hex) to ASCII text",
                           {kOptions, 1}, Run);

}  // namespace
}  // namespace tarvo::cli
