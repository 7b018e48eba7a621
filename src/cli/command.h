// tarvo-cli: a headless tool over the core. Each area (field, des, doc, ...)
// lives in its own file and registers its top-level command words here, each
// with the table of options it accepts. One parser checks every command's
// arguments against its table, so no command sees an option it did not
// declare or an option name taken as a value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "utils/result.h"

namespace tarvo::cli {

enum class OptionKind : std::uint8_t {
  Flag,      // "--name"
  Value,     // "--name VALUE", at most once
  Repeated,  // "--name VALUE", any number of times, every value kept in order
};

// One option of a command, named without its leading "--".
struct OptionSpec {
  std::string_view name;
  OptionKind kind;
};

inline constexpr std::size_t kAnyOperandCount = std::numeric_limits<std::size_t>::max();

// What a command accepts after its word.
struct CommandSpec {
  std::span<const OptionSpec> options{};
  // Arguments that are not options ("encrypt", a file name); more is an error.
  std::size_t maxOperands = 0;
  // Everything after the first operand is an operand, even when it looks
  // like an option (a script's own arguments).
  bool verbatimAfterFirstOperand = false;
};

// The arguments of one command, checked against its CommandSpec.
class Args {
 public:
  // The value of "--name VALUE", or nullopt when it was not given.
  [[nodiscard]] std::optional<std::string> Value(std::string_view name) const;
  // Every value given with "--name VALUE", in order.
  [[nodiscard]] std::vector<std::string> Values(std::string_view name) const;
  // True when "--name" was given.
  [[nodiscard]] bool Flag(std::string_view name) const;
  // The arguments that are neither options nor option values, in order.
  [[nodiscard]] const std::vector<std::string>& Operands() const noexcept { return operands_; }

  // Replaces the value "-" of each option named in `names` by the next line
  // of `in`, taking the options in the order they were given, so that a
  // secret never stands in the process list. A line ends at "\n" (a "\r"
  // before it is dropped) or at the end of the input. Fails, naming the
  // option but never a value, when `in` runs out or a line is longer than
  // kMaxInputValueLength; the values are then left as they were.
  [[nodiscard]] Status TakeValuesFrom(std::istream& in, std::span<const std::string_view> names);

 private:
  friend Result<Args> ParseArgs(const CommandSpec& spec, std::span<const std::string> argv);

  struct Given {
    std::string name;
    std::string value;  // empty for a flag
  };
  std::vector<Given> given_;
  std::vector<std::string> operands_;
};

// Checks `argv` (the arguments after the command word) against the command's option table. An
// argument is an option when it starts with "--" and has more after it; a
// value may start with a single "-" ("--value -300"). Failures: an unknown
// option, a valued option followed by another option or by nothing, a
// single-use option given twice, more operands than the command takes.
[[nodiscard]] Result<Args> ParseArgs(const CommandSpec& spec, std::span<const std::string> argv);

// The longest value a line of standard input may give.
inline constexpr std::size_t kMaxInputValueLength = 4096;

// A copy of `args` with the "-" values of the options in `names` read from
// standard input (Args::TakeValuesFrom). From a terminal the typed values
// are not echoed. On failure the error is printed, naming `command`, and
// nullopt returned.
[[nodiscard]] std::optional<Args> ValuesFromStdin(const Args& args, std::span<const std::string_view> names,
                                                  std::string_view command);

// A handler returns the process exit status: 0 on success, 1 on failure
// (after writing the error to stderr).
using Handler = std::function<int(const Args&)>;

struct Command {
  std::string word;   // first command word, e.g. "field"
  std::string usage;  // one or more lines for the help text
  CommandSpec spec;
  Handler handler;
};

// Registers a command at static-initialisation time. The command's option table
// must be static (it is kept by reference).
struct Registrar {
  Registrar(std::string word, std::string usage, CommandSpec spec, Handler handler);
};

// Every registered command, in registration order.
[[nodiscard]] const std::vector<Command>& Commands();

// Writes "tarvo-cli: " + message to stderr and returns 1.
int Fail(std::string_view message);

// Value of a required option, or an error printed and nullopt.
std::optional<std::string> Require(const Args& args, std::string_view name);

// The bytes of the required option --hex, or an error printed (naming
// `command`) and nullopt.
std::optional<std::string> RequireHex(const Args& args, std::string_view command);

}  // namespace tarvo::cli
