/*
 * Looks up the first argument among the commands that registered themselves, parses the remaining
 * arguments with that command's spec and hands them to its handler. The help words print the
 * sorted usage to stdout and exit 0. No arguments, or an unknown command, print the usage to
 * stderr and exit 1.
 */
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "cli/command.h"

namespace tarvo::cli {
namespace {

void PrintUsage(std::FILE* to) {
  // `auto` copies the registry's list, so sorting by word for display leaves the registry's own
  // order unchanged.
  auto commands = Commands();
  std::sort(commands.begin(), commands.end(),
            [](const Command& a, const Command& b) { return a.word < b.word; });
  std::fprintf(to, "usage: tarvo-cli COMMAND [ARGS]...\n\ncommands:\n");
  for (const auto& c : commands) std::fprintf(to, "%s\n", c.usage.c_str());
}

}  // namespace
}  // namespace tarvo::cli

int main(int argc, char** argv) {
  using namespace tarvo::cli;
  std::ios::sync_with_stdio(false);
  if (argc < 2) {
    PrintUsage(stderr);
    return 1;
  }
  const std::string word = argv[1];
  if (word == "--help" || word == "-h" || word == "help") {
    PrintUsage(stdout);
    return 0;
  }
  for (const auto& c : Commands()) {
    if (c.word != word) continue;
    const std::vector<std::string> rest(argv + 2, argv + argc);
    auto args = ParseArgs(c.spec, rest);
    // A parse failure prints its text through Fail and exits with what Fail returns; the handler
    // never runs.
    if (!args) return Fail(args.text());
    return c.handler(*args);
  }
  Fail("unknown command '" + word + "'");
  PrintUsage(stderr);
  return 1;
}
