#include <algorithm>
#include <cstdio>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "cli/command.h"

namespace tarvo::cli {

namespace {
std::vector<Command>& Registry() {
  static std::vector<Command> commands;
  return commands;
}

bool IsOption(const std::string& s) { return s.size() > 2 && s[0] == '-' && s[1] == '-'; }
}  // namespace

Registrar::Registrar(std::string word, std::string usage, Handler handler) {
  Registry().push_back(Command{std::move(word), std::move(usage), std::move(handler)});
}

std::optional<std::string> Args::Value(std::string_view name) const {
  std::optional<std::string> found;
  for (size_t i = 0; i + 1 < args_.size(); ++i) {
    if (IsOption(args_[i]) && std::string_view(args_[i]).substr(2) == name) found = args_[i + 1];
  }
  return found;
}

std::vector<std::string> Args::Values(std::string_view name) const {
  std::vector<std::string> out;
  for (size_t i = 0; i + 1 < args_.size(); ++i) {
    if (IsOption(args_[i]) && std::string_view(args_[i]).substr(2) == name) out.push_back(args_[i + 1]);
  }
  return out;
}

bool Args::Flag(std::string_view name) const {
  return std::any_of(args_.begin(), args_.end(), [&](const std::string& a) {
    return IsOption(a) && std::string_view(a).substr(2) == name;
  });
}

std::vector<std::string> Args::Positional(const std::vector<std::string_view>& valued) const {
  std::vector<std::string> out;
  for (size_t i = 0; i < args_.size(); ++i) {
    if (IsOption(args_[i])) {
      const std::string_view n = std::string_view(args_[i]).substr(2);
      if (std::find(valued.begin(), valued.end(), n) != valued.end()) ++i;
      continue;
    }
    out.push_back(args_[i]);
  }
  return out;
}

int Fail(std::string_view message) {
  std::cerr << "tarvo-cli: " << message << '\n';
  return 1;
}

std::optional<std::string> Require(const Args& args, std::string_view name) {
  auto v = args.Value(name);
  if (!v) Fail("missing --" + std::string(name));
  return v;
}

namespace {
void PrintUsage(std::FILE* to) {
  auto commands = Registry();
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
  for (const auto& c : Registry()) {
    if (c.word == word) return c.handler(Args(std::vector<std::string>(argv + 2, argv + argc)));
  }
  Fail("unknown command '" + word + "'");
  PrintUsage(stderr);
  return 1;
}
