// The resolver: binds every name of the parsed program to its slot (local,
// global, constant, class member or late-bound), checks what only the whole
// program shows, and finishes the program for the interpreter.
#pragma once

#include <string>
#include <vector>

#include "vbscript/parser.h"

namespace tarvo::vbs::syntax {

void ResolveProgram(Program& prog, FragmentKind kind, CompileEnv* env,
                    const std::vector<std::string>& host_names, ParseFacts& facts);

}  // namespace tarvo::vbs::syntax
