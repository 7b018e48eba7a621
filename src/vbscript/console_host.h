// The console script runner: a WScript object (Echo, Arguments, Quit, Sleep,
// ScriptName, ScriptFullName, StdIn, StdOut, StdErr), MsgBox printed and
// InputBox read from the input stream; the file-system object's
// GetStandardStream gives the same three streams. Used by `tarvo-cli vbs` and the conformance
// tests, which run the same scripts in-process.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo::vbs {

// Runs a script text; returns the exit status: 0, the code of WScript.Quit,
// or 1 after writing the error message ("%s\nSrc: %s\nLine:%d Error:%d
// Scode:%x") to err.
int RunConsoleScript(std::string_view text, const std::string& script_path,
                     const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                     std::istream& in);

}  // namespace tarvo::vbs
