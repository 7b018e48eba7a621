// tarvo-cli des encrypt|decrypt --key HEX --data HEX
// "-" as a value reads it from standard input, one line each, in the order
// the options are given, so that a key stays out of the process list.
#include <iostream>

#include "cli/command.h"
#include "utils/triple_des.h"

namespace tarvo::cli {
namespace {

constexpr OptionSpec kOptions[] = {{"key", OptionKind::Value}, {"data", OptionKind::Value}};
// The options whose value may come from standard input.
constexpr std::string_view kSecretOptions[] = {"key", "data"};

int Run(const Args& given) {
  const auto& pos = given.Operands();
  if (pos.empty()) return Fail("des: expected encrypt or decrypt");
  const bool encrypt = pos[0] == "encrypt";
  if (!encrypt && pos[0] != "decrypt") return Fail("des: unknown operation '" + pos[0] + "'");
  const auto resolved = ValuesFromStdin(given, kSecretOptions, "des");
  if (!resolved) return 1;
  const Args& args = *resolved;
  const auto key = Require(args, "key");
  if (!key) return 1;
  const auto data = Require(args, "data");
  if (!data) return 1;
  std::string out;
  const bool ok = encrypt ? DesEncryptHex(*key, *data, out) : DesDecryptHex(*key, *data, out);
  if (!ok) {
    return Fail("des: the key must be 16, 32 or 48 hexadecimal digits and the data a multiple of 16");
  }
  std::cout << out << '\n';
  return 0;
}

const Registrar kRegistrar(
    "des",
    "  des encrypt --key HEX --data HEX  DES / triple DES (16, 32 or 48 key digits), ECB, hex out\n"
    "  des decrypt --key HEX --data HEX  the inverse\n"
    "                                    '-' as --key or --data: read from standard input, a line each",
    {kOptions, 1}, Run);

}  // namespace
}  // namespace tarvo::cli
