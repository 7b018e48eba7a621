// Fuzz target: the workbench's command line from any bytes. The input is
// split at zero bytes into arguments (as the shell hands them over) and is
// also read whole as one command line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "workbench/runtime_params.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// What holds for any command line.
void CheckParsed(const tarvo::ParsedRuntimeParams& parsed) {
  const auto& p = parsed.params;
  // Address and port are set together or not at all.
  Check(p.ServerPort >= -1 && p.ServerPort <= 65535);
  Check((p.ServerPort == -1) == p.ServerAddress.empty());
  Check(parsed.status.ok() == parsed.status.text().empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  for (const std::string& token : tarvo::TokenizeCommandLine(input)) {
    Check(token.find("  ") == std::string::npos);
  }
  CheckParsed(tarvo::ParseRuntimeParams(input));

  std::vector<std::string> args;
  std::size_t start = 0;
  for (;;) {
    const std::size_t zero = input.find('\0', start);
    args.emplace_back(input.substr(start, zero == std::string_view::npos ? std::string_view::npos : zero - start));
    if (zero == std::string_view::npos) break;
    start = zero + 1;
  }
  const tarvo::CommandLine line = tarvo::ParseCommandLine(args);
  Check(line.documentPath == args.front());
  CheckParsed(line.runtime);
  return 0;
}
