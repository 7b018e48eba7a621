// The workbench's command line: the simulation document to open and the
// run-time parameters that let a test harness point it at a host and run a
// script without anyone at the keyboard:
//
//   tarvo [DOCUMENT] [-SA host:port] [-LP name] [-RS Y] [-CX Y] [-UH Y]
//         [-SN script] [-SP free text up to the end of the line]
//
// The parameters are read from one command line the way the workbench has
// always read them: blanks collapsed, everything upper-cased, tokens split
// at blanks or by double quotes, the first token (the document) skipped,
// then name/value pairs. Here the program gets its arguments already split
// by the shell, so they are first joined into that one line again, an
// argument holding a blank in double quotes (JoinCommandLine).
//
// The first bad parameter gives one text to show and ends the parsing; the
// values read before it stay and the program starts normally.
//
// Two things differ from reading every value upper-cased, because file names
// here are case-sensitive and an upper-cased path names another file or
// none: the script name keeps its case (its blanks are still collapsed), and
// the document path is the first argument exactly as given.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "utils/result.h"

namespace tarvo {

// Read by every new communication view and by the script method that hands
// the free text to scripts.
struct RuntimeParams {
  std::string ServerAddress;  // -SA, the text before the ":"
  int ServerPort = -1;        // -SA, the digits after the ":"; -1: not given
  std::string PpdName;        // -LP
  bool RunScript = false;     // -RS: on when the value begins with Y
  bool ConnectToXpnet = false;  // -CX
  bool UseIE = false;         // -UH
  std::string ScriptName;     // -SN, double quotes removed
  std::string ScriptParams;   // -SP: the rest of the line

  friend bool operator==(const RuntimeParams&, const RuntimeParams&) = default;
};

// The texts shown for a bad parameter ("%s" is replaced).
inline constexpr std::string_view kMissingValueText = "Missing value for param %s";
inline constexpr std::string_view kInvalidServerValueText =
    "Invalid value for param -SA %s\n Expected Format  nnn.nnn.nnn.nnn:nnnn or aaaaaaa:nnnnn";
inline constexpr std::string_view kInvalidPortText = "Invalid Port value %s in Param -SA";
inline constexpr std::string_view kInvalidServerAddressText = "Invalid Server address pass in param -SA";
inline constexpr std::string_view kInvalidParamText = "Invalid run-time param %s";

struct ParsedRuntimeParams {
  RuntimeParams params;  // what was read up to the first error
  Status status;         // the first error, to show once; start-up goes on
};

// Splits a command line into its tokens: blanks collapsed, upper-cased,
// trimmed; a token that begins with a double quote ends at the next double
// quote (the opening quote stays in it), any other at the next blank; the
// token after "-SP" is the rest of the line.
[[nodiscard]] std::vector<std::string> TokenizeCommandLine(std::string_view commandLine);

// The run-time parameters of a command line (the program name not in it).
[[nodiscard]] ParsedRuntimeParams ParseRuntimeParams(std::string_view commandLine);

// The one command line the arguments stand for: joined by single blanks, an
// argument that holds a blank or is empty enclosed in double quotes.
[[nodiscard]] std::string JoinCommandLine(std::span<const std::string> args);

// What a new communication view takes from the run-time parameters.
struct ComViewStart {
  std::string ppdName;          // -LP: replaces the document's PPD name when not empty
  std::string serverAddress;    // -SA: used only together with the port
  int serverPort = -1;
  bool connectToXpnet = false;  // -CX
  bool useIE = false;           // -UH: the script bar's "Use IE" and ".HTM" scripts
  bool runScript = false;       // -RS: run the script a second after the view opens
  std::string scriptName;       // -SN: replaces the document's script file
  // The default extension of the view's script files.
  [[nodiscard]] std::string_view ScriptExtension() const noexcept { return useIE ? ".HTM" : ".SSF"; }

  friend bool operator==(const ComViewStart&, const ComViewStart&) = default;
};

// The parameters for the next communication view. Only the first view runs
// the script: RunScript is switched off here; every other value applies to
// every later view too.
[[nodiscard]] ComViewStart TakeComViewStart(RuntimeParams& params);

struct CommandLine {
  std::string documentPath;  // empty: no document to open
  ParsedRuntimeParams runtime;
};

// The program's arguments (without the program name).
[[nodiscard]] CommandLine ParseCommandLine(std::span<const std::string> args);

}  // namespace tarvo
