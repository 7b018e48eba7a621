/*
 * Commands add themselves at static initialisation to one shared list through Registrar, and the
 * list is read back through Commands(). ParseArgs walks the arguments once and checks them against
 * the command's CommandSpec. It splits them into options with their values, kept in the order
 * given, and operands. Values given as "-" can then be replaced by lines of standard input on a
 * copy of the Args, with terminal echo off while reading. Fail, Require and RequireHex print
 * errors to stderr and report failure through their return value.
 */
#include "cli/command.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>

#include "utils/hex.h"

namespace tarvo::cli {

namespace {

// A function-local static exists before its first use, so registrars in other files can add to it
// whatever order their static initialisers run in.
std::vector<Command>& Registry() {
  static std::vector<Command> commands;
  return commands;
}

// "--" alone is not an option: it is taken as a value or operand like any
// other text.
bool IsOption(std::string_view s) { return s.size() > 2 && s[0] == '-' && s[1] == '-'; }

// A linear search that returns the first entry with a matching name.
const OptionSpec* FindOption(std::span<const OptionSpec> options, std::string_view name) {
  const auto it = std::find_if(options.begin(), options.end(),
                               [name](const OptionSpec& o) { return o.name == name; });
  return it == options.end() ? nullptr : &*it;
}

}  // namespace

Registrar::Registrar(std::string word, std::string usage, CommandSpec spec, Handler handler) {
  // The spec keeps only a span over the option table, which is why the table must outlive the
  // registry.
  Registry().push_back(Command{std::move(word), std::move(usage), spec, std::move(handler)});
}

const std::vector<Command>& Commands() { return Registry(); }

Result<Args> ParseArgs(const CommandSpec& spec, std::span<const std::string> argv) {
  Args out;
  for (std::size_t i = 0; i < argv.size(); ++i) {
    const std::string& arg = argv[i];
    // Example: with verbatim on, {"run", "--x"} yields two operands, because "run" is already
    // stored when "--x" is seen.
    const bool verbatim = spec.verbatimAfterFirstOperand && !out.operands_.empty();
    if (verbatim || !IsOption(arg)) {
      // A maxOperands of 0 rejects the first operand.
      if (out.operands_.size() >= spec.maxOperands) return Status::Fail("unexpected argument '" + arg + "'");
      out.operands_.push_back(arg);
      continue;
    }
    const std::string_view name = std::string_view(arg).substr(2);
    const OptionSpec* option = FindOption(spec.options, name);
    if (!option) return Status::Fail("unknown option '" + arg + "'");
    // Flags are single-use too, so "--trace --trace" fails here.
    if (option->kind != OptionKind::Repeated &&
        std::any_of(out.given_.begin(), out.given_.end(), [name](const Args::Given& g) { return g.name == name; })) {
      return Status::Fail(arg + " may be given only once");
    }
    if (option->kind == OptionKind::Flag) {
      out.given_.push_back({std::string(name), {}});
      continue;
    }
    // An option name where the value should be is a forgotten value, not a
    // value that happens to start with "--".
    if (i + 1 == argv.size() || IsOption(argv[i + 1])) return Status::Fail("missing value for " + arg);
    out.given_.push_back({std::string(name), argv[++i]});
  }
  return out;
}

// The first occurrence wins, and a flag yields an empty string rather than nullopt.
std::optional<std::string> Args::Value(std::string_view name) const {
  for (const auto& g : given_)
    if (g.name == name) return g.value;
  return std::nullopt;
}

std::vector<std::string> Args::Values(std::string_view name) const {
  std::vector<std::string> out;
  for (const auto& g : given_)
    if (g.name == name) out.push_back(g.value);
  return out;
}

bool Args::Flag(std::string_view name) const {
  return std::any_of(given_.begin(), given_.end(), [name](const Given& g) { return g.name == name; });
}

Status Args::TakeValuesFrom(std::istream& in, std::span<const std::string_view> names) {
  // The work is done on a copy, and given_ is replaced only after every line has been read.
  std::vector<Given> read = given_;
  for (auto& g : read) {
    if (g.value != "-" || std::find(names.begin(), names.end(), g.name) == names.end()) continue;
    // An empty line ("\n") gives an empty value; only input with nothing left fails.
    if (in.peek() == std::char_traits<char>::eof())
      return Status::Fail("standard input has no line for --" + g.name);
    std::string line;
    for (int c = in.get(); c != std::char_traits<char>::eof() && c != '\n'; c = in.get()) {
      // The check runs before each append, so a line of exactly 4096 characters passes. A "\r"
      // still counts here, because it is dropped only afterwards.
      if (line.size() == kMaxInputValueLength)
        return Status::Fail("the line of standard input for --" + g.name + " is too long");
      line.push_back(static_cast<char>(c));
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    g.value = std::move(line);
  }
  given_ = std::move(read);
  return Status::Ok();
}

namespace {

// Turns the terminal's echo off for as long as it lives, when standard input
// is a terminal.
class EchoOff {
 public:
  EchoOff() {
    // When standard input is not a terminal or its settings cannot be read, active_ stays false
    // and the destructor does nothing.
    if (::isatty(STDIN_FILENO) == 0 || ::tcgetattr(STDIN_FILENO, &saved_) != 0) return;
    termios quiet = saved_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    active_ = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
  }
  ~EchoOff() {
    if (!active_) return;
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
    // Starts a fresh line, since the Enter that ended the hidden input was not echoed.
    std::cerr << '\n';
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  termios saved_{};
  bool active_ = false;
};

}  // namespace

std::optional<Args> ValuesFromStdin(const Args& args, std::span<const std::string_view> names,
                                    std::string_view command) {
  const bool wanted = std::any_of(names.begin(), names.end(), [&](std::string_view n) {
    const auto v = args.Value(n);
    return v && *v == "-";
  });
  // When no named option is "-", standard input is never touched.
  if (!wanted) return args;
  Args out = args;
  Status read = Status::Ok();
  {
    // The scope ends before Fail runs, so echo is restored before the error is printed.
    const EchoOff quiet;
    read = out.TakeValuesFrom(std::cin, names);
  }
  if (!read) {
    Fail(std::string(command) + ": " + read.text());
    return std::nullopt;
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

std::optional<std::string> RequireHex(const Args& args, std::string_view command) {
  const auto hex = Require(args, "hex");
  if (!hex) return std::nullopt;
  auto bytes = FromHex(*hex);
  // The decoded bytes come back as a string, or nullopt once the error has been printed.
  if (!bytes) Fail(std::string(command) + ": --hex is not an even number of hexadecimal digits");
  return bytes;
}

}  // namespace tarvo::cli
