// Lexer, parser and name resolver: source text to a Program.
#pragma once

#include <memory>
#include <string_view>

#include "vbscript/ast.h"

namespace tarvo::vbs {

enum class FragmentKind { Script, Execute, ExecuteGlobal, Eval };

// What an Execute / ExecuteGlobal / Eval fragment sees of the running script.
class CompileEnv {
 public:
  virtual ~CompileEnv() = default;
  const Program* main = nullptr;
  const Proc* proc = nullptr;        // frame the fragment runs in (Execute, Eval)
  const ClassDef* cls = nullptr;     // class of Me in that frame
  bool option_explicit = false;
  // Globals beyond the main program's (created by earlier fragments); with
  // create, makes a new one. Returns the global slot or -1.
  virtual int FindGlobal(const std::string& folded, const std::string& name, bool create) = 0;
  virtual const Proc* FindProc(const std::string& folded) = 0;
  virtual const ClassDef* FindClass(const std::string& folded) = 0;
};

struct CompileError {
  ScriptError error;
  int line = 0;
  int column = 0;
};

// Null on a compile error (filled in err).
std::shared_ptr<Program> CompileScript(std::string_view source, FragmentKind kind, CompileEnv* env,
                                       CompileError& err,
                                       const std::vector<std::string>& host_names = {});

// Built-in functions and constants known to the resolver.
int FindBuiltin(const std::string& folded);  // -1 when none
bool FindBuiltinConst(const std::string& folded, Variant& value);

}  // namespace tarvo::vbs
