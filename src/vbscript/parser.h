// The parser: tokens to the program's tree (statements, expressions,
// procedures and classes), with the facts the resolver needs next.
#pragma once

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vbscript/lexer.h"

namespace tarvo::vbs::syntax {

struct ParseFacts {
  struct Assigned {
    std::string key;
    Proc* proc;
  };
  std::vector<Assigned> assigned;          // names assigned to, by procedure
  std::vector<std::string> declared_globals;
  std::vector<Assigned> redims;            // ReDim of names not declared
  std::vector<std::pair<Proc*, std::unordered_map<std::string, Variant>>> proc_consts;
};

// Parses the tokens into `prog`; fails the compilation on a syntax error.
ParseFacts ParseProgram(std::vector<Token> tokens, Program& prog, FragmentKind kind);

}  // namespace tarvo::vbs::syntax
