// tarvo-cli: a headless tool over the core. Each area (field, des, doc, ...)
// lives in its own file and registers its top-level command words here.
#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo::cli {

// Arguments after the command word(s), with simple option parsing.
class Args {
 public:
  explicit Args(std::vector<std::string> args) : args_(std::move(args)) {}

  // Value of "--name VALUE" (the last one given), or nullopt.
  std::optional<std::string> Value(std::string_view name) const;
  // Every value given with "--name VALUE", in order.
  std::vector<std::string> Values(std::string_view name) const;
  // True when the flag "--name" is present.
  bool Flag(std::string_view name) const;
  // Arguments that are not options and not option values. `valued` lists the
  // options that take a value.
  std::vector<std::string> Positional(const std::vector<std::string_view>& valued) const;
  const std::vector<std::string>& Raw() const { return args_; }

 private:
  std::vector<std::string> args_;
};

// A handler returns the process exit status: 0 on success, 1 on failure
// (after writing the error to stderr).
using Handler = std::function<int(const Args&)>;

struct Command {
  std::string word;   // first command word, e.g. "field"
  std::string usage;  // one or more lines for the help text
  Handler handler;
};

// Registers a command at static-initialisation time.
struct Registrar {
  Registrar(std::string word, std::string usage, Handler handler);
};

// Writes "tarvo-cli: " + message to stderr and returns 1.
int Fail(std::string_view message);

// Value of a required option, or an error printed and nullopt.
std::optional<std::string> Require(const Args& args, std::string_view name);

}  // namespace tarvo::cli
