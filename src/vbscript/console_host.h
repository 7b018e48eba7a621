// The console script runner: a WScript object (Echo, Arguments, Quit, Sleep,
// ScriptName, ScriptFullName, StdIn, StdOut, StdErr), MsgBox printed and
// InputBox read from the input stream; the file-system object's
// GetStandardStream gives the same three streams. Used by `tarvo-cli vbs` and the conformance
// tests, which run the same scripts in-process.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vbscript/engine.h"

namespace tarvo::vbs {

// What a console run gives a script: the host (MsgBox printed, InputBox
// read, the standard streams) and the WScript object. Other runners (the
// headless script runs of sessions) add the same WScript to scripts of
// their own.
class ConsoleEnvironment {
 public:
  ConsoleEnvironment(const std::string& script_path, std::vector<std::string> args, std::ostream& out,
                     std::ostream& err, std::istream& in);
  ~ConsoleEnvironment();
  ConsoleEnvironment(const ConsoleEnvironment&) = delete;
  ConsoleEnvironment& operator=(const ConsoleEnvironment&) = delete;

  Host& host();
  ObjectRef wscript() const;
  // The code WScript.Quit gave (the run ended with kScriptQuit).
  int32_t exitCode() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Runs a script text; returns the exit status: 0, the code of WScript.Quit,
// or 1 after writing the error message ("%s\nSrc: %s\nLine:%d Error:%d
// Scode:%x") to err.
int RunConsoleScript(std::string_view text, const std::string& script_path,
                     const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                     std::istream& in);

}  // namespace tarvo::vbs
